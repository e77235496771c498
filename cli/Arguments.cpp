/*
 * Turns the argument vector of korvel-price into a filled TSettings or an exit status. CLI11 sorts
 * the options and copies most values as plain text; the checks after the parse then read the
 * limits as numbers and refuse values or combinations that cannot run. The request's fields stay
 * texts, because a batch uses them as defaults for its rows. Mistakes thrown by CLI11 and mistakes
 * found afterwards both pass through UsageMessage, so they look alike on Err and end in status 2.
 */
#include "cli/Arguments.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>
#include <thread>
#include <type_traits>

#include "cli/Echo.h"
#include "korvel/Version.h"
#include "platform/Convert.h"
#include "pricing/Greeks.h"

namespace korvel::cli {

namespace {

const char* const kDescription =
    "Prices European and American calls and puts on a binomial lattice, exactly as the "
    "Korvel window does: the same inputs, units and defaults give the same prices.";

// Built at run time because GreeksDefinitions() supplies part of the text. The limits and exit
// codes quoted here are plain words, tied to no constant, so a change to one of them in the code
// has to be repeated here.
std::string Footer() {
  return "Greeks (--greeks), for each option:\n" + GreeksDefinitions() +
         "\n"
         "Implied volatility (--implied PRICE --option call|put --style european|american):\n"
         "  the volatility in % between 0.01 and 1000 at which the option's lattice price is\n"
         "  PRICE, to 1e-10 % or 1e-12 relatively in price; with --greeks, the option's price\n"
         "  and Greeks at it. When no volatility in range gives PRICE, the error says which\n"
         "  prices the range gives.\n"
         "\n"
         "Batch (--batch FILE, - for standard input):\n"
         "  a CSV file whose header names inputs (spot, strike, maturity, days (1 for days,\n"
         "  0 for years), rate, vol, dividend, periods, approx, implied, option, style);\n"
         "  missing columns and empty cells take the command line's values, and a book\n"
         "  says once on standard error which defaults it takes. One row out for each row\n"
         "  in, in order, as CSV or JSON lines; each echoed cell at most 256 characters.\n"
         "  With --option and --style, only those options are valued. A read error ends\n"
         "  the book after the rows before it; the first SIGINT or SIGTERM ends it after\n"
         "  whole rows (status 130 or 143), a second one at once.\n"
         "\n"
         "Numbers are read with a decimal point. CSV and JSON numbers are the shortest texts\n"
         "that read back to the same doubles.\n"
         "\n"
         "Limits of a valuation:\n"
         "  a stock price, strike, maturity and volatility above 0, 1 to --max-periods\n"
         "  periods; a row over a limit or past --timeout fails with its reason and the\n"
         "  book goes on. A book with failed rows ends with a line on standard error that\n"
         "  counts them and gives the first.\n"
         "\n"
         "Exit status:\n"
         "  0 success, 1 a valuation or a row failed, a book could not be read or the\n"
         "  output could not be written, 2 usage error, 130 or 143 a book interrupted.\n"
         "\n"
         "Examples:\n"
         "  korvel-price --spot 105 --strike 100 --maturity 0.5 --vol 25\n"
         "      the four prices of one option, in a table\n"
         "  korvel-price --strike 18 --greeks --format csv\n"
         "      prices and Greeks as one CSV row\n"
         "  korvel-price --implied 1.25 --option put --style american\n"
         "      the volatility at which the American put is worth 1.25\n"
         "  korvel-price --batch book.csv --greeks > priced.csv\n"
         "      a book of options, one priced row for each\n"
         "  parallel --pipe --keep-order --header 1 korvel-price --batch - --part {#} < book.csv\n"
         "      the same book spread over processes by GNU parallel, the same bytes out\n";
}

}  // namespace

// Looks for the smallest edit distance first and falls back on a prefix match, so "--sopt" finds
// "--spot" by one swap, while "--max", three or more edits from the other options, finds
// "--max-periods" as its beginning.
std::string NearestOption(const std::string& Name, const std::vector<std::string>& Known) {
  // An argument may carry its value: "--sopt=105" is compared as "--sopt". Without an '=' find
  // gives npos and the whole text is kept.
  const std::string name = Name.substr(0, Name.find('='));
  // At least one character must follow the dashes, so a stray "105", a short "-x" or a bare "--"
  // gets no suggestion.
  if (name.size() < 3 || name.compare(0, 2, "--") != 0) return "";
  // Edit distance (insertions, deletions, substitutions, swaps of
  // neighbours), and the options that begin with what was typed.
  const auto distance = [](const std::string& a, const std::string& b) {
    // d[i][j] is the cost of turning the first i characters of a into the first j of b. The extra
    // row and column stand for the empty beginnings, which cost one edit per character.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i)
      for (size_t j = 1; j <= b.size(); ++j) {
        // The three ways to reach this cell: drop a character of a, insert one of b, or pair the
        // two, which is free when they are equal.
        d[i][j] = std::min(
            {d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
        // A swap counts as one edit instead of two. For "--sopt" and "--spot" the cell at i = j =
        // 5 sees "op" against "po" and takes d[3][3] + 1 = 1. The tests on i and j come first
        // because they keep the indices i - 2 and j - 2 from wrapping below zero.
        if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
          d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    return d[a.size()][b.size()];
  };
  std::string best, prefixed;
  size_t bestDistance = 3, prefixes = 0;  // at most two edits
  for (const std::string& known : Known) {
    // rfind from position 0 can match at the start alone, which makes it a prefix test. The count
    // goes on after the first match, since the return below needs to know whether the prefix was
    // unique.
    if (known.rfind(name, 0) == 0 && ++prefixes == 1) prefixed = known;
    const size_t d = distance(name, known);
    // Strictly less, so on a tie the option that comes first in Known is kept.
    if (d < bestDistance) {
      bestDistance = d;
      best = known;
    }
  }
  if (!best.empty()) return best;
  // An ambiguous beginning suggests nothing: "--ma" starts both "--maturity" and "--max-periods".
  return prefixes == 1 ? prefixed : "";
}

namespace {

// A usage error as the program says it, its bytes shown (ForTerminal).
std::string UsageMessage(const std::string& message) {
  return "korvel-price: " + ForTerminal(message) + "\nRun with --help for more information.\n";
}

// Usage errors as the program's own messages: its name first, unexpected
// arguments in the order given, the option meant by a misspelt one.
std::string FailureMessage(const CLI::App* app, const CLI::Error& error) {
  std::string message = error.what();
  // The cast gives null for the other kinds of error, which keep CLI11's own wording.
  if (dynamic_cast<const CLI::ExtrasError*>(&error)) {
    std::vector<std::string> known;
    // CLI11 returns long names without their dashes; NearestOption compares with them, so they are
    // put back.
    for (const CLI::Option* option : app->get_options())
      for (const std::string& name : option->get_lnames()) known.push_back("--" + name);
    const std::vector<std::string> extras = app->remaining();
    message = extras.size() > 1 ? "The following arguments were not expected:"
                                : "The following argument was not expected:";
    for (const std::string& extra : extras) {
      message += ' ' + extra;
      if (const std::string nearest = NearestOption(extra, known); !nearest.empty())
        message += " (did you mean " + nearest + "?)";
    }
  }
  return UsageMessage(message);
}

}  // namespace

// The checks run in a fixed order and the first mistake returns. Settings is filled in the last
// step alone, so an early return leaves it empty and Status tells the outcome.
TArguments ParseArguments(int Argc, const char* const* Argv, std::ostream& Out, std::ostream& Err) {
  TSettings s;
  // hardware_concurrency may return 0 when the number is unknown; a batch needs at least one
  // thread. --threads replaces this value below.
  s.Threads = std::max(std::thread::hardware_concurrency(), 1u);
  // The options write through this reference into s, so s has to stay in place until parsing and
  // the checks are over.
  auto& text = s.Request;
  bool days = false;

  CLI::App app(kDescription, "korvel-price");
  app.failure_message(FailureMessage);
  // Every value is kept, so that an option given twice is told below.
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.footer(Footer());
  app.get_formatter()->column_width(26);
  constexpr const char* kInputs = "Inputs";
  constexpr const char* kOutput = "Output";
  constexpr const char* kBook = "Book";
  constexpr const char* kLimits = "Limits";
  const auto input = [&](const char* name, TField field, const char* help,
                         const char* type = "NUMBER") {
    // The default shown in the help is taken from the bound text at this moment, so the request
    // must already hold its defaults.
    return app.add_option(name, text[field], help)
        ->capture_default_str()
        ->type_name(type)
        ->group(kInputs);
  };
  // Indexed by TField, like Given. The loop after the parse dereferences each slot, so a new field
  // needs an option here.
  CLI::Option* options[kFieldCount] = {};
  options[size_t(TField::Spot)] = input("--spot", TField::Spot, "Stock price");
  options[size_t(TField::Strike)] = input("--strike", TField::Strike, "Strike price");
  options[size_t(TField::Maturity)] =
      input("--maturity", TField::Maturity, "Time to expiry, in years (in days with --days)");
  options[size_t(TField::Days)] =
      app.add_flag("--days", days, "Read the maturity in trading days (250 to the year)")
          ->group(kInputs);
  options[size_t(TField::Rate)] =
      input("--rate", TField::Rate, "Risk-free rate, continuously compounded, % a year");
  options[size_t(TField::Vol)] = input("--vol", TField::Vol, "Volatility, % a year");
  options[size_t(TField::Dividend)] =
      input("--dividend", TField::Dividend, "Continuous dividend yield, % a year");
  options[size_t(TField::Periods)] =
      input("--periods", TField::Periods, "Lattice periods", "COUNT");
  options[size_t(TField::Approx)] =
      input("--approx", TField::Approx, "Approximation: ud (u = 1/d) or half (p = 1/2)", "ud|half");
  // Added without the helper, as are --option and --style, so the help shows no default for them.
  options[size_t(TField::Implied)] = app.add_option("--implied", text[TField::Implied],
                                                    "Find the volatility that gives this price")
                                         ->type_name("PRICE")
                                         ->group(kInputs);
  options[size_t(TField::Option)] =
      app.add_option("--option", text[TField::Option], "call or put (needed with --implied)")
          ->type_name("call|put")
          ->group(kInputs);
  options[size_t(TField::Style)] =
      app.add_option("--style", text[TField::Style], "european or american (needed with --implied)")
          ->type_name("european|american")
          ->group(kInputs);
  app.add_flag("--greeks", s.Greeks, "Add delta, gamma, theta, vega and rho (see below)")
      ->group(kOutput);
  // The numbers of these options are read below, not by CLI11, so that a
  // mistake is told in the program's words.
  std::string formatText, threadsText, partText, maxPeriodsText, timeoutText;
  app.add_option("--format", formatText, "table (the default, not with --batch), csv or json")
      ->type_name("FORMAT")
      ->group(kOutput);
  // Batch is an optional that CLI11 fills when the option is given, so later tests of s.Batch ask
  // whether this is a batch run.
  CLI::Option* batch =
      app.add_option("--batch", s.Batch, "Price the rows of a CSV file; - reads standard input")
          ->type_name("FILE")
          ->group(kBook);
  app.add_option("--threads", threadsText,
                 "Threads of a batch, 1 to 4096 (default: the number of cores)")
      ->type_name("N")
      ->group(kBook);
  CLI::Option* part =
      app.add_option("--part", partText,
                     "Part of a split book (with --batch): only part 1 writes the header")
          ->type_name("N")
          ->group(kBook);
  app.add_flag("--quiet", s.Quiet, "No progress line, no note of the defaults taken")->group(kBook);
  // default_str changes the help alone. maxPeriodsText stays empty unless the option is given, and
  // MaxPeriods then keeps its initial value.
  app.add_option("--max-periods", maxPeriodsText,
                 "Most lattice periods of a valuation; a row with more fails at once")
      ->default_str(std::to_string(kDefaultMaxPeriods))
      ->type_name("N")
      ->group(kLimits);
  app.add_option("--timeout", timeoutText,
                 "Most seconds a valuation (a row) may take; a row that takes longer fails "
                 "(default: no limit)")
      ->type_name("SECONDS")
      ->group(kLimits);
  app.set_help_flag("-h,--help", "Print this help message and exit")->group("Program");
  app.set_version_flag("--version", "korvel-price " KORVEL_VERSION, "Print the version and exit")
      ->group("Program");

  TArguments result;
  try {
    // --help and --version also leave by a ParseError, one whose exit code is 0.
    app.parse(Argc, Argv);
  } catch (const CLI::ParseError& e) {
    // Prints help and version on Out and errors on Err, the latter worded by FailureMessage. CLI11
    // has a different code for each kind of error; all but 0 become 2 below.
    const int status = app.exit(e, Out, Err);
    result.Status = status == 0 ? 0 : 2;
    return result;
  }
  // Counts occurrences rather than comparing texts, so a default typed out by the user still
  // counts as given.
  for (size_t i = 0; i < kFieldCount; ++i) s.Given[i] = options[i]->count() > 0;
  // The flag joins the other fields as text, so that a days column in a book can replace it row by
  // row.
  text[TField::Days] = days ? "1" : "0";

  // Returns a copy of result with Settings still empty, so each check can report and leave in one
  // statement.
  const auto usage = [&](const std::string& message) {
    Err << UsageMessage(message);
    result.Status = 2;
    return result;
  };
  // Each option once: a second value would silently win over the first.
  for (const CLI::Option* option : app.get_options())
    if (option->count() > 1) return usage(option->get_name() + " is given twice");
  // A CLI11 option converts to true once it has been given.
  if (part->count() > 0 && !*batch) return usage("--part requires --batch");
  // Returns the complaint, or nullopt after storing the number; value is untouched on failure. It
  // is generic because the targets differ in type.
  const auto count = [&](const std::string& given, uint64_t most, const char* what,
                         auto& value) -> std::optional<std::string> {
    uint64_t n = 0;
    const char* end = given.data() + given.size();
    // from_chars skips no blanks and takes no sign here, so " 8", "+8" and "-8" fail, and a number
    // too large for 64 bits sets error. "8x" reads as 8 but stops before the end, which the test
    // of last refuses.
    const auto [last, error] = std::from_chars(given.data(), end, n);
    if (given.empty() || error != std::errc() || last != end || n < 1 || n > most)
      return Quoted(given) + " is not " + what + " (1 to " + std::to_string(most) + ")";
    // The cast loses nothing because each caller's limit fits its target: 4096 and 4000000000 an
    // unsigned of 32 bits, INT32_MAX an int32_t. A higher limit needs a wider field.
    value = static_cast<std::remove_reference_t<decltype(value)>>(n);
    return std::nullopt;
  };
  if (!threadsText.empty())
    if (auto problem = count(threadsText, 4096, "a number of threads", s.Threads))
      return usage("--threads: " + *problem);
  if (!partText.empty())
    if (auto problem = count(partText, 4000000000u, "a part number", s.Part))
      return usage("--part: " + *problem);
  // Part is 1 both by default and after "--part 1"; this flag tells the two apart.
  s.PartGiven = !partText.empty();
  if (!maxPeriodsText.empty())
    if (auto problem = count(maxPeriodsText, INT32_MAX, "a number of periods", s.MaxPeriods))
      return usage("--max-periods: " + *problem);
  if (!timeoutText.empty()) {
    Extended seconds = 0;
    // The range is written as a negated "inside" test so that a NaN, which fails both comparisons,
    // is refused too. A 0 is refused as well, although TimeoutSeconds uses it for no limit:
    // leaving the option out is the way to ask for that.
    if (!TryTextToFloat(timeoutText, seconds, '.') || !(seconds >= 0.001L && seconds <= 1e9L))
      return usage("--timeout: " + Quoted(timeoutText) +
                   " is not a number of seconds (0.001 to 1e9)");
    s.TimeoutSeconds = static_cast<double>(seconds);
  }
  if (!formatText.empty() && formatText != "table" && formatText != "csv" && formatText != "json")
    return usage("--format: " + Quoted(formatText) + " is not table, csv or json");
  const std::string& format = formatText;
  try {
    // Both calls are made for the exceptions they throw; the settings go on holding texts. They
    // come after --max-periods is read because the second one needs that limit.
    CheckTexts(text, "--");
    // The command line's numbers are the batch's defaults too: out of
    // range is a mistake in either mode.
    ConvertInRange(text, "--", s.MaxPeriods);
  } catch (const EBadValue& e) {
    return usage(e.what());
  } catch (const Exception& e) {
    return usage(e.what());
  }
  // The option and style may come from a book's columns instead.
  if (s.Given[size_t(TField::Implied)] && !s.Batch &&
      !(s.Given[size_t(TField::Option)] && s.Given[size_t(TField::Style)]))
    return usage("--implied needs --option and --style");
  // Without --format a batch gets CSV and a single valuation a table. A batch can therefore reach
  // the next check with a table only when the user asked for one.
  s.Format = format == "json"                                 ? TFormat::Json
             : format == "csv" || (format.empty() && s.Batch) ? TFormat::Csv
                                                              : TFormat::Table;
  if (s.Batch && s.Format == TFormat::Table)
    return usage("--format table is for single valuations; a batch writes csv or json");
  // Moved last, since text and the CLI11 options refer into s. Status keeps its initial 0.
  result.Settings = std::move(s);
  return result;
}

}  // namespace korvel::cli
