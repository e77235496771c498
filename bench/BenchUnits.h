#pragma once
// The vector units a side-by-side benchmark times one after the other.

#include <benchmark/benchmark.h>

#include <cctype>
#include <string>
#include <vector>

#include "bench/BenchTiming.h"
#include "pricing/VectorKernels.h"

namespace korvel::bench {

// The processor's own units, widest first, then null for the plain passes
// (the emulated unit is for tests, not for timing).
inline std::vector<const passes::vec::TKernels*> NativeUnitsAndPlain() {
  std::vector<const passes::vec::TKernels*> units;
  for (const passes::vec::TKernels* k : passes::vec::Available())
    if (std::string(k->Name) != "EMU128") units.push_back(k);
  units.push_back(nullptr);
  return units;
}

// A unit's name as a counter's prefix ("AVX3", "plain").
inline std::string UnitId(const passes::vec::TKernels* unit) {
  std::string id;
  for (const char* c = unit ? unit->Name : "plain"; *c; ++c)
    if (std::isalnum(static_cast<unsigned char>(*c))) id += *c;
  return id;
}

// Times each of Units and then the peer once per iteration, Time(unit) and
// Peer() each returning its microseconds; the units take turns at going
// first (who follows the peer finds the caches holding its data, not ours).
// Sets the counters <peer>_<per> and, per unit, <unit>_<per> (the median
// times Scale) and <unit>_ratio (the peer's median over the unit's).
template <class TTime, class TPeer>
void TimeUnitsBesidePeer(benchmark::State& state,
                         const std::vector<const passes::vec::TKernels*>& units, const TTime& time,
                         const TPeer& peer, const std::string& peerName, const std::string& per,
                         double scale) {
  passes::vec::TSwitches switches;
  std::vector<std::vector<double>> times(units.size() + 1);
  size_t turn = 0;
  for (auto _ : state) {
    double total = 0;
    ++turn;
    for (size_t i = 0; i <= units.size(); ++i) {
      const size_t who = i < units.size() ? (i + turn) % units.size() : i;
      double t = 0;
      if (who < units.size()) {
        switches.Allow(units[who] != nullptr).Use(units[who]);
        t = time(units[who]);
      } else {
        t = peer();
      }
      times[who].push_back(t);
      total += t;
    }
    state.SetIterationTime(total * 1e-6);
  }
  if (times[0].empty()) return;
  const double peerMedian = Median(times.back());
  state.counters[peerName + "_" + per] = peerMedian * scale;
  for (size_t u = 0; u < units.size(); ++u) {
    const double median = Median(times[u]);
    state.counters[UnitId(units[u]) + "_" + per] = median * scale;
    state.counters[UnitId(units[u]) + "_ratio"] = peerMedian / median;
  }
}

}  // namespace korvel::bench
