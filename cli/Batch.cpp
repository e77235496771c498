#include "cli/Batch.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "cli/CsvReader.h"
#include "cli/Progress.h"
#include "cli/Valuation.h"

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
  bool Failed = false;
  bool Done = false;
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

// Rows counted on the side, for the progress line.
class TRowCounter {
 public:
  explicit TRowCounter(const std::string& path)
      : FThread([this, path] {
          std::ifstream in(path, std::ios::binary);
          TCsvReader reader(in);
          std::vector<std::string> fields;
          uint64_t rows = 0;
          while (!FStop && reader.Next(fields)) ++rows;
          if (!FStop && in.eof() && rows > 0) FTotal = rows - 1;
        }) {}
  ~TRowCounter() {
    FStop = true;
    FThread.join();
  }
  std::optional<uint64_t> Total() const {
    const int64_t total = FTotal;
    return total >= 0 ? std::optional<uint64_t>(total) : std::nullopt;
  }

 private:
  std::atomic<bool> FStop{false};
  std::atomic<int64_t> FTotal{-1};
  std::thread FThread;
};

class TPipeline {
 public:
  TPipeline(const TLayout& layout, TFormat format, unsigned threads)
      : FLayout(layout), FFormat(format), FMaxBlocks(kBlocksPerThread * threads) {
    for (unsigned i = 0; i < threads; ++i) FWorkers.emplace_back([this] { Work(); });
  }
  ~TPipeline() {
    {
      const std::lock_guard lock(FMutex);
      FClosed = true;
    }
    FWork.notify_all();
    for (auto& worker : FWorkers) worker.join();
  }

  // Queues a block; first waits, writing what is done, while too many are
  // in flight.
  void Add(std::shared_ptr<TBlock> block, std::ostream& out, const std::function<void()>& tick) {
    std::unique_lock lock(FMutex);
    while (FOrder.size() >= FMaxBlocks) Drain(lock, out, tick, true);
    FOrder.push_back(block);
    FPending.push_back(std::move(block));
    FWork.notify_one();
    Drain(lock, out, tick, false);
  }

  // Writes every block, waiting for those not done yet.
  void Finish(std::ostream& out, const std::function<void()>& tick) {
    std::unique_lock lock(FMutex);
    while (!FOrder.empty()) Drain(lock, out, tick, true);
  }

  uint64_t RowsDone() const { return FRowsDone; }
  bool Failed() const { return FFailed; }

 private:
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
      FFailed = FFailed || block->Failed;
      lock.lock();
    }
  }

  void Work() {
    TBinomial pricer;
    for (;;) {
      std::shared_ptr<TBlock> block;
      {
        std::unique_lock lock(FMutex);
        FWork.wait(lock, [&] { return FClosed || !FPending.empty(); });
        if (FPending.empty()) return;
        block = std::move(FPending.front());
        FPending.pop_front();
      }
      for (size_t i = 0; i < block->Requests.size(); ++i) {
        TRowResult row;
        if (block->Problems[i].empty()) {
          row = ValueRow(block->Requests[i], FLayout, pricer, "");
        } else {
          row.Cells.assign(FLayout.ResultNames().size(), std::nullopt);
          row.Error = block->Problems[i];
        }
        block->Failed = block->Failed || !row.Error.empty();
        block->Output += FFormat == TFormat::Json ? JsonRow(FLayout, block->Requests[i], row)
                                                  : CsvRow(FLayout, block->Requests[i], row);
        ++FRowsDone;
      }
      {
        const std::lock_guard lock(FMutex);
        block->Done = true;
      }
      FDone.notify_one();
    }
  }

  const TLayout& FLayout;
  const TFormat FFormat;
  const size_t FMaxBlocks;
  std::mutex FMutex;
  std::condition_variable FWork, FDone;
  std::deque<std::shared_ptr<TBlock>> FOrder;    // in flight, in input order
  std::deque<std::shared_ptr<TBlock>> FPending;  // not taken by a worker yet
  bool FClosed = false;
  bool FFailed = false;  // the writer's only
  std::atomic<uint64_t> FRowsDone{0};
  std::vector<std::thread> FWorkers;
};

}  // namespace

int RunBatch(std::istream& In, std::ostream& Out, std::ostream& Err, const TBatchOptions& Options) {
  TCsvReader reader(In);
  std::vector<std::string> cells;
  const THeader header = ReadHeader(reader.Next(cells) ? cells : std::vector<std::string>{});
  if (!header.Error.empty()) {
    Err << "korvel-price: " << header.Error << '\n';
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

  std::optional<TRowCounter> counter;
  if (Options.ShowProgress && Options.CountPath) counter.emplace(*Options.CountPath);
  TProgress progress(Err, Options.ShowProgress);
  {
    TPipeline pipeline(layout, Options.Format, std::max(Options.Threads, 1u));
    const std::function<void()> tick = [&] {
      progress.Update(pipeline.RowsDone(), counter ? counter->Total() : std::nullopt);
    };
    for (bool more = true; more;) {
      auto block = std::make_shared<TBlock>();
      while (block->Requests.size() < kBlockRows && (more = reader.Next(cells))) {
        TRequest request = Options.CommandLine;
        for (size_t i = 0; i < header.Columns.size() && i < cells.size(); ++i)
          if (!cells[i].empty()) request[header.Columns[i]] = std::move(cells[i]);
        std::string problem;
        if (reader.Oversized())
          problem = "the row is longer than " + std::to_string(TCsvReader::kMaxRecord) + " bytes";
        else if (reader.Unclosed())
          problem = "a quoted cell is not closed";
        else if (cells.size() != header.Columns.size())
          problem = "the row has " + std::to_string(cells.size()) + " cells, the header " +
                    std::to_string(header.Columns.size());
        block->Requests.push_back(std::move(request));
        block->Problems.push_back(std::move(problem));
      }
      if (!block->Requests.empty()) pipeline.Add(std::move(block), Out, tick);
      tick();
    }
    pipeline.Finish(Out, tick);
    progress.Finish();
    Out.flush();
    return pipeline.Failed() ? 1 : 0;
  }
}

}  // namespace korvel::cli
