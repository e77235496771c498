// The command line: help and version, usage errors with status 2 that name
// the option and the text, and a single valuation written as a batch writes
// the same row.

#include <gtest/gtest.h>

#include "cli/Arguments.h"
#include "tests/cli/CliTestSupport.h"

namespace korvel::cli {
namespace {

using testing_support::Lines;
using testing_support::RunCli;

// RunCli hands back the exit status and the text of both output streams, so the checks see what a
// shell would. The help is matched by fragments, which leaves its wording free to change except
// where users depend on it.
TEST(Arguments, HelpAndVersion) {
  const auto help = RunCli({"--help"});
  EXPECT_EQ(help.Status, 0);
  EXPECT_NE(help.Out.find("Usage: korvel-price"), std::string::npos);
  // This and the next check pin the units the sensitivities are quoted in; a vega per unit of
  // volatility instead of per point would be 100 times as large.
  EXPECT_NE(help.Out.find("vega   per percentage point of volatility"), std::string::npos);
  EXPECT_NE(help.Out.find("+/- 1 point"), std::string::npos);
  // Examples, and no requirement glued between an option and its text.
  EXPECT_NE(help.Out.find("\nExamples:\n  korvel-price "), std::string::npos);
  // Equality with npos means the text must be absent, the reverse of the checks above.
  EXPECT_EQ(help.Out.find("Needs:"), std::string::npos);
  EXPECT_EQ(help.Err, "");
  const auto version = RunCli({"--version"});
  EXPECT_EQ(version.Status, 0);
  // rfind with position 0 can match only at the very start, so the name must open the output while
  // the version after it stays free.
  EXPECT_EQ(version.Out.rfind("korvel-price ", 0), 0u);
}

// The cases also fix the order of the checks on a value: '3.5' fails as a count before any range
// applies, '-5' converts and is then out of range. The range quoted follows the run's own limit,
// so 0 periods with --max-periods 7 gives "1 to 7", and a count above the limit gets a message of
// its own that names the option to raise.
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
      {{"--part", "2"}, "korvel-price: --part requires --batch"},
      {{"--batch", "/nonexistent/book.csv"},
       "korvel-price: cannot read the batch file '/nonexistent/book.csv': No such file or "
       "directory"},
      {{"--batch", "/"}, "korvel-price: cannot read the batch file '/': it is a directory"},
      {{"--frobnicate"}, "korvel-price: The following argument was not expected: --frobnicate"},
      // What was typed is shown, not sent to the terminal: control bytes and bytes that are
      // not UTF-8 as \xNN, characters as they are.
      {{"--fr\xc3\xb6"
        "b\x1b[2J\xff"},
       "korvel-price: The following argument was not expected: --fr\xc3\xb6"
       "b\\x1b[2J\\xff"},
      {{"--batch", "/nonexistent/\xff\x1b"},
       "korvel-price: cannot read the batch file '/nonexistent/\\xff\\x1b': No such file or "
       "directory"},
      {{"--format", "xml"}, "korvel-price: --format: 'xml' is not table, csv or json"},
      // Misspelt options: the one meant, the arguments in the order given.
      {{"--sopt", "20", "--strik=3", "--vlo", "x"},
       "korvel-price: The following arguments were not expected: --sopt (did you mean --spot?) "
       "20 --strik=3 (did you mean --strike?) --vlo (did you mean --vol?) x"},
      {{"--max"},
       "korvel-price: The following argument was not expected: --max (did you mean "
       "--max-periods?)"},
      // Inputs that no option has, and the period limit.
      {{"--vol", "-30"},
       "korvel-price: --vol: '-30' is out of range: it takes a finite number "
       "above 0"},
      {{"--spot", "-20"},
       "korvel-price: --spot: '-20' is out of range: it takes a finite number "
       "above 0"},
      {{"--maturity", "0"},
       "korvel-price: --maturity: '0' is out of range: it takes a finite "
       "number above 0"},
      {{"--periods", "-5"},
       "korvel-price: --periods: '-5' is out of range: it takes a count from "
       "1 to 100000"},
      {{"--periods", "0", "--max-periods", "7"},
       "korvel-price: --periods: '0' is out of range: it takes a count from 1 to 7"},
      {{"--periods", "268435454"},
       "korvel-price: --periods: '268435454' is above the limit of "
       "100000 periods; --max-periods raises it"},
      {{"--rate", "1e400"},
       "korvel-price: --rate: '1e400' is out of range: it takes a finite "
       "number"},
      {{"--implied", "1e999", "--option", "put", "--style", "american"},
       "korvel-price: --implied: '1e999' is out of range: it takes a finite number"},
      // The program's words for every option's value, not the argument
      // library's.
      {{"--max-periods", "0"},
       "korvel-price: --max-periods: '0' is not a number of periods (1 to 2147483647)"},
      {{"--timeout", "abc"},
       "korvel-price: --timeout: 'abc' is not a number of seconds (0.001 to 1e9)"},
      {{"--timeout", "0"},
       "korvel-price: --timeout: '0' is not a number of seconds (0.001 to 1e9)"},
      {{"--threads", "4097"},
       "korvel-price: --threads: '4097' is not a number of threads (1 to 4096)"},
      {{"--batch", "-", "--part", "2x"},
       "korvel-price: --part: '2x' is not a part number (1 to 4000000000)"},
      {{"--spot", "20", "--strike", "3", "--spot", "21"}, "korvel-price: --spot is given twice"},
      {{"--greeks", "--greeks"}, "korvel-price: --greeks is given twice"},
  };
  for (const TCase& c : cases) {
    const auto run = RunCli(c.args);
    EXPECT_EQ(run.Status, 2) << c.message;
    const auto lines = Lines(run.Err);
    // The check is fatal because the next one reads lines[0], which an empty vector does not have.
    // It ends the whole test, so the cases after a silent one do not run.
    ASSERT_FALSE(lines.empty()) << c.message;
    // Only the first line is compared; lines after it may change without touching the table.
    EXPECT_EQ(lines[0], c.message);
    // Nothing may reach standard output on a usage error, or a script that redirects it would take
    // a fragment for results.
    EXPECT_EQ(run.Out, "");
  }
}

