#include "cli/Batch.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <system_error>
#include <vector>

#include "cli/CsvReader.h"
#include "cli/Echo.h"
#include "cli/FdInput.h"
#include "cli/Interrupt.h"
#include "cli/Progress.h"
#include "platform/WorkerPool.h"
#include "rows/TimeLimit.h"
#include "rows/Valuation.h"

namespace korvel::cli {

namespace {

// Rows per block, and blocks in flight per thread: enough to keep every
// thread busy while the reader and the writer catch up, few enough that the
// memory stays small.
constexpr size_t kBlockRows = 64;
constexpr size_t kBlocksPerThread = 4;

struct TBlock {
  std::vector<TRequest> Requests;
  std::vector<std::string> Problems;  // a row that could not be read: why
  std::string Output;
  uint64_t FailedRows = 0;
  size_t FirstFailed = 0;  // index of the first failed row
  std::string FirstError;  // and its message
  bool Done = false;
  // Rows valued and written to Output: fewer than Requests when the run
  // was stopped.
  size_t Rows = 0;
};

// The columns of the header, or the usage error that it holds.
struct THeader {
  std::vector<TField> Columns;
  std::array<bool, kFieldCount> Has{};
  std::string Error;
};

THeader ReadHeader(std::vector<std::string> cells) {
  THeader header;
  // A spreadsheet may start its file with a byte order mark.
  if (!cells.empty() && cells[0].rfind("\xEF\xBB\xBF", 0) == 0) cells[0].erase(0, 3);
  // Nothing but the mark: an empty book.
  if (cells.size() == 1 && cells[0].empty()) return header;
  for (const std::string& name : cells) {
    const auto field = FieldNamed(name);
    if (!field) {
      header.Error = "unknown column " + Quoted(name) + " in the batch header";
      return header;
    }
    if (header.Has[static_cast<size_t>(*field)]) {
      header.Error = "column " + Quoted(name) + " appears twice in the batch header";
      return header;
    }
    header.Has[static_cast<size_t>(*field)] = true;
    header.Columns.push_back(*field);
  }
  return header;
}

class TPipeline {
 public:
  TPipeline(const TRequest& run, const TLayout& layout, TFormat format, unsigned threads,
            int32_t maxPeriods, TTimeLimit* timeLimit, const std::atomic<int>* stop)
      : FRun(run),
        FLayout(layout),
        FFormat(format),
        FMaxBlocks(kBlocksPerThread * threads),
        FMaxPeriods(maxPeriods),
        FTimeLimit(timeLimit),
        FStop(stop),
        FPool(threads) {
    // The workers are a pool of their own, as many as asked for: each
    // keeps its thread until the pipeline closes.
    if (FPool.Threads() == 0)
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    try {
      for (unsigned i = 0; i < threads; ++i) FWorkers.Run([this]() noexcept { Work(); });
    } catch (...) {
      Close();
      throw;
    }
  }
  ~TPipeline() { Close(); }

  // Queues a block; first waits, writing what is done, while too many are
  // in flight.
  void Add(std::shared_ptr<TBlock> block, std::ostream& out, const std::function<void()>& tick) {
    std::unique_lock lock(FMutex);
    while (FOrder.size() >= FMaxBlocks && !FOutFailed) Drain(lock, out, tick, true);
    if (FOutFailed) return;
    FOrder.push_back(block);
    FPending.push_back(std::move(block));
    FWork.notify_one();
    Drain(lock, out, tick, false);
  }

  // Writes every block, waiting for those not done yet.
  void Finish(std::ostream& out, const std::function<void()>& tick) {
    std::unique_lock lock(FMutex);
    while (!FOrder.empty() && !FOutFailed) Drain(lock, out, tick, true);
  }

  uint64_t RowsDone() const { return FRowsDone; }
  // Rows written, and of them those that failed, the first with its
  // number (from 1) and message.
  uint64_t RowsWritten() const { return FRowsWritten; }
  uint64_t FailedRows() const { return FFailedRows; }
  uint64_t FirstFailedRow() const { return FFirstFailedRow; }
  const std::string& FirstError() const { return FFirstError; }
  // A write failed: nothing more is written or valued.
  bool OutFailed() const { return FOutFailed; }

