// Valuation times of the pricers. Each iteration sets the lattice up anew,
// as the program does, so nothing carries over from the previous valuation.
// The pricer's storage is allocated by a first valuation before timing: the
// program keeps one pricer for its whole run.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdint>
#include <vector>

#include "bench/BenchInputs.h"
#include "bench/BenchTiming.h"
#include "platform/WorkControl.h"
#include "pricing/Binomial.h"
#include "pricing/FourPrices.h"
#include "pricing/LatticeLanes.h"
#include "pricing/VectorKernels.h"

namespace korvel {
namespace {

using namespace bench;

template <class Pricer>
void SetUp(Pricer& pricer, double stock, int32_t periods) {
  pricer.SetParams(stock, kStrike, kVolatility, kRate, kMaturity, kDividend, periods, 0);
}

// One valuation per iteration, calls and puts in turn, with the vector
// forms allowed or switched off (as on a processor below AVX2).
template <class Pricer, class Valuation>
void Valuations(benchmark::State& state, Valuation valuation, bool vectors) {
  passes::vec::TSwitches switches;
  switches.Allow(vectors);
  const auto n = static_cast<int32_t>(state.range(0));
  Pricer pricer;
  double price = 0;
  SetUp(pricer, kStock, n);
  valuation(pricer, CallPayoff, price);
  bool put = false;
  for (auto _ : state) {
    SetUp(pricer, kStock, n);
    valuation(pricer, put ? PutPayoff : CallPayoff, price);
    benchmark::DoNotOptimize(price);
    put = !put;
  }
}

void European(benchmark::State& state, bool vectors) {
  Valuations<TBinomialEuropean>(
      state, [](TBinomialEuropean& p, TPayoffFunc f, double& x) { p.EuropeanPrice(f, x); },
      vectors);
}

void American(benchmark::State& state, bool vectors) {
  Valuations<TBinomial>(
      state, [](TBinomial& p, TPayoffFunc f, double& x) { p.AmericanPrice(f, x); }, vectors);
}

void BM_EuropeanPrice(benchmark::State& state) {
  European(state, true);
}
BENCHMARK(BM_EuropeanPrice)->Arg(32)->Arg(200)->Arg(1000)->Arg(2000)->Unit(benchmark::kMicrosecond);

void BM_AmericanPrice(benchmark::State& state) {
  American(state, true);
}
BENCHMARK(BM_AmericanPrice)
    ->Arg(32)
    ->Arg(200)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(5000)
    ->Unit(benchmark::kMicrosecond);

// The American call and put on a vector's lanes of set-ups of one period
// count that differ in volatility (as the Greeks' revaluations do), one by
// one or sharing lanes passes (pricing/LatticeLanes.h): where the lanes
// pay. Time per set of valuations.
void AmericanSet(benchmark::State& state, bool lanes) {
  const auto n = static_cast<int32_t>(state.range(0));
  const passes::vec::TKernels* unit = passes::vec::Active();
  const int32_t count = unit ? unit->Lanes : 4;
  TBinomial pricer;
  const auto setUp = [&](int32_t k) {
    pricer.SetParams(kStock, kStrike, kVolatility + 0.01 * k, kRate, kMaturity, kDividend, n, 0);
  };
  double price = 0;
  setUp(0);
  pricer.AmericanPrice(PutPayoff, price);
  for (auto _ : state) {
    TLatticeLanes set;
    for (int32_t k = 0; k < count; ++k) {
      setUp(k);
      for (TPayoffFunc payoff : {CallPayoff, PutPayoff}) {
        if (lanes)
          set.Add(pricer, payoff);
        else
          pricer.AmericanPrice(payoff, price);
      }
    }
    set.Run();
    benchmark::DoNotOptimize(price);
  }
  state.counters["valuations"] = 2 * count;
}

void BM_AmericanSetAlone(benchmark::State& state) {
  AmericanSet(state, false);
}
void BM_AmericanSetLanes(benchmark::State& state) {
  AmericanSet(state, true);
}
BENCHMARK(BM_AmericanSetAlone)
    ->DenseRange(50, 500, 50)
    ->Arg(25)
    ->Arg(1000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AmericanSetLanes)->DenseRange(50, 300, 50)->Arg(25)->Unit(benchmark::kMicrosecond);

void BM_EuropeanPriceScalar(benchmark::State& state) {
  European(state, false);
}
BENCHMARK(BM_EuropeanPriceScalar)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_AmericanPriceScalar(benchmark::State& state) {
  American(state, false);
}
BENCHMARK(BM_AmericanPriceScalar)->Arg(1000)->Arg(2000)->Unit(benchmark::kMicrosecond);

// The Calculate command's valuations one after the other on this thread: one
// set-up, then the European and the American call and put.
void CalculateOnOneCore(TBinomial& pricer, int32_t n, double (&prices)[4]) {
  SetUp(pricer, kStock, n);
  pricer.EuropeanPrice(CallPayoff, prices[0]);
  pricer.EuropeanPrice(PutPayoff, prices[1]);
  pricer.AmericanPrice(CallPayoff, prices[2]);
  pricer.AmericanPrice(PutPayoff, prices[3]);
  benchmark::DoNotOptimize(prices);
}

// The Calculate command's valuations. Argument 1 selects a work control polled by the
// pricer, as when the window runs the command off its thread.
void BM_Calculate(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  TWorkControl control;
  TBinomial pricer;
  if (state.range(1) != 0) pricer.SetWorkControl(&control);
  double prices[4];
  SetUp(pricer, kStock, n);
  pricer.AmericanPrice(CallPayoff, prices[0]);
  pricer.EuropeanPrice(CallPayoff, prices[0]);
  for (auto _ : state) CalculateOnOneCore(pricer, n, prices);
}
BENCHMARK(BM_Calculate)
    ->ArgNames({"n", "control"})
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Args({5000, 0})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// Calculate's four valuations through PriceFour, which values the European
// and the American pair side by side on large lattices, against the same
// four one after the other on one core, in wall time. The speed of a shared
// machine drifts by a third over minutes, and a core's clock is often higher
// while the other idles, so each iteration times both, in turns of order,
// and the counter two_core_ratio is the median of their ratios.
void BM_PriceFour(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  const TPricingInputs inputs{kStock, kStrike, kVolatility, kRate, kMaturity, kDividend, n, 0};
  TBinomial pricer;
  TFourPrices four;
  double prices[4];
  const auto sideBySide = [&] {
    PriceFour(pricer, inputs, kStock, four);
    benchmark::DoNotOptimize(four.Prices);
  };
  const auto oneCore = [&] { CalculateOnOneCore(pricer, n, prices); };
  const auto wallMicroseconds = [](const auto& run) {
    const double t0 = WallMicroseconds();
    run();
    return WallMicroseconds() - t0;
  };
  sideBySide();
  std::vector<double> ratios, sideTimes;
  bool sideFirst = false;
  for (auto _ : state) {
    sideFirst = !sideFirst;
    double side = 0, one = 0;
    if (sideFirst) {
      side = wallMicroseconds(sideBySide);
      one = wallMicroseconds(oneCore);
    } else {
      one = wallMicroseconds(oneCore);
      side = wallMicroseconds(sideBySide);
    }
    sideTimes.push_back(side);
    ratios.push_back(side / one);
    state.SetIterationTime(side * 1e-6);
  }
  state.counters["side_by_side_ms"] = Median(sideTimes) * 1e-3;
  state.counters["two_core_ratio"] = Median(ratios);
}
BENCHMARK(BM_PriceFour)
    ->Arg(1000)
    ->Arg(5000)
    ->MinWarmUpTime(0.2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Peak resident memory of the process so far, in MB.
double PeakResidentMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024;
}

// American puts at large period counts on one pricer, each on a fresh set-up:
// the counts of the arguments in turn. peak_rss_mb is the process's peak
// resident memory: run one of these alone (--benchmark_filter) to read that
// of its own valuations.
void BM_AmericanPutLarge(benchmark::State& state) {
  TBinomial pricer;
  double price = 0;
  for (auto _ : state) {
    for (int64_t n : {state.range(0), state.range(1)}) {
      if (n == 0) continue;
      SetUp(pricer, kStock, static_cast<int32_t>(n));
      pricer.AmericanPrice(PutPayoff, price);
      benchmark::DoNotOptimize(price);
    }
  }
  state.counters["peak_rss_mb"] = PeakResidentMegabytes();
}
BENCHMARK(BM_AmericanPutLarge)
    ->ArgNames({"n", "then"})
    ->Args({2000, 0})
    ->Args({10000, 0})
    ->Args({40000, 0})
    ->Args({20000, 40000})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The price-curve page's recomputation without the drawing: 100 stock prices
// up to twice the strike, four valuations at each.
void BM_PlotRecomputation(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  TBinomial pricer;
  const long double maxPrice = 2 * kStrike;
  double curves[4][101];
  SetUp(pricer, kStock, n);
  pricer.AmericanPrice(CallPayoff, curves[0][0]);
  pricer.EuropeanPrice(CallPayoff, curves[0][0]);
  for (auto _ : state) {
    for (int i = 1; i <= 100; ++i) {
      const double x = static_cast<double>(i * maxPrice / 100);
      SetUp(pricer, x, n);
      pricer.EuropeanPrice(CallPayoff, curves[0][i]);
      pricer.EuropeanPrice(PutPayoff, curves[1][i]);
      pricer.AmericanPrice(CallPayoff, curves[2][i]);
      pricer.AmericanPrice(PutPayoff, curves[3][i]);
    }
    benchmark::DoNotOptimize(curves);
  }
}
BENCHMARK(BM_PlotRecomputation)->Arg(32)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvel
