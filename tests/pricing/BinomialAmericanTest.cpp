#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>

#include "platform/Exceptions.h"
#include "pricing/Binomial.h"
#include "pricing/BinomialPasses.h"
#include "tests/pricing/BinomialTestSupport.h"

namespace korvel {
namespace {

using namespace testing_support;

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
