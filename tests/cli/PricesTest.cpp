// The command line's prices are the window's: the same texts read by the
// window's conversion and priced by the window's sequence of valuations give
// the same doubles, shown in the table as the window's 15-digit texts, and
// written in CSV as texts that read back to the same doubles.

#include <gtest/gtest.h>

#include <charconv>
#include <string>
#include <vector>

#include "cli/Output.h"
#include "cli/Valuation.h"
#include "pricing/FourPrices.h"
#include "tests/cli/CliTestSupport.h"

namespace korvel::cli {
namespace {

using testing_support::Cells;
using testing_support::Lines;
using testing_support::RequestOf;
using testing_support::RunCli;
using testing_support::SameBits;

struct TCase {
  std::string spot, strike, maturity, days, rate, vol, dividend, periods, approx;
};

// The window: its edit texts through ReadInputs, then its four valuations.
TFourPrices WindowPrices(const TCase& c) {
  TInputTexts texts;
  texts.EditStockPrice = c.spot;
  texts.EditStrikePrice = c.strike;
  texts.EditMaturityTime = c.maturity;
  texts.EditInterestRate = c.rate;
  texts.EditVolatility = c.vol;
  texts.EditDividend = c.dividend;
  texts.EditPeriods = c.periods;
  texts.RadioGroupTime = c.days == "1" ? kTimeDays : kTimeYears;
  TPricingInputs inputs;
  inputs.Kind = c.approx == "half" ? 1 : 0;
  ReadInputs(texts, inputs, '.');
  TBinomial pricer;
  TFourPrices prices;
  PriceFour(pricer, inputs, inputs.StockPrice, prices);
  return prices;
}

const std::vector<TCase> kCases = {
    {"20", "20", "0.25", "0", "5", "30", "5", "32", "ud"},
    {"20", "20", "0.25", "0", "5", "30", "5", "32", "half"},
    {"20", "18", "90", "1", "5", "30", "0", "32", "ud"},
    {"20", "18", "90", "1", "5", "30", "0", "32", "half"},
    {" 1e2", "95.5", "1.5", "0", "3.3", "17.25", "1.1", "$1A", "ud"},
    {"7", "300", "125", "1", "10", "120", "0", "333", "half"},
    {"0.001", "0.002", "0.1", "0", "-1", "0.7", "2", "500", "ud"},
};

TEST(Prices, AreTheWindowsBitForBit) {
  TBinomial pricer;
  const TLayout layout = MakeLayout(false, false, TChoice{}, false, false);
  for (const TCase& c : kCases) {
    SCOPED_TRACE(c.spot + " " + c.strike + " " + c.maturity + " days " + c.days + " " + c.approx);
    const TRequest request = RequestOf({{TField::Spot, c.spot},
                                        {TField::Strike, c.strike},
                                        {TField::Maturity, c.maturity},
                                        {TField::Days, c.days},
                                        {TField::Rate, c.rate},
                                        {TField::Vol, c.vol},
                                        {TField::Dividend, c.dividend},
                                        {TField::Periods, c.periods},
                                        {TField::Approx, c.approx}});
    const TRowResult row = ValueRow(request, layout, pricer, "");
    ASSERT_EQ(row.Error, "");
    const TFourPrices window = WindowPrices(c);
    ASSERT_EQ(window.Done, 4);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(SameBits(*row.Cells[i], window.Prices[i])) << i;

    // The program itself: the table shows the window's texts, the CSV
    // cells read back to the same doubles.
    std::vector<std::string> args = {
        "--spot", c.spot, "--strike",   c.strike,   "--maturity", c.maturity, "--rate",   c.rate,
        "--vol",  c.vol,  "--dividend", c.dividend, "--periods",  c.periods,  "--approx", c.approx};
    if (c.days == "1") args.push_back("--days");
    const auto table = Lines(RunCli(args).Out);
    ASSERT_EQ(table.size(), 4u);
    for (int i = 0; i < 4; ++i) {
      const std::string& line = table[i];
      EXPECT_EQ(line.substr(line.rfind(' ') + 1), FloatToText(window.Prices[i], '.'));
    }
    args.insert(args.end(), {"--format", "csv"});
    const auto csv = Lines(RunCli(args).Out);
    ASSERT_EQ(csv.size(), 2u);
    const auto cells = Cells(csv[1]);
    for (int i = 0; i < 4; ++i) {
      const std::string& text = cells[9 + i];
      double back = 0;
      std::from_chars(text.data(), text.data() + text.size(), back);
      EXPECT_TRUE(SameBits(back, window.Prices[i])) << text;
      EXPECT_EQ(text, ShortestText(window.Prices[i]));
    }
  }
}

// The shortest texts: fewer digits never read back the same.
TEST(Prices, ShortestTextsReadBack) {
  for (const double x :
       {0.1, 1.1718358308541834, 14027.41557121807, 1e-300, 5e-324, 123456789.0, -0.0, 2.5e+20}) {
    const std::string text = ShortestText(x);
    double back = 0;
    std::from_chars(text.data(), text.data() + text.size(), back);
    EXPECT_TRUE(SameBits(back, x)) << text;
  }
  EXPECT_EQ(ShortestText(14027.41557121807), "14027.41557121807");
  EXPECT_EQ(ShortestText(0.1), "0.1");
}

// A valuation's failure is the core's message, as in the window.
TEST(Prices, FailuresCarryTheCoresMessages) {
  struct TFailure {
    std::vector<std::pair<TField, std::string>> texts;
    std::string message;
  } failures[] = {
      {{{TField::Periods, "0"}}, "Floating point division by zero"},
      {{{TField::Periods, "0"}, {TField::Maturity, "0"}}, "Invalid floating point operation"},
      {{{TField::Spot, "1e400"}}, "Floating point overflow"},
      {{{TField::Periods, "-5"}, {TField::Vol, "0"}, {TField::Approx, "half"}},
       "Range check error"},
      {{{TField::Periods, "100000000"}}, "Out of memory"},
      {{{TField::Periods, "2147483000"}}, "Range check error"},
      {{{TField::Vol, "ab"}}, "vol: 'ab' is not a valid floating point value"},
      {{{TField::Periods, "12 "}}, "periods: '12 ' is not a valid count"},
      {{{TField::Approx, "p"}}, "approx: 'p' is not ud or half"},
  };
  TBinomial pricer;
  const TLayout layout = MakeLayout(false, false, TChoice{}, false, false);
  for (const auto& f : failures) {
    const TRowResult row = ValueRow(RequestOf(f.texts), layout, pricer, "");
    EXPECT_EQ(row.Error, f.message);
    for (const auto& cell : row.Cells) EXPECT_FALSE(cell);
  }
}

}  // namespace
}  // namespace korvel::cli
