#pragma once
// The texts of the sheet's cells, shared by every writer so that each shows
// the same digits of the same double.

#include <string>
#include <string_view>

namespace traverse {

// x × per_unit as a whole count, the one rounding of every printed number:
// the binary noise of the computation removed first (x snapped to a millionth
// of the count's unit), then 四舍六入五成双 — an exact half goes to the even
// count — as Chinese surveying rounds observations, so that the sums of
// long columns carry no upward drift. Example: 52.75″ in tenths → 528,
// 57.25″ → 572. |x| × per_unit must stay below 9·10¹⁸.
long long RoundedCount(double x, double per_unit);

// D°M′S.S″ with `second_decimals` decimals of a second (default 1), the
// seconds rounded and carried into minutes and degrees; "-" in front of a
// negative angle. Example: 150.33333333 → "150°20′00.0″".
std::string DmsText(double degrees, int second_decimals = 1);

// A coordinate as the window lists it (Text11/Text12): three decimals.
std::string CoordinateText(double metres);

// A length or an increment in metres with three decimals, a correction or a
// closure in millimetres with `decimals` decimals (default 1), seconds likewise.
std::string MetresText(double metres);
std::string MillimetresText(double mm, int decimals = 1);
std::string SecondsText(double seconds, int decimals = 1);

// A correction of an angle, signed, degrees and minutes only where needed:
// "+4.0″", "-1′00″", "+1°02′03″" (the hyphen-minus of every number of the
// sheet; whole seconds from a minute up). Seconds of arc in.
std::string SignedAngleText(double seconds);

// "1/∞" or "1/" and M as a whole number; "1/55000" for a limit.
std::string RelativeText(double m);

// A point name as every output writes it: control characters (C0, DEL, C1
// such as U+0085 and U+009B) and the line and paragraph separators U+2028,
// U+2029 become spaces, so that no name breaks a line or drives a terminal;
// then a name holding a mark that
// reorders text (U+202A..U+202E, U+2066..U+2069, U+200E, U+200F) is closed
// inside (each embedding and isolate it opens) and isolated in U+2068 …
// U+2069, so that it can never reorder what follows it ("P\u202E1" must not
// turn the coordinate after it around). Any other name comes back as it is.
// HTML isolates with <bdi> instead (HoldsBidiControl says when).
std::string IsolatedName(std::string_view name);
bool HoldsBidiControl(std::string_view name);
// Whether IsolatedName would change the name: the writers' fast path.
bool NameNeedsCleaning(std::string_view name);
// The first step alone: controls and separators as spaces.
std::string WithoutControls(std::string_view text);

// Whether a spreadsheet would take a cell of this text for a formula: it
// begins with =, +, -, @, a tab or a CR. The CSV writes such a name behind a
// ' ; the .xlsx writes every text as a string cell, never a formula.
bool StartsLikeFormula(std::string_view text);

// "合格" or "超限".
const char* VerdictText(bool ok);

}  // namespace traverse
