// Implied volatilities: round trips through the lattice price for both
// styles, both kinds and both approximations, in, at and out of the money,
// and the prices that no volatility in range gives.

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>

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
            EXPECT_NEAR(LatticePrice(pricer, in, option, found.Range->first), price,
                        PriceRounding(price));
            EXPECT_NEAR(LatticePrice(pricer, in, option, found.Range->second), price,
                        PriceRounding(price));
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
// range is, found to about 1e-9, every volatility in it giving the price to
// its rounding and none just outside.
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
    const double rounding = PriceRounding(c.price);
    EXPECT_NEAR(LatticePrice(pricer, c.in, c.option, low), c.price, rounding);
    EXPECT_NEAR(LatticePrice(pricer, c.in, c.option, high), c.price, rounding);
    EXPECT_GT(std::fabs(LatticePrice(pricer, c.in, c.option, high * (1 + 1e-8)) - c.price),
              rounding);
  }
}

// Deep in the money and short-dated, the price hardly moves with the
// volatility: prices that do not tell it are no answer, and the range that
// gives them reaches as far as it goes, not only where the bits agree.
TEST(ImpliedVolatility, PricesFlatWithinTheirRoundingAreNoAnswer) {
  TBinomial pricer;
  const TPricingInputs deep{120, 100, 0.05, 0.05, 0.01, 0.05, 32, 0};
  struct TCase {
    TPricingInputs in;
    size_t option;
    double price;
    std::optional<double> vol;        // the answer, to 1e-10
    std::pair<double, double> range;  // else the range, to 1e-3 relatively
  } cases[] = {
      {deep, 0, 19.990002499583404, std::nullopt, {kLowestVol, 0.3237}},
      {deep, 0, 19.99000249958343, std::nullopt, {kLowestVol, 0.3237}},
      // The same option where the volatility does move its price.
      {deep, 0, LatticePrice(pricer, deep, 0, 0.9), 0.9, {}},
      {{20, 20, 0.3, 0.05, 0.25, 0.05, 32, 0},
       1,
       LatticePrice(pricer, {20, 20, 0.3, 0.05, 0.25, 0.05, 32, 0}, 1, 0.3),
       0.3,
       {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << std::setprecision(17) << c.price);
    const TImplied found = SolveImplied(pricer, c.in, c.option, c.price);
    if (c.vol) {
      ASSERT_TRUE(found.Volatility);
      EXPECT_NEAR(*found.Volatility, *c.vol, 1e-10);
      continue;
    }
    EXPECT_FALSE(found.Volatility);
    ASSERT_TRUE(found.Range);
    EXPECT_EQ(found.Range->first, c.range.first);
    EXPECT_NEAR(found.Range->second, c.range.second, 1e-4);
  }
  const auto run = RunCli({"--spot", "120", "--strike", "100", "--maturity", "0.01", "--implied",
                           "19.990002499583404", "--option", "call", "--style", "european"});
  EXPECT_EQ(run.Status, 1);
  EXPECT_TRUE(run.Err.starts_with("korvel-price: Every volatility from 0.01 % to 32.36"))
      << run.Err;
  EXPECT_TRUE(run.Err.ends_with("does not determine its volatility\n")) << run.Err;
}

// Any volatility reported gives the price, and the volatilities 1e-6 points
// either side do not; any range reported holds the volatility that made the
// price.
TEST(ImpliedVolatility, ReportedVolatilitiesAreDeterminedByThePrice) {
  TBinomial pricer;
  std::mt19937_64 random(20261218);
  const auto uniform = [&](double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(random);
  };
  int answers = 0, ranges = 0;
  for (int i = 0; i < 150; ++i) {
    const TPricingInputs in{100,
                            uniform(40, 200),
                            0.3,
                            uniform(0, 0.1),
                            std::exp(uniform(std::log(0.003), std::log(5.0))),
                            uniform(0, 0.08),
                            static_cast<int32_t>(uniform(4, 120)),
                            0};
    const size_t option = static_cast<size_t>(uniform(0, 4)) % 4;
    const double vol = std::exp(uniform(std::log(0.005), std::log(3.0)));
    const double price = LatticePrice(pricer, in, option, vol);
    if (!(price > 1e-9)) continue;
    SCOPED_TRACE(testing::Message() << std::setprecision(17) << "strike " << in.StrikePrice
                                    << " maturity " << in.MaturityTime << " periods " << in.Periods
                                    << " option " << option << " vol " << vol);
    const TImplied found = SolveImplied(pricer, in, option, price);
    const double rounding = PriceRounding(price);
    if (found.Volatility) {
      ++answers;
      const double v = *found.Volatility;
      const double at = LatticePrice(pricer, in, option, v);
      if (std::fabs(at - price) > rounding) {
        // Between two volatilities whose prices straddle the target.
        EXPECT_LE((LatticePrice(pricer, in, option, v - 1e-12) - price) *
                      (LatticePrice(pricer, in, option, v + 1e-12) - price),
                  0);
      }
      for (const double neighbour : {v - 1e-8, v + 1e-8}) {
        if (neighbour < kLowestVol || neighbour > kHighestVol) continue;
        EXPECT_GT(std::fabs(LatticePrice(pricer, in, option, neighbour) - price), rounding) << v;
      }
    } else {
      ASSERT_TRUE(found.Range);
      ++ranges;
      EXPECT_LE(found.Range->first, vol * (1 + 1e-8));
      EXPECT_GE(found.Range->second, vol * (1 - 1e-8));
    }
  }
  EXPECT_GT(answers, 60);
  EXPECT_GT(ranges, 3);
}

// With p = 1/2, a price that no volatility gives says so at any number of
// periods; a price that one gives names the periods it needs, and with them
// is met.
TEST(ImpliedVolatility, HalfLatticeBoundsBeforePeriods) {
  const std::vector<std::string> common = {"--approx", "half",     "--maturity",
                                           "5",        "--option", "call",
                                           "--style",  "european", "--implied"};
  const auto run = [&](const std::string& price, const std::string& periods) {
    std::vector<std::string> args = common;
    args.insert(args.end(), {price, "--periods", periods});
    return RunCli(args);
  };
  for (const char* periods : {"4", "16", "100", "1000"}) {
    const auto beyond = run("19", periods);
    EXPECT_EQ(beyond.Status, 1);
    EXPECT_EQ(beyond.Err,
              "korvel-price: No volatility gives the price 19: the European call is worth less "
              "than 15.5760156614281 at any volatility\n")
        << periods;
  }
  EXPECT_EQ(run("14", "4").Status, 0);
  const auto needs = run("15", "4");
  EXPECT_EQ(needs.Status, 1);
  const std::string prefix = "korvel-price: The p = 1/2 lattice needs at least ";
  ASSERT_EQ(needs.Err.substr(0, prefix.size()), prefix) << needs.Err;
  const std::string least =
      needs.Err.substr(prefix.size(), needs.Err.find(' ', prefix.size()) - prefix.size());
  EXPECT_GT(std::stoi(least), 4);
  const auto met = run("14", least);
  EXPECT_EQ(met.Status, 0) << met.Err;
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
