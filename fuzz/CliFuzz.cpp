// Fuzz target: korvel-price's argument handling and its batch reader, the
// whole program behind main with its streams in memory.
//
// Input: a count byte, then that many arguments, each a selector byte: an
// entry of a table of the program's options with ordinary and odd values, or
// a text of the input (up to 40 bytes, so any option or value); then the rest
// is standard input, the batch when the arguments say "--batch -".
//
// Demands: the exit status is 0, 1 or 2, with a message for 1 and 2; a batch
// gives one output row for each row of the input, CSV records of the
// header's width or JSON objects, a row's error exactly where the status says
// rows failed. Arguments that would read a file, start many threads or price
// a lattice beyond a few hundred periods are not run (a batch runs on at most
// two threads unless the arguments ask for one), so that one input takes
// milliseconds.

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Arguments.h"
#include "cli/CsvReader.h"
#include "cli/Program.h"
#include "fuzz/FuzzChecks.h"
#include "fuzz/FuzzInput.h"
#include "platform/Convert.h"

namespace korvel::fuzz {
namespace {

constexpr int32_t kMaxPeriods = 300;
constexpr unsigned kMaxThreads = 2;
constexpr size_t kMaxInput = 1 << 16;

using TRecords = std::vector<std::vector<std::string>>;

// The records of a CSV text, read apart from the program's reader as a
// second opinion: fields split at commas, records at LF or CRLF, a field that
// starts with a double quote quoted up to the next single one ("" inside is
// one quote), a line with nothing but its break, or spaces and tabs, no record.
TRecords CsvRecords(const std::string& text) {
  TRecords records;
  std::vector<std::string> fields{std::string()};
  // blank: nothing but spaces and tabs so far, a line the program skips.
  bool quoted = false, any = false, blank = true;
  const auto end = [&] {
    if (any && !blank) records.push_back(fields);
    fields.assign(1, std::string());
    quoted = any = false;
    blank = true;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool next_is = i + 1 < text.size();
    if (quoted) {
      if (c == '"' && next_is && text[i + 1] == '"') {
        fields.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        fields.back() += c;
      }
    } else if (c == '"' && fields.back().empty()) {
      quoted = any = true;
      blank = false;
    } else if (c == ',') {
      fields.emplace_back();
      any = true;
      blank = false;
    } else if (c == '\n') {
      end();
    } else if (c == '\r' && next_is && text[i + 1] == '\n') {
    } else {
      fields.back() += c;
      any = true;
      blank = blank && (c == ' ' || c == '\t');
    }
  }
  end();
  return records;
}

// A count beyond what one input may price.
bool TooManyPeriods(const std::string& text) {
  int32_t count = 0;
  return TryTextToInt(text, count) && count > kMaxPeriods;
}

// The batch rows' periods, by the header's column of that name.
bool BatchTooLong(const TRecords& records) {
  if (records.empty()) return false;
  std::vector<std::string> header = records[0];
  if (header[0].rfind("\xEF\xBB\xBF", 0) == 0) header[0].erase(0, 3);
  for (size_t column = 0; column < header.size(); ++column) {
    if (header[column] != "periods") continue;
    for (size_t r = 1; r < records.size(); ++r)
      if (column < records[r].size() && TooManyPeriods(records[r][column])) return true;
  }
  return false;
}

// The program's options, each with a value or two as a user might give them;
// an entry's words are separate arguments.
const char* const kArguments[] = {"--spot 22",
                                  "--spot abc",
                                  "--strike 18",
                                  "--strike 1e400",
                                  "--maturity 90",
                                  "--days",
                                  "--rate -3",
                                  "--vol 0",
                                  "--vol 45",
                                  "--dividend 1e-320",
                                  "--periods 2",
                                  "--periods 1",
                                  "--periods 0",
                                  "--periods -4",
                                  "--periods $1A",
                                  "--approx half",
                                  "--approx ud",
                                  "--approx both",
                                  "--implied 1.5",
                                  "--implied 0",
                                  "--option put",
                                  "--option call",
                                  "--style american",
                                  "--style european",
                                  "--greeks",
                                  "--format csv",
                                  "--format json",
                                  "--format table",
                                  "--batch -",
                                  "--threads 1",
                                  "--threads 2",
                                  "--threads 0",
                                  "--quiet",
                                  "--part 2",
                                  "--help",
                                  "--version",
                                  "--spot=19.5",
                                  "--vol",
                                  "-",
                                  "--batch - --quiet"};

struct TRun {
  int Status = -1;
  std::string Out, Err;
};

TRun Run(const std::vector<std::string>& args, const std::string& input) {
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::istringstream in(input);
  std::ostringstream out, err;
  cli::TConsole console{in, out, err, false};
  TRun run;
  run.Status = cli::RunProgram(static_cast<int>(argv.size()), argv.data(), console);
  run.Out = out.str();
  run.Err = err.str();
  return run;
}

void CheckBatch(const cli::TSettings& s, const std::string& input, const TRun& run) {
  FUZZ_CHECK(run.Status >= 0 && run.Status <= 2, std::to_string(run.Status));
  if (run.Status == 2) {
    // The header or the options do not make a batch: said, and nothing out.
    FUZZ_CHECK(run.Err.starts_with("korvel-price: "), run.Err);
    FUZZ_CHECK(run.Out.empty(), run.Out);
    return;
  }
  const TRecords in = CsvRecords(input);
  const size_t rows = in.empty() ? 0 : in.size() - 1;
  size_t failed = 0;
  if (s.Format == cli::TFormat::Json) {
    std::istringstream lines(run.Out);
    size_t count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
      const auto row = nlohmann::json::parse(line, nullptr, false);
      FUZZ_CHECK(row.is_object() && row.contains("error"), line);
      if (!row["error"].is_null()) {
        FUZZ_CHECK(row["error"].is_string() && !row["error"].get<std::string>().empty(), line);
        ++failed;
      }
    }
    FUZZ_CHECK(count == rows, std::to_string(count) + " rows out, " + std::to_string(rows) + " in");
  } else {
    // The program's own reader on its own output: a round trip.
    std::istringstream text(run.Out);
    cli::TCsvReader reader(text);
    std::vector<std::string> fields;
    size_t count = 0, width = 0;
    while (reader.Next(fields)) {
      FUZZ_CHECK(!reader.Unclosed() && !reader.Oversized(), run.Out);
      if (count == 0 && s.Part == 1) {
        FUZZ_CHECK(fields.back() == "error", "the header ends with " + fields.back());
        width = fields.size();
      } else {
        FUZZ_CHECK(width == 0 || fields.size() == width, "a row of another width");
        if (!fields.back().empty()) ++failed;
      }
      ++count;
    }
    const size_t header = s.Part == 1 ? 1 : 0;
    FUZZ_CHECK(count == rows + header,
               std::to_string(count) + " records out, " + std::to_string(rows) + " rows in");
  }
  FUZZ_CHECK((run.Status == 1) == (failed > 0), "status " + std::to_string(run.Status) + " with " +
                                                    std::to_string(failed) + " failed rows");
}

void CheckSingle(const TRun& run) {
  FUZZ_CHECK(run.Status == 0 || run.Status == 1, std::to_string(run.Status));
  if (run.Status == 1) {
    FUZZ_CHECK(
        run.Err.starts_with("korvel-price: ") && run.Err.size() > 15 && run.Err.ends_with("\n"),
        run.Err);
  } else {
    FUZZ_CHECK(!run.Out.empty() && run.Err.empty(), run.Err);
  }
}

}  // namespace
}  // namespace korvel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  using namespace korvel::fuzz;
  if (Size > kMaxInput) return 0;
  TFuzzInput input(Data, Size);
  std::vector<std::string> args{"korvel-price"};
  const int count = input.Byte() % 9;
  for (int i = 0; i < count; ++i) {
    const uint8_t selector = input.Byte();
    if (selector < 0xE0) {
      std::istringstream words(kArguments[selector % std::size(kArguments)]);
      for (std::string word; words >> word;) args.push_back(word);
    } else {
      args.push_back(input.Text(40));
    }
  }
  const std::string stdinText = input.Rest();

  // The arguments alone first: what the program would do with them.
  std::ostringstream out, err;
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  const korvel::cli::TArguments parsed =
      korvel::cli::ParseArguments(static_cast<int>(argv.size()), argv.data(), out, err);
  if (!parsed.Settings) {
    // Help, version or a usage error, which says what is wrong.
    FUZZ_CHECK(parsed.Status == 0 || parsed.Status == 2, std::to_string(parsed.Status));
    FUZZ_CHECK(parsed.Status == 0 ? !out.str().empty() : !err.str().empty(), err.str());
    return 0;
  }
  const korvel::cli::TSettings& s = *parsed.Settings;
  if ((s.Batch && *s.Batch != "-") || TooManyPeriods(s.Request[korvel::cli::TField::Periods]))
    return 0;
  if (s.Batch && BatchTooLong(CsvRecords(stdinText))) return 0;
  if (s.Threads > kMaxThreads) {
    // The default is one per core: held to a few, unless asked for.
    for (const std::string& a : args)
      if (a.starts_with("--threads")) return 0;
    args.insert(args.end(), {"--threads", std::to_string(kMaxThreads)});
  }

  const TRun run = Run(args, stdinText);
  if (s.Batch)
    CheckBatch(s, stdinText, run);
  else
    CheckSingle(run);
  return 0;
}
