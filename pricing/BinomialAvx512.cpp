#include "pricing/VectorKernels.h"

#include <immintrin.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "platform/Float.h"

// GCC 12 warns about the undefined pass-through operand inside
// _mm512_min_pd, which the instruction never reads.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

// The first vector forms, written for AVX-512 alone; kept to be timed
// beside the forms of pricing/VectorTargets.cpp.
namespace korvel::passes::legacy512 {

void Products(double F, const double* X, double* Out, int32_t Count, bool InRange);

namespace {

using vec::PricesInRange;
using vec::TilesApply;
using vec::TileWidth;

#define KORVEL_AVX512 __attribute__((target("avx512f")))

constexpr uint64_t kExponentBits = 0x7FF0000000000000ull;
// Outside [kTiny, kHuge] a lane is recomputed: underflow and overflow would
// break the error bounds below.
constexpr double kTiny = 0x1p-890;
constexpr double kHuge = 0x1p1000;

// 2^e for a positive normal x in [2^e, 2^(e+1)).
KORVEL_AVX512 inline __m512d Power(__m512d x) {
  return _mm512_castsi512_pd(
      _mm512_and_epi64(_mm512_castpd_si512(x), _mm512_set1_epi64(kExponentBits)));
}

// The checks below are written as margins, positive exactly when a lane
// passes, and combined with min, so that one comparison per block decides.
// A NaN margin fails; min(a, b) returns b when either is NaN, so a term that
// can be NaN only when the later ones are NaN too comes first.

// Positive when |x| = size is finite, within [kTiny, kHuge] and not a power
// of two (below a power of two the doubles are twice as dense, so the
// midpoint tests would look at the wrong spacing). hu is half an ulp.
KORVEL_AVX512 inline __m512d OrdinaryMargin(__m512d size, __m512d power, __m512d hu) {
  const __m512d range = _mm512_min_pd(_mm512_sub_pd(size, _mm512_set1_pd(kTiny)),
                                      _mm512_sub_pd(_mm512_set1_pd(kHuge), size));
  return _mm512_min_pd(range, _mm512_sub_pd(_mm512_sub_pd(size, power), hu));
}

// RN53(RN64(f * x)), with a margin that is positive when that is hi. With
// the exact product hi + lo (FMA), the extended rounding lands on a
// midpoint of doubles only when |lo| is within an extended half-ulp
// (hu * 2^-11) of half a double ulp hu; away from that, rounding twice is
// rounding once.
//
// kInRange: the caller knows that every product lies well inside the normal
// range (so that only powers of two need excluding).
template <bool kInRange = false>
KORVEL_AVX512 inline __m512d Product(__m512d f, __m512d x, __m512d& margin) {
  const __m512d hi = _mm512_mul_pd(f, x);
  const __m512d lo = _mm512_fmsub_pd(f, x, hi);
  const __m512d size = _mm512_abs_pd(hi);
  const __m512d power = Power(size);
  const __m512d hu = _mm512_mul_pd(power, _mm512_set1_pd(0x1p-53));
  const __m512d distance = _mm512_abs_pd(_mm512_sub_pd(_mm512_abs_pd(lo), hu));
  const __m512d midpoint = _mm512_fnmadd_pd(hu, _mm512_set1_pd(0x1p-10), distance);
  margin = _mm512_min_pd(midpoint, kInRange ? _mm512_sub_pd(_mm512_sub_pd(size, power), hu)
                                            : OrdinaryMargin(size, power, hu));
  return hi;
}

KORVEL_AVX512 inline __mmask8 Passed(__m512d margin) {
  return _mm512_cmp_pd_mask(margin, _mm512_setzero_pd(), _CMP_GT_OQ);
}

// Stores r, recomputing the lanes outside good with the scalar formula.
template <class TScalar>
KORVEL_AVX512 inline void StoreFixed(double* to, __m512d r, __mmask8 good, TScalar scalar) {
  if (good == 0xFF) {
    _mm512_storeu_pd(to, r);
    return;
  }
  // The scalar formulas read saved copies of their operands, so the block
  // may be stored first and patched in place.
  _mm512_storeu_pd(to, r);
  for (unsigned bad = ~good & 0xFFu; bad != 0; bad &= bad - 1) {
    const int lane = __builtin_ctz(bad);
    to[lane] = scalar(lane);
  }
}

// RN53(RN64(f * x)) for eight lanes, good where that is the returned hi.
// In range (kInRange), the check is reduced to what the rounding needs:
// with the exact product hi + lo, the extended format rounds lo to its grid
// of hu * 2^-10 (hu half an ulp of hi) and moves hi only when lo becomes
// +-hu, a midpoint; lanes with |lo| >= hu (1 - 2^-10) are flagged, twice
// the width needed, and so is hi = 2^e, below which the doubles are denser.
template <bool kInRange>
KORVEL_AVX512 inline __m512d CheckedProduct(__m512d f, __m512d x, __mmask8& good) {
  if constexpr (kInRange) {
    const __m512d hi = _mm512_mul_pd(f, x);
    const __m512d lo = _mm512_fmsub_pd(f, x, hi);
    const __m512d power = Power(hi);
    const __m512d limit = _mm512_mul_pd(power, _mm512_set1_pd(0x1p-53 * (1 - 0x1p-10)));
    good = _mm512_mask_cmp_pd_mask(_mm512_cmp_pd_mask(_mm512_abs_pd(lo), limit, _CMP_LT_OQ),
                                   _mm512_abs_pd(hi), power, _CMP_NEQ_UQ);
    return hi;
  } else {
    __m512d margin;
    const __m512d hi = Product<false>(f, x, margin);
    good = Passed(margin);
    return hi;
  }
}

// Out[i] = RN53(RN64(F * X[i])) for i < Count, in descending blocks so that
// Out = X + 1 works in place (each block is loaded before it is stored).
template <bool kInRange>
KORVEL_AVX512 void ProductsImpl(double F, const double* x, double* out, int32_t count) {
  const Extended f = F;
  const __m512d fv = _mm512_set1_pd(F);
  int32_t i = count;
  for (; i >= 8; i -= 8) {
    const __m512d xv = _mm512_loadu_pd(x + i - 8);
    __mmask8 good;
    const __m512d r = CheckedProduct<kInRange>(fv, xv, good);
    if (good != 0xFF) {
      alignas(64) double old[8];
      _mm512_store_pd(old, xv);
      StoreFixed(out + i - 8, r, good,
                 [&](int lane) { return static_cast<double>(f * old[lane]); });
    } else {
      _mm512_storeu_pd(out + i - 8, r);
    }
  }
  if (i > 0) {
    // The first few as one masked block.
    const auto active = static_cast<__mmask8>((1u << i) - 1);
    const __m512d xv = _mm512_maskz_loadu_pd(active, x);
    __mmask8 good;
    const __m512d r = CheckedProduct<kInRange>(fv, xv, good);
    alignas(64) double old[8];
    _mm512_store_pd(old, xv);
    _mm512_mask_storeu_pd(out, active, r);
    for (unsigned bad = ~good & active; bad != 0; bad &= bad - 1) {
      const int lane = __builtin_ctz(bad);
      out[lane] = static_cast<double>(f * old[lane]);
    }
  }
}

// p, the extended complement q = 1 - p as qh + ql, and disc.
struct TEuropeanConstants {
  __m512d p, qh, ql, disc;
};

// p * a + q * b for non-negative a and b as a double-double s + t: p * a and
// qh * b exactly as double pairs (FMA), ql * b rounded with the low part of
// qh * b, the two added with Fast2Sum; within 2^-100 relatively.
struct TPair {
  __m512d s, t;
};

KORVEL_AVX512 inline TPair Bracket(const TEuropeanConstants& c, __m512d a, __m512d b) {
  const __m512d x = _mm512_mul_pd(c.p, a);
  const __m512d xe = _mm512_fmsub_pd(c.p, a, x);
  const __m512d y = _mm512_mul_pd(c.qh, b);
  // (qh + ql) b - y, the low part qh b - y exact, ql b rounded with it.
  const __m512d ye = _mm512_fmadd_pd(c.ql, b, _mm512_fmsub_pd(c.qh, b, y));
  // Both terms are non-negative: Fast2Sum on the larger and the smaller.
  const __m512d big = _mm512_max_pd(x, y);
  const __m512d small = _mm512_min_pd(x, y);
  const __m512d s = _mm512_add_pd(big, small);
  const __m512d se = _mm512_sub_pd(small, _mm512_sub_pd(s, big));
  return {s, _mm512_add_pd(_mm512_add_pd(se, xe), ye)};
}

// RN(s + t) of a double-double whose value is known to lie well inside the
// normal range, with its error terms, with a margin that is positive when
// every value within Rel * |s + t| of s + t rounds to it too: no midpoint of
// doubles lies that close (hu is half an ulp), and the value is not a power
// of two (below one the doubles are twice as dense).
KORVEL_AVX512 inline __m512d Rounded(TPair pair, __m512d rel, __m512d& margin) {
  const __m512d value = _mm512_add_pd(pair.s, pair.t);
  const __m512d r = _mm512_sub_pd(pair.t, _mm512_sub_pd(value, pair.s));
  const __m512d size = _mm512_abs_pd(value);
  const __m512d power = Power(size);
  const __m512d hu = _mm512_mul_pd(power, _mm512_set1_pd(0x1p-53));
  const __m512d midpoint = _mm512_fnmadd_pd(size, rel, _mm512_sub_pd(hu, _mm512_abs_pd(r)));
  margin = _mm512_min_pd(midpoint, _mm512_sub_pd(_mm512_sub_pd(size, power), hu));
  return value;
}

// The lanes where Rounded's margin is positive, with fewer operations: the
// same tests, as comparisons.
KORVEL_AVX512 inline __mmask8 RoundedPasses(TPair pair, __m512d rel) {
  const __m512d value = _mm512_add_pd(pair.s, pair.t);
  const __m512d r = _mm512_sub_pd(pair.t, _mm512_sub_pd(value, pair.s));
  const __m512d size = _mm512_abs_pd(value);
  const __m512d power = Power(size);
  const __m512d hu = _mm512_mul_pd(power, _mm512_set1_pd(0x1p-53));
  const __mmask8 notPower = _mm512_cmp_pd_mask(size, power, _CMP_NEQ_UQ);
  return _mm512_mask_cmp_pd_mask(notPower, _mm512_abs_pd(r), _mm512_fnmadd_pd(size, rel, hu),
                                 _CMP_LT_OQ);
}

// Error bounds of the extended format, relative to the value, with room for
// the double-double's own error (2^-100): a product rounded once, the
// bracket (two products and their sum, no term negative: 2^-63), and the
// American hold value (the bracket, then its product by disc: 3 * 2^-64).
constexpr double kOneRounding = 0x1.0001p-64;
constexpr double kBracketRoundings = 0x1.0001p-63;
constexpr double kHoldRoundings = 0x1.8001p-63;

// ---- Tiny values ----------------------------------------------------------
//
// Far out of the money the values fall below the range where the bounds of
// the double-double hold (its error terms would underflow). A node whose
// successors are both below kTinyValue is computed scaled by 2^600: exact
// for the successors, and the extended format rounds the scaled terms alike,
// as its exponent range is far wider. The scaled values lie in [2^-474,
// 2^-100] (or are +0), where the double-double bounds hold again. Stored,
// a value below 2^-1022 becomes a subnormal, rounded to the grid of 2^-1074:
// scaled, 2^-474. Results on that grid, or normal ones, scale back exactly.
constexpr double kTinyValue = 0x1p-700;
// Scaled up with scalef (x 2^600): a product takes many times longer on some
// processors when an operand is subnormal, scalef does not.
constexpr double kScaleUpExponent = 600;
constexpr double kScaleDown = 0x1p-600;
// 2^-1022, the smallest normal double, scaled.
constexpr double kScaledNormal = 0x1p-422;

KORVEL_AVX512 inline __mmask8 TinyLanes(__m512d a, __m512d b) {
  return _mm512_cmp_pd_mask(_mm512_max_pd(a, b), _mm512_set1_pd(kTinyValue), _CMP_LT_OQ);
}

// The scaled value hi + lo (hi in [0, 2^-422), |lo| at most an ulp of hi)
// rounded to the grid g = 2^-474 of the scaled subnormals, with a margin
// that is positive when every value within Bound of hi + lo rounds to the
// same point of the grid. Up to 2^-421 the grid is the doubles' own spacing,
// so the rounding is right for normal results just above 2^-422 too.
//
// Adding 2^-422 puts hi where the doubles are spaced g apart, so taking it
// away again leaves hi rounded to the grid (first, exactly). The remainder
// hi - first is exact, with lo it is rest (rounded by at most g 2^-53), and
// 1.5 * 2^-422 rounds rest, at most g / 4 + g / 2 in size, to the grid
// likewise (step: -g, 0 or g; never g with first = 2^-422, nor -g with
// first = 0). hi + lo is then within |e| + g 2^-53 of first + step, e = rest
// - step: a value within Bound of it rounds there when |e| + g 2^-53 + Bound
// < g / 2.
//
// kUnscaled: the result unscaled, a subnormal or 2^-1022. It is formed from
// its bits, the multiples of g in 2^-422 + first + step, rather than by a
// product: a product that underflows to a subnormal costs many times an
// ordinary one on some processors.
template <bool kUnscaled>
KORVEL_AVX512 inline __m512d GridRounded(__m512d hi, __m512d lo, __m512d bound, __m512d& margin) {
  const __m512d low = _mm512_set1_pd(kScaledNormal);
  const __m512d middle = _mm512_set1_pd(0x1.8p-422);
  const __m512d shifted = _mm512_add_pd(hi, low);
  const __m512d first = _mm512_sub_pd(shifted, low);
  const __m512d rest = _mm512_add_pd(_mm512_sub_pd(hi, first), lo);
  const __m512d step = _mm512_sub_pd(_mm512_add_pd(rest, middle), middle);
  const __m512d e = _mm512_abs_pd(_mm512_sub_pd(rest, step));
  margin = _mm512_sub_pd(_mm512_sub_pd(_mm512_set1_pd(0x1p-475 - 0x1p-524), e), bound);
  if constexpr (!kUnscaled) return _mm512_add_pd(first, step);
  return _mm512_castsi512_pd(_mm512_sub_epi64(_mm512_castpd_si512(_mm512_add_pd(shifted, step)),
                                              _mm512_castpd_si512(low)));
}

// A non-negative double-double, scaled in the lanes of Scaled, rounded as a
// stored double would be unscaled: to the doubles' spacing where that is
// normal, else to the grid of the subnormals; the margin as for Rounded
// (Rel relative to the value). kUnscaled: the result unscaled, else still
// scaled in the lanes of Scaled.
template <bool kUnscaled>
KORVEL_AVX512 inline __m512d ScaledRounded(TPair pair, __m512d rel, __mmask8 scaled,
                                           __m512d& margin) {
  const __mmask8 normal = static_cast<__mmask8>(
      ~scaled |
      _mm512_cmp_pd_mask(_mm512_add_pd(pair.s, pair.t), _mm512_set1_pd(kScaledNormal), _CMP_GE_OQ));
  const __m512d down = _mm512_set1_pd(kScaleDown);
  if (normal == 0xFF) {
    const __m512d value = Rounded(pair, rel, margin);
    return kUnscaled ? _mm512_mask_mul_pd(value, scaled, value, down) : value;
  }
  __m512d gridMargin;
  const __m512d grid =
      GridRounded<kUnscaled>(pair.s, pair.t, _mm512_mul_pd(pair.s, rel), gridMargin);
  if (normal == 0) {
    margin = gridMargin;
    return grid;
  }
  __m512d value = Rounded(pair, rel, margin);
  margin = _mm512_mask_mov_pd(gridMargin, normal, margin);
  if (kUnscaled) {
    // The other lanes would underflow: 1 in their place.
    value = _mm512_mask_mov_pd(_mm512_set1_pd(1), normal, value);
    value = _mm512_mask_mul_pd(value, scaled, value, down);
  }
  return _mm512_mask_mov_pd(grid, normal, value);
}

// One European node for eight lanes: disc * RN53(p * a + q * b) as the
// extended format forms it, a = entry j + 1 and b = entry j (non-negative),
// for lanes where a or b is at least kTinyValue and no value can overflow.
//
// h = RN(s + t) is the stored bracket unless a midpoint of doubles lies
// within the extended format's error of s + t (kBracketRoundings). Then h is
// at least min(p, 1 - p) kTinyValue >= 2^-750 and 2^-50 <= disc <= 1, so
// the product by disc is normal and its FMA remainder exact.
KORVEL_AVX512 inline __m512d OrdinaryEuropeanNode(const TEuropeanConstants& c, __m512d a, __m512d b,
                                                  __mmask8& good) {
  const TPair sum = Bracket(c, a, b);
  const __mmask8 bracket = RoundedPasses(sum, _mm512_set1_pd(kBracketRoundings));
  __mmask8 product;
  const __m512d value = CheckedProduct<true>(c.disc, _mm512_add_pd(sum.s, sum.t), product);
  good = bracket & product;
  return value;
}

// The same for lanes whose successors are both below kTinyValue (or +0),
// computed scaled: the bracket as above, rounded as a stored double would
// be; its product by disc exact as a pair, rounded once more likewise.
KORVEL_AVX512 inline __m512d TinyEuropeanNode(const TEuropeanConstants& c, __m512d a, __m512d b,
                                              __mmask8& good) {
  const __m512d up = _mm512_set1_pd(kScaleUpExponent);
  const TPair sum = Bracket(c, _mm512_scalef_pd(a, up), _mm512_scalef_pd(b, up));
  __m512d bracket;
  const __m512d h = ScaledRounded<false>(sum, _mm512_set1_pd(kBracketRoundings), 0xFF, bracket);
  const __m512d ph = _mm512_mul_pd(c.disc, h);
  const TPair product{ph, _mm512_fmsub_pd(c.disc, h, ph)};
  __m512d rounding;
  const __m512d value = ScaledRounded<true>(product, _mm512_set1_pd(kOneRounding), 0xFF, rounding);
  good = Passed(_mm512_min_pd(bracket, rounding));
  return value;
}

// The European node of any non-negative lanes whose values cannot overflow.
// Far out of the money whole blocks are tiny; a block on the edge of that
// region is computed both ways.
KORVEL_AVX512 inline __m512d EuropeanNode(const TEuropeanConstants& c, __m512d a, __m512d b,
                                          __mmask8& good) {
  const __mmask8 tiny = TinyLanes(a, b);
  if (tiny == 0) return OrdinaryEuropeanNode(c, a, b, good);
  __mmask8 tinyGood;
  const __m512d small = TinyEuropeanNode(c, a, b, tinyGood);
  if (tiny == 0xFF) {
    good = tinyGood;
    return small;
  }
  __mmask8 ordinaryGood;
  const __m512d ordinary = OrdinaryEuropeanNode(c, a, b, ordinaryGood);
  good = static_cast<__mmask8>((ordinaryGood & ~tiny) | (tinyGood & tiny));
  return _mm512_mask_mov_pd(ordinary, tiny, small);
}

// The extended-format formulas, for the lanes the vector code cannot decide.
struct TScalar {
  Extended p, q, disc, k;
  double strike;
  explicit TScalar(const TLattice& L) : p(L.p), q(1.0L - p), disc(L.disc), k(L.K), strike(L.K) {}
  double European(double up, double down) const {
    const double h = static_cast<double>(p * up + q * down);
    return static_cast<double>(disc * h);
  }
  template <bool kPut>
  double Exercise(double spot) const {
    if (kPut ? strike > spot : spot > strike)
      return static_cast<double>(kPut ? k - spot : spot - k);
    return 0.0;
  }
  template <bool kPut>
  double American(double up, double down, double spot) const {
    const double hold = Hold(up, down);
    const double x = Exercise<kPut>(spot);
    return hold > x ? hold : x;
  }
  double Hold(double up, double down) const {
    return static_cast<double>((p * up + q * down) * disc);
  }
};

KORVEL_AVX512 TEuropeanConstants EuropeanConstants(const TScalar& s) {
  const double qh = static_cast<double>(s.q);
  return {_mm512_set1_pd(static_cast<double>(s.p)), _mm512_set1_pd(qh),
          _mm512_set1_pd(static_cast<double>(s.q - qh)),
          _mm512_set1_pd(static_cast<double>(s.disc))};
}

// Out[i] = the European node of A[i] and B[i], in ascending blocks so that
// Out = B and A = B + 1 work in place.
KORVEL_AVX512 void EuropeanNodesImpl(const TEuropeanConstants& c, const TScalar& scalar,
                                     const double* a, const double* b, double* out, int32_t count) {
  int32_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m512d bv = _mm512_loadu_pd(b + i);
    const __m512d av = _mm512_loadu_pd(a + i);
    __mmask8 good;
    const __m512d r = EuropeanNode(c, av, bv, good);
    if (good != 0xFF) {
      alignas(64) double as[8], bs[8];
      _mm512_store_pd(as, av);
      _mm512_store_pd(bs, bv);
      StoreFixed(out + i, r, good, [&](int lane) { return scalar.European(as[lane], bs[lane]); });
    } else {
      _mm512_storeu_pd(out + i, r);
    }
  }
  if (i < count) {
    // The last few nodes as one masked block.
    const __mmask8 active = static_cast<__mmask8>((1u << (count - i)) - 1);
    const __m512d bv = _mm512_maskz_loadu_pd(active, b + i);
    const __m512d av = _mm512_maskz_loadu_pd(active, a + i);
    __mmask8 good;
    const __m512d r = EuropeanNode(c, av, bv, good);
    alignas(64) double as[8], bs[8];
    _mm512_store_pd(as, av);
    _mm512_store_pd(bs, bv);
    _mm512_mask_storeu_pd(out + i, active, r);
    for (unsigned bad = ~good & active; bad != 0; bad &= bad - 1) {
      const int lane = __builtin_ctz(bad);
      out[i + lane] = scalar.European(as[lane], bs[lane]);
    }
  }
}

// One American node for eight lanes: max(hold, exercise) as the extended
// format forms it, hold = RN53(RN64(RN64(p a + q b) * disc)).
//
// The bracket is the double-double s + t of the European node, not rounded
// here; times disc it becomes ph + pl (FMA for s * disc, t * disc rounded),
// within 2^-100 of the real product, while the extended format is within
// 3 * 2^-64 relatively of it (roundings of both products, the sum and the
// product by disc). The hold value is RN(ph + pl) unless a midpoint lies
// within that distance (kHoldRoundings). The exercise value needs K > 0 to
// be formed here; other lanes are recomputed.
struct TAmericanConstants {
  TEuropeanConstants e;
  __m512d strike, fitsFrom, fitsTo;
};

// The exercise value at price, with a margin that is positive when it is
// the extended-format value: the difference d rounded once, its remainder
// from Fast2Sum, and the product test applied to d. Fast2Sum is exact only
// when the first operand is the larger in magnitude: for the call that holds
// wherever d > 0 (P > K > 0), for the put only where K >= -P. Under "p = 1/2"
// with a large volatility prices can be negative, and a put at P < -K is
// recomputed.
template <bool kPut>
KORVEL_AVX512 inline __m512d Exercise(const TAmericanConstants& c, __m512d price, __m512d& margin) {
  const __m512d d = kPut ? _mm512_sub_pd(c.strike, price) : _mm512_sub_pd(price, c.strike);
  const __m512d value = _mm512_max_pd(d, _mm512_setzero_pd());
  // Out of the money (d <= 0, that is d below the smallest subnormal) the
  // exercise value is +0 whatever d is. With P within a factor 2^10 of K the
  // exact difference has at most 64 significant bits, so the extended format
  // holds it exactly and rounds only once, as the double subtraction does.
  // Most blocks need no more.
  const __m512d outOfMoney = _mm512_sub_pd(_mm512_set1_pd(DBL_TRUE_MIN), d);
  const __m512d fits =
      _mm512_min_pd(_mm512_sub_pd(price, c.fitsFrom), _mm512_sub_pd(c.fitsTo, price));
  const __m512d plain = _mm512_max_pd(outOfMoney, fits);
  if (_mm512_cmp_pd_mask(plain, _mm512_setzero_pd(), _CMP_GT_OQ) == 0xFF) {
    margin = plain;
    return value;
  }
  const __m512d remainder = kPut ? _mm512_sub_pd(_mm512_sub_pd(c.strike, d), price)
                                 : _mm512_sub_pd(_mm512_sub_pd(price, d), c.strike);
  const __m512d dSize = _mm512_abs_pd(d);
  const __m512d dPower = Power(dSize);
  const __m512d dHu = _mm512_mul_pd(dPower, _mm512_set1_pd(0x1p-53));
  const __m512d dMidpoint = _mm512_fnmadd_pd(
      dHu, _mm512_set1_pd(0x1p-10), _mm512_abs_pd(_mm512_sub_pd(_mm512_abs_pd(remainder), dHu)));
  __m512d rounded = _mm512_min_pd(dMidpoint, OrdinaryMargin(dSize, dPower, dHu));
  // Positive exactly where P > -K (a sum of doubles is zero only when exact).
  if constexpr (kPut) rounded = _mm512_min_pd(rounded, _mm512_add_pd(c.strike, price));
  margin = _mm512_max_pd(rounded, plain);
  return value;
}

// The hold value RN53(RN64(RN64(p a + q b) * disc)) of eight lanes, with a
// margin that is positive where it is the extended format's.
KORVEL_AVX512 inline __m512d Hold(const TEuropeanConstants& c, __m512d a, __m512d b,
                                  __m512d& margin) {
  // Far out of the money both successors may be tiny: such lanes are
  // computed scaled, and rounded as a stored double would be unscaled.
  const __mmask8 tiny = TinyLanes(a, b);
  if (tiny) {
    const __m512d up = _mm512_maskz_mov_pd(tiny, _mm512_set1_pd(kScaleUpExponent));
    a = _mm512_scalef_pd(a, up);
    b = _mm512_scalef_pd(b, up);
  }
  const TPair sum = Bracket(c, a, b);
  const __m512d ph = _mm512_mul_pd(sum.s, c.disc);
  const __m512d pl = _mm512_fmadd_pd(sum.t, c.disc, _mm512_fmsub_pd(sum.s, c.disc, ph));
  // Not both successors tiny, the hold value is at least min(p, 1 - p) disc
  // 2^-700 >= 2^-800 and the error terms of a tiny one are far below the
  // bound; values that cannot overflow stay below 2^1001, where no error
  // term overflows.
  if (tiny == 0) return Rounded({ph, pl}, _mm512_set1_pd(kHoldRoundings), margin);
  return ScaledRounded<true>({ph, pl}, _mm512_set1_pd(kHoldRoundings), tiny, margin);
}

template <bool kPut>
KORVEL_AVX512 inline __m512d AmericanNode(const TAmericanConstants& c, __m512d a, __m512d b,
                                          __m512d price, __mmask8& good) {
  __m512d exerciseMargin;
  const __m512d exercise = Exercise<kPut>(c, price, exerciseMargin);
  // Deep in the money the hold value is far below the exercise value, and a
  // hold value formed in double decides: within 7 * 2^-53 of the exact one
  // relatively and 2^-1070 absolutely (the plain pass's rough test).
  const __m512d rough =
      _mm512_mul_pd(_mm512_fmadd_pd(c.e.p, a, _mm512_mul_pd(c.e.qh, b)), c.e.disc);
  const __m512d bound =
      _mm512_fmadd_pd(rough, _mm512_set1_pd(1 + 0x1p-46), _mm512_set1_pd(0x1p-1000));
  if (_mm512_cmp_pd_mask(bound, exercise, _CMP_LT_OQ) == 0xFF) {
    good = Passed(exerciseMargin);
    return exercise;
  }
  __m512d rounding;
  const __m512d hold = Hold(c.e, a, b, rounding);
  good = Passed(_mm512_min_pd(rounding, exerciseMargin));
  return _mm512_max_pd(hold, exercise);
}

KORVEL_AVX512 TAmericanConstants AmericanConstants(const TScalar& s) {
  return {EuropeanConstants(s), _mm512_set1_pd(s.strike), _mm512_set1_pd(s.strike * 0x1p-10),
          _mm512_set1_pd(s.strike * 0x1p10)};
}

template <bool kPut>
KORVEL_AVX512 void AmericanNodesImpl(const TAmericanConstants& c, const TScalar& scalar,
                                     const double* next, const double* prices, double* values,
                                     int32_t count) {
  int32_t j = 0;
  for (; j + 8 <= count; j += 8) {
    __mmask8 good;
    const __m512d v =
        AmericanNode<kPut>(c, _mm512_loadu_pd(next + j + 1), _mm512_loadu_pd(next + j),
                           _mm512_loadu_pd(prices + j), good);
    StoreFixed(values + j, v, good, [&](int lane) {
      return scalar.American<kPut>(next[j + lane + 1], next[j + lane], prices[j + lane]);
    });
  }
  if (j < count) {
    // The last few nodes as one masked block.
    const __mmask8 active = static_cast<__mmask8>((1u << (count - j)) - 1);
    __mmask8 good;
    const __m512d v = AmericanNode<kPut>(c, _mm512_maskz_loadu_pd(active, next + j + 1),
                                         _mm512_maskz_loadu_pd(active, next + j),
                                         _mm512_maskz_loadu_pd(active, prices + j), good);
    _mm512_mask_storeu_pd(values + j, active, v);
    for (unsigned bad = ~good & active; bad != 0; bad &= bad - 1) {
      const int lane = __builtin_ctz(bad);
      values[j + lane] =
          scalar.American<kPut>(next[j + lane + 1], next[j + lane], prices[j + lane]);
    }
  }
}

// Values[j] = the hold value of Next[j + 1] and Next[j], for j < count:
// the American node where the exercise value is known to be +0 (the hold
// value is never below +0, so it is the larger).
KORVEL_AVX512 void HoldNodesImpl(const TEuropeanConstants& c, const TScalar& scalar,
                                 const double* next, double* values, int32_t count) {
  int32_t j = 0;
  for (; j + 8 <= count; j += 8) {
    __m512d margin;
    const __m512d v = Hold(c, _mm512_loadu_pd(next + j + 1), _mm512_loadu_pd(next + j), margin);
    StoreFixed(values + j, v, Passed(margin),
               [&](int lane) { return scalar.Hold(next[j + lane + 1], next[j + lane]); });
  }
  if (j < count) {
    const __mmask8 active = static_cast<__mmask8>((1u << (count - j)) - 1);
    __m512d margin;
    const __m512d v = Hold(c, _mm512_maskz_loadu_pd(active, next + j + 1),
                           _mm512_maskz_loadu_pd(active, next + j), margin);
    _mm512_mask_storeu_pd(values + j, active, v);
    for (unsigned bad = ~Passed(margin) & active; bad != 0; bad &= bad - 1) {
      const int lane = __builtin_ctz(bad);
      values[j + lane] = scalar.Hold(next[j + lane + 1], next[j + lane]);
    }
  }
}

// Values[j] = the exercise value at Prices[j] for j < count; widens
// [lo, hi] to hold base + j for each non-zero one.
template <bool kPut>
KORVEL_AVX512 void ExerciseImpl(const TAmericanConstants& c, const TScalar& scalar,
                                const double* prices, double* values, int32_t count, int32_t base,
                                int32_t& lo, int32_t& hi) {
  int32_t j = 0;
  for (; j + 8 <= count; j += 8) {
    __m512d margin;
    const __m512d x = Exercise<kPut>(c, _mm512_loadu_pd(prices + j), margin);
    StoreFixed(values + j, x, Passed(margin),
               [&](int lane) { return scalar.Exercise<kPut>(prices[j + lane]); });
    const unsigned nonZero =
        _mm512_cmp_pd_mask(_mm512_loadu_pd(values + j), _mm512_setzero_pd(), _CMP_NEQ_UQ);
    if (nonZero) {
      lo = std::min(lo, base + j + __builtin_ctz(nonZero));
      hi = std::max(hi, base + j + 31 - __builtin_clz(nonZero));
    }
  }
  for (; j < count; ++j) {
    values[j] = scalar.Exercise<kPut>(prices[j]);
    if (values[j] != 0) {
      lo = std::min(lo, base + j);
      hi = std::max(hi, base + j);
    }
  }
}

template <bool kPut>
KORVEL_AVX512 double AmericanRowsImpl(const TLattice& L, const TAmericanConstants& c,
                                      const TScalar& scalar, TAmericanRows& rows, TRowPoll& poll,
                                      int32_t top, int32_t lo, int32_t hi);

// The American induction: the same walk as the plain pass, row by row,
// nodes whose successors are both +0 taking their exercise value.
template <bool kPut>
KORVEL_AVX512 double AmericanImpl(const TLattice& L, TAmericanRows& rows, TRowPoll& poll) {
  const TScalar scalar(L);
  const TAmericanConstants c = AmericanConstants(scalar);
  const int32_t n = L.n;
  int32_t lo = n + 1;
  int32_t hi = -1;
  const double* expiry = rows.Prices(n, poll);
  double* expiryValues = rows.Values(n);
  InPieces(poll, n + 1, [&](int32_t first, int32_t last) {
    ExerciseImpl<kPut>(c, scalar, expiry + first, expiryValues + first, last - first, first, lo,
                       hi);
  });
  return AmericanRowsImpl<kPut>(L, c, scalar, rows, poll, n - 1, lo, hi);
}

// Rows Top down to 0 of the American induction, from the values of row
// Top + 1 in Rows, whose non-zero ones lie in [lo, hi] (none when hi < 0).
template <bool kPut>
KORVEL_AVX512 double AmericanRowsImpl(const TLattice& L, const TAmericanConstants& c,
                                      const TScalar& scalar, TAmericanRows& rows, TRowPoll& poll,
                                      int32_t top, int32_t lo, int32_t hi) {
  // With S > 0 and 0 < d <= u the prices rise along every row (the products
  // and their roundings are monotonic). When the node just above the
  // computed ones is out of the money for the put, so is every node above
  // it: they all hold +0 and exercise at +0. The row below reads that first
  // one at most, so only it is written, and the prices above it are not
  // rebuilt; otherwise the whole row is, and exercised as usual.
  const bool rising = kPut && L.S > 0 && L.d > 0 && L.u >= L.d;
  for (int32_t i = top; i >= 0; --i) {
    poll.Step(i + 1);
    const double* next = rows.Values(i + 1);
    double* values = rows.Values(i);
    const int32_t from = hi >= 0 ? std::max(lo - 1, 0) : i + 1;
    const int32_t to = hi >= 0 ? std::min(hi, i) : i;
    const bool low = rising && hi >= 0 && to < i;
    const double* prices = rows.Prices(i, poll, low ? to + 2 : i + 1);
    lo = i + 1;
    hi = -1;
    ExerciseImpl<kPut>(c, scalar, prices, values, from, 0, lo, hi);
    if (from <= to) {
      AmericanNodesImpl<kPut>(c, scalar, next + from, prices + from, values + from, to - from + 1);
      // Values that came out +0 at either end (far out of the money they
      // underflow) need not be bracketed: the nodes above two of them take
      // their exercise values, as the plain pass does.
      int32_t first = from, last = to;
      while (last >= first && values[last] == 0) --last;
      while (first < last && values[first] == 0) ++first;
      if (first <= last) {
        lo = std::min(lo, first);
        hi = std::max(hi, last);
      }
    }
    if (low && prices[to + 1] >= L.K) {
      values[to + 1] = 0.0;
      continue;
    }
    if (low) prices = rows.Prices(i, poll, i + 1);
    const int32_t rest = std::max(to + 1, from);
    ExerciseImpl<kPut>(c, scalar, prices + rest, values + rest, i + 1 - rest, rest, lo, hi);
  }
  return rows.Values(0)[0];
}

// ---- The American induction in tiles -------------------------------------
//
// Row by row, the induction reads back each segment's rebuilt rows of
// prices, about Segment × n doubles: at large n far more than the cache
// holds. In tiles every price is formed and used while it is in the cache.
//
// A tile of segment s (rows a + r, r = 0 ... R, a = s × Segment) covers the
// columns [c + r, c + r + W) of row a + r, one column further right per row
// up: index k of a tile row is column c + r + k. Then the price at k is u
// times the price at k in the tile row below (column 0: d times column 0),
// so a tile's prices are built upwards from the kept row a alone; and the
// successors of node k are the values at k - 1 and k in the tile row above,
// the one at k - 1 = -1 being the last of the tile before (carried over).
// Tiles are taken left to right; the values of the row above the segment
// and of row a are whole rows, the others stay inside the tile. The rows of
// a segment count toward the progress when it starts; segment 0, small, goes
// row by row, as the last rows must for a watch (see TRowPoll).
//
// Each node is the same formula of the same operands as in the row-by-row
// pass, so every value, and the price, are the same bits. What is left out
// is known: with S > 0 and 0 < d <= 1 <= u every rounded product is
// monotonic in its operand, so the prices rise along each row (u >= d), do
// not rise from a row to the next at the same column (d <= 1) and do not
// fall to the next at the next column (u >= 1).
// - Exercise values. The put's nodes of row a + r at columns b + r and
//   beyond, b the first column of row a at or above K, are out of the money:
//   their price is u^r times (r products, each not below its operand) one at
//   or beyond b in row a. So are the call's nodes at columns below b, the
//   first column of row a above K: their price is at most the one at the
//   same column of row a. Such nodes take their hold value alone (it is
//   never below +0, their exercise value), and no price is formed for them.
// - Zero regions. The put's exercise values fall along each row, and so do
//   its values: a hold value is a monotonic function of both successors,
//   with non-negative weights. So a row's values are +0 from some column e
//   on, and a node of the row before at a column j >= e has both successors
//   +0 and a price at least that of its successor at j, which is out of the
//   money (its value is +0): it holds +0. Mirrored for the call: values rise
//   along each row, are +0 below some column e, and a node of the row before
//   at j < e - 1 has both successors +0 and a price at most that of its
//   successor at j + 1, out of the money. A tile whose every node is such
//   is left out whole.

// The column from which a row is known to hold +0 (put), or from which it
// is known to be non-zero (call); kUnknown until a tile has shown it.
constexpr int64_t kUnknown = INT64_MAX / 4;

// Rows of the scratch block: the tile's prices (rows 1 ... R), its values
// (two tile rows, used in turn, with the carried value first) and the
// carried values. Tiles of up to kTileWidth columns, fewer where the
// scratch is smaller.
template <bool kPut>
KORVEL_AVX512 double AmericanTiledImpl(const TLattice& L, TAmericanRows& rows, TRowPoll& poll) {
  const TScalar scalar(L);
  const TAmericanConstants c = AmericanConstants(scalar);
  const TAmericanLayout& layout = rows.Layout();
  const int32_t W = TileWidth(layout);
  const int32_t segment = layout.Segment;
  const bool inRange = PricesInRange(L);
  const Extended d = L.d;
  double* const scratch = rows.Scratch();
  double* const tilePrices = scratch;  // tile row r (1 ... R) at (r - 1) W
  double* const tileValues[2] = {scratch + int64_t{segment} * W,
                                 scratch + int64_t{segment} * W + (W + 1)};
  double* const carry = tileValues[1] + (W + 1);  // per row of the segment
  double* const column0 = carry + (segment + 1);  // prices at column 0, likewise
  std::vector<int64_t> edge(static_cast<size_t>(segment) + 1);
  double* above = rows.Values(1);  // values of the row above the segment
  double* below = rows.Values(0);  // values of row a
  int64_t edgeAbove = kUnknown;
  const int32_t last = layout.Segments() - 1;
  for (int32_t s = last; s >= 1; --s) {
    const int32_t a = s * segment;
    const int32_t R = layout.RowsAfter(s);
    // The top row of the last segment is row n, valued by its exercise
    // values alone.
    const bool expiry = s == last;
    for (int32_t i = expiry ? a + R - 1 : a + R; i >= a; --i) poll.Step(i + 1);
    const double* checkpoint = rows.Checkpoint(s);
    // The first column of row a at or above K (put), above K (call): nodes
    // in the money lie below b + r (put) or at b and beyond (call).
    const int64_t b = std::partition_point(checkpoint, checkpoint + a + 1,
                                           [&](double p) { return kPut ? p < L.K : !(p > L.K); }) -
                      checkpoint;
    std::fill(edge.begin(), edge.end(), kUnknown);
    // Column 0 of the segment's rows, each d times the one below: a tile
    // that holds it in a row need not hold it in the row below.
    column0[0] = checkpoint[0];
    for (int32_t r = 1; r <= R; ++r) column0[r] = static_cast<double>(d * column0[r - 1]);
    for (int32_t c0 = -R; c0 <= a; c0 += W) {
      poll.Row();
      const int32_t kmax = std::min(W - 1, a - c0);
      // Tile index k of tile row r is column c0 + r + k. Nodes may be in
      // the money at k < money (put) or k >= money - r (call).
      const int64_t money = b - c0;
      // A tile whose every node has two +0 successors holds +0 throughout.
      const bool allZero = !expiry && (kPut ? edgeAbove <= c0 : edgeAbove > int64_t{c0} + W + R);
      if (allZero) {
        for (int32_t r = 0; r <= R; ++r) {
          carry[r] = 0.0;
          if (kPut) edge[r] = std::min(edge[r], edgeAbove);
        }
        const int32_t k0 = std::max(0, -c0);
        if (k0 <= kmax) std::fill(below + (c0 + k0), below + (c0 + kmax + 1), 0.0);
        continue;
      }
      // The prices of tile rows 1 ... R, upwards, at the tile indices
      // [low, high] that some row's nodes in the money may need.
      const int64_t low = kPut ? 0 : money - R;
      const int64_t high = kPut ? std::min<int64_t>(kmax, money - 1) : kmax;
      for (int32_t r = 1; r <= R; ++r) {
        double* cur = tilePrices + int64_t{r - 1} * W;
        const double* prev = r == 1 ? nullptr : tilePrices + int64_t{r - 2} * W;
        const auto prevAt = [&](int64_t k) { return r == 1 ? checkpoint + (c0 + k) : prev + k; };
        const int32_t k0 = std::max(0, -(c0 + r));
        if (k0 > kmax) continue;  // left of the row, and of those below
        int64_t k = std::max<int64_t>(k0, low);
        if (k == -(c0 + r)) cur[k++] = column0[r];
        if (k <= high)
          Products(L.u, prevAt(k), cur + k, static_cast<int32_t>(high - k + 1), inRange);
      }
      // The values of tile rows R ... 0, downwards.
      for (int32_t r = R; r >= 0; --r) {
        const int32_t k0 = std::max(0, -(c0 + r));
        // Left of the rows (when R > W): no column here, nor in the rows below.
        if (k0 > kmax) break;
        // Tile index k of prices and out is at their index at + k.
        const double* prices = r == 0 ? checkpoint : tilePrices + int64_t{r - 1} * W;
        double* row = tileValues[r & 1];
        double* out = r == 0 ? below : row + 1;
        const int64_t at = r == 0 ? c0 : 0;
        if (r > 0) row[0] = carry[r];
        // Nodes [from, to] may be in the money, [from2, to2] are not; the
        // rest of [k0, kmax] hold +0.
        int64_t from = k0, to = kmax, from2 = 1, to2 = 0;
        const double* next = nullptr;
        if (!(expiry && r == R)) {
          // next[k] and next[k + 1] are the successors of node k; nodes
          // whose successors are both +0 are left out.
          next = r == R ? above + (c0 + R) : tileValues[(r + 1) & 1];
          const int64_t e = (r == R ? edgeAbove : edge[r + 1]) - (int64_t{c0} + r);
          if (kPut)
            to = std::min<int64_t>(to, e - 1);
          else
            from = std::max<int64_t>(from, e - 1);
          from2 = from;
          to2 = to;
        }
        if (kPut) {
          to = std::min(to, money - 1);
          from2 = std::max(from2, to + 1);
        } else {
          from = std::max(from, money - r);
          to2 = std::min(to2, from - 1);
        }
        const int64_t first =
            std::min(from <= to ? from : kmax + 1, from2 <= to2 ? from2 : kmax + 1);
        const int64_t end = std::max(from <= to ? to : k0 - 1, from2 <= to2 ? to2 : k0 - 1);
        std::fill(out + (at + k0), out + (at + std::max<int64_t>(first, k0)), 0.0);
        if (from <= to) {
          const auto count = static_cast<int32_t>(to - from + 1);
          if (next == nullptr) {
            int32_t lo = 0, hi = 0;
            ExerciseImpl<kPut>(c, scalar, prices + (at + from), out + (at + from), count, 0, lo,
                               hi);
          } else {
            AmericanNodesImpl<kPut>(c, scalar, next + from, prices + (at + from), out + (at + from),
                                    count);
          }
        }
        if (from2 <= to2)
          HoldNodesImpl(c.e, scalar, next + from2, out + (at + from2),
                        static_cast<int32_t>(to2 - from2 + 1));
        std::fill(out + (at + std::max<int64_t>(end + 1, k0)), out + (at + kmax + 1), 0.0);
        if (r > 0) carry[r] = row[W];
        // Where the row turns +0 (put) or non-zero (call), if in this tile:
        // the values are monotonic along it.
        if (edge[r] == kUnknown && (kPut ? out[at + kmax] == 0 : out[at + kmax] != 0)) {
          const double* turn =
              std::partition_point(out + (at + k0), out + (at + kmax + 1),
                                   [](double v) { return kPut ? v != 0 : v == 0; });
          edge[r] = int64_t{c0} + r + k0 + (turn - (out + (at + k0)));
        }
      }
    }
    edgeAbove = edge[0];
    std::swap(above, below);
  }
  // Segment 0 row by row, as a watch on the last rows of the induction
  // expects (see TRowPoll): from the values of row Segment, in their place.
  const int32_t top = segment - 1;
  double* const start = rows.Values(top + 1);
  if (above != start) std::copy(above, above + top + 2, start);
  int32_t lo = top + 2, hi = -1;
  for (int32_t j = 0; j <= top + 1; ++j) {
    if (start[j] != 0) {
      lo = std::min(lo, j);
      hi = j;
    }
  }
  return AmericanRowsImpl<kPut>(L, c, scalar, rows, poll, top, lo, hi);
}

}  // namespace

