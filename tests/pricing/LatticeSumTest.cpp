// The sum over the leaves against the backward induction it stands in for,
// and the set-ups it leaves to the induction.

#include <gtest/gtest.h>

#include <cmath>

#include "pricing/LatticeSum.h"
#include "tests/pricing/BinomialTestSupport.h"

namespace korvel {
namespace {

using testing_support::Inputs;
using testing_support::Set;

// The induction rounds every node to double, about n roundings of 2^-53 on
// the way to the value now; the sum is far closer to exact. Both are sums of
// positive terms, so the bound holds relatively even for tiny prices.
double Tolerance(int32_t n) {
  return 4e-16 * (n + 16);
}

struct TCase {
  const char* Name;
  Inputs In;
};

TEST(LatticeSum, AgreesWithTheInduction) {
  const TCase cases[] = {
      {"at the money, u = 1/d", {20, 20, 0.3, 0.05, 0.25, 0.05, 32, 0}},
      {"at the money, p = 1/2", {20, 20, 0.3, 0.05, 0.25, 0.05, 32, 1}},
      {"one period", {20, 21, 0.3, 0.05, 0.25, 0.02, 1, 0}},
      {"two periods", {20, 21, 0.3, 0.05, 0.25, 0.02, 2, 0}},
      {"three periods, p = 1/2", {20, 19, 0.3, 0.05, 0.25, 0.02, 3, 1}},
      {"deep in the money call", {20, 5, 0.3, 0.05, 0.5, 0.02, 1000, 0}},
      {"deep out of the money call", {20, 60, 0.2, 0.05, 0.5, 0.02, 1000, 0}},
      {"deep out of the money put", {60, 20, 0.2, 0.05, 0.5, 0.02, 1000, 1}},
      {"maturity in days (30 of 365)", {20, 20, 0.3, 0.05, 30 / 365.0, 0.02, 500, 0}},
      {"maturity in days, p = 1/2", {20, 22, 0.3, 0.05, 30 / 365.0, 0.02, 500, 1}},
      {"high volatility", {20, 20, 2.5, 0.05, 2, 0, 5000, 0}},
      {"negative rate", {20, 20, 0.3, -0.03, 1, 0.01, 5000, 0}},
      {"low volatility, large n", {100, 101, 0.05, 0.02, 1, 0.0, 20000, 0}},
      {"large n, p = 1/2", {100, 90, 0.4, 0.05, 3, 0.03, 20000, 1}},
  };
  TBinomialEuropean pricer;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Set(pricer, c.In);
    const auto sums = EuropeanLatticeSum(pricer);
    ASSERT_TRUE(sums);
    double call = 0, put = 0;
    pricer.EuropeanPrice(CallPayoff, call);
    pricer.EuropeanPrice(PutPayoff, put);
    ASSERT_GT(call, 0);
    ASSERT_GT(put, 0);
    EXPECT_NEAR((*sums)[0], call, Tolerance(c.In.n) * call);
    EXPECT_NEAR((*sums)[1], put, Tolerance(c.In.n) * put);
  }
}

// Where an induction would take seconds (at 200 % the highest price is near
// e^632, close to the double range): the weights sum to one however small
// most of them are, so the call less the put is the discounted
// forward less the discounted strike, on the lattice's own factors.
TEST(LatticeSum, KeepsParityOnHugeLattices) {
  const TCase cases[] = {
      {"volatility 200 %, u = 1/d", {20, 25, 2, 0.05, 1, 0.02, 100000, 0}},
      {"volatility 200 %, p = 1/2", {20, 25, 2, 0.05, 1, 0.02, 100000, 1}},
      {"low volatility, long maturity", {20, 18, 0.01, 0.05, 30, 0.0, 100000, 0}},
  };
  TBinomialEuropean pricer;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Set(pricer, c.In);
    const auto sums = EuropeanLatticeSum(pricer);
    ASSERT_TRUE(sums);
    const long double p = pricer.ProbUp(), n = c.In.n;
    const long double growth = p * pricer.UpFactor() + (1 - p) * pricer.DownFactor();
    const long double disc = std::pow(static_cast<long double>(pricer.Discount()), n);
    const long double parity = disc * (c.In.S * std::pow(growth, n) - c.In.K);
    EXPECT_GT((*sums)[0], 0);
    EXPECT_GT((*sums)[1], 0);
    EXPECT_NEAR((*sums)[0] - (*sums)[1], static_cast<double>(parity), 1e-12 * c.In.S);
  }
}

// Where the induction could meet a fault, or its probabilities are not
// ones, the sum gives nothing and the induction keeps its own outcome.
TEST(LatticeSum, LeavesToTheInduction) {
  const TCase cases[] = {
      {"a negative period count", {20, 20, 0, 0.05, 1, 0, -1, 1}},
      {"no volatility: an up move for certain", {20, 20, 0, 0.05, 1, 0, 10, 0}},
      {"prices beyond the double range", {1e300, 20, 3, 0.05, 10, 0, 1000, 0}},
      {"a strike beyond the double range", {20, 1e305, 0.3, 0.05, 1, 0, 10, 0}},
      {"no stock price", {0, 20, 0.3, 0.05, 1, 0, 10, 0}},
  };
  TBinomialEuropean pricer;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Set(pricer, c.In);
    EXPECT_FALSE(EuropeanLatticeSum(pricer));
  }
}

TEST(LatticeSum, StopsOnCancel) {
  TBinomialEuropean pricer;
  Set(pricer, {20, 20, 0.3, 0.05, 0.25, 0.05, 10, 0});
  TWorkControl control;
  pricer.SetWorkControl(&control);
  control.RequestCancel();
  EXPECT_THROW(EuropeanLatticeSum(pricer), ECancelled);
  EXPECT_EQ(control.Steps.load(), 0u);
}

}  // namespace
}  // namespace korvel
