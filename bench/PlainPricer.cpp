#include "bench/PlainPricer.h"

#include <immintrin.h>

#include <algorithm>
#include <new>

// GCC 12 warns about the undefined pass-through operand inside
// _mm512_max_pd and _mm512_mask_store_pd, which the instructions never read.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

namespace korvel::bench {

namespace {

#define KORVEL_PLAIN_AVX512 __attribute__((target("avx512f")))

// One row of the induction in place over v, nodes [0, count): the
// discounted expectation p disc v[j + 1] + (1 - p) disc v[j], and with
// exercise the larger of that and the payoff at the price row × ratios[j].
// Aligned blocks in ascending order, each loaded before it is stored; v[j + 1]
// comes from the block loaded ahead, which is the next one's v[j]. The
// entries after count are read, not used.
template <bool kAmerican, bool kPut>
KORVEL_PLAIN_AVX512 void Row(double* v, const double* ratios, double row, double strike, double pd,
                             double qd, int32_t count) {
  const __m512d vpd = _mm512_set1_pd(pd), vqd = _mm512_set1_pd(qd);
  const __m512d vrow = _mm512_set1_pd(row), vstrike = _mm512_set1_pd(strike);
  __m512d down = _mm512_load_pd(v);
  for (int32_t j = 0; j < count; j += 8) {
    const __m512d ahead = _mm512_load_pd(v + j + 8);
    const __m512d up = _mm512_castsi512_pd(
        _mm512_alignr_epi64(_mm512_castpd_si512(ahead), _mm512_castpd_si512(down), 1));
    __m512d x = _mm512_fmadd_pd(vpd, up, _mm512_mul_pd(vqd, down));
    if constexpr (kAmerican) {
      // The hold value is not negative: max(hold, gain) is max(hold, gain, 0).
      const __m512d ratio = _mm512_load_pd(ratios + j);
      x = _mm512_max_pd(
          x, kPut ? _mm512_fnmadd_pd(vrow, ratio, vstrike) : _mm512_fmsub_pd(vrow, ratio, vstrike));
    }
    if (count - j >= 8)
      _mm512_store_pd(v + j, x);
    else
      _mm512_mask_store_pd(v + j, static_cast<__mmask8>((1u << (count - j)) - 1), x);
    down = ahead;
  }
}

// The same with AVX2: four nodes a block, v[j + 1] loaded unaligned.
#define KORVEL_PLAIN_AVX2 __attribute__((target("avx2,fma")))

template <bool kAmerican, bool kPut>
KORVEL_PLAIN_AVX2 void Row4(double* v, const double* ratios, double row, double strike, double pd,
                            double qd, int32_t count) {
  const __m256d vpd = _mm256_set1_pd(pd), vqd = _mm256_set1_pd(qd);
  const __m256d vrow = _mm256_set1_pd(row), vstrike = _mm256_set1_pd(strike);
  for (int32_t j = 0; j < count; j += 4) {
    const __m256d down = _mm256_load_pd(v + j);
    const __m256d up = _mm256_loadu_pd(v + j + 1);
    __m256d x = _mm256_fmadd_pd(vpd, up, _mm256_mul_pd(vqd, down));
    if constexpr (kAmerican) {
      const __m256d ratio = _mm256_load_pd(ratios + j);
      x = _mm256_max_pd(
          x, kPut ? _mm256_fnmadd_pd(vrow, ratio, vstrike) : _mm256_fmsub_pd(vrow, ratio, vstrike));
    }
    if (count - j >= 4) {
      _mm256_store_pd(v + j, x);
    } else {
      const __m256i lanes = _mm256_set_epi64x(3, 2, 1, 0);
      _mm256_maskstore_pd(v + j, _mm256_cmpgt_epi64(_mm256_set1_epi64x(count - j), lanes), x);
    }
  }
}

template <bool kAmerican, bool kPut>
void AnyRow(TPlainWidth width, double* v, const double* ratios, double row, double strike,
            double pd, double qd, int32_t count) {
  if (width == TPlainWidth::Avx512)
    Row<kAmerican, kPut>(v, ratios, row, strike, pd, qd, count);
  else
    Row4<kAmerican, kPut>(v, ratios, row, strike, pd, qd, count);
}

template <bool kPut>
void Expiry(double* v, const double* ratios, double row, double strike, int32_t count) {
  for (int32_t j = 0; j < count; ++j) {
    const double price = row * ratios[j];
    v[j] = std::max(kPut ? strike - price : price - strike, 0.0);
  }
}

}  // namespace

bool TPlainPricer::Supported(TPlainWidth Width) {
  if (Width == TPlainWidth::Avx512) return __builtin_cpu_supports("avx512f");
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

// The prices of row i are S d^i (u / d)^j: one product per node, from
// tables of the powers built here.
void TPlainPricer::Prepare(const TBinomialEuropean& Pricer) {
  const int64_t count = int64_t{Pricer.Periods()} + 1;
  if (count > FCapacity) {
    const auto bytes = static_cast<size_t>((count + 23) / 8 * 64);
    for (TRow* row : {&FValues, &FRatios, &FRows}) {
      row->reset(static_cast<double*>(std::aligned_alloc(64, bytes)));
      if (!*row) throw std::bad_alloc();
      std::fill_n(row->get(), bytes / sizeof(double), 0.0);
    }
    FCapacity = count;
  }
  const double ratio = Pricer.UpFactor() / Pricer.DownFactor();
  FRatios[0] = 1;
  FRows[0] = Pricer.StockPrice();
  for (int64_t j = 1; j < count; ++j) {
    FRatios[j] = FRatios[j - 1] * ratio;
    FRows[j] = FRows[j - 1] * Pricer.DownFactor();
  }
}

// The discounted weights of the successors, after the values at expiry.
TPlainPricer::TWeights TPlainPricer::Start(const TBinomialEuropean& Pricer, bool Put) {
  Prepare(Pricer);
  const int32_t n = Pricer.Periods();
  if (Put)
    Expiry<true>(FValues.get(), FRatios.get(), FRows[n], Pricer.StrikePrice(), n + 1);
  else
    Expiry<false>(FValues.get(), FRatios.get(), FRows[n], Pricer.StrikePrice(), n + 1);
  return {Pricer.ProbUp() * Pricer.Discount(), (1 - Pricer.ProbUp()) * Pricer.Discount()};
}

double TPlainPricer::European(const TBinomialEuropean& Pricer, bool Put) {
  if (!Supported()) return 0;
  const TWeights w = Start(Pricer, Put);
  double* v = FValues.get();
  for (int32_t k = Pricer.Periods(); k >= 1; --k)
    AnyRow<false, false>(FWidth, v, nullptr, 0, 0, w.up, w.down, k);
  return v[0];
}

double TPlainPricer::American(const TBinomialEuropean& Pricer, bool Put) {
  if (!Supported()) return 0;
  const TWeights w = Start(Pricer, Put);
  const double K = Pricer.StrikePrice();
  double* v = FValues.get();
  const double* ratios = FRatios.get();
  for (int32_t i = Pricer.Periods() - 1; i >= 0; --i) {
    if (Put)
      AnyRow<true, true>(FWidth, v, ratios, FRows[i], K, w.up, w.down, i + 1);
    else
      AnyRow<true, false>(FWidth, v, ratios, FRows[i], K, w.up, w.down, i + 1);
  }
  return v[0];
}

}  // namespace korvel::bench
