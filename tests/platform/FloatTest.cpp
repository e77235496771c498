/*
 * Checks that the fp arithmetic functions turn division by zero, invalid operations and overflow
 * into exceptions with fixed messages, while underflow and lost precision pass without one. A
 * table holds the failing operations; separate tests cover rounding to double and to 64-bit
 * integers, and the text of a failed assertion.
 */
#include "platform/Float.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <functional>

namespace korvel {
namespace {

struct FaultCase {
  const char* name;
  // Held as a callable so that the fault is raised inside the test's try block, not while the
  // table is being built.
  std::function<void()> operation;
  const char* message;
};

class FloatFaultTest : public testing::TestWithParam<FaultCase> {};

TEST_P(FloatFaultTest, RaisesTheFaultWithItsMessage) {
  try {
    GetParam().operation();
    FAIL() << GetParam().name << " did not fail";
  } catch (const EMathError& e) {
    EXPECT_STREQ(e.what(), GetParam().message) << GetParam().name;
  }
}

const char* const kZeroDivide = "Floating point division by zero";
const char* const kInvalid = "Invalid floating point operation";
const char* const kOverflow = "Floating point overflow";

// A nonzero number over zero is a division by zero, but 0/0 is invalid; the logarithm of zero
// counts as the former. 1e400 fits the extended type and overflows only on conversion to double.
// 2^63 is one above the largest int64_t, and -1e19 lies below the smallest, about -9.22e18.
INSTANTIATE_TEST_SUITE_P(
    Cases, FloatFaultTest,
    testing::Values(FaultCase{"1/0", [] { fp::Div(1, 0); }, kZeroDivide},
                    FaultCase{"-1/-0", [] { fp::Div(-1, -0.0L); }, kZeroDivide},
                    FaultCase{"0/0", [] { fp::Div(0, 0); }, kInvalid},
                    FaultCase{"sqrt(-1)", [] { fp::Sqrt(-1); }, kInvalid},
                    FaultCase{"ln(0)", [] { fp::Ln(0); }, kZeroDivide},
                    FaultCase{"log10(0)", [] { fp::Log10(0); }, kZeroDivide},
                    FaultCase{"log10(-1)", [] { fp::Log10(-1); }, kInvalid},
                    FaultCase{"exp(20000)", [] { fp::Exp(20000); }, kOverflow},
                    FaultCase{"max*max", [] { fp::Mul(LDBL_MAX, 2); }, kOverflow},
                    FaultCase{"1e400 to double", [] { fp::ToDouble(1e400L); }, kOverflow},
                    FaultCase{"-1e400 to double", [] { fp::ToDouble(-1e400L); }, kOverflow},
                    FaultCase{"NaN compared", [] { fp::Less(NAN, 1); }, kInvalid},
                    FaultCase{"round NaN", [] { fp::Round(NAN); }, kInvalid},
                    FaultCase{"round 2^63", [] { fp::Round(9223372036854775808.0L); }, kInvalid},
                    FaultCase{"floor -1e19", [] { fp::Floor(-1e19L); }, kInvalid}),
    [](const auto& param_info) {
      // GoogleTest allows only letters, digits and underscores in these names, so "1/0" becomes
      // "1_0_0". The index at the end keeps names distinct even if two of them become equal after
      // the replacement.
      std::string name;
      for (const char* p = param_info.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name + "_" + std::to_string(param_info.index);
    });

TEST(FloatTest, UnderflowAndInexactPassSilently) {
  EXPECT_EQ(fp::Exp(-20000), 0);
  EXPECT_EQ(fp::ToDouble(1e-400L), 0.0);
  EXPECT_EQ(fp::ToDouble(DBL_TRUE_MIN * 0.75L), DBL_TRUE_MIN);  // rounds to the subnormal
  EXPECT_EQ(fp::ToDouble(0.1L), 0.1);
}

TEST(FloatTest, ToDoubleRoundsToNearestEven) {
  // 1 + 2^-53 lies half way between 1 and the next double: ties go to even.
  EXPECT_EQ(fp::ToDouble(1.0L + 0x1p-53L), 1.0);
  // This tie lies between 1 + 2^-52, whose last bit is odd, and 1 + 2^-51, so it goes up, where
  // the tie above goes down.
  EXPECT_EQ(fp::ToDouble(1.0L + 0x1p-52L + 0x1p-53L), 1.0 + 0x1p-51);
  // Just under the double range after rounding is not an overflow.
  EXPECT_EQ(fp::ToDouble(static_cast<Extended>(DBL_MAX) * (1 + 0x1p-60L)), DBL_MAX);
}

TEST(FloatTest, RoundGoesToEvenAndFloorDown) {
  const std::pair<Extended, int64_t> rounds[] = {{0.5L, 0},
                                                 {1.5L, 2},
                                                 {2.5L, 2},
                                                 {-2.5L, -2},
                                                 {2.4999L, 2},
                                                 {-0.5L, 0},
                                                 {1e18L, 1000000000000000000}};
  for (const auto& [x, r] : rounds) EXPECT_EQ(fp::Round(x), r) << static_cast<double>(x);
  EXPECT_EQ(fp::Floor(-0.5L), -1);
  EXPECT_EQ(fp::Floor(2.999L), 2);
  // -2^63 is exactly INT64_MIN and still converts, although +2^63 is a fault.
  EXPECT_EQ(fp::Round(-9223372036854775808.0L), INT64_MIN);
}

TEST(AssertionTest, NamesMessageFileAndLine) {
  // The assertion must stay exactly two lines below this one, since its message carries its own
  // line number.
  const int line = __LINE__ + 2;
  try {
    KORVEL_ASSERT(1 + 1 == 3, "Lim Mismatch");
    FAIL();
  } catch (const EAssertionFailed& e) {
    EXPECT_EQ(std::string(e.what()),
              "Lim Mismatch (tests/platform/FloatTest.cpp, line " + std::to_string(line) + ")");
  }
}

}  // namespace
}  // namespace korvel
