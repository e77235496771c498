// Valuation times of the pricers. Each iteration sets the lattice up anew,
// as the program does, so nothing carries over from the previous valuation.
// The pricer's storage is allocated by a first valuation before timing: the
// program keeps one pricer for its whole run.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "pricing/Binomial.h"
#include "pricing/BinomialAvx512.h"

namespace korvel {
namespace {

// The program's initial inputs.
constexpr double kStock = 20, kStrike = 20, kVolatility = 0.3, kRate = 0.05, kMaturity = 0.25,
                 kDividend = 0.05;

template <class Pricer>
void SetUp(Pricer& pricer, double stock, int32_t periods) {
  pricer.SetParams(stock, kStrike, kVolatility, kRate, kMaturity, kDividend, periods, 0);
}

void BM_EuropeanPrice(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  TBinomialEuropean pricer;
  double price = 0;
  SetUp(pricer, kStock, n);
  pricer.EuropeanPrice(CallPayoff, price);
  bool put = false;
  for (auto _ : state) {
    SetUp(pricer, kStock, n);
    pricer.EuropeanPrice(put ? PutPayoff : CallPayoff, price);
    benchmark::DoNotOptimize(price);
    put = !put;
  }
}
BENCHMARK(BM_EuropeanPrice)->Arg(32)->Arg(200)->Arg(1000)->Arg(2000)->Unit(benchmark::kMicrosecond);

void BM_AmericanPrice(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  TBinomial pricer;
  double price = 0;
  SetUp(pricer, kStock, n);
  pricer.AmericanPrice(CallPayoff, price);
  bool put = false;
  for (auto _ : state) {
    SetUp(pricer, kStock, n);
    pricer.AmericanPrice(put ? PutPayoff : CallPayoff, price);
    benchmark::DoNotOptimize(price);
    put = !put;
  }
}
BENCHMARK(BM_AmericanPrice)
    ->Arg(32)
    ->Arg(200)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(5000)
    ->Unit(benchmark::kMicrosecond);

// The same valuations with the AVX-512 forms switched off, as on a processor
// without them.
template <class Pricer, class Valuation>
void WithoutVectors(benchmark::State& state, Valuation valuation) {
  const bool previous = passes::avx512::SetAllowed(false);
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
  passes::avx512::SetAllowed(previous);
}

void BM_EuropeanPriceScalar(benchmark::State& state) {
  WithoutVectors<TBinomialEuropean>(
      state, [](TBinomialEuropean& p, TPayoffFunc f, double& x) { p.EuropeanPrice(f, x); });
}
BENCHMARK(BM_EuropeanPriceScalar)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_AmericanPriceScalar(benchmark::State& state) {
  WithoutVectors<TBinomial>(state,
                            [](TBinomial& p, TPayoffFunc f, double& x) { p.AmericanPrice(f, x); });
}
BENCHMARK(BM_AmericanPriceScalar)->Arg(1000)->Arg(2000)->Unit(benchmark::kMicrosecond);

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
