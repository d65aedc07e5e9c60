#pragma once
// The precision statistics, written at their points of the run.

#include "adjust/traverse_record.h"
#include "base/user_interface.h"

namespace traverse {

// The window's fields of the seven statistics.
inline constexpr Field kFbField = Field::Text13;
inline constexpr Field kFxBeforeField = Field::Text18;
inline constexpr Field kFyBeforeField = Field::Text19;
inline constexpr Field kFxAfterField = Field::Text14;
inline constexpr Field kFyAfterField = Field::Text15;
inline constexpr Field kTotalLengthField = Field::Text16;
inline constexpr Field kRelativeClosureField = Field::Text17;

// kFbField: two blanks, fb rounded half-even to 0.01" in general form, "秒".
void ShowAzimuthClosure(const TraverseRecord& record, FieldSink& ui);

// kFxBeforeField, kFyBeforeField: FxBefore, FyBefore in millimetres, two decimals, "毫米".
void ShowClosuresBefore(const TraverseRecord& record, FieldSink& ui);

// kFxAfterField, kFyAfterField: FxAfter, FyAfter likewise.
void ShowClosuresAfter(const TraverseRecord& record, FieldSink& ui);

// kTotalLengthField: [S] in general form and "米"; kRelativeClosureField: "1/"
// and M ("1/∞" for an exact closure).
void ShowTotals(const TraverseRecord& record, FieldSink& ui);

}  // namespace traverse
