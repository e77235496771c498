/*
 * Checks conversions in both directions between text and numbers: text to extended values and
 * 32-bit integers, extended values to 15-digit text, and doubles to their shortest text. Tables of
 * cases drive the tests through parameterized fixtures, so each row runs as a test of its own. The
 * Try forms must report success or failure and leave the output alone on failure, while the strict
 * form throws instead. Reading is also compared bit for bit with the C library, and the shortest
 * texts are read back to show that nothing was lost.
 */
#include "platform/Convert.h"

#include <gtest/gtest.h>

#include <locale.h>

#include <cfloat>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "platform/Exceptions.h"
#include "platform/Float.h"

namespace korvel {
namespace {

// When ok is false the test never reads value, so the zeros in the rejected rows are only fillers.
struct TextToFloatCase {
  const char* text;
  char separator;
  bool ok;
  Extended value;
};

class TextToFloatTest : public testing::TestWithParam<TextToFloatCase> {};

TEST_P(TextToFloatTest, ConvertsOrRejects) {
  const auto& c = GetParam();
  // The output starts at -42, which no row expects as a result, so a rejected text that still
  // wrote to the output would be noticed.
  Extended value = -42;
  EXPECT_EQ(TryTextToFloat(c.text, value, c.separator), c.ok) << '"' << c.text << '"';
  EXPECT_EQ(value, c.ok ? c.value : -42) << '"' << c.text << '"';
}

// Blanks and tabs are accepted at both ends but not inside, so "1 2" fails. Digits may be missing
// on one side of the separator but not on both: ".5" and "5." pass, "." does not. The two ends of
// the range differ: 1e-5000 is too small and converts to 0, whereas 1e4933 is too large and is
// rejected.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextToFloatTest,
    testing::Values(
        TextToFloatCase{"20", '.', true, 20}, TextToFloatCase{"  0.25 ", '.', true, 0.25L},
        TextToFloatCase{"\t-3.5\t", '.', true, -3.5L}, TextToFloatCase{"+7", '.', true, 7},
        TextToFloatCase{".5", '.', true, 0.5L}, TextToFloatCase{"5.", '.', true, 5},
        TextToFloatCase{"1e3", '.', true, 1000}, TextToFloatCase{"1E-2", '.', true, 0.01L},
        TextToFloatCase{"2.5e+1", '.', true, 25},
        // 0.1 is the nearest extended number, not the nearest double.
        TextToFloatCase{"0.1", '.', true, 0.1L}, TextToFloatCase{"1e400", '.', true, 1e400L},
        TextToFloatCase{"1e-5000", '.', true, 0}, TextToFloatCase{"1,5", ',', true, 1.5L},
        // Beyond the short conversion: the C library's, with blanks and the
        // separator.
        TextToFloatCase{" 1,5e30\t", ',', true, 1.5e30L},
        TextToFloatCase{"-2.5e-30 ", '.', true, -2.5e-30L},
        // Not numbers: the wrong separator, two separators, junk.
        TextToFloatCase{"1.5", ',', false, 0}, TextToFloatCase{"1,5", '.', false, 0},
        TextToFloatCase{"1.2.3", '.', false, 0}, TextToFloatCase{"", '.', false, 0},
        TextToFloatCase{"   ", '.', false, 0}, TextToFloatCase{"abc", '.', false, 0},
        TextToFloatCase{".", '.', false, 0}, TextToFloatCase{"-", '.', false, 0},
        TextToFloatCase{"1e", '.', false, 0}, TextToFloatCase{"1e+", '.', false, 0},
        TextToFloatCase{"e5", '.', false, 0}, TextToFloatCase{"1 2", '.', false, 0},
        TextToFloatCase{"--1", '.', false, 0}, TextToFloatCase{"0x10", '.', false, 0},
        TextToFloatCase{"inf", '.', false, 0}, TextToFloatCase{"nan", '.', false, 0},
        TextToFloatCase{"12abc", '.', false, 0},
        // Beyond the extended range (about 1.19e4932).
        TextToFloatCase{"1e4933", '.', false, 0}, TextToFloatCase{"-1e5000", '.', false, 0}));

// The strict form agrees with the tolerant one and names the text it rejects.
TEST(TextToFloatStrictTest, ConvertsOrFailsWithTheText) {
  EXPECT_EQ(TextToFloat(" 40 ", '.'), 40);
  EXPECT_EQ(TextToFloat("1,5", ','), 1.5L);
  for (const char* text : {"abc", "", " ", "1,5"}) {
    try {
      TextToFloat(text, '.');
      // A non-fatal failure keeps the loop going, so the remaining texts are still tried after one
      // converts by mistake.
      ADD_FAILURE() << '"' << text << "\" converted";
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), std::string("'") + text + "' is not a valid floating point value");
    }
  }
}

