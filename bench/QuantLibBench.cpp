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
#include <cctype>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "bench/BenchTiming.h"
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
  std::vector<const passes::vec::TKernels*> units;
  for (const passes::vec::TKernels* k : passes::vec::Available())
    if (std::string(k->Name) != "EMU128") units.push_back(k);
  units.push_back(nullptr);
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
  std::vector<std::vector<double>> times(units.size() + 1);
  // Who goes first after QuantLib finds the caches holding its tree, not
  // our rows: at large n that tilts the comparison of our units, so the order
  // of our units turns round from one iteration to the next.
  size_t turn = 0;
  for (auto _ : state) {
    double total = 0;
    ++turn;
    for (size_t i = 0; i <= units.size(); ++i) {
      const size_t who = i < units.size() ? (i + turn) % units.size() : i;
      const double t0 = ThreadMicroseconds();
      benchmark::DoNotOptimize(who < units.size() ? ours(units[who]) : peer.Value());
      const double t = ThreadMicroseconds() - t0;
      times[who].push_back(t);
      total += t;
    }
    state.SetIterationTime(total * 1e-6);
  }
  if (times[0].empty()) return;
  const double nodes = LatticeNodes(n);
  const double peerMedian = Median(times.back());
  state.counters["quantlib_ns_node"] = peerMedian * 1e3 / nodes;
  for (size_t u = 0; u < units.size(); ++u) {
    std::string id;
    for (const char* c = units[u] ? units[u]->Name : "plain"; *c; ++c)
      if (std::isalnum(static_cast<unsigned char>(*c))) id += *c;
    const double median = Median(times[u]);
    state.counters[id + "_ns_node"] = median * 1e3 / nodes;
    state.counters[id + "_ratio"] = peerMedian / median;
  }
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