 private:
  // Ends the workers once they are idle.
  void Close() {
    {
      const std::lock_guard lock(FMutex);
      FClosed = true;
      // Only after a failed write are blocks left: nobody wants them.
      FPending.clear();
    }
    FWork.notify_all();
    FWorkers.Wait();
  }

  // Writes the done blocks at the front; with wait, first waits a while for
  // the front block.
  void Drain(std::unique_lock<std::mutex>& lock, std::ostream& out,
             const std::function<void()>& tick, bool wait) {
    if (wait && !FOrder.front()->Done) {
      FDone.wait_for(lock, std::chrono::milliseconds(200));
      lock.unlock();
      tick();
      lock.lock();
    }
    while (!FOrder.empty() && FOrder.front()->Done) {
      const std::shared_ptr<TBlock> block = std::move(FOrder.front());
      FOrder.pop_front();
      lock.unlock();
      out << block->Output;
      if (block->FailedRows > 0 && FFailedRows == 0) {
        FFirstFailedRow = FRowsWritten + block->FirstFailed + 1;
        FFirstError = block->FirstError;
      }
      FFailedRows += block->FailedRows;
      FRowsWritten += block->Rows;
      lock.lock();
      if (!out) {
        FOutFailed = true;
        FOrder.clear();
        FPending.clear();
      }
    }
  }

  bool Stopped() const { return FStop && FStop->load() != 0; }

  void Work() {
    TBinomial pricer;
    constexpr size_t kNoJob = ~size_t{0};
    std::vector<TRowJob> jobs;
    std::vector<size_t> jobOf, jobRows;
    std::vector<std::optional<double>> jobCells;
    std::vector<TRowResult> alone;
    std::vector<char> aloneDone;
    TLimits limits;
    limits.MaxPeriods = FMaxPeriods;
    if (FTimeLimit) {
      limits.Timer = &FTimeLimit->NewTimer();
      limits.TimeoutSeconds = FTimeLimit->Seconds();
    }
    for (;;) {
      std::shared_ptr<TBlock> block;
      {
        std::unique_lock lock(FMutex);
        FWork.wait(lock, [&] { return FClosed || !FPending.empty(); });
        if (FPending.empty()) return;
        block = std::move(FPending.front());
        FPending.pop_front();
      }
      // The rows whose texts read are valued together (small lattices
      // share passes); the others fail on their texts at once.
      const size_t rowCount = block->Requests.size();
      const size_t cellCount = FLayout.ResultCount();
      jobs.clear();
      jobRows.clear();
      jobOf.assign(rowCount, kNoJob);
      alone.assign(rowCount, TRowResult{});
      aloneDone.assign(rowCount, 0);
      for (size_t i = 0; i < rowCount && !Stopped(); ++i) {
        TRowResult& row = alone[i];
        TInputs inputs;
        if (!block->Problems[i].empty()) {
          row.Cells.assign(cellCount, std::nullopt);
          row.Error = block->Problems[i];
        } else if (!FRun.Read(block->Requests[i], inputs)) {
          row = ValueRow(block->Requests[i], FRun, FLayout, pricer, "", limits);
        } else {
          jobOf[i] = jobs.size();
          jobRows.push_back(i);
          jobs.push_back({inputs, {}, {}, false});
          continue;
        }
        aloneDone[i] = 1;
      }
      jobCells.assign(jobs.size() * cellCount, std::nullopt);
      for (size_t j = 0; j < jobs.size(); ++j)
        jobs[j].Cells = std::span(jobCells).subspan(j * cellCount, cellCount);
      if (!Stopped())
        ValueInputsTogether(
            jobs, [&](size_t j) { return block->Requests[jobRows[j]]; }, FLayout, pricer, "",
            limits, [this] { return Stopped(); });
      // Out in order, up to the first row a stop left undone.
      for (size_t i = 0; i < rowCount; ++i) {
        TRowResult row;
        if (jobOf[i] == kNoJob) {
          if (!aloneDone[i]) break;
          row = std::move(alone[i]);
        } else {
          TRowJob& job = jobs[jobOf[i]];
          if (!job.Done) break;
          row.Cells.assign(job.Cells.begin(), job.Cells.end());
          row.Error = std::move(job.Error);
        }
        if (!row.Error.empty() && block->FailedRows++ == 0) {
          block->FirstFailed = i;
          block->FirstError = row.Error;
        }
        block->Output += FFormat == TFormat::Json ? JsonRow(FLayout, block->Requests[i], row)
                                                  : CsvRow(FLayout, block->Requests[i], row);
        ++FRowsDone;
        ++block->Rows;
      }
      {
        const std::lock_guard lock(FMutex);
        block->Done = true;
      }
      FDone.notify_one();
    }
  }