// Every text converts to the bits the C library's correctly rounded
// conversion gives, the sign of zero included: texts on both sides of the
// limits of the short conversion (19 significant digits, powers of ten up
// to 27), and seeded random decimals around them.
TEST(TextToFloatExact, SameBitsAsTheCLibrary) {
  // An explicit "C" locale makes the reference conversion read '.' as the decimal point whatever
  // locale the process runs under.
  const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t{});
  const auto check = [&](const std::string& text) {
    Extended value = 0;
    // The assertion returns from the lambda only. A text that fails to convert skips its own
    // comparison, but the later texts are still checked and the locale is still freed at the end.
    ASSERT_TRUE(TryTextToFloat(text, value, '.')) << text;
    const Extended expected = strtold_l(text.c_str(), nullptr, c);
    // The 80 bits of the value; the padding beyond them is not compared.
    EXPECT_EQ(std::memcmp(&value, &expected, 10), 0) << text;
  };
  // Digits after the point lower the power of ten that finally applies: "9.999999999999999999e27"
  // has 18 of them, so it is a 19-digit integer times 10^9. 18446744073709551615 is 2^64 - 1, the
  // largest integer that fills a 64-bit significand, and the next text is one more.
  const char* const edges[] = {
      "0", "-0", "-0.000", "0e30", "-0e-30", "0.1", "0.3", "-2.675", "1e27", "1e28", "1e-27",
      "1e-28", "9.999999999999999999e27", "1234567890123456789", "12345678901234567890",
      "9999999999999999999", "18446744073709551615", "18446744073709551616",
      "0.0000000000000000000000000001234", "1234567890.123456789", "1234567890.1234567891",
      "000000000000000000000000042.5", "42.50000000000000000000", "123456789012345678.9e-20",
      "3.333333333333333333e-9", "7e+0", "+5e-3", "1.", ".000001",
      // Long texts go to the C library whatever their digits.
      "0000000000000000000000000000000000000000000000000000000000000000001.5",
      "0.0000000000000000000000000000000000000000000000000000000000000000025"};
  for (const char* text : edges) check(text);
  // The constant seed and plain remainders, instead of a standard distribution whose results may
  // differ between libraries, give the same texts on every run, so a failure can be reproduced.
  std::mt19937_64 random(20261218);
  for (int i = 0; i < 20000; ++i) {
    const int digits = 1 + static_cast<int>(random() % 22);
    std::string text = random() % 4 == 0 ? "-" : "";
    // The position runs from 0 to digits inclusive. With three digits, 0 gives a text like ".123",
    // 1 gives "1.23", and 3 is never reached by the loop, leaving "123" without a point.
    const int point = static_cast<int>(random() % static_cast<uint64_t>(digits + 1));
    for (int k = 0; k < digits; ++k) {
      if (k == point) text += '.';
      text += static_cast<char>('0' + random() % 10);
    }
    // Half of the texts get an exponent from -35 to 35. The cast comes before the subtraction
    // because the generator's unsigned result would wrap around below zero.
    if (random() % 2 == 0) text += "e" + std::to_string(static_cast<int>(random() % 71) - 35);
    check(text);
  }
  freelocale(c);
}

// As in the floating-point table, value counts only when ok is true.
struct TextToIntCase {
  const char* text;
  bool ok;
  int32_t value;
};

class TextToIntTest : public testing::TestWithParam<TextToIntCase> {};

TEST_P(TextToIntTest, ConvertsTheWholeText) {
  const auto& c = GetParam();
  int32_t value = -42;
  EXPECT_EQ(TryTextToInt(c.text, value), c.ok) << '"' << c.text << '"';
  EXPECT_EQ(value, c.ok ? c.value : -42) << '"' << c.text << '"';
}

