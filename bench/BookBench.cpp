// Books of four options per row (European and American call and put) through
// the batch mode on one thread, beside QuantLib's binomial engine pricing the
// same four options of every row, and the same books with their Greeks
// against their prices. Each iteration times the contenders one after the
// other, so both see the same state of a shared, noisy machine, in processor
// time (ours of all the batch's threads, the reader's too); the counters give
// the medians and their ratios.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "bench/BenchTiming.h"
#include "bench/BenchUnits.h"
#include "bench/QuantLibPeer.h"
#include "cli/Batch.h"
#include "pricing/VectorKernels.h"

namespace korvel::cli {
namespace {

using namespace bench;

struct TRow {
  double Spot, Strike, Vol;
};

// Stock prices 15 to 25, strikes 18 to 24, volatilities 10 to 70 %: in,
// at and out of the money. Enough rows for some 20 ms of our work.
std::vector<TRow> BookRows(int32_t n) {
  const int64_t count = std::clamp<int64_t>(20000000 / (int64_t{n} * n), 20, 4000);
  std::vector<TRow> rows;
  for (int64_t i = 0; i < count; ++i)
    rows.push_back({15 + static_cast<double>(i % 101) * 0.1, 18 + static_cast<double>(i % 7),
                    static_cast<double>(10 + i % 61)});
  return rows;
}

std::string BookText(const std::vector<TRow>& rows) {
  std::ostringstream book;
  book << "spot,strike,vol\n";
  for (const TRow& r : rows) book << r.Spot << ',' << r.Strike << ',' << r.Vol << '\n';
  return book.str();
}

// The batch's processor time in microseconds for one run of Book.
double BatchTime(benchmark::State& state, const std::string& book, int32_t n, bool greeks) {
  TBatchOptions options;
  options.CommandLine[TField::Periods] = std::to_string(n);
  options.Greeks = greeks;
  options.Threads = 1;
  std::istringstream in(book);
  std::ostringstream out, err;
  const double t0 = ProcessMicroseconds();
  if (RunBatch(in, out, err, options) != 0) state.SkipWithError("a row failed");
  return ProcessMicroseconds() - t0;
}

void BM_BookOfFourVsQuantLib(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  const std::vector<TRow> rows = BookRows(n);
  const std::string book = BookText(rows);
  TPeerFour peer(n);
  std::vector<double> ours, theirs;
  for (auto _ : state) {
    const double mine = BatchTime(state, book, n, false);
    const double t0 = ThreadMicroseconds();
    double sum = 0;
    for (const TRow& r : rows) sum += peer.Value(r.Spot, r.Strike, r.Vol / 100);
    benchmark::DoNotOptimize(sum);
    const double peers = ThreadMicroseconds() - t0;
    ours.push_back(mine);
    theirs.push_back(peers);
    state.SetIterationTime((mine + peers) * 1e-6);
  }
  const auto perRow = [&](const std::vector<double>& t) {
    return Median(t) / static_cast<double>(rows.size());
  };
  state.counters["rows"] = static_cast<double>(rows.size());
  state.counters["korvel_us_row"] = perRow(ours);
  state.counters["quantlib_us_row"] = perRow(theirs);
  state.counters["ratio"] = Median(theirs) / Median(ours);
}
BENCHMARK(BM_BookOfFourVsQuantLib)
    ->Arg(50)
    ->Arg(100)
    ->Arg(500)
    ->Arg(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The same books on each vector unit the processor has (and the plain
// passes), QuantLib once per iteration beside them; the units take turns at
// going first, as in the single-lattice comparison.
void BM_BookOfFourVsQuantLibPerUnit(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  const std::vector<TRow> rows = BookRows(n);
  const std::string book = BookText(rows);
  // Null: the plain passes.
  const std::vector<const passes::vec::TKernels*> units = NativeUnitsAndPlain();
  TPeerFour peer(n);
  TimeUnitsBesidePeer(
      state, units, [&](const passes::vec::TKernels*) { return BatchTime(state, book, n, false); },
      [&] {
        const double t0 = ThreadMicroseconds();
        double sum = 0;
        for (const TRow& r : rows) sum += peer.Value(r.Spot, r.Strike, r.Vol / 100);
        benchmark::DoNotOptimize(sum);
        return ThreadMicroseconds() - t0;
      },
      "quantlib", "us_row", 1 / static_cast<double>(rows.size()));
}
BENCHMARK(BM_BookOfFourVsQuantLibPerUnit)
    ->Arg(50)
    ->Arg(100)
    ->Arg(500)
    ->Arg(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The same books with --greeks against prices alone.
void BM_BookGreeksOverPrices(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  const std::vector<TRow> rows = BookRows(n);
  const std::string book = BookText(rows);
  std::vector<double> prices, greeks;
  for (auto _ : state) {
    prices.push_back(BatchTime(state, book, n, false));
    greeks.push_back(BatchTime(state, book, n, true));
    state.SetIterationTime((prices.back() + greeks.back()) * 1e-6);
  }
  state.counters["prices_us_row"] = Median(prices) / static_cast<double>(rows.size());
  state.counters["greeks_us_row"] = Median(greeks) / static_cast<double>(rows.size());
  state.counters["ratio"] = Median(greeks) / Median(prices);
}
BENCHMARK(BM_BookGreeksOverPrices)
    ->Arg(50)
    ->Arg(100)
    ->Arg(500)
    ->Arg(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvel::cli
