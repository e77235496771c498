#include "plot/AxisFormat.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>

#include "platform/Convert.h"
#include "platform/Exceptions.h"

namespace korvel {
namespace {

const char* const kZeroDivide = "Floating point division by zero";
const char* const kInvalid = "Invalid floating point operation";

struct LabelCase {
  int32_t digits;
  double x;
  const char* label;
};

class FormatAxisNumberTest : public testing::TestWithParam<LabelCase> {};

TEST_P(FormatAxisNumberTest, GivesTheLabel) {
  const LabelCase& c = GetParam();
  EXPECT_EQ(FormatAxisNumber(c.digits, c.x), c.label) << "digits " << c.digits << ", x " << c.x;
}

INSTANTIATE_TEST_SUITE_P(
    Labels, FormatAxisNumberTest,
    testing::Values(
        // Below 1e-8 in magnitude a value is written as zero, with its sign.
        LabelCase{1, 0, " 0.0"}, LabelCase{1, -0.0, " 0.0"}, LabelCase{1, 5e-9, " 0.0"},
        LabelCase{1, -5e-9, "-0.0"}, LabelCase{1, 1e-8, " 1e-8"}, LabelCase{1, 1, " 1e+0"},
        LabelCase{1, 20, " 2e+1"}, LabelCase{1, -20, "-2e+1"}, LabelCase{1, 25, " 2.5e+1"},
        LabelCase{1, 100, " 1e+2"}, LabelCase{1, 1000, " 1e+3"}, LabelCase{1, 0.5, " 5e-1"},
        // Halves of the last digit round to the even neighbour.
        LabelCase{1, 0.125, " 1.2e-1"}, LabelCase{1, 0.375, " 3.8e-1"},
        LabelCase{2, 12.5, " 1.25e+1"},
        // The carry of the rounding moves the label one decade up.
        LabelCase{2, -99.96, "-1e+2"}, LabelCase{1, 9.96, " 1e+1"},
        LabelCase{3, 0.001234, " 1.234e-3"},
        // A mantissa between 9.999 and 10 is scaled down to just under 1.
        LabelCase{4, 9.9995, " 0.99995e+1"},
        // No decimals: the mantissa is a whole number.
        LabelCase{0, 0.5, " 5e-1"}, LabelCase{0, 26, " 3e+1"},
        // The ticks of the range 0..100 in five steps.
        LabelCase{1, 0, " 0.0"}, LabelCase{1, 50, " 5e+1"}, LabelCase{1, 75, " 7.5e+1"},
        // Far ends of the double range.
        LabelCase{1, 1.7e308, " 1.7e+308"}, LabelCase{2, -1.5e-7, "-1.5e-7"}),
    [](const auto& param_info) { return "case" + std::to_string(param_info.index); });

TEST(FormatAxisNumberTest, ThresholdOfTheMantissaIsTheExtendedNineNineNineNine) {
  // The double nearest 9.999 lies just above the extended 9.999 the mantissa
  // is compared with, so with three decimals it is scaled down as well.
  EXPECT_EQ(FormatAxisNumber(3, 9.999), " 0.9999e+1");
  EXPECT_EQ(FormatAxisNumber(3, 9.998), " 9.998e+0");
}

TEST(FormatAxisNumberTest, UsesTheDecimalSeparatorOfTheLocale) {
  SetDecimalSeparator(',');
  const std::string label = FormatAxisNumber(1, 25);
  const std::string zero = FormatAxisNumber(1, 0);
  SetDecimalSeparator('.');
  EXPECT_EQ(label, " 2,5e+1");
  // The fixed zero label has the same decimal mark as the labels beside it.
  EXPECT_EQ(zero, " 0,0");
}

struct DigitsCase {
  double a, b;
  int32_t digits;
};

class SignificantDigitsTest : public testing::TestWithParam<DigitsCase> {};

TEST_P(SignificantDigitsTest, CountsTheDecimalsAndIsSymmetric) {
  const DigitsCase& c = GetParam();
  EXPECT_EQ(SignificantDigits(c.a, c.b), c.digits) << c.a << " .. " << c.b;
  EXPECT_EQ(SignificantDigits(c.b, c.a), c.digits) << c.b << " .. " << c.a;
}

INSTANTIATE_TEST_SUITE_P(Ranges, SignificantDigitsTest,
                         testing::Values(DigitsCase{0, 1, 1}, DigitsCase{0, 100, 1},
                                         DigitsCase{-1, 1, 1}, DigitsCase{90, 110, 2},
                                         DigitsCase{99, 101, 3}, DigitsCase{1, 1.001, 4},
                                         // Neighbouring doubles stay well inside the label's reach.
                                         DigitsCase{1, 1 + DBL_EPSILON, 17},
                                         DigitsCase{0, DBL_TRUE_MIN, 1},
                                         DigitsCase{-DBL_MAX, DBL_MAX, 1}));

struct FailureCase {
  const char* name;
  std::function<void()> call;
  const char* message;
};

class AxisFormatFailureTest : public testing::TestWithParam<FailureCase> {};

TEST_P(AxisFormatFailureTest, FailsWithTheFloatingPointMessage) {
  try {
    GetParam().call();
    FAIL() << GetParam().name << " did not fail";
  } catch (const EMathError& e) {
    EXPECT_STREQ(e.what(), GetParam().message) << GetParam().name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Failures, AxisFormatFailureTest,
    testing::Values(FailureCase{"equal limits", [] { SignificantDigits(5, 5); }, kZeroDivide},
                    FailureCase{"zero limits", [] { SignificantDigits(0, -0.0); }, kInvalid},
                    FailureCase{"NaN limit", [] { SignificantDigits(NAN, 1); }, kInvalid},
                    FailureCase{"NaN label", [] { FormatAxisNumber(1, NAN); }, kInvalid},
                    FailureCase{"infinite label", [] { FormatAxisNumber(1, INFINITY); }, kInvalid},
                    FailureCase{"negative infinite label", [] { FormatAxisNumber(1, -INFINITY); },
                                kInvalid},
                    // 1 * 10^19 no longer fits a 64-bit integer.
                    FailureCase{"too many digits", [] { FormatAxisNumber(19, 1); }, kInvalid}),
    [](const auto& param_info) {
      std::string name;
      for (const char* p = param_info.param.name; *p; ++p) name += std::isalnum(*p) ? *p : '_';
      return name;
    });

TEST(FormatAxisNumberTest, EighteenDigitsStillFit) {
  EXPECT_EQ(FormatAxisNumber(18, 1), " 1e+0");
}

}  // namespace
}  // namespace korvel
