// The command line's prices are the window's: the same texts read by the
// window's conversion and priced by the window's sequence of valuations give
// the same doubles, shown in the table as the window's 15-digit texts, and
// written in CSV as texts that read back to the same doubles.

#include <gtest/gtest.h>

#include <charconv>
#include <string>
#include <vector>

#include "cli/Output.h"
#include "pricing/FourPrices.h"
#include "rows/Valuation.h"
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

// A valuation's failure is the core's message, as in the window; inputs
// that no option has fail before it, naming the input and its range, and
// the period limit is the caller's.
TEST(Prices, FailuresCarryTheCoresMessages) {
  struct TFailure {
    std::vector<std::pair<TField, std::string>> texts;
    std::string message;
    int32_t maxPeriods = kDefaultMaxPeriods;
  } failures[] = {
      // An input that takes the valuation beyond the doubles is named.
      {{{TField::Spot, "1e308"}, {TField::Vol, "200"}},
       "spot: '1e308' takes the valuation beyond the range of numbers (Floating point overflow)"},
      {{{TField::Spot, "1e308"}, {TField::Strike, "1e308"}},
       "spot: '1e308' takes the valuation beyond the range of numbers (Floating point overflow)"},
      {{{TField::Vol, "1e6"}},
       "vol: '1e6' takes the valuation beyond the range of numbers (Floating point overflow)"},
      {{{TField::Vol, "200"},
        {TField::Maturity, "1"},
        {TField::Periods, "2"},
        {TField::Approx, "half"}},
       "The p = 1/2 lattice needs at least 6 periods for this volatility and maturity"},
      // How much the lattice needs; the periods that fit depend on the machine.
      {{{TField::Periods, "100000000"}},
       "Out of memory: the lattice of 100000000 periods needs about 10.2 TiB; about ",
       INT32_MAX},
      {{{TField::Periods, "2147483000"}}, "Range check error", INT32_MAX},
      {{{TField::Periods, "100001"}},
       "periods: '100001' is above the limit of 100000 periods; --max-periods raises it"},
      {{{TField::Periods, "33"}},
       "periods: '33' is above the limit of 32 periods; --max-periods "
       "raises it",
       32},
      {{{TField::Periods, "0"}}, "periods: '0' is out of range: it takes a count from 1 to 100000"},
      {{{TField::Periods, "-5"}, {TField::Vol, "0"}, {TField::Approx, "half"}},
       "vol: '0' is out of range: it takes a finite number above 0"},
      {{{TField::Vol, "-30"}}, "vol: '-30' is out of range: it takes a finite number above 0"},
      // 1e-400 % is a fraction that rounds to 0.
      {{{TField::Vol, "1e-400"}},
       "vol: '1e-400' is out of range: it takes a finite number above 0"},
      {{{TField::Spot, "-20"}}, "spot: '-20' is out of range: it takes a finite number above 0"},
      {{{TField::Strike, "0"}}, "strike: '0' is out of range: it takes a finite number above 0"},
      {{{TField::Maturity, "0"}, {TField::Periods, "0"}},
       "maturity: '0' is out of range: it takes a finite number above 0"},
      {{{TField::Maturity, "1e-400"}, {TField::Days, "1"}},
       "maturity: '1e-400' is out of range: it takes a finite number above 0"},
      {{{TField::Spot, "1e400"}},
       "spot: '1e400' is out of range: it takes a finite number above 0"},
      {{{TField::Dividend, "2e308"}, {TField::Rate, "1e400"}},
       "rate: '1e400' is out of range: it takes a finite number"},
      {{{TField::Vol, "ab"}}, "vol: 'ab' is not a valid floating point value"},
      {{{TField::Periods, "12 "}}, "periods: '12 ' is not a valid count"},
      {{{TField::Approx, "p"}}, "approx: 'p' is not ud or half"},
  };
  TBinomial pricer;
  const TLayout layout = MakeLayout(false, false, TChoice{}, false, false);
  for (const auto& f : failures) {
    TLimits limits;
    limits.MaxPeriods = f.maxPeriods;
    const TRowResult row = ValueRow(RequestOf(f.texts), layout, pricer, "", limits);
    if (f.message.ends_with("about "))
      EXPECT_EQ(row.Error.substr(0, f.message.size()), f.message);
    else
      EXPECT_EQ(row.Error, f.message);
    for (const auto& cell : row.Cells) EXPECT_FALSE(cell);
  }
}