// A failed valuation is status 1 with the core's message, nothing else.
TEST(Arguments, FailedValuation) {
  // These inputs all convert and lie in range, so the run gets past the usage checks and fails
  // only in the valuation: 2 periods are fewer than the 6 that the message asks for. That is why
  // the status is 1 and not 2.
  const auto run =
      RunCli({"--approx", "half", "--vol", "200", "--maturity", "1", "--periods", "2"});
  EXPECT_EQ(run.Status, 1);
  // The whole stream is compared, final newline included, so an added hint or second line fails
  // here.
  EXPECT_EQ(run.Err,
            "korvel-price: The p = 1/2 lattice needs at least 6 periods for this volatility and "
            "maturity\n");
  EXPECT_EQ(run.Out, "");
}

// The nearest option to a misspelling, if any is near enough.
TEST(Arguments, NearestOption) {
  // Edit distance alone cannot explain the table. --max lacks 8 characters of --max-periods and is
  // still matched, as the beginning of a known name, while --volatility, 7 characters longer than
  // --vol, is not. A text after '=' does not count, and a word without dashes has no match.
  const std::vector<std::string> known = {"--spot",    "--strike",      "--vol",
                                          "--periods", "--max-periods", "--part"};
  // An empty meant stands for no suggestion.
  struct TCase {
    const char* typed;
    const char* meant;
  } cases[] = {{"--spto", "--spot"},
               {"--stirke", "--strike"},
               {"--volatility", ""},
               {"--peroids=3", "--periods"},
               {"--max", "--max-periods"},
               {"--pa", "--part"},
               {"spot", ""},
               {"--xyzzy", ""},
               {"--zz", ""}};
  for (const TCase& c : cases) EXPECT_EQ(NearestOption(c.typed, known), c.meant) << c.typed;
}

// Scripts can treat one valuation as a book of one row.
TEST(Arguments, SingleValuationIsABatchOfOne) {
  // --days is a flag here and takes no text; its counterpart in the book below is a 1 in the days
  // column. The inputs left out, such as strike and periods, must take the same defaults on both
  // paths.
  const std::vector<std::string> inputs = {"--spot", "21.5", "--maturity", "60",   "--days",
                                           "--vol",  "22",   "--approx",   "half", "--greeks"};
  // The table format is left out because a batch refuses it.
  for (const char* format : {"csv", "json"}) {
    // Each format starts from a fresh copy; appending to the shared list would give the second
    // pass two --format options.
    auto args = inputs;
    args.insert(args.end(), {"--format", format});
    const auto single = RunCli(args);
    const auto batch = RunCli({"--batch", "-", "--greeks", "--format", format},
                              "spot,maturity,days,vol,approx\n21.5,60,1,22,half\n");
    // Equal output alone would also hold if both runs failed alike, so both statuses are checked
    // first.
    EXPECT_EQ(single.Status, 0);
    EXPECT_EQ(batch.Status, 0);
    EXPECT_EQ(single.Out, batch.Out) << format;
  }
}

TEST(Arguments, OptionAndStyleChooseTheColumns) {
  // With the option chosen and the style left open, both styles of the put keep their columns. The
  // option is echoed as an input because the run gives it; there is no style column, since no
  // style was given.
  const auto run = RunCli({"--option", "put", "--format", "csv"});
  EXPECT_EQ(Lines(run.Out)[0],
            "spot,strike,maturity,days,rate,vol,dividend,periods,approx,option,european_put,"
            "american_put,error");
  // No --format is given. As csv this valuation would be two lines, header and row, so a count of
  // 3 also tells the default form from csv.
  const auto table = RunCli({"--style", "american", "--greeks"});
  EXPECT_EQ(Lines(table.Out).size(), 3u);
}

}  // namespace
}  // namespace korvel::cli
