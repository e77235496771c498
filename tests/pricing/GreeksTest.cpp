// The Greeks: European ones against the Black-Scholes-Merton closed forms
// at a large period count, American ones against differences of the price
// itself, and the edges of the bumps.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/Float.h"
#include "pricing/Greeks.h"
#include "pricing/VectorKernels.h"
#include "tests/pricing/VectorPaths.h"

namespace korvel {
namespace {

double Normal(double x) {
  return 0.5 * std::erfc(-x / std::sqrt(2.0));
}
double Density(double x) {
  return std::exp(-x * x / 2) / std::sqrt(2 * M_PI);
}

// The closed forms, per unit of stock price, per year, per percentage point.
TGreeks ClosedForm(const TPricingInputs& in, bool call) {
  const double S = in.StockPrice, K = in.StrikePrice, T = in.MaturityTime, r = in.InterestRate,
               q = in.DividendYield, s = in.Volatility;
  const double w = s * std::sqrt(T);
  const double d1 = (std::log(S / K) + (r - q) * T) / w + w / 2, d2 = d1 - w;
  const double fs = S * std::exp(-q * T), fk = K * std::exp(-r * T);
  const double sign = call ? 1 : -1;
  TGreeks g;
  g.Delta = sign * std::exp(-q * T) * Normal(sign * d1);
  g.Gamma = std::exp(-q * T) * Density(d1) / (S * w);
  g.Theta = -fs * Density(d1) * s / (2 * std::sqrt(T)) - sign * r * fk * Normal(sign * d2) +
            sign * q * fs * Normal(sign * d1);
  g.Vega = fs * Density(d1) * std::sqrt(T) * 0.01;
  g.Rho = sign * T * fk * Normal(sign * d2) * 0.01;
  return g;
}

// Relative to the larger of the value and a typical size of that Greek.
void ExpectNear(double actual, double expected, double tolerance, double size, const char* what) {
  EXPECT_LE(std::fabs(actual - expected), tolerance * std::max(std::fabs(expected), size))
      << what << ": " << actual << " against " << expected;
}

// At 2000 periods the lattice's delta, gamma and theta agree with the closed
// forms to 1e-3 and the revalued vega and rho to 5e-3, relatively (or of a
// typical size for small values), under both approximations.
TEST(Greeks, EuropeanAgreeWithTheClosedForms) {
  TBinomial pricer;
  for (const int32_t kind : {0, 1}) {
    for (const double strike : {16.0, 20.0, 24.0}) {
      const TPricingInputs in{20, strike, 0.3, 0.05, 0.5, 0.02, 2000, kind};
      SCOPED_TRACE(testing::Message() << "kind " << kind << " strike " << strike);
      TChoice european;
      european.American = false;
      const TOptionResults results = ValueOptions(pricer, in, european, true);
      for (size_t i = 0; i < 2; ++i) {
        ASSERT_TRUE(results[i] && results[i]->Greeks);
        const TGreeks& g = *results[i]->Greeks;
        const TGreeks e = ClosedForm(in, i == 0);
        ExpectNear(g.Delta, e.Delta, 1e-3, 0.1, "delta");
        ExpectNear(g.Gamma, e.Gamma, 1e-3, 0.01, "gamma");
        ExpectNear(g.Theta, e.Theta, 1e-3, 0.1, "theta");
        ExpectNear(g.Vega, e.Vega, 5e-3, 0.01, "vega");
        ExpectNear(g.Rho, e.Rho, 5e-3, 0.01, "rho");
      }
      EXPECT_FALSE(results[2]);
    }
  }
}

// American delta and gamma against differences of the price at spots one
// node spacing apart (spot times u/d and d/u, so that the strike keeps its
// place among the nodes), theta against prices two periods longer and
// shorter at the same time step, all to 0.5 %.
TEST(Greeks, AmericanAgreeWithDifferencesOfThePrice) {
  TBinomial pricer;
  TChoice american;
  american.European = false;
  for (const int32_t kind : {0, 1}) {
    for (const double strike : {17.0, 20.0, 23.0}) {
      const int32_t n = 800;
      const TPricingInputs in{20, strike, 0.3, 0.05, 0.5, 0.01, n, kind};
      SCOPED_TRACE(testing::Message() << "kind " << kind << " strike " << strike);
      const TOptionResults results = ValueOptions(pricer, in, american, true);
      const double step = pricer.TimeStep(), ratio = pricer.UpFactor() / pricer.DownFactor();
      const auto price = [&](double spot, int32_t periods, size_t option) {
        TPricingInputs moved = in;
        moved.StockPrice = spot;
        moved.Periods = periods;
        moved.MaturityTime = step * periods;
        return ValueOptions(pricer, moved, american, false)[option]->Price;
      };
      for (size_t i = 2; i < 4; ++i) {
        const TGreeks& g = *results[i]->Greeks;
        const double high = 20 * ratio, low = 20 / ratio;
        const double up = price(high, n, i), mid = results[i]->Price, down = price(low, n, i);
        ExpectNear(g.Delta, (up - down) / (high - low), 5e-3, 0.1, "delta");
        const double slopes = (up - mid) / (high - 20) - (mid - down) / (20 - low);
        ExpectNear(g.Gamma, 2 * slopes / (high - low), 5e-3, 0.01, "gamma");
        ExpectNear(g.Theta, (price(20, n - 2, i) - price(20, n + 2, i)) / (4 * step), 5e-3, 0.1,
                   "theta");
      }
    }
  }
}

// The European vega and rho come from sums over the leaves, not from
// inductions: they keep the inductions' central differences to 1e-9,
// relatively, under both approximations, and so do the American ones,
// which are those differences.
TEST(Greeks, VegaAndRhoAreDifferencesOfInductions) {
  TBinomial pricer;
  for (const int32_t kind : {0, 1}) {
    for (const int32_t n : {2, 50, 3000}) {
      const TPricingInputs in{20, 22, 0.3, 0.05, 0.5, 0.02, n, kind};
      SCOPED_TRACE(testing::Message() << "kind " << kind << " periods " << n);
      const TOptionResults results = ValueOptions(pricer, in, TChoice{}, true);
      const auto slope = [&](double TPricingInputs::*input, size_t option) {
        TPricingInputs high = in, low = in;
        high.*input += 0.01;
        low.*input -= 0.01;
        const double up = ValueOptions(pricer, high, TChoice{}, false)[option]->Price;
        const double down = ValueOptions(pricer, low, TChoice{}, false)[option]->Price;
        return (up - down) / (high.*input - low.*input) * 0.01;
      };
      for (size_t i = 0; i < 4; ++i) {
        const TGreeks& g = *results[i]->Greeks;
        ExpectNear(g.Vega, slope(&TPricingInputs::Volatility, i), 1e-9, 0, "vega");
        ExpectNear(g.Rho, slope(&TPricingInputs::InterestRate, i), 1e-9, 0, "rho");
      }
    }
  }
}

// Below the bump, a volatility bumped down would price as its absolute value
// and halve the difference: the difference is taken forward instead.
TEST(Greeks, VegaIsForwardNearZeroVolatility) {
  TBinomial pricer;
  const TPricingInputs in{20, 20, 0.005, 0.05, 0.5, 0.02, 200, 0};
  const TOptionResults results = ValueOptions(pricer, in, TChoice{}, true);
  TPricingInputs up = in;
  up.Volatility = 0.015;
  const TOptionResults higher = ValueOptions(pricer, up, TChoice{}, false);
  for (size_t i = 0; i < 4; ++i)
    EXPECT_NEAR(results[i]->Greeks->Vega, higher[i]->Price - results[i]->Price, 1e-12) << i;
}

// Around the volatility bump, on all four options: at 1 point or less vega
// is the forward difference from the volatility itself, above it the
// central one. At exactly 1 point the central difference would revalue at
// 0 %, a lattice without spread whose set-up fails when r = q.
TEST(Greeks, VegaAroundTheVolatilityBump) {
  struct TCase {
    double VolPoints;
    bool Forward;
  };
  const TCase cases[] = {{0.5, true}, {0.99, true}, {1, true}, {1.01, false}, {2, false}};
  TBinomial pricer;
  for (const int32_t kind : {0, 1}) {
    for (const double rate : {0.05, 0.03}) {  // the yield is 5 %: r = q, then r != q
      for (const TCase& c : cases) {
        const TPricingInputs in{20, 20, c.VolPoints / 100, rate, 0.25, 0.05, 32, kind};
        SCOPED_TRACE(testing::Message()
                     << "kind " << kind << " rate " << rate << " vol " << c.VolPoints);
        TOptionResults results;
        ASSERT_NO_THROW(results = ValueOptions(pricer, in, TChoice{}, true));
        TPricingInputs high = in, low = in;
        high.Volatility += 0.01;
        if (!c.Forward) low.Volatility -= 0.01;
        const TOptionResults up = ValueOptions(pricer, high, TChoice{}, false);
        const TOptionResults down = ValueOptions(pricer, low, TChoice{}, false);
        for (size_t i = 0; i < 4; ++i) {
          const double slope =
              (up[i]->Price - down[i]->Price) / (high.Volatility - low.Volatility) * 0.01;
          ExpectNear(results[i]->Greeks->Vega, slope, 1e-9, 1e-12, "vega");
        }
      }
    }
  }
}

// Both ways in refuse a lattice of one period, with the same words.
TEST(Greeks, NeedTwoPeriods) {
  TBinomial pricer;
  TPricingInputs in{20, 20, 0.3, 0.05, 0.25, 0.05, 1, 0};
  pricer.SetParams(in);
  const std::function<void()> calls[] = {[&] { ValueOptions(pricer, in, TChoice{}, true); },
                                         [&] { EuropeanGreeks(pricer, in, {}); }};
  for (const auto& call : calls) {
    try {
      call();
      ADD_FAILURE() << "no failure";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "The Greeks need a lattice of at least 2 periods");
    }
  }
  in.Periods = 2;
  EXPECT_NO_THROW(ValueOptions(pricer, in, TChoice{}, true));
}

// The American revaluations share lanes passes where they can: every
// price and Greek keeps its bits, and a failure its message, against the
// plain passes, where every revaluation runs on its own.
class GreeksThroughLanes : public testing::TestWithParam<const passes::vec::TKernels*> {};

struct TOutcome {
  TOptionResults Results;
  std::string Failure;
};

TOutcome Outcome(const TPricingInputs& in, TChoice choice) {
  TBinomial pricer;
  TOutcome outcome;
  try {
    outcome.Results = ValueOptions(pricer, in, choice, true);
  } catch (const Exception& e) {
    outcome.Failure = e.what();
  }
  return outcome;
}

TEST_P(GreeksThroughLanes, KeepEveryBitAndFailure) {
  std::vector<TPricingInputs> inputs;
  for (int32_t kind : {0, 1})
    for (int32_t n : {2, 3, 50, 300, 301}) {
      inputs.push_back({20, 20, 0.3, 0.05, 0.25, 0.05, n, kind});
      inputs.push_back({15, 24, 0.65, 0.09, 2, 0.0, n, kind});      // the put deep in the money
      inputs.push_back({25, 18, 0.1, 0.01, 1, 0.12, n, kind});      // the call exercised early
      inputs.push_back({20, 20, 0.005, 0.03, 0.5, 0.01, n, kind});  // vega taken forward
    }
  // "p = 1/2" refuses the volatility bumped up, not the set-up itself.
  inputs.push_back({20, 20, 1.17, 0.05, 1, 0.0, 2, 1});
  TChoice callOnly;
  callOnly.Put = false;
  TChoice americanPut;
  americanPut.Call = false;
  americanPut.European = false;
  for (const TPricingInputs& in : inputs)
    for (const TChoice& choice : {TChoice{}, callOnly, americanPut}) {
      TOutcome plain, lanes;
      {
        passes::vec::TSwitches switches;
        switches.Allow(false);
        plain = Outcome(in, choice);
      }
      {
        passes::vec::TSwitches switches;
        switches.Use(GetParam());
        lanes = Outcome(in, choice);
      }
      SCOPED_TRACE(testing::Message()
                   << "n " << in.Periods << " kind " << in.Kind << " S " << in.StockPrice << " K "
                   << in.StrikePrice << " vol " << in.Volatility);
      EXPECT_EQ(lanes.Failure, plain.Failure);
      if (&in == &inputs.back()) {
        EXPECT_NE(plain.Failure, "");
      }
      for (size_t i = 0; i < 4; ++i) {
        ASSERT_EQ(lanes.Results[i].has_value(), plain.Results[i].has_value()) << i;
        if (!plain.Results[i]) continue;
        const TOptionResult& a = *lanes.Results[i];
        const TOptionResult& b = *plain.Results[i];
        EXPECT_TRUE(fp::SameBits(a.Price, b.Price)) << i;
        ASSERT_EQ(a.Greeks.has_value(), b.Greeks.has_value()) << i;
        for (const TGreekField& field : kGreekFields)
          EXPECT_TRUE(fp::SameBits((*a.Greeks).*field.Member, (*b.Greeks).*field.Member))
              << i << " " << field.Name;
      }
    }
}

INSTANTIATE_TEST_SUITE_P(Units, GreeksThroughLanes, testing::ValuesIn(testing_paths::VectorUnits()),
                         testing_paths::PathName);

}  // namespace
}  // namespace korvel
