// Fixed-point texts with a precision and a number of decimals.

#include "platform/FixedFormat.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

namespace korvel {
namespace {

struct FixedCase {
  double value;
  int precision;
  int digits;
  const char* text;
};

class FixedFormatTest : public testing::TestWithParam<FixedCase> {};

TEST_P(FixedFormatTest, RoundsAndPads) {
  const FixedCase& c = GetParam();
  EXPECT_EQ(FloatToFixed(c.value, c.precision, c.digits, '.'), c.text)
      << c.value << " precision " << c.precision << " digits " << c.digits;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FixedFormatTest,
    testing::Values(
        // The listing's defaults: the spot and a price.
        FixedCase{20, 6, 2, "20.00"}, FixedCase{1.17183583085418, 6, 2, "1.17"},
        FixedCase{-1.17183583085418, 6, 2, "-1.17"},
        // Precision binds before Digits: padded with zeros.
        FixedCase{1.17183583085418, 3, 5, "1.17000"}, FixedCase{0.0001234, 2, 6, "0.000120"},
        FixedCase{123456.789, 6, 2, "123457.00"}, FixedCase{1.0 / 3, 15, 15, "0.333333333333333"},
        FixedCase{2.0 / 3, 15, 18, "0.666666666666667000"},
        // Digits binds: nothing after the point, or a rounding above the
        // first digit.
        FixedCase{19.6, 6, 0, "20"}, FixedCase{0.004, 6, 2, "0.00"}, FixedCase{0.006, 6, 2, "0.01"},
        FixedCase{0.5, 6, 0, "1"}, FixedCase{0.49, 6, 0, "0"},
        // Halves go away from zero, decided on the exact binary value:
        // 0.125 and 2.5 are exact, 1.005 is just below and 0.005 just above.
        FixedCase{0.125, 15, 2, "0.13"}, FixedCase{2.5, 15, 0, "3"}, FixedCase{-2.5, 15, 0, "-3"},
        FixedCase{1.005, 15, 2, "1.00"}, FixedCase{0.005, 15, 2, "0.01"},
        // A carry through every digit.
        FixedCase{9.996, 3, 2, "10.00"}, FixedCase{99.5, 2, 1, "1E2"},
        // More integer digits than the precision: scientific.
        FixedCase{1234567, 6, 2, "1.23457E6"}, FixedCase{999999.6, 6, 2, "1E6"},
        FixedCase{1e300, 15, 2, "1E300"}, FixedCase{-4e20, 3, 0, "-4E20"},
        // Zero and what rounds to it, without a sign.
        FixedCase{0, 6, 2, "0.00"}, FixedCase{-0.0, 6, 0, "0"}, FixedCase{-0.001, 6, 2, "0.00"},
        FixedCase{DBL_TRUE_MIN, 15, 18, "0.000000000000000000"},
        FixedCase{DBL_MAX, 15, 0, "1.79769313486232E308"},
        // Out-of-range settings are taken at the nearest limit.
        FixedCase{1.17183583085418, 0, 2, "1.00"}, FixedCase{1.17183583085418, 6, -3, "1"},
        FixedCase{0.1, 40, 40, "0.100000000000000006"}));

TEST(FixedFormat, UsesTheGivenSeparator) {
  EXPECT_EQ(FloatToFixed(20, 6, 2, ','), "20,00");
  EXPECT_EQ(FloatToFixed(1234567, 6, 2, ','), "1,23457E6");
  EXPECT_EQ(FloatToFixed(0, 6, 1, ','), "0,0");
}

TEST(FixedFormat, NotNumbersAsTheGeneralFormat) {
  EXPECT_EQ(FloatToFixed(std::numeric_limits<double>::infinity(), 6, 2, '.'), "INF");
  EXPECT_EQ(FloatToFixed(-std::numeric_limits<double>::infinity(), 6, 2, '.'), "-INF");
  EXPECT_EQ(FloatToFixed(std::nan(""), 6, 2, '.'), "NAN");
}

}  // namespace
}  // namespace korvel
