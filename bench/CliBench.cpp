// The command-line pricer's figures: all Greeks of an American put against
// its price alone, implied volatilities against QuantLib's Brent solver over
// its binomial engine, and a book of American puts on one and two threads
// and in QuantLib, and a book of a million rows on one and two threads with
// its memory. Each iteration times the contenders one after the other,
// so both see the same state of a shared, noisy machine; the counters give
// the medians and their ratios.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <ql/math/solvers1d/brent.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "bench/BenchTiming.h"
#include "bench/QuantLibPeer.h"
#include "cli/Batch.h"
#include "pricing/Greeks.h"
#include "rows/ImpliedVolatility.h"

namespace korvel::cli {
namespace {

namespace ql = QuantLib;

// The timing helpers, the inputs and the peer.
using namespace bench;

TPricingInputs Inputs(int32_t n, double strike = kStrike, double vol = kVolatility) {
  return TPricingInputs{kStock, strike, vol, kRate, kMaturity, kDividend, n, 0};
}

TChoice AmericanPut() {
  TChoice c;
  c.Call = c.European = false;
  return c;
}

// All five Greeks against the price alone: one valuation keeping its first
// rows and four revaluations, against one valuation.
void BM_AmericanPutGreeks(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  TBinomial pricer;
  const TPricingInputs in = Inputs(n);
  ValueOptions(pricer, in, AmericanPut(), true);
  TPairTimes times;
  for (auto _ : state) {
    state.SetIterationTime(times.Time(
        [&] {
          pricer.SetParams(in);
          double price = 0;
          pricer.AmericanPrice(PutPayoff, price);
          return price;
        },
        [&] { return ValueOptions(pricer, in, AmericanPut(), true); }));
  }
  const double price = Median(times.First), greeks = Median(times.Second);
  state.counters["price_us"] = price;
  state.counters["greeks_us"] = greeks;
  state.counters["ratio"] = greeks / price;
}
BENCHMARK(BM_AmericanPutGreeks)->Arg(1000)->UseManualTime()->Unit(benchmark::kMicrosecond);

// 50 American puts: strikes 14 to 26 around the stock's 20, volatilities 10
// to 70 %, each priced by our lattice and solved back, by us and by
// QuantLib's Brent solver over the volatility quote of its engine (the same
// range, 1e-12 in volatility); each case by both in turn.
struct TCase {
  double strike, vol, price;
};

std::vector<TCase> ImpliedCases(int32_t n) {
  std::vector<TCase> cases;
  TBinomial pricer;
  for (int i = 0; i < 50; ++i) {
    TCase c{14 + 12.0 * (i % 10) / 9, 0.1 + 0.15 * (i / 10), 0};
    pricer.SetParams(kStock, c.strike, c.vol, kRate, kMaturity, kDividend, n, 0);
    pricer.AmericanPrice(PutPayoff, c.price);
    cases.push_back(c);
  }
  return cases;
}

void BM_ImpliedVolatilityVsQuantLib(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  const std::vector<TCase> cases = ImpliedCases(n);
  std::vector<std::unique_ptr<TPeerPut>> peers;
  for (const TCase& c : cases) peers.push_back(std::make_unique<TPeerPut>(n, c.strike));
  TBinomial pricer;
  std::vector<double> ourTimes, peerTimes;
  double valuations = 0, peerValuations = 0, sweeps = 0;
  for (auto _ : state) {
    double ours = 0, theirs = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
      const TCase& c = cases[i];
      const double t0 = ThreadMicroseconds();
      const TImplied found = SolveImplied(pricer, Inputs(n, c.strike), 3, c.price);
      const double t1 = ThreadMicroseconds();
      int evaluations = 0;
      ql::Brent solver;
      solver.setMaxEvaluations(200);
      TPeerPut& peer = *peers[i];
      const double peerVol = solver.solve(
          [&](double v) {
            ++evaluations;
            return peer.Value(v) - c.price;
          },
          1e-12, 0.3, kLowestVol, kHighestVol);
      const double t2 = ThreadMicroseconds();
      // Deep in the money a range of volatilities gives the price: any
      // answer of the peer is right, and ours is that range.
      benchmark::DoNotOptimize(peerVol);
      if (!found.Volatility && !found.Range) state.SkipWithError("no volatility found");
      ours += t1 - t0;
      theirs += t2 - t1;
      valuations += found.Valuations;
      peerValuations += evaluations;
    }
    sweeps += 1;
    ourTimes.push_back(ours / cases.size());
    peerTimes.push_back(theirs / cases.size());
    state.SetIterationTime((ours + theirs) * 1e-6);
  }
  state.counters["korvel_us"] = Median(ourTimes);
  state.counters["quantlib_us"] = Median(peerTimes);
  state.counters["ratio"] = Median(peerTimes) / Median(ourTimes);
  state.counters["valuations"] = valuations / (sweeps * cases.size());
  state.counters["quantlib_valuations"] = peerValuations / (sweeps * cases.size());
}
BENCHMARK(BM_ImpliedVolatilityVsQuantLib)
    ->Arg(1000)
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

// A book of 10,000 American puts, prices only, through the batch mode on one
// and on two threads, and priced one by one by QuantLib. Two threads against
// one in wall time, which needs two idle cores; one thread against QuantLib
// in processor time (all our threads, the reader's too), which a busy
// machine disturbs less.
void BM_BookOfAmericanPuts(benchmark::State& state) {
  const int32_t n = 200;
  std::string book = "strike,vol\n";
  std::vector<std::pair<double, double>> rows;
  for (int i = 0; i < 10000; ++i) {
    const double strike = 15 + (i % 101) * 0.1, vol = 10 + (i % 61);
    rows.emplace_back(strike, vol / 100);
    std::ostringstream line;
    line << strike << ',' << vol << '\n';
    book += line.str();
  }
  TBatchOptions options;
  options.CommandLine[TField::Periods] = std::to_string(n);
  options.CommandLine[TField::Option] = "put";
  options.CommandLine[TField::Style] = "american";
  options.Given[static_cast<size_t>(TField::Option)] = true;
  options.Given[static_cast<size_t>(TField::Style)] = true;
  struct TTimes {
    double wall, cpu;
  };
  const auto batch = [&](unsigned threads) {
    options.Threads = threads;
    std::istringstream in(book);
    std::ostringstream out, err;
    const double w0 = WallMicroseconds(), c0 = ProcessMicroseconds();
    if (RunBatch(in, out, err, options) != 0) state.SkipWithError("a row failed");
    return TTimes{WallMicroseconds() - w0, ProcessMicroseconds() - c0};
  };
  TPeerPut peer(n);
  std::vector<double> one, oneCpu, two, peerTimes;
  for (auto _ : state) {
    const TTimes single = batch(1);
    one.push_back(single.wall);
    oneCpu.push_back(single.cpu);
    two.push_back(batch(2).wall);
    const double w0 = WallMicroseconds(), t0 = ThreadMicroseconds();
    double sum = 0;
    for (const auto& [strike, vol] : rows) {
      peer.SetStrike(strike);
      sum += peer.Value(vol);
    }
    benchmark::DoNotOptimize(sum);
    peerTimes.push_back(ThreadMicroseconds() - t0);
    state.SetIterationTime((one.back() + two.back() + WallMicroseconds() - w0) * 1e-6);
  }
  state.counters["one_thread_ms"] = Median(one) * 1e-3;
  state.counters["two_threads_ms"] = Median(two) * 1e-3;
  state.counters["two_over_one"] = Median(two) / Median(one);
  state.counters["one_thread_cpu_ms"] = Median(oneCpu) * 1e-3;
  state.counters["quantlib_cpu_ms"] = Median(peerTimes) * 1e-3;
  state.counters["quantlib_over_one"] = Median(peerTimes) / Median(oneCpu);
}
BENCHMARK(BM_BookOfAmericanPuts)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// A book made row by row as it is read, so that only the batch's own
// memory shows: strikes 15 to 25, volatilities 10 to 70 %.
class TGeneratedBook : public std::streambuf {
 public:
  explicit TGeneratedBook(uint64_t Rows) : FRows(Rows) {}

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    FText = FNext == 0 && gptr() == nullptr ? "strike,vol\n" : "";
    for (int i = 0; i < 256 && FNext < FRows; ++i, ++FNext)
      FText += std::to_string(15 + FNext % 11) + "." + std::to_string(FNext % 10) + "," +
               std::to_string(10 + FNext % 61) + "\n";
    if (FText.empty()) return traits_type::eof();
    setg(FText.data(), FText.data(), FText.data() + FText.size());
    return traits_type::to_int_type(*gptr());
  }

