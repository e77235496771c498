/*
 * Turns a parsed command line into one printed valuation or a streamed book, and the outcome into
 * an exit status. Run takes the batch path when a book is named, else the single one. RunProgram
 * flushes after either, so output still buffered is written before the status is final.
 */
#include "cli/Program.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include "cli/Arguments.h"
#include "cli/Batch.h"
#include "cli/Echo.h"
#include "cli/FdInput.h"
#include "cli/FdOutput.h"
#include "cli/Interrupt.h"
#include "rows/Valuation.h"

namespace korvel::cli {

namespace {

// Closes the descriptor when its scope ends; a negative one, from a failed open, is left alone.
struct TFdCloser {
  const int Fd;
  explicit TFdCloser(int fd) : Fd(fd) {}
  TFdCloser(const TFdCloser&) = delete;
  TFdCloser& operator=(const TFdCloser&) = delete;
  ~TFdCloser() {
    if (Fd >= 0) ::close(Fd);
  }
};

int RunSingle(const TSettings& s, TConsole& console) {
  const auto given = [&](TField f) { return s.Given[static_cast<size_t>(f)]; };
  const TLayout layout = MakeLayout(given(TField::Implied), s.Greeks, ChoiceOf(s.Request, "--"),
                                    given(TField::Option), given(TField::Style));
  TBinomial pricer;
  TLimits limits;
  limits.MaxPeriods = s.MaxPeriods;
  // Declared outside the if because limits keeps a pointer to its timer, which must still exist
  // when ValueRow runs.
  std::optional<TTimeLimit> timeLimit;
  if (s.TimeoutSeconds > 0) {
    timeLimit.emplace(s.TimeoutSeconds);
    limits.Timer = &timeLimit->NewTimer();
    limits.TimeoutSeconds = s.TimeoutSeconds;
  }
  const TRowResult row = ValueRow(s.Request, layout, pricer, "--", limits);
  switch (s.Format) {
    case TFormat::Table:
      // A failed valuation has no table; CSV and JSON carry the error in their row, and it goes to
      // Err for all three.
      if (row.Error.empty()) console.Out << Table(layout, row);
      break;
    case TFormat::Csv:
      console.Out << CsvHeader(layout) << CsvRow(layout, s.Request, row);
      break;
    case TFormat::Json:
      console.Out << JsonRow(layout, s.Request, row);
      break;
  }
  console.Out.flush();
  if (row.Error.empty()) return 0;
  console.Err << "korvel-price: " << ForTerminal(row.Error) << '\n';
  return 1;
}

int RunBatchFrom(const TSettings& s, TConsole& console) {
  TBatchOptions options;
  options.CommandLine = s.Request;
  options.Given = s.Given;
  options.Greeks = s.Greeks;
  options.Format = s.Format;
  options.Threads = s.Threads;
  options.Header = s.Part == 1;
  options.Part = s.PartGiven ? s.Part : 0;
  options.ShowProgress = console.ErrIsTerminal && !s.Quiet;
  options.MaxPeriods = s.MaxPeriods;
  options.TimeoutSeconds = s.TimeoutSeconds;
  // Said once for a book: by its first part only.
  options.NoteDefaults = !s.Quiet && s.Part == 1;
  // The first SIGINT or SIGTERM ends the book after whole rows.
  const TInterruptWatch interrupts;
  // The watch has just reset this to 0, and it must outlive RunBatch, since its destructor
  // restores the previous signal actions.
  options.Stop = &TInterruptWatch::Signal();
  if (*s.Batch == "-") {
    if (const std::string reason = Unreadable(console.In); !reason.empty()) {
      console.Err << "korvel-price: cannot read standard input: " << reason << '\n';
      return 2;
    }
    return RunBatch(console.In, console.Out, console.Err, options);
  }

  // For messages: a name's bytes are shown, not sent to the terminal.
  const std::string name = ForTerminal("the batch file '" + *s.Batch + "'");
  const int fd = ::open(s.Batch->c_str(), O_RDONLY | O_CLOEXEC);
  // Copied at once, before another call can change errno.
  const std::string reason = fd < 0 ? std::strerror(errno) : std::string();
  // Declared before input and file, so it closes the descriptor after both are destroyed.
  const TFdCloser closer{fd};
  TFdInput input(fd, options.Stop);
  std::istream file(&input);
  // After a failed open its own reason is used: fstat on -1 would only report a bad descriptor.
  if (const std::string why = fd < 0 ? reason : Unreadable(file); !why.empty()) {
    console.Err << "korvel-price: cannot read " << name << ": " << why << '\n';
    return 2;
  }
  std::error_code error;
  // The error_code form does not throw; a pipe or a failed check leaves CountPath empty.
  if (std::filesystem::is_regular_file(*s.Batch, error)) options.CountPath = *s.Batch;
  options.SourceName = name;
  return RunBatch(file, console.Out, console.Err, options);
}

int Run(int Argc, const char* const* Argv, TConsole& Console) {
  const TArguments arguments = ParseArguments(Argc, Argv, Console.Out, Console.Err);
  if (!arguments.Settings) return arguments.Status;
  const TSettings& s = *arguments.Settings;
  return s.Batch ? RunBatchFrom(s, Console) : RunSingle(s, Console);
}

}  // namespace

// The stream's state after the flush also shows earlier failed writes. Lost output replaces the
// status: a book stopped by SIGINT with 130 (128 plus 2) then returns 1.
int RunProgram(int Argc, const char* const* Argv, TConsole& Console) {
  const int status = Run(Argc, Argv, Console);
  // Output lost is a failure whatever else happened, --help's too.
  if (Console.Out.flush()) return status;
  Console.Err << "korvel-price: cannot write the output: " << WriteFailure(Console.Out) << '\n';
  return 1;
}

}  // namespace korvel::cli
