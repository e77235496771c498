// Calculate's background work: the four prices alone against the four
// prices keeping the European valuations' first rows followed by the
// European Greeks, as the window runs them, in wall time. Each iteration times both one after the
// other, so both see the same state of a shared machine; the counters give the medians and their
// ratio.

#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "bench/BenchInputs.h"
#include "bench/BenchTiming.h"
#include "pricing/FourPrices.h"
#include "ui/SensitivitiesView.h"

namespace korvel {
namespace {

using namespace bench;

void BM_CalculateWithGreeks(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  const TPricingInputs in{kStock, kStrike, kVolatility, kRate, kMaturity, kDividend, n, 0};
  TBinomial pricer;
  TFourPrices prices;
  const auto calculate = [&](bool greeks) {
    TWorkControl control;
    pricer.SetWorkControl(&control);
    TSensitivities values;
    if (greeks) {
      std::array<TFirstNodes, 2> nodes;
      PriceFour(pricer, in, in.StockPrice, prices, nodes);
      values = ComputeSensitivities(pricer, in, nodes);
    } else {
      PriceFour(pricer, in, in.StockPrice, prices);
    }
    pricer.SetWorkControl(nullptr);
    if (greeks && !values.Greeks) state.SkipWithError(values.Failure.c_str());
  };
  calculate(true);
  std::vector<double> alone, with;
  for (auto _ : state) {
    const double t0 = WallMicroseconds();
    calculate(false);
    const double t1 = WallMicroseconds();
    calculate(true);
    const double t2 = WallMicroseconds();
    alone.push_back(t1 - t0);
    with.push_back(t2 - t1);
    state.SetIterationTime((t2 - t0) * 1e-6);
  }
  const double a = Median(alone), w = Median(with);
  state.counters["prices_ms"] = a * 1e-3;
  state.counters["with_greeks_ms"] = w * 1e-3;
  state.counters["ratio"] = w / a;
}
BENCHMARK(BM_CalculateWithGreeks)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(20000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvel

BENCHMARK_MAIN();
