#include "rigorous/sigma_distance.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "rigorous/rigorous_failure.h"
#include "book/messages.h"

namespace traverse {
namespace {

// The failure as the user reads it: through the one wording table.
template <typename M>
auto WordedAs(M words) {
  return ::testing::Property(&RigorousFailure::problem,
                             ::testing::ResultOf([](const Problem& p) { return Wording(p); }, words));
}

using ::testing::HasSubstr;

struct Row {
  const char* text;
  double mm, ppm;
};

const Row kReadable[] = {
    {"3+2", 3, 2},
    {"3mm+2ppm", 3, 2},
    {"1.5MM + 0.5PPM", 1.5, 0.5},
    {" 2 mm+ 1 ppm ", 2, 1},
    {"３＋２", 3, 2},
    {"1e+0+2e+0", 1, 2},  // an exponent's sign is not the separator
    {"0+2", 0, 2},
    {"5+0", 5, 0},
};

TEST(ParseSigmaDistance, ReadsBothForms) {
  for (const Row& r : kReadable) {
    const DistanceSigma s = ParseSigmaDistance(r.text);
    EXPECT_EQ(s.a_mm, r.mm) << r.text;
    EXPECT_EQ(s.b_ppm, r.ppm) << r.text;
  }
}

const char* const kUnreadable[] = {"3", "3+", "+2", "3,2", "3mm", "3ppm+2mm", "-3+2", "3+-2",
                                   "a+b", "3+2+1", "1e400+2", ""};

TEST(ParseSigmaDistance, RejectsWithTheFormInTheMessage) {
  for (const char* text : kUnreadable) {
    EXPECT_THAT([text] { ParseSigmaDistance(text); },
                ::testing::Throws<RigorousFailure>(WordedAs(HasSubstr("应写作 A+B 或 Amm+Bppm"))))
        << text;
  }
  EXPECT_THAT([] { ParseSigmaDistance("0+0"); },
              ::testing::Throws<RigorousFailure>(WordedAs(HasSubstr("两部分都为 0"))));
}

}  // namespace
}  // namespace traverse