void Products(double F, const double* X, double* Out, int32_t Count, bool InRange) {
  if (InRange)
    ProductsImpl<true>(F, X, Out, Count);
  else
    ProductsImpl<false>(F, X, Out, Count);
}

void EuropeanNodes(const TLattice& L, const double* A, const double* B, double* Out,
                   int32_t Count) {
  const TScalar scalar(L);
  EuropeanNodesImpl(EuropeanConstants(scalar), scalar, A, B, Out, Count);
}

void ExpiryRow(const TLattice& L, double* e, TRowPoll& Poll) {
  const Extended d = L.d;
  e[0] = L.S;
  const bool inRange = PricesInRange(L);
  for (int32_t k = 1; k <= L.n; ++k) {
    Poll.Row();
    if (inRange)
      ProductsImpl<true>(L.u, e, e + 1, k);
    else
      ProductsImpl<false>(L.u, e, e + 1, k);
    e[0] = static_cast<double>(d * e[0]);
  }
}

void PriceRow(const TLattice& L, const double* Prev, double* Cur, int32_t Count, bool InRange) {
  Cur[0] = static_cast<double>(static_cast<Extended>(L.d) * Prev[0]);
  if (InRange)
    ProductsImpl<true>(L.u, Prev, Cur + 1, Count - 1);
  else
    ProductsImpl<false>(L.u, Prev, Cur + 1, Count - 1);
}