 private:
  const uint64_t FRows;
  uint64_t FNext = 0;
  std::string FText;
};

// Output counted and dropped.
class TCountingSink : public std::streambuf {
 public:
  uint64_t Bytes = 0;

 protected:
  std::streamsize xsputn(const char*, std::streamsize count) override {
    Bytes += static_cast<uint64_t>(count);
    return count;
  }
  int_type overflow(int_type c) override {
    ++Bytes;
    return traits_type::not_eof(c);
  }
};

long MaxResidentKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// A book of 1,000,000 rows at 50 periods, all four prices, through the batch
// mode on one thread and on two: the wall times, their ratio (two idle cores
// give about 0.5), and how much the largest resident memory grew over both
// runs (flat: the rows stream through bounded blocks). On a machine whose
// other load leaves no core idle the wall ratio says little; the processor
// times of the two runs then show whether the second thread added work.
void BM_BookOfAMillionRows(benchmark::State& state) {
  const auto rows = static_cast<uint64_t>(state.range(0));
  TBatchOptions options;
  options.CommandLine[TField::Periods] = "50";
  const auto batch = [&](unsigned threads) {
    options.Threads = threads;
    TGeneratedBook book(rows);
    TCountingSink sink;
    std::istream in(&book);
    std::ostream out(&sink);
    std::ostringstream err;
    const double w0 = WallMicroseconds(), c0 = ProcessMicroseconds();
    if (RunBatch(in, out, err, options) != 0) state.SkipWithError("a row failed");
    if (sink.Bytes < rows * 40) state.SkipWithError("rows missing");
    return std::make_pair(WallMicroseconds() - w0, ProcessMicroseconds() - c0);
  };
  batch(2);  // the pricers' and the blocks' storage, once
  const long before = MaxResidentKiB();
  if (state.error_occurred()) {
    for (auto _ : state) {
    }
    return;
  }
  std::vector<double> one, two, oneCpu, twoCpu;
  for (auto _ : state) {
    const auto [oneWall, oneAll] = batch(1);
    const auto [twoWall, twoAll] = batch(2);
    one.push_back(oneWall);
    two.push_back(twoWall);
    oneCpu.push_back(oneAll);
    twoCpu.push_back(twoAll);
    state.SetIterationTime((oneWall + twoWall) * 1e-6);
  }
  state.counters["one_thread_s"] = Median(one) * 1e-6;
  state.counters["two_threads_s"] = Median(two) * 1e-6;
  state.counters["two_over_one"] = Median(two) / Median(one);
  // Processor time of all threads: what the machine gave, whatever else ran.
  state.counters["one_thread_cpu_s"] = Median(oneCpu) * 1e-6;
  state.counters["two_threads_cpu_s"] = Median(twoCpu) * 1e-6;
  state.counters["rss_growth_kib"] = static_cast<double>(MaxResidentKiB() - before);
}
BENCHMARK(BM_BookOfAMillionRows)
    ->Arg(1000000)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
}  // namespace korvel::cli