// Unlike the floating-point reader, this one takes leading blanks but no trailing ones: " 12"
// passes, "12 " fails. Hexadecimal follows "$" or "0x", after any sign, so "$1A" is 1 * 16 + 10 =
// 26 and "-$10" is -16. "$80000000" is 2147483648, one above INT32_MAX, and is rejected rather
// than wrapped to a negative number.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextToIntTest,
    testing::Values(
        TextToIntCase{"32", true, 32}, TextToIntCase{" 12", true, 12},
        TextToIntCase{"-5", true, -5}, TextToIntCase{"+5", true, 5}, TextToIntCase{"$1A", true, 26},
        TextToIntCase{"0x1a", true, 26}, TextToIntCase{"0X1A", true, 26},
        TextToIntCase{"-$10", true, -16}, TextToIntCase{"2147483647", true, INT32_MAX},
        TextToIntCase{"-2147483648", true, INT32_MIN}, TextToIntCase{"$7FFFFFFF", true, INT32_MAX},
        TextToIntCase{"000000000000000000012", true, 12}, TextToIntCase{"12 ", false, 0},
        TextToIntCase{"", false, 0}, TextToIntCase{" ", false, 0}, TextToIntCase{"-", false, 0},
        TextToIntCase{"$", false, 0}, TextToIntCase{"0x", false, 0}, TextToIntCase{"1.5", false, 0},
        TextToIntCase{"1e3", false, 0}, TextToIntCase{"12a", false, 0},
        TextToIntCase{"$G", false, 0}, TextToIntCase{"2147483648", false, 0},
        TextToIntCase{"-2147483649", false, 0}, TextToIntCase{"$80000000", false, 0},
        TextToIntCase{"99999999999999999999999", false, 0}));

struct FloatToTextCase {
  Extended value;
  const char* text;
};

class FloatToTextTest : public testing::TestWithParam<FloatToTextCase> {};

TEST_P(FloatToTextTest, GeneralFormatWith15Digits) {
  EXPECT_EQ(FloatToText(GetParam().value, '.'), GetParam().text);
}

// Trailing zeros are dropped and negative zero loses its sign. Plain notation reaches down to
// 0.00001 and up to 15 integer digits; outside that the text turns scientific. For example,
// 1234567890123456 has 16 digits, rounds to 15 and becomes 1.23456789012346E15.
INSTANTIATE_TEST_SUITE_P(
    Cases, FloatToTextTest,
    testing::Values(FloatToTextCase{0, "0"}, FloatToTextCase{-0.0L, "0"}, FloatToTextCase{20, "20"},
                    FloatToTextCase{-20, "-20"}, FloatToTextCase{0.25L, "0.25"},
                    // 0.3 x 100 at extended precision is not 30 exactly.
                    FloatToTextCase{0.3 * 100.0L, "30"}, FloatToTextCase{0.1, "0.1"},
                    FloatToTextCase{1.0 / 3.0, "0.333333333333333"},
                    FloatToTextCase{2.0 / 3.0, "0.666666666666667"},
                    FloatToTextCase{1.5e-7L, "1.5E-7"}, FloatToTextCase{1e20L, "1E20"},
                    FloatToTextCase{-1e20L, "-1E20"}, FloatToTextCase{0.00001L, "0.00001"},
                    FloatToTextCase{0.0000099L, "9.9E-6"},
                    FloatToTextCase{123456789012345.0L, "123456789012345"},
                    FloatToTextCase{999999999999999.0L, "999999999999999"},
                    FloatToTextCase{1234567890123456.0L, "1.23456789012346E15"},
                    // Rounding to 15 digits carries into a 16th integer digit.
                    FloatToTextCase{999999999999999.5L, "1E15"}, FloatToTextCase{1e-300L, "1E-300"},
                    FloatToTextCase{1e4000L, "1E4000"},
                    FloatToTextCase{1.7976931348623157e308, "1.79769313486232E308"}));

TEST(FloatToTextTest, UsesTheGivenSeparator) {
  EXPECT_EQ(FloatToText(0.25L, ','), "0,25");
  EXPECT_EQ(FloatToText(1.5e-7L, ','), "1,5E-7");
}

// The shortest texts: fewer digits never read back the same.
TEST(ShortestText, ReadsBackTheSameDouble) {
  for (const double x :
       {0.1, 1.1718358308541834, 14027.41557121807, 1e-300, 5e-324, 123456789.0, -0.0, 2.5e+20}) {
    const std::string text = ShortestText(x);
    double back = 0;
    // The result code needs no check: on failure back stays +0, whose bits match none of the
    // listed values, not even -0.0.
    std::from_chars(text.data(), text.data() + text.size(), back);
    // Bits are compared because == would accept 0.0 in place of -0.0.
    EXPECT_TRUE(fp::SameBits(back, x)) << text;
  }
  EXPECT_EQ(ShortestText(14027.41557121807), "14027.41557121807");
  EXPECT_EQ(ShortestText(0.1), "0.1");
}

}  // namespace
}  // namespace korvel