  // The command line's texts read once: a row reads only its own cells.
  const TRunInputs FRun;
  const TLayout& FLayout;
  const TFormat FFormat;
  const size_t FMaxBlocks;
  const int32_t FMaxPeriods;
  TTimeLimit* const FTimeLimit;
  const std::atomic<int>* const FStop;
  std::mutex FMutex;
  std::condition_variable FWork, FDone;
  std::deque<std::shared_ptr<TBlock>> FOrder;    // in flight, in input order
  std::deque<std::shared_ptr<TBlock>> FPending;  // not taken by a worker yet
  bool FClosed = false;
  bool FOutFailed = false;
  // The writer's only.
  uint64_t FRowsWritten = 0, FFailedRows = 0, FFirstFailedRow = 0;
  std::string FFirstError;
  std::atomic<uint64_t> FRowsDone{0};
  TWorkerPool FPool;
  TTaskGroup FWorkers{FPool};
};

// A row of the book by its number from 1, in its part when it is split.
std::string RowName(unsigned part, uint64_t row) {
  return (part > 0 ? "part " + std::to_string(part) + ", " : std::string()) + "row " +
         std::to_string(row);
}

// Why a row that was read is not valued; empty when it is.
std::string RowProblem(const TCsvReader& reader, const std::vector<std::string>& cells,
                       size_t columns) {
  if (reader.Oversized())
    return "the row is longer than " + std::to_string(TCsvReader::kMaxRecord) + " bytes";
  if (reader.Unclosed()) return "a quoted cell is not closed";
  // Every cell empty would be every default: surely not what was meant.
  if (std::all_of(cells.begin(), cells.end(), [](const std::string& c) { return c.empty(); }))
    return "the row is empty";
  if (cells.size() != columns)
    return "the row has " + std::to_string(cells.size()) + " cells, the header " +
           std::to_string(columns);
  return "";
}

// The inputs that neither the book nor the command line gives, with the
// values they take; empty when there are none. A volatility is no input of
// an implied volatility.
std::string DefaultsTaken(const THeader& header, const TBatchOptions& options, bool implied) {
  std::string taken;
  for (size_t i = 0; i < kFieldCount; ++i) {
    const auto field = static_cast<TField>(i);
    if (header.Has[i] || options.Given[i] || options.CommandLine.Texts[i].empty()) continue;
    if (field == TField::Vol && implied) continue;
    taken += (taken.empty() ? "" : ", ") + std::string(NameOf(field)) + '=' +
             options.CommandLine.Texts[i];
  }
  return taken;
}

}  // namespace

int RunBatch(std::istream& In, std::ostream& Out, std::ostream& Err, const TBatchOptions& Options) {
  TCsvReader reader(In);
  // A stream that throws on a read error ends the book like one that fails.
  std::string readError;
  const auto next = [&](std::vector<std::string>& cells) {
    try {
      return reader.Next(cells);
    } catch (const std::exception& e) {
      readError = e.what();
      return false;
    }
  };
  const auto stopped = [&] { return Options.Stop ? Options.Stop->load() : 0; };
  std::vector<std::string> cells;
  const THeader header = ReadHeader(next(cells) ? cells : std::vector<std::string>{});
  if (readError.empty()) readError = ReadFailure(In);
  if (!readError.empty()) {
    Err << "korvel-price: cannot read " << Options.SourceName << ": " << readError << '\n';
    return 1;
  }
  if (const int signal = stopped()) {
    Err << "korvel-price: interrupted after 0 rows\n";
    return 128 + signal;
  }
  if (!header.Error.empty()) {
    Err << "korvel-price: " << ForTerminal(header.Error) << '\n';
    return 2;
  }
  const auto has = [&](TField f) {
    const auto i = static_cast<size_t>(f);
    return Options.Given[i] || header.Has[i];
  };
  const bool implied = has(TField::Implied);
  if (implied && !(has(TField::Option) && has(TField::Style))) {
    Err << "korvel-price: an implied volatility needs --option and --style, or option and style "
           "columns\n";
    return 2;
  }
  const TLayout layout = MakeLayout(implied, Options.Greeks, ChoiceOf(Options.CommandLine, "--"),
                                    has(TField::Option), has(TField::Style));
  if (Options.Format == TFormat::Csv && Options.Header) Out << CsvHeader(layout);
  if (Options.NoteDefaults && !header.Columns.empty())
    if (const std::string taken = DefaultsTaken(header, Options, implied); !taken.empty())
      Err << "korvel-price: columns not in the book take the defaults: " << taken << '\n';

  // The helper threads never take SIGINT or SIGTERM: the reading thread
  // does, and stops reading.
  std::optional<TInterruptsBlocked> blocked(std::in_place);
  std::optional<TRowCounter> counter;
  if (Options.ShowProgress && Options.CountPath) counter.emplace(*Options.CountPath);
  TProgress progress(Err, Options.ShowProgress);
  std::optional<TTimeLimit> timeLimit;
  if (Options.TimeoutSeconds > 0) timeLimit.emplace(Options.TimeoutSeconds);
  TPipeline pipeline(Options.CommandLine, layout, Options.Format, std::max(Options.Threads, 1u),
                     Options.MaxPeriods, timeLimit ? &*timeLimit : nullptr, Options.Stop);
  blocked.reset();
  const std::function<void()> tick = [&] {
    progress.Update(pipeline.RowsDone(), counter ? counter->Total() : std::nullopt);
  };
  // The next row is not in the buffer and the source has nothing more for
  // now: reading it would wait, so what is priced goes out first.
  std::streambuf& source = *In.rdbuf();
  const auto wouldWait = [&] {
    try {
      return source.in_avail() == 0;
    } catch (const std::exception&) {
      return true;
    }
  };
  for (bool more = readError.empty(); more && !pipeline.OutFailed() && !stopped();) {
    if (wouldWait()) {
      pipeline.Finish(Out, tick);
      Out.flush();
      if (!Out) break;
    }
    auto block = std::make_shared<TBlock>();
    while (block->Requests.size() < kBlockRows && (more = next(cells))) {
      // A row read after a signal may have been cut by it.
      if (stopped()) break;
      block->Problems.push_back(RowProblem(reader, cells, header.Columns.size()));
      TRequest request = Options.CommandLine;
      for (size_t i = 0; i < header.Columns.size() && i < cells.size(); ++i)
        if (!cells[i].empty()) request[header.Columns[i]] = std::move(cells[i]);
      block->Requests.push_back(std::move(request));
      if (wouldWait()) break;
    }
    if (!block->Requests.empty()) pipeline.Add(std::move(block), Out, tick);
    tick();
  }
  pipeline.Finish(Out, tick);
  progress.Finish();
  Out.flush();
  if (!Out || pipeline.OutFailed()) return 1;
  if (pipeline.FailedRows() > 0)
    Err << "korvel-price: " << pipeline.FailedRows() << " of " << pipeline.RowsWritten()
        << " rows failed; the first, " << RowName(Options.Part, pipeline.FirstFailedRow()) << ": "
        << pipeline.FirstError() << '\n';
  if (const int signal = stopped()) {
    Err << "korvel-price: interrupted after " << pipeline.RowsWritten() << " rows\n";
    return 128 + signal;
  }
  if (readError.empty()) readError = ReadFailure(In);
  if (!readError.empty()) {
    Err << "korvel-price: cannot read " << Options.SourceName << ": " << readError << '\n';
    return 1;
  }
  return pipeline.FailedRows() == 0 ? 0 : 1;
}

}  // namespace korvel::cli
