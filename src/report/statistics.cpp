#include "report/statistics.h"

#include <cmath>
#include <string>

#include "base/number_text.h"
#include "base/run_failure.h"

namespace traverse {
namespace {

std::string Millimetres(double metres, const char* what) {
  const double mm = Finite(metres * 1000, what);
  return FixedText(RoundHalfEven(mm, 2), 2) + "毫米";
}

}  // namespace

void ShowAzimuthClosure(const TraverseRecord& record, FieldSink& ui) {
  ui.SetFieldText(kFbField, "  " + GeneralText(RoundHalfEven(record.fb, 2)) + "秒");
}

void ShowClosuresBefore(const TraverseRecord& record, FieldSink& ui) {
  ui.SetFieldText(kFxBeforeField, Millimetres(record.FxBefore, "纵座标闭合差（毫米）"));
  ui.SetFieldText(kFyBeforeField, Millimetres(record.FyBefore, "横座标闭合差（毫米）"));
}

void ShowClosuresAfter(const TraverseRecord& record, FieldSink& ui) {
  ui.SetFieldText(kFxAfterField, Millimetres(record.FxAfter, "角度配赋后的纵座标闭合差（毫米）"));
  ui.SetFieldText(kFyAfterField, Millimetres(record.FyAfter, "角度配赋后的横座标闭合差（毫米）"));
}

void ShowTotals(const TraverseRecord& record, FieldSink& ui) {
  ui.SetFieldText(kTotalLengthField, GeneralText(record.TotalLength) + "米");
  ui.SetFieldText(kRelativeClosureField, std::isinf(record.M) ? "1/∞" : "1/" + GeneralText(record.M));
}

}  // namespace traverse
