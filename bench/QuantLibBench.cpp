// The American put of our pricer beside QuantLib's binomial engine on a
// Cox-Ross-Rubinstein tree, with the same inputs and step counts. Each
// iteration times one valuation of each, one after the other, so that both
// see the same state of a shared, noisy machine, in the CPU time of the
// thread, which time spent waiting for a core does not inflate; the counters
// give the median of each and their ratio.

#include <benchmark/benchmark.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <vector>

#include "bench/BenchTiming.h"
#include "bench/QuantLibPeer.h"
#include "pricing/Binomial.h"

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

}  // namespace
}  // namespace korvel
