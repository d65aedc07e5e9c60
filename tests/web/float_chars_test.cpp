// The browser build writes doubles through base/float_chars.h; its texts must
// be the native std::to_chars texts byte for byte, or the page's sheet is not
// the command line's. Held here against the library on every number of the
// fuzz corpus, the doubles where shortest forms are hard, and random bits.
#include "base/float_chars.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>
#include <string>
#include <vector>

namespace traverse {
namespace {

using float_chars::FromChars;
using float_chars::ToChars;

std::string Native(double x) {
  char b[512];
  return std::string(b, std::to_chars(b, b + sizeof b, x).ptr);
}
std::string Native(double x, std::chars_format f) {
  char b[512];
  return std::string(b, std::to_chars(b, b + sizeof b, x, f).ptr);
}
std::string Native(double x, std::chars_format f, int p) {
  char b[512];
  return std::string(b, std::to_chars(b, b + sizeof b, x, f, p).ptr);
}
std::string Compat(double x) {
  char b[512];
  return std::string(b, ToChars(b, b + sizeof b, x).ptr);
}
std::string Compat(double x, std::chars_format f) {
  char b[512];
  return std::string(b, ToChars(b, b + sizeof b, x, f).ptr);
}
std::string Compat(double x, std::chars_format f, int p) {
  char b[512];
  return std::string(b, ToChars(b, b + sizeof b, x, f, p).ptr);
}

// Every form the program writes: shortest (CSV, JSON, SVG), shortest fixed
// (the warnings), fixed with 0 to 6 decimals (cells, the sketch), scientific
// with 14 (the number texts).
void ExpectSameTexts(double x) {
  ASSERT_EQ(Compat(x), Native(x)) << "shortest";
  ASSERT_EQ(Compat(x, std::chars_format::fixed), Native(x, std::chars_format::fixed));
  ASSERT_EQ(Compat(x, std::chars_format::scientific), Native(x, std::chars_format::scientific));
  for (int p = 0; p <= 6; ++p)
    ASSERT_EQ(Compat(x, std::chars_format::fixed, p), Native(x, std::chars_format::fixed, p)) << p;
  ASSERT_EQ(Compat(x, std::chars_format::scientific, 14), Native(x, std::chars_format::scientific, 14));
}

// Every number-like token of every corpus file, as the readers would meet it.
std::vector<std::string> CorpusNumbers() {
  std::vector<std::string> tokens;
  const std::regex number(R"([-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?)");
  for (const auto& entry : std::filesystem::recursive_directory_iterator(TRAVERSE_FUZZ_CORPUS)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (auto it = std::sregex_iterator(text.begin(), text.end(), number); it != std::sregex_iterator(); ++it)
      tokens.push_back(it->str());
  }
  return tokens;
}

TEST(FloatChars, CorpusNumbersAndTheirNeighboursWriteAsNatively) {
  const auto tokens = CorpusNumbers();
  ASSERT_GT(tokens.size(), 100u) << "the corpus was not found";
  for (const std::string& t : tokens) {
    const double x = std::strtod(t.c_str(), nullptr);
    SCOPED_TRACE(t);
    ExpectSameTexts(x);
    ExpectSameTexts(std::nextafter(x, INFINITY));
    ExpectSameTexts(std::nextafter(x, -INFINITY));
    // Values the computation derives from them: a coordinate, a correction.
    ExpectSameTexts(x / 3);
    ExpectSameTexts(x * 1000 + 0.1);
  }
}

TEST(FloatChars, HardShortestCasesWriteAsNatively) {
  // Powers of two (a lopsided reading interval), the ends of the range,
  // integers past 2^53 that fixed prints exactly, halfway decimals.
  std::vector<double> hard = {0.0, -0.0, DBL_MIN, DBL_MAX, DBL_TRUE_MIN, DBL_EPSILON, 1e22, 1e23,
                              9007199254740993.0, 123456789012345678901.0, 0.5, 0.125, 2.5, 1e-7,
                              1.5e-5, 1e16, 1e21, 5e-324, 0.1, 0.3, 2.0 / 3};
  for (int e = -1074; e <= 1023; ++e) hard.push_back(std::ldexp(1.0, e));
  for (int e = -30; e <= 30; ++e) hard.push_back(std::pow(10.0, e));
  for (const double x : hard) {
    SCOPED_TRACE(x);
    ExpectSameTexts(x);
    ExpectSameTexts(-x);
  }
}

TEST(FloatChars, RandomBitPatternsWriteAsNatively) {
  std::mt19937_64 bits(20240601);
  for (int i = 0; i < 20000; ++i) {
    const std::uint64_t b = bits();
    double x;
    std::memcpy(&x, &b, sizeof x);
    if (!std::isfinite(x)) continue;
    SCOPED_TRACE(b);
    ExpectSameTexts(x);
  }
}

TEST(FloatChars, ReadsAsNatively) {
  std::vector<std::string> texts = CorpusNumbers();
  for (const char* t : {"", "-", ".", "1.", ".5", "1e", "1e+", "1e5x", "+1", " 1", "0x1p3", "inf",
                        "-Infinity", "nan", "NaN(abc)", "1e400", "-1e400", "1e-400", "4.9e-324",
                        "2.4703282292062327e-324", "00012.5000", "1.7976931348623157e308"})
    texts.emplace_back(t);
  for (const std::string& t : texts) {
    SCOPED_TRACE(t);
    double native = -7, compat = -7;
    const auto n = std::from_chars(t.data(), t.data() + t.size(), native);
    const auto c = FromChars(t.data(), t.data() + t.size(), compat);
    EXPECT_EQ(c.ec, n.ec);
    EXPECT_EQ(c.ptr - t.data(), n.ptr - t.data());
    if (n.ec == std::errc() && !std::isnan(native)) {
      EXPECT_EQ(std::memcmp(&compat, &native, sizeof native), 0);
    }
  }
}

// The reader's numbers (base/number_text.cpp) under Emscripten: strtod's
// value for every decimal text, underflow and overflow included.
TEST(FloatChars, DecimalValueIsStrtods) {
  std::vector<std::string> texts = CorpusNumbers();
  for (const char* t : {"+1", "-0", "1e400", "-1e400", "1e-400", "4.9e-324", "2.4703282292062327e-324",
                        "2.4703282292062328e-324", "00012.5000", "1.7976931348623157e308",
                        "1.7976931348623159e308", "0.1", "123456789012345678901234567890"})
    texts.emplace_back(t);
  for (const std::string& t : texts) {
    SCOPED_TRACE(t);
    const double expected = std::strtod(t.c_str(), nullptr);
    const double got = float_chars::DecimalValue(t.data(), t.data() + t.size());
    EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0);
  }
}

TEST(FloatChars, ReportsATooSmallBuffer) {
  char b[4];
  EXPECT_EQ(ToChars(b, b + sizeof b, 123456.0).ec, std::errc::value_too_large);
  EXPECT_EQ(ToChars(b, b + sizeof b, 1.5, std::chars_format::fixed, 6).ec, std::errc::value_too_large);
}

}  // namespace
}  // namespace traverse
