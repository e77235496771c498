// The command line: help and version, usage errors with status 2 that name
// the option and the text, and a single valuation written as a batch writes
// the same row.

#include <gtest/gtest.h>

#include "tests/cli/CliTestSupport.h"

namespace korvel::cli {
namespace {

using testing_support::Lines;
using testing_support::RunCli;

TEST(Arguments, HelpAndVersion) {
  const auto help = RunCli({"--help"});
  EXPECT_EQ(help.Status, 0);
  EXPECT_NE(help.Out.find("Usage: korvel-price"), std::string::npos);
  EXPECT_NE(help.Out.find("vega   per percentage point of volatility"), std::string::npos);
  EXPECT_NE(help.Out.find("+/- 1 point"), std::string::npos);
  EXPECT_EQ(help.Err, "");
  const auto version = RunCli({"--version"});
  EXPECT_EQ(version.Status, 0);
  EXPECT_EQ(version.Out.rfind("korvel-price ", 0), 0u);
}

TEST(Arguments, UsageErrors) {
  struct TCase {
    std::vector<std::string> args;
    std::string message;  // the first line on standard error
  } cases[] = {
      {{"--vol", "30%"}, "korvel-price: --vol: '30%' is not a valid floating point value"},
      {{"--spot", ""}, "korvel-price: --spot: no value"},
      {{"--periods", "3.5"}, "korvel-price: --periods: '3.5' is not a valid count"},
      {{"--approx", "crr"}, "korvel-price: --approx: 'crr' is not ud or half"},
      {{"--implied", "1", "--option", "put"}, "korvel-price: --implied needs --option and --style"},
      {{"--implied", "x", "--option", "put", "--style", "american"},
       "korvel-price: --implied: 'x' is not a valid floating point value"},
      {{"--batch", "-", "--format", "table"},
       "korvel-price: --format table is for single valuations; a batch writes csv or json"},
      {{"--part", "2"}, "korvel-price: --part goes with --batch"},
      {{"--batch", "/nonexistent/book.csv"},
       "korvel-price: cannot read the batch file '/nonexistent/book.csv': No such file or "
       "directory"},
      {{"--batch", "/"}, "korvel-price: cannot read the batch file '/': it is a directory"},
      {{"--frobnicate"}, "The following argument was not expected: --frobnicate"},
      {{"--format", "xml"}, "--format: xml not in {table,csv,json}"},
  };
  for (const TCase& c : cases) {
    const auto run = RunCli(c.args);
    EXPECT_EQ(run.Status, 2) << c.message;
    const auto lines = Lines(run.Err);
    ASSERT_FALSE(lines.empty()) << c.message;
    EXPECT_EQ(lines[0], c.message);
    EXPECT_EQ(run.Out, "");
  }
}

// A failed valuation is status 1 with the core's message, nothing else.
TEST(Arguments, FailedValuation) {
  const auto run = RunCli({"--periods", "0"});
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Err, "korvel-price: Floating point division by zero\n");
  EXPECT_EQ(run.Out, "");
}

// Scripts can treat one valuation as a book of one row.
TEST(Arguments, SingleValuationIsABatchOfOne) {
  const std::vector<std::string> inputs = {"--spot", "21.5", "--maturity", "60",   "--days",
                                           "--vol",  "22",   "--approx",   "half", "--greeks"};
  for (const char* format : {"csv", "json"}) {
    auto args = inputs;
    args.insert(args.end(), {"--format", format});
    const auto single = RunCli(args);
    const auto batch = RunCli({"--batch", "-", "--greeks", "--format", format},
                              "spot,maturity,days,vol,approx\n21.5,60,1,22,half\n");
    EXPECT_EQ(single.Status, 0);
    EXPECT_EQ(batch.Status, 0);
    EXPECT_EQ(single.Out, batch.Out) << format;
  }
}

TEST(Arguments, OptionAndStyleChooseTheColumns) {
  const auto run = RunCli({"--option", "put", "--format", "csv"});
  EXPECT_EQ(Lines(run.Out)[0],
            "spot,strike,maturity,days,rate,vol,dividend,periods,approx,option,european_put,"
            "american_put,error");
  const auto table = RunCli({"--style", "american", "--greeks"});
  EXPECT_EQ(Lines(table.Out).size(), 3u);
}

}  // namespace
}  // namespace korvel::cli
