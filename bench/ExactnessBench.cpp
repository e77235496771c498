// What bit-exact prices cost on each vector unit: each of our valuations,
// with the vector forms of every native unit this processor has, beside the
// same valuation by a plain-double vectorised pricer of the same lattice and
// the same width (bench/PlainPricer.h). Each iteration runs all of them one
// after the other, so that all see the same state of a shared, noisy
// machine, timed in the CPU time of the thread; a valuation is a SetParams
// and then the price, as in the program. At the end a table gives the time
// per lattice node of each and "price of exactness", our time over the plain
// pricer's (medians over the iterations, then over the repetitions).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/BenchInputs.h"
#include "bench/BenchTiming.h"
#include "bench/PlainPricer.h"
#include "pricing/Binomial.h"
#include "pricing/VectorKernels.h"

namespace korvel {
namespace {

using namespace bench;

struct TValuation {
  const char* name;
  bool american, put;
};
constexpr TValuation kValuations[] = {{"American put", true, true},
                                      {"American call", true, false},
                                      {"European put", false, true},
                                      {"European call", false, false}};
constexpr int kKinds = 4;

// The units timed: the native ones (not the emulated unit, which is there
// for the tests), each with the plain pricer of its width.
struct TUnit {
  const passes::vec::TKernels* kernels;
  std::string name;  // for the counters
  TPlainWidth width;
};

std::vector<TUnit> NativeUnits() {
  std::vector<TUnit> units;
  for (const passes::vec::TKernels* k : passes::vec::Available()) {
    const std::string name = k->Name;
    if (name == "EMU128") continue;
    std::string id;
    for (char c : name)
      if (std::isalnum(static_cast<unsigned char>(c))) id += c;
    units.push_back({k, id, name == "AVX2" ? TPlainWidth::Avx2 : TPlainWidth::Avx512});
  }
  return units;
}

const char* WidthName(TPlainWidth w) {
  return w == TPlainWidth::Avx2 ? "plain256" : "plain512";
}

// The counters of a valuation: ns per node of ours on a unit, and of the
// plain pricer of a width.
std::string ValuationName(const TValuation& v) {
  return std::string(v.american ? "am_" : "eu_") + (v.put ? "put" : "call");
}
std::string CounterName(const TValuation& v, const std::string& who) {
  return who + "_" + ValuationName(v) + "_ns";
}

// The counter of a valuation's cost per node at 20000 periods over 1000.
std::string GrowthCounterName(const TValuation& v) {
  return ValuationName(v) + "_growth";
}

// One valuation of ours, as the program makes it: SetParams, then the price.
double ValueOurs(TBinomial& pricer, const TValuation& v, int32_t n) {
  double price = 0;
  pricer.SetParams(kStock, kStrike, kVolatility, kRate, kMaturity, kDividend, n, 0);
  if (v.american)
    pricer.AmericanPrice(v.put ? PutPayoff : CallPayoff, price);
  else
    pricer.EuropeanPrice(v.put ? PutPayoff : CallPayoff, price);
  return price;
}

// Nanoseconds per lattice node of one valuation of ours.
double NodeNanoseconds(TBinomial& pricer, const TValuation& v, int32_t n) {
  const double t0 = ThreadMicroseconds();
  benchmark::DoNotOptimize(ValueOurs(pricer, v, n));
  return (ThreadMicroseconds() - t0) * 1e3 / LatticeNodes(n);
}

void BM_PriceOfExactness(benchmark::State& state) {
  const std::vector<TUnit> units = NativeUnits();
  if (units.empty()) {
    state.SkipWithError("no vector unit: the plain passes run");
    return;
  }
  const auto n = static_cast<int32_t>(state.range(0));
  TBinomial pricer;
  TBinomialEuropean lattice;
  std::vector<TPlainWidth> widths;
  for (const TUnit& u : units)
    if (std::find(widths.begin(), widths.end(), u.width) == widths.end()) widths.push_back(u.width);
  std::vector<bench::TPlainPricer> plains(widths.begin(), widths.end());
  passes::vec::TSwitches switches;
  auto ours = [&](const TUnit& u, const TValuation& v) {
    switches.Use(u.kernels);
    return ValueOurs(pricer, v, n);
  };
  auto theirs = [&](bench::TPlainPricer& plain, const TValuation& v) {
    lattice.SetParams(kStock, kStrike, kVolatility, kRate, kMaturity, kDividend, n, 0);
    return v.american ? plain.American(lattice, v.put) : plain.European(lattice, v.put);
  };
  // A first valuation each allocates the storage. The prices must be those
  // of the same option.
  for (const TValuation& v : kValuations)
    for (const TUnit& u : units) {
      const double a = ours(u, v);
      for (bench::TPlainPricer& plain : plains) {
        const double b = theirs(plain, v);
        if (std::abs(a - b) > 1e-6 * (1 + std::abs(a))) state.SkipWithError("the prices disagree");
      }
    }
  // Times of each valuation by each unit, then by each plain pricer.
  std::vector<std::vector<double>> times[kKinds];
  for (auto& t : times) t.resize(units.size() + plains.size());
  // Who goes first after the plain pricers finds the caches holding their
  // rows, not ours: at large n that costs the first one a few per cent, so
  // the order of our units turns round from one iteration to the next.
  const size_t everyone = units.size() + plains.size();
  size_t turn = 0;
  for (auto _ : state) {
    double total = 0;
    ++turn;
    for (int k = 0; k < kKinds; ++k) {
      for (size_t i = 0; i < everyone; ++i) {
        const size_t who = i < units.size() ? (i + turn) % units.size() : i;
        const double t0 = ThreadMicroseconds();
        benchmark::DoNotOptimize(who < units.size()
                                     ? ours(units[who], kValuations[k])
                                     : theirs(plains[who - units.size()], kValuations[k]));
        const double t = (ThreadMicroseconds() - t0) * 1e3;
        times[k][who].push_back(t);
        total += t;
      }
    }
    state.SetIterationTime(total * 1e-9);
  }
  if (times[0][0].empty()) return;
  const double nodes = LatticeNodes(n);
  for (int k = 0; k < kKinds; ++k) {
    for (size_t u = 0; u < units.size(); ++u)
      state.counters[CounterName(kValuations[k], units[u].name)] = Median(times[k][u]) / nodes;
    for (size_t w = 0; w < plains.size(); ++w)
      state.counters[CounterName(kValuations[k], WidthName(widths[w]))] =
          Median(times[k][units.size() + w]) / nodes;
  }
}
BENCHMARK(BM_PriceOfExactness)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(5000)
    ->Arg(20000)
    ->MinWarmUpTime(0.5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// How the cost per node grows from 1000 to 20000 periods. The benchmark
// above times each period count in its own stretch of time, and on a shared
// machine whose speed drifts by a third over minutes that alone can move the
// ratio of two of its rows by as much. Here every iteration times, for each
// valuation, one at 20000 periods between two runs of ten at 1000, so that
// both see the same machine; the counters are the medians of the ratios.
// It runs once for each native unit.
constexpr int32_t kSmallN = 1000, kLargeN = 20000, kSmallRuns = 10;

// One unit's growth (null: the forms the program uses), registered per
// unit in main.
void CostPerNodeGrowth(benchmark::State& state, const passes::vec::TKernels* unit) {
  passes::vec::TSwitches switches;
  switches.Use(unit);
  TBinomial small, large;
  for (const TValuation& v : kValuations) {
    ValueOurs(small, v, kSmallN);
    ValueOurs(large, v, kLargeN);
  }
  std::vector<double> ratios[kKinds];
  for (auto _ : state) {
    const double t0 = ThreadMicroseconds();
    for (int k = 0; k < kKinds; ++k) {
      std::vector<double> smallTimes;
      for (int r = 0; r < kSmallRuns; ++r)
        smallTimes.push_back(NodeNanoseconds(small, kValuations[k], kSmallN));
      const double largeTime = NodeNanoseconds(large, kValuations[k], kLargeN);
      for (int r = 0; r < kSmallRuns; ++r)
        smallTimes.push_back(NodeNanoseconds(small, kValuations[k], kSmallN));
      ratios[k].push_back(largeTime / Median(smallTimes));
    }
    state.SetIterationTime((ThreadMicroseconds() - t0) * 1e-6);
  }
  if (ratios[0].empty()) return;
  for (int k = 0; k < kKinds; ++k)
    state.counters[GrowthCounterName(kValuations[k])] = Median(ratios[k]);
}

constexpr const char* kGrowthName = "BM_CostPerNodeGrowth/";

// The growth benchmark once per native unit.
void RegisterGrowth() {
  for (const TUnit& u : NativeUnits())
    benchmark::RegisterBenchmark((kGrowthName + u.name).c_str(), CostPerNodeGrowth, u.kernels)
        ->MinWarmUpTime(0.5)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

// The console output, and the counters of each period count for the table:
// the median over the repetitions where there are several, else the run's.
class TTableReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Aggregate && !median) continue;
      const std::string& name = run.run_name.function_name;
      TRow& row = name.rfind(kGrowthName, 0) == 0 ? FGrowth[name.substr(std::strlen(kGrowthName))]
                                                  : FRows[std::stoi(run.run_name.args)];
      if (row.median && !median) continue;
      row.median = median;
      row.counters = run.counters;
    }
  }

