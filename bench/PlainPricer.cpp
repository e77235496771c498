// The rows of the induction are written once over Highway and compiled for
// AVX-512 and AVX2 (with FMA); the pricer of a width calls that unit's form.

#include "pricing/VectorTargetChoice.h"  // before foreach_target.h

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "bench/PlainPricer.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep

#include <algorithm>
#include <cstdint>
#include <new>

#include "bench/PlainPricer.h"
#include "hwy/highway.h"

#ifndef KORVEL_BENCH_PLAIN_ROWS_
#define KORVEL_BENCH_PLAIN_ROWS_
namespace korvel::bench {
// The rows of one unit (see Row below).
using TRowFn = void (*)(double* v, const double* ratios, double row, double strike, double pd,
                        double qd, int32_t count);
struct TRows {
  TRowFn European, AmericanPut, AmericanCall;
};
}  // namespace korvel::bench
#endif

HWY_BEFORE_NAMESPACE();
namespace korvel::bench::HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;
using D = hn::ScalableTag<double>;
using V = hn::Vec<D>;
constexpr int32_t kLanes = static_cast<int32_t>(HWY_LANES(double));

// The successors of the block of nodes at j, taken in ascending order:
// v[j ...] (Down) and v[j + 1 ...] (Up). AVX-512 forms Up by shifting two
// aligned blocks across by one lane, cheaper than a load that straddles two
// cache lines; AVX2 loads it unaligned, which is as cheap there.
class TSuccessors {
 public:
  explicit TSuccessors(const double* v) : FV(v) {
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
    FAhead = hn::Load(D(), v);
#endif
  }
  HWY_INLINE void At(int32_t j, V& down, V& up) {
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
    down = FAhead;
    FAhead = hn::Load(D(), FV + j + kLanes);
    up = V{_mm512_castsi512_pd(
        _mm512_alignr_epi64(_mm512_castpd_si512(FAhead.raw), _mm512_castpd_si512(down.raw), 1))};
#else
    down = hn::Load(D(), FV + j);
    up = hn::LoadU(D(), FV + j + 1);
#endif
  }

 private:
  const double* FV;
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
  V FAhead;
#endif
};

// One row of the induction in place over v, nodes [0, count): the
// discounted expectation p disc v[j + 1] + (1 - p) disc v[j], and with
// exercise the larger of that and the payoff at the price row x ratios[j].
// Aligned blocks in ascending order, each loaded before it is stored. The
// entries after count are read, not used.
template <bool kAmerican, bool kPut>
void Row(double* v, const double* ratios, double row, double strike, double pd, double qd,
         int32_t count) {
  const D d;
  const V vpd = hn::Set(d, pd), vqd = hn::Set(d, qd);
  const V vrow = hn::Set(d, row), vstrike = hn::Set(d, strike);
  TSuccessors successors(v);
  for (int32_t j = 0; j < count; j += kLanes) {
    V down, up;
    successors.At(j, down, up);
    V x = hn::MulAdd(vpd, up, hn::Mul(vqd, down));
    if constexpr (kAmerican) {
      // The hold value is not negative: max(hold, gain) is max(hold, gain, 0).
      const V ratio = hn::Load(d, ratios + j);
      x = hn::Max(x, kPut ? hn::NegMulAdd(vrow, ratio, vstrike) : hn::MulSub(vrow, ratio, vstrike));
    }
    if (count - j >= kLanes)
      hn::Store(x, d, v + j);
    else
      hn::BlendedStore(x, hn::FirstN(d, static_cast<size_t>(count - j)), d, v + j);
  }
}

const TRows* Rows() {
  static const TRows rows{&Row<false, false>, &Row<true, true>, &Row<true, false>};
  return &rows;
}

}  // namespace korvel::bench::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace korvel::bench {

namespace {

// The rows for Width, or null when this build has no form for it.
const TRows* RowsFor(TPlainWidth Width) {
#if HWY_TARGETS & HWY_AVX3
  if (Width == TPlainWidth::Avx512) return N_AVX3::Rows();
#endif
#if HWY_TARGETS & HWY_AVX2
  if (Width == TPlainWidth::Avx2) return N_AVX2::Rows();
#endif
  return nullptr;
}

template <bool kAmerican, bool kPut>
void AnyRow(TPlainWidth width, double* v, const double* ratios, double row, double strike,
            double pd, double qd, int32_t count) {
  const TRows* rows = RowsFor(width);
  const auto fn = !kAmerican ? rows->European : kPut ? rows->AmericanPut : rows->AmericanCall;
  fn(v, ratios, row, strike, pd, qd, count);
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
  // Asked once: the processor does not change, and asking costs a CPUID.
  static const int64_t supported = hwy::SupportedTargets();
  const int64_t unit = Width == TPlainWidth::Avx512 ? HWY_AVX3 : HWY_AVX2;
  return RowsFor(Width) != nullptr && (supported & unit) != 0;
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
#endif  // HWY_ONCE
