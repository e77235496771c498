// The American put of our pricer beside QuantLib's binomial engine on a
// Cox-Ross-Rubinstein tree, with the same inputs and step counts. Each
// iteration times one valuation of each, one after the other, so that both
// see the same state of a shared, noisy machine, in the CPU time of the
// thread, which time spent waiting for a core does not inflate; the counters
// give the median of each and their ratio. BM_AmericanPutVsQuantLibPerUnit
// does the same for the vector forms of each native unit of the processor
// and the plain passes, one after the other in each iteration.

#include <benchmark/benchmark.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "bench/BenchTiming.h"
#include "bench/BenchUnits.h"
#include "bench/QuantLibPeer.h"
#include "pricing/Binomial.h"
#include "pricing/VectorKernels.h"

namespace korvel {
namespace {

// The timing helpers, the inputs and the peer.
using namespace bench;

void BM_AmericanPutVsQuantLib(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  TBinomial pricer;
  TPeerPut peer(n);
  double ours = 0;
  // A first valuation each: storage, caches and QuantLib's set-up.
  pricer.SetParams(kStock, kStrike, kVolatility, kRate, kMaturity, kDividend, n, 0);
  pricer.AmericanPrice(PutPayoff, ours);
  const double theirs = peer.Value();
  // The two trees differ a little in their factors; the prices must still
  // be those of the same option.
  if (std::fabs(ours - theirs) > 1e-3) state.SkipWithError("the prices disagree");
  TPairTimes times;
  for (auto _ : state) {
    state.SetIterationTime(times.Time(
        [&] {
          pricer.SetParams(kStock, kStrike, kVolatility, kRate, kMaturity, kDividend, n, 0);
          pricer.AmericanPrice(PutPayoff, ours);
          return ours;
        },
        [&] { return peer.Value(); }));
  }
  const double ourMedian = Median(times.First), peerMedian = Median(times.Second);
  state.counters["korvel_us"] = ourMedian;
  state.counters["quantlib_us"] = peerMedian;
  state.counters["ratio"] = peerMedian / ourMedian;
  const double nodes = LatticeNodes(n);
  state.counters["korvel_ns_node"] = ourMedian * 1e3 / nodes;
  state.counters["quantlib_ns_node"] = peerMedian * 1e3 / nodes;
}
BENCHMARK(BM_AmericanPutVsQuantLib)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(5000)
    ->Arg(20000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

void BM_AmericanPutVsQuantLibPerUnit(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  // Null: the plain passes.
  const std::vector<const passes::vec::TKernels*> units = NativeUnitsAndPlain();
  TBinomial pricer;
  TPeerPut peer(n);
  passes::vec::TSwitches switches;
  auto ours = [&](const passes::vec::TKernels* unit) {
    switches.Allow(unit != nullptr).Use(unit);
    double price = 0;
    pricer.SetParams(kStock, kStrike, kVolatility, kRate, kMaturity, kDividend, n, 0);
    pricer.AmericanPrice(PutPayoff, price);
    return price;
  };
  for (const passes::vec::TKernels* unit : units)
    if (std::fabs(ours(unit) - peer.Value()) > 1e-3) state.SkipWithError("the prices disagree");
  const auto timed = [](const auto& value) {
    const double t0 = ThreadMicroseconds();
    benchmark::DoNotOptimize(value());
    return ThreadMicroseconds() - t0;
  };
  TimeUnitsBesidePeer(
      state, units,
      [&](const passes::vec::TKernels* unit) { return timed([&] { return ours(unit); }); },
      [&] { return timed([&] { return peer.Value(); }); }, "quantlib", "ns_node",
      1e3 / LatticeNodes(n));
}
BENCHMARK(BM_AmericanPutVsQuantLibPerUnit)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(5000)
    ->Arg(20000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvel
