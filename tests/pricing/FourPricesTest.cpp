// The four prices of one set-up, valued side by side on large lattices: the
// same prices, the same count made, the same first failure and, when kept,
// the same first rows of the European pair as the four valuations one after
// the other.

#include "pricing/FourPrices.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "platform/Exceptions.h"
#include "platform/WorkControl.h"
#include "tests/pricing/BinomialTestSupport.h"

namespace korvel {
namespace {

using namespace testing_support;

struct FourCase {
  const char* name;
  Inputs in;
  bool cancelled;
};

void PrintTo(const FourCase& c, std::ostream* os) {
  *os << c.name;
}

struct Outcome {
  TFourPrices four;
  std::string failure;
  std::array<TFirstNodes, 2> nodes{};
};

// The four valuations one after the other, as the program specifies them.
Outcome OneAfterTheOther(const Inputs& in, TWorkControl* control) {
  Outcome out;
  TBinomial pricer;
  pricer.SetWorkControl(control);
  try {
    Set(pricer, in);
    pricer.CheckSizes();
    pricer.EuropeanPrice(CallPayoff, out.four.Prices[out.four.Done], out.nodes[0]);
    ++out.four.Done;
    pricer.EuropeanPrice(PutPayoff, out.four.Prices[out.four.Done], out.nodes[1]);
    ++out.four.Done;
    pricer.AmericanPrice(CallPayoff, out.four.Prices[out.four.Done]);
    ++out.four.Done;
    pricer.AmericanPrice(PutPayoff, out.four.Prices[out.four.Done]);
    ++out.four.Done;
  } catch (const Exception& e) {
    out.failure = e.Message();
  }
  return out;
}

// With KeepNodes, through the form that keeps the European first rows.
Outcome Four(const Inputs& in, TWorkControl* control, bool KeepNodes) {
  Outcome out;
  TBinomial pricer;
  pricer.SetWorkControl(control);
  const TPricingInputs inputs{in.S, in.K, in.sigma, in.r, in.T, in.q, in.n, in.kind};
  try {
    if (KeepNodes)
      PriceFour(pricer, inputs, in.S, out.four, out.nodes);
    else
      PriceFour(pricer, inputs, in.S, out.four);
  } catch (const Exception& e) {
    out.failure = e.Message();
  }
  return out;
}

class FourPricesTest : public testing::TestWithParam<FourCase> {};

TEST_P(FourPricesTest, SameAsOneAfterTheOther) {
  const FourCase& c = GetParam();
  TWorkControl before;
  if (c.cancelled) before.RequestCancel();
  const Outcome expected = OneAfterTheOther(c.in, &before);
  for (const bool keepNodes : {false, true}) {
    SCOPED_TRACE(keepNodes ? "keeping the first rows" : "prices only");
    TWorkControl side;
    if (c.cancelled) side.RequestCancel();
    const Outcome actual = Four(c.in, &side, keepNodes);
    EXPECT_EQ(actual.failure, expected.failure);
    ASSERT_EQ(actual.four.Done, expected.four.Done);
    EXPECT_EQ(std::memcmp(actual.four.Prices, expected.four.Prices,
                          sizeof(double) * static_cast<size_t>(expected.four.Done)),
              0);
    if (expected.failure.empty()) {
      EXPECT_EQ(side.Steps.load(), FourPricesSteps(c.in.n));
      if (keepNodes) {
        EXPECT_EQ(std::memcmp(&actual.nodes, &expected.nodes, sizeof expected.nodes), 0);
      }
    }
  }
}

Inputs Cancelled(int32_t n) {
  return InitialWith(n, 0);
}

Inputs HugeWith(int32_t n) {
  Inputs in = Huge(0);
  in.n = n;
  return in;
}

// Small lattices one after the other, large ones side by side; the prices
// overflowing (every valuation fails, the European call first) and a
// cancel requested before the start.
INSTANTIATE_TEST_SUITE_P(Cases, FourPricesTest,
                         testing::Values(FourCase{"Small", Initial(0), false},
                                         FourCase{"LargeUOverD", InitialWith(2000, 0), false},
                                         FourCase{"LargeHalf", InitialWith(2500, 1, 18, 0), false},
                                         FourCase{"Overflow", HugeWith(2000), false},
                                         FourCase{"SmallOverflow", HugeWith(100), false},
                                         FourCase{"CancelledLarge", Cancelled(2000), true}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace korvel
