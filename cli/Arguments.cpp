#include "cli/Arguments.h"

#include <CLI/CLI.hpp>
#include <thread>

#include "pricing/Greeks.h"

namespace korvel::cli {

namespace {

#ifndef KORVEL_VERSION
#define KORVEL_VERSION "unknown"
#endif

const char* const kDescription =
    "Prices European and American calls and puts on a binomial lattice, exactly as the "
    "Korvel window does: the same inputs, units and defaults give the same prices.";

std::string Footer() {
  return "Greeks (--greeks), for each option:\n" + GreeksDefinitions() +
         "\n"
         "Implied volatility (--implied PRICE --option call|put --style european|american):\n"
         "  the volatility in % between 0.01 and 1000 at which the option's lattice price is\n"
         "  PRICE, to 1e-10 % or 1e-12 relatively in price; with --greeks, the option's price\n"
         "  and Greeks at it. When no volatility in range gives PRICE, the error says which\n"
         "  prices the range gives.\n"
         "\n"
         "Batch (--batch FILE, - for standard input): a CSV file whose header names inputs\n"
         "  (spot, strike, maturity, days (1 for days, 0 for years), rate, vol, dividend,\n"
         "  periods, approx, implied, option, style); missing columns and empty cells take\n"
         "  the command line's values. One row out for each row in, in order, as CSV or\n"
         "  JSON lines. With --option and --style, only those options are valued.\n"
         "\n"
         "Numbers are read with a decimal point. CSV and JSON numbers are the shortest texts\n"
         "that read back to the same doubles.\n"
         "\n"
         "Exit status: 0 success, 1 a valuation or a row failed, 2 usage error.\n";
}

}  // namespace

TArguments ParseArguments(int Argc, const char* const* Argv, std::ostream& Out, std::ostream& Err) {
  TSettings s;
  s.Threads = std::max(std::thread::hardware_concurrency(), 1u);
  auto& text = s.Request;
  std::string format;
  bool days = false;

  CLI::App app(kDescription, "korvel-price");
  app.set_version_flag("--version", "korvel-price " KORVEL_VERSION, "Print the version and exit");
  app.footer(Footer());
  app.get_formatter()->column_width(26);
  const auto input = [&](const char* name, TField field, const char* help,
                         const char* type = "NUMBER") {
    return app.add_option(name, text[field], help)->capture_default_str()->type_name(type);
  };
  CLI::Option* options[kFieldCount] = {};
  options[size_t(TField::Spot)] = input("--spot", TField::Spot, "Stock price");
  options[size_t(TField::Strike)] = input("--strike", TField::Strike, "Strike price");
  options[size_t(TField::Maturity)] =
      input("--maturity", TField::Maturity, "Time to expiry, in years (in days with --days)");
  options[size_t(TField::Days)] =
      app.add_flag("--days", days, "Read the maturity in trading days (250 to the year)");
  options[size_t(TField::Rate)] =
      input("--rate", TField::Rate, "Risk-free rate, continuously compounded, % a year");
  options[size_t(TField::Vol)] = input("--vol", TField::Vol, "Volatility, % a year");
  options[size_t(TField::Dividend)] =
      input("--dividend", TField::Dividend, "Continuous dividend yield, % a year");
  options[size_t(TField::Periods)] =
      input("--periods", TField::Periods, "Lattice periods", "COUNT");
  options[size_t(TField::Approx)] =
      input("--approx", TField::Approx, "Approximation: ud (u = 1/d) or half (p = 1/2)", "ud|half");
  options[size_t(TField::Implied)] = app.add_option("--implied", text[TField::Implied],
                                                    "Find the volatility that gives this price")
                                         ->type_name("PRICE");
  options[size_t(TField::Option)] =
      app.add_option("--option", text[TField::Option], "call or put (needed with --implied)")
          ->type_name("call|put");
  options[size_t(TField::Style)] =
      app.add_option("--style", text[TField::Style], "european or american (needed with --implied)")
          ->type_name("european|american");
  app.add_flag("--greeks", s.Greeks, "Add delta, gamma, theta, vega and rho (see below)");
  app.add_option("--format", format, "table (the default, not with --batch), csv or json")
      ->check(CLI::IsMember({"table", "csv", "json"}))
      ->type_name("FORMAT");
  app.add_option("--batch", s.Batch, "Price the rows of a CSV file; - reads standard input")
      ->type_name("FILE");
  app.add_option("--threads", s.Threads, "Threads of a batch (default: the number of cores)")
      ->check(CLI::Range(1u, 4096u))
      ->type_name("N");
  CLI::Option* part =
      app.add_option("--part", s.Part,
                     "Part of a book split over processes: only part 1 writes the CSV header")
          ->check(CLI::Range(1u, 4000000000u))
          ->type_name("N");
  app.add_flag("--quiet", s.Quiet, "No progress line");

  TArguments result;
  try {
    app.parse(Argc, Argv);
  } catch (const CLI::ParseError& e) {
    const int status = app.exit(e, Out, Err);
    result.Status = status == 0 ? 0 : 2;
    return result;
  }
  for (size_t i = 0; i < kFieldCount; ++i) s.Given[i] = options[i]->count() > 0;
  text[TField::Days] = days ? "1" : "0";

  const auto usage = [&](const std::string& message) {
    Err << "korvel-price: " << message << "\nRun with --help for more information.\n";
    result.Status = 2;
    return result;
  };
  try {
    CheckTexts(text, "--");
  } catch (const EBadValue& e) {
    return usage(e.what());
  }
  if (s.Given[size_t(TField::Implied)] && !s.Batch &&
      !(s.Given[size_t(TField::Option)] && s.Given[size_t(TField::Style)]))
    return usage("--implied needs --option and --style");
  s.Format = format == "json"                                 ? TFormat::Json
             : format == "csv" || (format.empty() && s.Batch) ? TFormat::Csv
                                                              : TFormat::Table;
  if (s.Batch && s.Format == TFormat::Table)
    return usage("--format table is for single valuations; a batch writes csv or json");
  if (part->count() > 0 && !s.Batch) return usage("--part goes with --batch");
  result.Settings = std::move(s);
  return result;
}

}  // namespace korvel::cli