  void PrintTable() const {
    PrintExactness();
    PrintGrowth();
  }

 private:
  void PrintGrowth() const {
    if (FGrowth.empty()) return;
    std::printf("\ncost per node at %d periods / at %d, timed side by side (medians)\n", kLargeN,
                kSmallN);
    for (const TUnit& u : NativeUnits()) {
      const auto row = FGrowth.find(u.name);
      if (row == FGrowth.end() || row->second.counters.empty()) continue;
      for (const TValuation& v : kValuations)
        std::printf("  %-22s %-14s %8.2f\n", u.kernels->Name, v.name,
                    row->second.counters.at(GrowthCounterName(v)).value);
    }
  }

  void PrintExactness() const {
    if (FRows.empty()) return;
    const std::vector<TUnit> units = NativeUnits();
    std::printf(
        "\nprice of exactness: our time / the plain-double vectorised pricer's of the same width\n"
        "(ns per lattice node, medians)\n"
        "%7s  %-22s %-14s %8s %8s %10s\n",
        "n", "unit", "valuation", "ours", "plain", "price");
    for (const auto& [n, row] : FRows) {
      for (const TUnit& u : units) {
        for (const TValuation& v : kValuations) {
          const double a = row.counters.at(CounterName(v, u.name));
          const double b = row.counters.at(CounterName(v, WidthName(u.width)));
          std::printf("%7d  %-22s %-14s %8.3f %8.4f %10.1f\n", n, u.kernels->Name, v.name, a, b,
                      a / b);
        }
      }
    }
  }

  struct TRow {
    benchmark::UserCounters counters;
    bool median = false;
  };
  std::map<int32_t, TRow> FRows;
  std::map<std::string, TRow> FGrowth;  // by unit
};

}  // namespace
}  // namespace korvel

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  korvel::RegisterGrowth();
  korvel::TTableReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintTable();
  benchmark::Shutdown();
  return 0;
}
