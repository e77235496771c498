// The "p = 1/2" lattice is refused once its down factor is no longer
// positive, with the fewest periods that would mend it; every lattice short
// of that prices as before.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>

#include "platform/Exceptions.h"
#include "pricing/Binomial.h"
#include "pricing/FourPrices.h"

namespace korvel {
namespace {

struct HalfCase {
  const char* Name;
  double Sigma, T;
  int32_t Periods;
  int64_t Least;  // the fewest periods that give a positive down factor
};

std::ostream& operator<<(std::ostream& out, const HalfCase& c) {
  return out << c.Name;
}

class HalfLatticeTest : public testing::TestWithParam<HalfCase> {};

// Fails with the least count, which itself sets up a positive down factor
// and leaves kind 0 alone; one period fewer fails with the same message.
TEST_P(HalfLatticeTest, RefusesWithTheLeastPeriodsThatHold) {
  const HalfCase& c = GetParam();
  TBinomial pricer;
  try {
    pricer.SetParams(20, 20, c.Sigma, 0.05, c.T, 0.01, c.Periods, 1);
    ADD_FAILURE() << "no failure";
  } catch (const EMathError& e) {
    EXPECT_EQ(e.what(), HalfLatticeRefusal(c.Least));
  }
  if (c.Least > 1 && c.Least - 1 != c.Periods) {
    EXPECT_THROW(
        pricer.SetParams(20, 20, c.Sigma, 0.05, c.T, 0.01, static_cast<int32_t>(c.Least - 1), 1),
        EMathError);
  }
  pricer.SetParams(20, 20, c.Sigma, 0.05, c.T, 0.01, static_cast<int32_t>(c.Least), 1);
  EXPECT_GT(pricer.DownFactor(), 0);
  EXPECT_NO_THROW(pricer.SetParams(20, 20, c.Sigma, 0.05, c.T, 0.01, c.Periods, 0));
}

INSTANTIATE_TEST_SUITE_P(Lattices, HalfLatticeTest,
                         testing::Values(
                             // The reported example: 200 % over a year in two periods.
                             HalfCase{"Vol200TwoPeriods", 2, 1, 2, 6},
                             HalfCase{"OnePeriodJustOver", 0.84, 1, 1, 2},  // 0.7056 > ln 2
                             HalfCase{"ManyPeriods", 12, 2, 100, 416},      // 288 / ln 2 = 415.5
                             // sigma^2 T / ln 2 = 5.0000000000000000x: the estimate sits at the
                             // edge, the computed factor decides.
                             HalfCase{"AtTheEdge", std::sqrt(5 * 0.6931471805599453), 1, 4, 6}),
                         [](const testing::TestParamInfo<HalfCase>& param_info) {
                           return param_info.param.Name;
                         });

// The fields that SetParams stores before the check are new, the lattice's
// factors keep the last good set-up.
TEST(HalfLatticeStateTest, ARefusalKeepsTheLastFactors) {
  TBinomial pricer;
  pricer.SetParams(20, 20, 0.3, 0.05, 0.25, 0.05, 32, 1);
  const double u = pricer.UpFactor(), d = pricer.DownFactor();
  EXPECT_THROW(pricer.SetParams(20, 20, 2, 0.05, 1, 0.05, 2, 1), EMathError);
  EXPECT_EQ(pricer.Volatility(), 2);
  EXPECT_EQ(pricer.TimeStep(), 0.5);
  EXPECT_EQ(pricer.UpFactor(), u);
  EXPECT_EQ(pricer.DownFactor(), d);
  EXPECT_EQ(pricer.ProbUp(), 0.5);
}

// What the window's Calculate and its curves call: the refusal comes before
// any price.
TEST(HalfLatticeStateTest, TheFourPricesAreRefusedBeforeAnyPrice) {
  TBinomial pricer;
  TPricingInputs in{20, 20, 2, 0.05, 1, 0.05, 2, 1};
  TFourPrices prices;
  try {
    PriceFour(pricer, in, 20, prices);
    ADD_FAILURE() << "no failure";
  } catch (const EMathError& e) {
    EXPECT_EQ(e.what(), HalfLatticeRefusal(6));
  }
  EXPECT_EQ(prices.Done, 0);
}

// Random inputs of the kind that broke the bounds: every "p = 1/2" lattice
// that is set up keeps C <= S e^(-qT), P <= K e^(-rT) and American >=
// European; the others are refused.
TEST(HalfLatticeStateTest, EveryLatticeSetUpKeepsThePriceBounds) {
  std::mt19937_64 random(23);
  std::uniform_real_distribution<double> price(5, 50), vol(0.05, 3), maturity(0.05, 3),
      rate(0, 0.1);
  std::uniform_int_distribution<int32_t> periods(1, 40);
  TBinomial pricer;
  int refused = 0, priced = 0;
  for (int i = 0; i < 1000; ++i) {
    const double S = price(random), K = price(random), sigma = vol(random), T = maturity(random),
                 r = rate(random), q = rate(random);
    const int32_t n = periods(random);
    try {
      pricer.SetParams(S, K, sigma, r, T, q, n, 1);
    } catch (const EMathError&) {
      ++refused;
      EXPECT_GE(sigma * sigma * T / n, 0.69) << i;
      continue;
    }
    ++priced;
    double ec = 0, ep = 0, ac = 0, ap = 0;
    pricer.EuropeanPrice(CallPayoff, ec);
    pricer.EuropeanPrice(PutPayoff, ep);
    pricer.AmericanPrice(CallPayoff, ac);
    pricer.AmericanPrice(PutPayoff, ap);
    const double slack = 1e-9 * (S + K);
    EXPECT_LE(ec, S * std::exp(-q * T) + slack) << i;
    EXPECT_LE(ep, K * std::exp(-r * T) + slack) << i;
    EXPECT_GE(ac, ec - slack) << i;
    EXPECT_GE(ap, ep - slack) << i;
  }
  EXPECT_GT(refused, 50);
  EXPECT_GT(priced, 500);
}

}  // namespace
}  // namespace korvel
