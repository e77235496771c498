#include <gtest/gtest.h>

#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/Exceptions.h"
#include "pricing/Binomial.h"
#include "pricing/BinomialPasses.h"
#include "tests/pricing/BinomialTestSupport.h"

namespace korvel {
namespace {

using namespace testing_support;

class AmericanKnownPriceTest : public testing::TestWithParam<KnownPrice> {};

TEST_P(AmericanKnownPriceTest, MatchesTheQuotedDigits) {
  const KnownPrice& c = GetParam();
  TBinomial pricer;
  Set(pricer, c.in);
  double call = 0, put = 0;
  pricer.AmericanPrice(CallPayoff, call);
  pricer.AmericanPrice(PutPayoff, put);
  EXPECT_NEAR(call, c.call, 5e-7);
  EXPECT_NEAR(put, c.put, 5e-7);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AmericanKnownPriceTest,
    testing::Values(KnownPrice{"InitialKind0", InitialWith(32, 0), 1.175002, 1.175002},
                    KnownPrice{"InitialKind1", InitialWith(32, 1), 1.187047, 1.187379},
                    KnownPrice{"StrikeBelowNoDividend", InitialWith(32, 0, 18, 0), 2.565475,
                               0.348186}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Two periods written out node by node, with the hold value rounded once
// after the discount and exercise winning ties.
TEST(AmericanPriceTest, TinyLatticesByHand) {
  TBinomial pricer;
  for (int32_t kind : {0, 1}) {
    Set(pricer, InitialWith(1, kind, 20.5));
    long double u = pricer.UpFactor(), d = pricer.DownFactor(), p = pricer.ProbUp();
    long double disc = pricer.Discount();
    const double up = u * 20.0L, down = d * 20.0L;
    const double hold1 = (p * PutPayoff(up, 20.5) + (1 - p) * PutPayoff(down, 20.5)) * disc;
    double price = 0;
    pricer.AmericanPrice(PutPayoff, price);
    EXPECT_EQ(price, std::max(hold1, PutPayoff(20, 20.5))) << "kind " << kind;

    Set(pricer, InitialWith(2, kind, 20.5));
    u = pricer.UpFactor(), d = pricer.DownFactor(), p = pricer.ProbUp();
    disc = pricer.Discount();
    const double su = u * 20.0L, sd = d * 20.0L;
    const double suu = u * su, sud = u * sd, sdd = d * sd;
    const long double vuu = PutPayoff(suu, 20.5), vud = PutPayoff(sud, 20.5),
                      vdd = PutPayoff(sdd, 20.5);
    const double cu = (p * vuu + (1 - p) * vud) * disc, cd = (p * vud + (1 - p) * vdd) * disc;
    const double vu = std::max(cu, PutPayoff(su, 20.5)), vd = std::max(cd, PutPayoff(sd, 20.5));
    const double c0 = (p * vu + (1 - p) * (long double)vd) * disc;
    pricer.AmericanPrice(PutPayoff, price);
    EXPECT_EQ(price, std::max(c0, PutPayoff(20, 20.5))) << "kind " << kind;
  }
}

// Early exercise is worth something: never below the payoff now, never
// below the European value beyond rounding.
TEST(AmericanPriceTest, NeverBelowPayoffOrEuropeanValue) {
  TBinomial pricer;
  for (double S : {5.0, 15.0, 20.0, 26.0, 60.0})
    for (double q : {0.0, 0.05, 0.3})
      for (int32_t kind : {0, 1})
        for (TPayoffFunc payoff : {CallPayoff, PutPayoff}) {
          Inputs in = InitialWith(60, kind, 20, q);
          in.S = S;
          in.r = 0.08;
          Set(pricer, in);
          double american = 0, european = 0;
          pricer.AmericanPrice(payoff, american);
          pricer.EuropeanPrice(payoff, european);
          SCOPED_TRACE(testing::Message() << "S " << S << " q " << q << " kind " << kind);
          EXPECT_GE(american, payoff(S, 20));
          EXPECT_GE(american, european * (1 - 1e-14));
        }
}

TEST(AmericanPriceTest, DegenerateLattices) {
  TBinomial pricer;
  double price = 0;
  // No stock: the put is exercised at once.
  for (int32_t kind : {0, 1}) {
    Inputs in = InitialWith(32, kind, 18);
    in.S = 0;
    Set(pricer, in);
    pricer.AmericanPrice(PutPayoff, price);
    EXPECT_EQ(price, 18);
    pricer.AmericanPrice(CallPayoff, price);
    EXPECT_EQ(price, 0);
  }
  // n = 0 after a SetParams that failed on it: the payoff now.
  Inputs in = InitialWith(0, 0, 23);
  EXPECT_EQ(FailureOf([&](double&) { Set(pricer, in); }), "Floating point division by zero");
  pricer.AmericanPrice(PutPayoff, price);
  EXPECT_EQ(price, 3);
}

// Holding is worth more than a double can hold: a flat lattice near the top
// of the range and a one-period discount of e^300 (a strongly negative rate).
Inputs HoldOverflows() {
  return Inputs{1e307, 0, 0, -600, 1, -600, 2, 1};
}

const char* const kRange = "Range check error";
const char* const kOverflow = "Floating point overflow";

const std::vector<ValuationFailure> kValuationFailures = {
    {"MinusTwoPeriods", Periods(-2), CallPayoff, kRange},
    {"MinusOnePeriod", Periods(-1), PutPayoff, kRange},
    {"CountWraps", Periods(INT32_MAX), CallPayoff, kRange},
    {"StockOverflowsKind0", Huge(0), CallPayoff, kOverflow},
    {"StockOverflowsKind1", Huge(1), PutPayoff, kOverflow},
    {"PayoffOverflows", Inputs{DBL_MAX, -DBL_MAX, 0, 0, 1, 0, 2, 1}, CallPayoff, kOverflow},
    {"HoldOverflows", HoldOverflows(), CallPayoff, kOverflow},
    {"PayoffThrows", Initial(0), ThrowingPayoff, "payoff failed"},
};

class AmericanFailureTest : public testing::TestWithParam<ValuationFailure> {};

TEST_P(AmericanFailureTest, FailsWithItsMessageAndLeavesThePrice) {
  const ValuationFailure& c = GetParam();
  TBinomial pricer;
  Set(pricer, c.in);
  EXPECT_EQ(FailureOf([&](double& price) { pricer.AmericanPrice(c.payoff, price); }), c.message);
  Set(pricer, Initial(0));
  double price = 0;
  pricer.AmericanPrice(CallPayoff, price);
  EXPECT_NEAR(price, 1.175002, 5e-7);
}

INSTANTIATE_TEST_SUITE_P(Cases, AmericanFailureTest, testing::ValuesIn(kValuationFailures),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(AmericanPriceTest, LatticesAreReusedAcrossCalls) {
  TBinomial pricer;
  double first = 0, again = 0;
  Set(pricer, InitialWith(100, 1));
  pricer.AmericanPrice(PutPayoff, first);
  EXPECT_EQ(pricer.LatticeCapacity(), passes::TAmericanLayout::For(100).Total());
  Set(pricer, InitialWith(10, 0));
  pricer.AmericanPrice(CallPayoff, again);
  Set(pricer, InitialWith(100, 1));
  pricer.AmericanPrice(PutPayoff, again);
  EXPECT_EQ(pricer.LatticeCapacity(), passes::TAmericanLayout::For(100).Total());
  EXPECT_EQ(again, first);
}

// The stock prices kept for the next valuation of a set-up belong to that
// set-up only: a SetParams that fails after storing a new stock price (and
// keeping the factors) must not leave the old prices in use.
TEST(AmericanPriceTest, FailedSetParamsStillReplacesTheKeptPrices) {
  TBinomial pricer, fresh;
  double price = 0;
  Set(pricer, InitialWith(40, 0));
  pricer.EuropeanPrice(CallPayoff, price);
  pricer.AmericanPrice(PutPayoff, price);
  Inputs moved = InitialWith(40, 0);
  moved.S = 23;
  Set(fresh, moved);
  moved.kind = 2;
  EXPECT_EQ(FailureOf([&](double&) { Set(pricer, moved); }), "Unknown kind:2");
  for (TPayoffFunc payoff : {CallPayoff, PutPayoff}) {
    double expected = 0;
    fresh.EuropeanPrice(payoff, expected);
    pricer.EuropeanPrice(payoff, price);
    EXPECT_EQ(price, expected) << "European";
    fresh.AmericanPrice(payoff, expected);
    pricer.AmericanPrice(payoff, price);
    EXPECT_EQ(price, expected) << "American";
  }
}

}  // namespace
}  // namespace korvel
