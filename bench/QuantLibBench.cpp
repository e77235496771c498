// The American put of our pricer beside QuantLib's binomial engine on a
// Cox-Ross-Rubinstein tree, with the same inputs and step counts. Each
// iteration times one valuation of each, one after the other, so that both
// see the same state of a shared, noisy machine, in the CPU time of the
// thread, which time spent waiting for a core does not inflate; the counters
// give the median of each and their ratio.

#include <benchmark/benchmark.h>
#include <ql/exercise.hpp>
#include <ql/instruments/payoffs.hpp>
#include <ql/instruments/vanillaoption.hpp>
#include <ql/methods/lattices/binomialtree.hpp>
#include <ql/pricingengines/vanilla/binomialengine.hpp>
#include <ql/processes/blackscholesprocess.hpp>
#include <ql/quotes/simplequote.hpp>
#include <ql/settings.hpp>
#include <ql/termstructures/volatility/equityfx/blackconstantvol.hpp>
#include <ql/termstructures/yield/flatforward.hpp>
#include <ql/time/calendars/nullcalendar.hpp>
#include <ql/time/daycounters/actual360.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <vector>

#include "bench/BenchTiming.h"
#include "pricing/Binomial.h"

namespace korvel {
namespace {

// The program's initial inputs; 90 days on an Actual/360 basis are the
// quarter of a year that our pricer is given.
constexpr double kStock = 20, kStrike = 20, kVolatility = 0.3, kRate = 0.05, kMaturity = 0.25,
                 kDividend = 0.05;

// An American put priced by QuantLib's binomial engine with Steps steps.
class TPeerPut {
 public:
  explicit TPeerPut(int32_t Steps) {
    namespace ql = QuantLib;
    const ql::Date today(17, ql::December, 2026);
    ql::Settings::instance().evaluationDate() = today;
    const ql::Actual360 basis;
    auto flat = [&](double rate) {
      return ql::Handle<ql::YieldTermStructure>(
          ql::ext::make_shared<ql::FlatForward>(today, rate, basis));
    };
    const auto process = ql::ext::make_shared<ql::BlackScholesMertonProcess>(
        ql::Handle<ql::Quote>(ql::ext::make_shared<ql::SimpleQuote>(kStock)), flat(kDividend),
        flat(kRate),
        ql::Handle<ql::BlackVolTermStructure>(ql::ext::make_shared<ql::BlackConstantVol>(
            today, ql::NullCalendar(), kVolatility, basis)));
    FOption = std::make_unique<ql::VanillaOption>(
        ql::ext::make_shared<ql::PlainVanillaPayoff>(ql::Option::Put, kStrike),
        ql::ext::make_shared<ql::AmericanExercise>(today, today + 90));
    FOption->setPricingEngine(
        ql::ext::make_shared<ql::BinomialVanillaEngine<ql::CoxRossRubinstein>>(process, Steps));
  }

  // Builds the tree and values the option again.
  double Value() {
    FOption->recalculate();
    return FOption->NPV();
  }

 private:
  std::unique_ptr<QuantLib::VanillaOption> FOption;
};

using bench::Median;
using bench::ThreadMicroseconds;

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
  std::vector<double> ourTimes, peerTimes;
  for (auto _ : state) {
    const double t0 = ThreadMicroseconds();
    pricer.SetParams(kStock, kStrike, kVolatility, kRate, kMaturity, kDividend, n, 0);
    pricer.AmericanPrice(PutPayoff, ours);
    const double t1 = ThreadMicroseconds();
    double value = peer.Value();
    const double t2 = ThreadMicroseconds();
    benchmark::DoNotOptimize(ours);
    benchmark::DoNotOptimize(value);
    ourTimes.push_back(t1 - t0);
    peerTimes.push_back(t2 - t1);
    state.SetIterationTime((t2 - t0) * 1e-6);
  }
  const double ourMedian = Median(ourTimes), peerMedian = Median(peerTimes);
  state.counters["korvel_us"] = ourMedian;
  state.counters["quantlib_us"] = peerMedian;
  state.counters["ratio"] = peerMedian / ourMedian;
  // Per node of the lattice, (n + 1)(n + 2) / 2 of them: flat in n when the
  // cost of a node does not grow with the lattice.
  const double nodes = (n + 1.0) * (n + 2.0) / 2;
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