// --timeout ends a row through the pricer's cancel, and the next row on the
// same thread runs with a fresh limit.
TEST(Prices, ARowPastItsTimeFails) {
  TTimeLimit timeLimit(0.05);
  TLimits limits;
  limits.MaxPeriods = INT32_MAX;
  limits.Timer = &timeLimit.NewTimer();
  limits.TimeoutSeconds = 0.05;
  TBinomial pricer;
  const TLayout layout = MakeLayout(false, false, TChoice{}, false, false);
  const TRowResult slow =
      ValueRow(RequestOf({{TField::Periods, "60000"}}), layout, pricer, "", limits);
  EXPECT_EQ(slow.Error, "the valuation ran past the limit of 0.05 s; --timeout raises it");
  const TRowResult quick = ValueRow(RequestOf({}), layout, pricer, "", limits);
  EXPECT_EQ(quick.Error, "");
  EXPECT_EQ(pricer.WorkControl(), nullptr);
}

// A row of a run, read only where its texts differ from the run's (the
// batch, the Python package), gives what the row's own texts give: the same
// bits, the same message quoting the same text, whichever text fails and
// whether the run's own texts read or not.
TEST(Prices, ARunsRowsGiveWhatTheirTextsGive) {
  using TTexts = std::vector<std::pair<TField, std::string>>;
  const TTexts runs[] = {
      {},
      {{TField::Days, "1"}, {TField::Maturity, "63"}, {TField::Vol, "25.5"}},
      {{TField::Option, "put"}, {TField::Style, "american"}, {TField::Implied, "1.3"}},
      // A run whose text does not read: every row reads all of its own.
      {{TField::Rate, "five"}},
  };
  const TTexts rows[] = {
      {},
      {{TField::Spot, "0.30000000000000004"}, {TField::Vol, "0.3333333333333333"}},
      {{TField::Rate, "-0"}, {TField::Dividend, "5e-324"}, {TField::Approx, "half"}},
      {{TField::Maturity, "90"}, {TField::Days, "1"}, {TField::Periods, "$40"}},
      {{TField::Option, "call"}, {TField::Style, "european"}, {TField::Implied, "1.1"}},
      {{TField::Rate, "5"}},  // the run's text restored
      {{TField::Spot, "nan"}},
      {{TField::Strike, "-inf"}, {TField::Vol, "ab"}},
      {{TField::Periods, "1e+20"}},
      {{TField::Days, "0.5"}},
      {{TField::Spot, "1.7976931348623157e+308"}},
      {{TField::Vol, "1e+300"}},
      {{TField::Spot, "-20"}},
      {{TField::Periods, "100001"}},
      {{TField::Approx, ""}},
  };
  const TLayout layouts[] = {
      MakeLayout(false, false, TChoice{}, false, false),
      MakeLayout(false, true, TChoice{}, true, true),
      MakeLayout(true, true, TChoice{}, true, true),
  };
  TBinomial pricer;
  for (const TTexts& runTexts : runs) {
    const TRequest runRequest = RequestOf(runTexts);
    const TRunInputs run(runRequest);
    EXPECT_EQ(run.Valid(), runTexts.empty() || runTexts[0].second != "five");
    for (const TLayout& layout : layouts) {
      for (const TTexts& rowTexts : rows) {
        TRequest request = runRequest;
        for (const auto& [field, text] : rowTexts) request[field] = text;
        const TRowResult expected = ValueRow(request, layout, pricer, "");
        const TRowResult got = ValueRow(request, run, layout, pricer, "");
        EXPECT_EQ(got.Error, expected.Error);
        ASSERT_EQ(got.Cells.size(), expected.Cells.size());
        for (size_t i = 0; i < got.Cells.size(); ++i) {
          ASSERT_EQ(got.Cells[i].has_value(), expected.Cells[i].has_value()) << i;
          if (got.Cells[i]) {
            EXPECT_TRUE(SameBits(*got.Cells[i], *expected.Cells[i])) << i;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace korvel::cli
