#include "survey/angle_text.h"

#include <gtest/gtest.h>

#include <string>

#include "adjust/angle_conversion.h"

namespace traverse {
namespace {

struct Case {
  const char* typed;
  const char* packed;
};

// Every form a spreadsheet or instrument writes, and texts that must be left
// for the window's reading (a packed angle, a negative number, broken marks).
constexpr Case kCases[] = {
    {"45°30′00″", "45.3000"},
    {"45°30'00\"", "45.3000"},
    {"45°30'00''", "45.3000"},
    {"45-30-00", "45.3000"},
    {" 45 ° 30 ′ 15 ″ ", "45.3015"},
    {"45-5-3", "45.0503"},
    {"359°59′59.95″", "359.595995"},
    {"45-30-12.5", "45.30125"},
    {"45°30′15", "45.3015"},
    {"45°", "45"},
    {"45°30′", "45.30"},
    {"0°00′01″", "0.0001"},
    {"120º15’20”", "120.1520"},
    {"45°75′00″", "45.7500"},  // packed as written: the book's checks warn of minutes of 75
    // Left as they are:
    {"45.3000", "45.3000"},
    {"-45", "-45"},
    {"45-30", "45-30"},
    {"45°300′00″", "45°300′00″"},
    {"45°30′00″x", "45°30′00″x"},
    {"45°30''", "45°30''"},
    {"45-30-12.", "45-30-12."},
    {"", ""},
    {"°30′", "°30′"},
};

TEST(AngleText, EveryWrittenFormBecomesThePackedTextTheWindowReads) {
  for (const Case& c : kCases) {
    EXPECT_EQ(PackedAngleText(c.typed), c.packed) << c.typed;
  }
}

TEST(AngleText, TheThreeWritingsOfOneAngleGiveTheSameDouble) {
  const double packed = ToDecimalDegrees("200.1015", "转角");
  for (const char* typed : {"200°10′15″", "200°10'15\"", "200-10-15"}) {
    EXPECT_EQ(ToDecimalDegrees(PackedAngleText(typed), "转角"), packed) << typed;
  }
}

}  // namespace
}  // namespace traverse
