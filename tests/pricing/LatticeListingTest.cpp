// The listed lattice against the pricers and a plain transcription of the
// algorithms, its text, and its cancel, progress and failures.

#include "pricing/LatticeListing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "platform/Float.h"
#include "pricing/Binomial.h"
#include "tests/pricing/ReferenceBinomial.h"

namespace korvel {
namespace {

using fp::SameBits;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TPricingInputs Initial(int32_t n, int32_t kind = 0) {
  return TPricingInputs{20, 20, 0.3, 0.05, 0.25, 0.05, n, kind};
}

struct ListingCase {
  double strike;
  double dividend;
  int32_t periods;
  int32_t kind;
};

class ListLatticeTest : public testing::TestWithParam<ListingCase> {};

// Row 0 holds the pricer's price, bit for bit, and every kept node the
// plain transcription's price, value and exercise, for both options and
// styles. 450 periods take several segments of the pricers' storage and
// more than the listed rows.
TEST_P(ListLatticeTest, AgreesWithThePricerAndTheTranscription) {
  const ListingCase& c = GetParam();
  TPricingInputs in{20, c.strike, 0.3, 0.05, 0.25, c.dividend, c.periods, c.kind};
  TBinomial pricer;
  pricer.SetParams(in);
  const auto L = reference::Derive(in.MaturityTime, in.InterestRate, in.Volatility,
                                   in.DividendYield, in.Periods, in.Kind);
  const auto prices = reference::Prices(in.StockPrice, L, in.Periods);
  for (const bool put : {false, true}) {
    for (const bool american : {false, true}) {
      SCOPED_TRACE(testing::Message() << (put ? "put" : "call") << (american ? " am" : " eu"));
      const TPayoffFunc payoff = put ? PutPayoff : CallPayoff;
      double price = 0;
      if (american)
        pricer.AmericanPrice(payoff, price);
      else
        pricer.EuropeanPrice(payoff, price);
      const TListedLattice listed = ListLattice(in, put, american);
      EXPECT_EQ(listed.Periods, in.Periods);
      EXPECT_EQ(listed.American, american);
      ASSERT_EQ(listed.Rows.size(), static_cast<size_t>(std::min(in.Periods, 200)) + 1);
      EXPECT_TRUE(SameBits(listed.Rows[0][0].Value, price));

      // The transcription's values, row by row from expiry.
      const int32_t n = in.Periods;
      std::vector<double> later(prices[n].size());
      for (int32_t j = 0; j <= n; ++j) later[j] = payoff(prices[n][j], in.StrikePrice);
      for (int32_t i = n; i >= 0; --i) {
        std::vector<double> now(static_cast<size_t>(i) + 1);
        std::vector<bool> exercised(now.size());
        for (int32_t j = 0; j <= i; ++j) {
          if (i == n) {
            now[j] = later[j];
            continue;
          }
          const long double bracket =
              (long double)L.p * later[j + 1] + (1.0L - (long double)L.p) * later[j];
          if (!american) {
            now[j] = (long double)L.disc * (long double)(double)bracket;
            continue;
          }
          const double hold = bracket * (long double)L.disc;
          const double exercise = payoff(prices[i][j], in.StrikePrice);
          now[j] = hold > exercise ? hold : exercise;
          exercised[j] = exercise > hold;
        }
        if (i < static_cast<int32_t>(listed.Rows.size())) {
          ASSERT_EQ(listed.Rows[i].size(), now.size());
          for (int32_t j = 0; j <= i; ++j) {
            const TListedNode& node = listed.Rows[i][j];
            ASSERT_TRUE(SameBits(node.Price, prices[i][j])) << i << ' ' << j;
            ASSERT_TRUE(SameBits(node.Value, now[j])) << i << ' ' << j;
            ASSERT_EQ(node.Exercised, exercised[j]) << i << ' ' << j;
          }
        }
        later = std::move(now);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ListLatticeTest,
                         testing::Values(ListingCase{20, 0.05, 32, 0}, ListingCase{20, 0.05, 32, 1},
                                         ListingCase{18, 0, 32, 0}, ListingCase{23, 0.1, 1, 0},
                                         ListingCase{17, 0.08, 2, 1},
                                         ListingCase{21, 0.02, 450, 0}));

// Exercise is marked only on American nodes, and a deep put is exercised
// at once: its row 0 is the payoff, marked.
TEST(ListLattice, MarksExerciseOnAmericanNodesOnly) {
  TPricingInputs in{10, 20, 0.3, 0.05, 0.25, 0, 32, 0};
  const TListedLattice american = ListLattice(in, true, true);
  EXPECT_TRUE(american.Rows[0][0].Exercised);
  EXPECT_EQ(american.Rows[0][0].Value, 10);
  const TListedLattice european = ListLattice(in, true, false);
  for (const auto& row : european.Rows)
    for (const TListedNode& node : row) ASSERT_FALSE(node.Exercised);
  EXPECT_LT(european.Rows[0][0].Value, 10);
}

TEST(ListLattice, AdvancesTheProgressByItsPeriodsAndCancels) {
  TWorkControl control;
  ListLattice(Initial(500), false, true, &control);
  EXPECT_EQ(control.Steps.load(), LatticeListingSteps(500));
  TWorkControl cancelled;
  cancelled.RequestCancel();
  EXPECT_THROW(ListLattice(Initial(500), true, false, &cancelled), ECancelled);
}

TEST(ListLattice, FailsAsTheSetUpAndTheValuation) {
  TPricingInputs zero = Initial(0);
  EXPECT_THROW(ListLattice(zero, false, false), EZeroDivide);
  TPricingInputs instant = Initial(32);
  instant.MaturityTime = 0;
  EXPECT_THROW(ListLattice(instant, false, true), EInvalidOp);
  // n = -1 with "p = 1/2" and no volatility passes the set-up.
  TPricingInputs negative{20, 20, 0, 0.05, 0.25, 0.05, -1, 1};
  EXPECT_THROW(ListLattice(negative, false, true), ERangeError);
}

// The text: one line per period, numbers in the fixed format, the mark,
// the line of what is left out.
TEST(ListingText, WritesOneLinePerPeriod) {
  TListedLattice lattice;
  lattice.Periods = 2;
  lattice.American = true;
  lattice.Rows = {{{20, 1.171836}},
                  {{19.47, 0.5, false}, {20.54, 1.9, false}},
                  {{18.96, 1.04, true}, {20, 0, false}, {21.09, 1.09, false}}};
  EXPECT_EQ(ListingText(lattice, 6, 2, '.'),
            "0:  20.00/1.17\n"
            "1:  19.47/0.50  20.54/1.90\n"
            "2:  18.96/1.04*  20.00/0.00  21.09/1.09\n");
  EXPECT_EQ(Lines(ListingText(lattice, 3, 4, ','))[0], "0:  20,0000/1,1700");
}

TEST(ListingText, SaysWhatItLeavesOut) {
  const TListedLattice listed = ListLattice(Initial(5000), false, false);
  const std::vector<std::string> lines = Lines(ListingText(listed, 6, 2, '.'));
  ASSERT_EQ(lines.size(), 202u);
  EXPECT_EQ(lines[0].rfind("  0:  20.00/", 0), 0u) << lines[0];
  EXPECT_EQ(lines[200].rfind("200:  ", 0), 0u);
  EXPECT_EQ(lines[201], "4800 periods not listed (201 to 5000)");
  // Exactly 201 periods: nothing left out.
  EXPECT_EQ(Lines(ListingText(ListLattice(Initial(200), true, true), 6, 2, '.')).size(), 201u);
}

}  // namespace
}  // namespace korvel
