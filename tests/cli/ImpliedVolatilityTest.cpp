// Implied volatilities: round trips through the lattice price for both
// styles, both kinds and both approximations, in, at and out of the money,
// and the prices that no volatility in range gives.

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "rows/ImpliedVolatility.h"
#include "tests/cli/CliTestSupport.h"

namespace korvel::cli {
namespace {

using testing_support::Lines;
using testing_support::RunCli;

constexpr TPayoffFunc kPayoffs[4] = {CallPayoff, PutPayoff, CallPayoff, PutPayoff};

double LatticePrice(TBinomial& pricer, TPricingInputs in, size_t option, double vol) {
  in.Volatility = vol;
  pricer.SetParams(in);
  double price = 0;
  if (option >= 2)
    pricer.AmericanPrice(kPayoffs[option], price);
  else
    pricer.EuropeanPrice(kPayoffs[option], price);
  return price;
}

TEST(ImpliedVolatility, RoundTrips) {
  TBinomial pricer;
  int cases = 0;
  for (const int32_t kind : {0, 1}) {
    for (const double strike : {8.0, 19.0, 20.0, 45.0}) {
      for (const double vol : {0.12, 0.45, 2.0}) {
        for (size_t option = 0; option < 4; ++option) {
          const TPricingInputs in{20, strike, 0.3, 0.04, 0.75, 0.02, 150, kind};
          const double price = LatticePrice(pricer, in, option, vol);
          // Deep out of the money at low volatility the price is 0 or
          // below what the range can tell apart.
          if (price < 1e-6) continue;
          ++cases;
          SCOPED_TRACE(testing::Message() << "kind " << kind << " strike " << strike << " vol "
                                          << vol << " option " << option);
          const TImplied found = SolveImplied(pricer, in, option, price);
          if (found.Range) {
            // A price met over a range (deep in the money, exercised at
            // once): the volatility priced lies in it, its ends give the
            // price.
            EXPECT_LE(found.Range->first, vol);
            EXPECT_GE(found.Range->second, vol);
            EXPECT_EQ(LatticePrice(pricer, in, option, found.Range->first), price);
            EXPECT_EQ(LatticePrice(pricer, in, option, found.Range->second), price);
            continue;
          }
          ASSERT_TRUE(found.Volatility);
          const double v = *found.Volatility;
          const double at = LatticePrice(pricer, in, option, v);
          if (std::fabs(at - price) <= 1e-12 * price) continue;
          // Otherwise a volatility giving the price lies within 1e-12.
          const double below = LatticePrice(pricer, in, option, v - 1e-12);
          const double above = LatticePrice(pricer, in, option, v + 1e-12);
          EXPECT_TRUE((below - price) * (above - price) <= 0)
              << std::hexfloat << v << ": " << below << " " << at << " " << above;
        }
      }
    }
  }
  EXPECT_GT(cases, 80);
}

// Where a range of volatilities gives the price, none is the answer: the
// range is, found to about 1e-9, every volatility in it giving the price and
// none just outside.
TEST(ImpliedVolatility, AFlatRangeIsNoAnswer) {
  TBinomial pricer;
  struct TCase {
    TPricingInputs in;
    size_t option;
    double price;
    double low, high;  // the range, roughly
  } cases[] = {
      // An American put at its exercise value.
      {{20, 30, 0.3, 0.05, 0.25, 0, 100, 0}, 3, 10, kLowestVol, 0.45},
      // A call worth nothing at low volatilities, under either approximation.
      {{20, 30, 0.3, 0.05, 0.25, 0, 100, 0}, 0, 0, kLowestVol, 0.02},
      {{20, 30, 0.3, 0.05, 0.25, 0, 100, 1}, 2, 0, kLowestVol, 0.02},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.option << " " << c.price);
    const TImplied found = SolveImplied(pricer, c.in, c.option, c.price);
    EXPECT_FALSE(found.Volatility);
    ASSERT_TRUE(found.Range);
    const auto [low, high] = *found.Range;
    EXPECT_EQ(low, c.low);
    EXPECT_GT(high, c.high);
    EXPECT_EQ(LatticePrice(pricer, c.in, c.option, low), c.price);
    EXPECT_EQ(LatticePrice(pricer, c.in, c.option, high), c.price);
    EXPECT_NE(LatticePrice(pricer, c.in, c.option, high * (1 + 1e-8)), c.price);
  }
}

TEST(ImpliedVolatility, NoVolatilityInRange) {
  TBinomial pricer;
  const TPricingInputs in{20, 25, 0.3, 0.05, 0.25, 0.05, 60, 0};
  struct TCase {
    size_t option;
    double price;
  } cases[] = {{3, 4.5}, {2, 25}, {0, 21}, {1, 4.0}, {1, 0.0}};
  for (const TCase& c : cases) {
    const TImplied found = SolveImplied(pricer, in, c.option, c.price);
    EXPECT_FALSE(found.Volatility) << c.option << " " << c.price;
    EXPECT_EQ(found.Lowest, LatticePrice(pricer, in, c.option, kLowestVol));
    EXPECT_EQ(found.Highest, LatticePrice(pricer, in, c.option, kHighestVol));
    EXPECT_TRUE(c.price < found.Lowest || c.price > found.Highest);
  }
}

// Through the program: an empty implied_vol and the reason, exit status 1.
TEST(ImpliedVolatility, ProgramSaysWhyThereIsNone) {
  const auto run = RunCli({"--implied", "4.5", "--option", "put", "--style", "american", "--strike",
                           "25", "--format", "csv"});
  EXPECT_EQ(run.Status, 1);
  const auto lines = Lines(run.Out);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1],
            "20,25,0.25,0,5,30,5,32,ud,4.5,put,american,,No volatility from 0.01 % to 1000 % gives "
            "the price 4.5: the American put is worth 5 to 24.7664058493776 there");
  EXPECT_EQ(run.Err, "korvel-price: " + lines[1].substr(lines[1].find("No volatility")) + "\n");

  // An American put at its exercise value two days before expiry.
  const auto flat =
      RunCli({"--spot", "20", "--strike", "25", "--maturity", "0.0027397260273972603", "--periods",
              "2", "--implied", "5", "--option", "put", "--style", "american"});
  EXPECT_EQ(flat.Status, 1);
  EXPECT_EQ(flat.Out, "");
  EXPECT_EQ(flat.Err.substr(0, 50), "korvel-price: Every volatility from 0.01 % to 300.");
  EXPECT_NE(flat.Err.find("gives the price 5: the American put's price does not determine its "
                          "volatility\n"),
            std::string::npos);

  const auto found = RunCli({"--implied", "1.2", "--option", "call", "--style", "european",
                             "--greeks", "--format", "json"});
  EXPECT_EQ(found.Status, 0);
  const auto row = nlohmann::json::parse(found.Out);
  EXPECT_NEAR(row["implied_vol"].get<double>(), 30.7, 0.1);
  EXPECT_NEAR(row["european_call"].get<double>(), 1.2, 1.2e-12);
  EXPECT_TRUE(row["european_call_vega"].is_number());
  EXPECT_FALSE(row.contains("american_call"));
}

}  // namespace
}  // namespace korvel::cli