void AmericanNodes(const TLattice& L, const double* Next, const double* Prices, double* Values,
                   int32_t Count, bool Put) {
  const TScalar scalar(L);
  const TAmericanConstants c = AmericanConstants(scalar);
  if (Put)
    AmericanNodesImpl<true>(c, scalar, Next, Prices, Values, Count);
  else
    AmericanNodesImpl<false>(c, scalar, Next, Prices, Values, Count);
}

double American(const TLattice& L, TAmericanRows& Rows, bool Put, TRowPoll& Poll) {
  if (TilesApply(L, Rows.Layout()))
    return Put ? AmericanTiledImpl<true>(L, Rows, Poll) : AmericanTiledImpl<false>(L, Rows, Poll);
  return Put ? AmericanImpl<true>(L, Rows, Poll) : AmericanImpl<false>(L, Rows, Poll);
}

// Values that come out +0 at either end of [lo, hi] (far out of the money
// they underflow) leave the range: like the entries outside it they are +0,
// so the nodes above them hold +0 too and need no computing. The entry just
// outside the range, read as a successor, is always one of those +0.
void EuropeanBackward(const TLattice& L, double* e, int32_t lo, int32_t hi, TRowPoll& Poll) {
  const TScalar scalar(L);
  const TEuropeanConstants c = EuropeanConstants(scalar);
  for (int32_t k = L.n; k >= 1; --k) {
    Poll.Step(k);
    if (hi < lo) continue;  // every value is +0 from here on
    lo = std::max(lo - 1, 0);
    hi = std::min(hi, k - 1);
    EuropeanNodesImpl(c, scalar, e + lo + 1, e + lo, e + lo, hi - lo + 1);
    while (hi >= lo && e[hi] == 0) --hi;
    while (lo < hi && e[lo] == 0) ++lo;
  }
}

}  // namespace korvel::passes::legacy512

namespace korvel::passes::vec {

const TKernels* LegacyAvx512Kernels() {
  static const TKernels table{"AVX-512 (first kernels)", &legacy512::Products,
                              &legacy512::EuropeanNodes, &legacy512::AmericanNodes,
                              &legacy512::American,      &legacy512::ExpiryRow,
                              &legacy512::PriceRow,      &legacy512::EuropeanBackward};
  return __builtin_cpu_supports("avx512f") ? &table : nullptr;
}

}  // namespace korvel::passes::vec
