// The exactness primitives of the vector forms, for every vector unit.
//
// The plain passes evaluate each formula in the extended format (64-bit
// significand) and round it to double where it is stored. The vector forms
// work in double and reach the same bits by the arguments below; a comment at
// the code names the argument it relies on.
//
// [E1] Rounding twice. RN53(RN64(x)) equals RN53(x) unless RN64(x) lands on a
//      midpoint between two doubles. When x is known as hi + lo with hi =
//      RN53(x), that can happen only when |lo| lies within an extended
//      half-ulp (hu 2^-11, hu half a double ulp of hi) of hu. A lane farther
//      away stores hi.
// [E2] Exact products. hi = RN(a b) and lo = a b - hi exactly: one fused
//      multiply-subtract where the unit fuses (AVX2, AVX-512); elsewhere
//      Dekker's product of Veltkamp halves (split by 2^27 + 1), exact unless
//      a half overflows (|a| above about 2^996, giving a NaN that fails
//      every check, [E9]) or the product's low bits underflow (below 2^-970;
//      no checked lane comes near).
// [E3] Powers of two. Below a power of two the doubles are twice as dense,
//      so the midpoint tests of [E1] and [E4] would look at the wrong
//      spacing: a result at (or, for the margins, within half an ulp above)
//      a power of two is recomputed, unless its test sees the spacing on
//      each side [E13].
// [E4] Brackets as double-doubles. p a + q b (q = 1 - p in the extended
//      format, held as qh + ql) is formed as s + t within 2^-100 relatively
//      when no term is negative: p a and qh b exact by [E2], ql b rounded,
//      the two added with Fast2Sum; likewise (p disc) a + (q disc) b with
//      the weights held as pairs. The extended format is within a known
//      number of its roundings of the exact value (kOneRounding,
//      kBracketRoundings, kHoldRoundings, each with room for the 2^-100 and
//      for roundings of the bound itself); a rounded double is the stored
//      value unless a midpoint lies within that distance.
// [E5] Tiny values. Below 2^-700 the error terms of [E4] would underflow. A
//      node whose successors are both that small is computed scaled by
//      2^600, exact for the successors, and the extended format, whose
//      exponent range is far wider, rounds the scaled terms alike.
// [E6] The subnormal grid. A stored value below 2^-1022 is rounded to
//      multiples of 2^-1074, 2^-474 scaled; GridRounded rounds to that grid
//      with a margin like [E1], and scaled results on it, or normal ones,
//      scale back exactly.
// [E7] Exercise values. K - P rounded once is the stored value unless it is
//      near a midpoint ([E1], with the remainder from Fast2Sum, exact when
//      |K| >= |P| for the put, P > K > 0 for the call); with P within a
//      factor 2^10 of K the exact difference fits in 64 bits, so the
//      extended format rounds only once, as double does.
// [E8] Rough hold values. With weights pB and qB rounded from p disc and
//      q disc raised by 2^-46, MulAdd(pB, a, MulAdd(qB, b, 2^-1000)), fused
//      or not, lies above the stored hold value of non-negative a and b: it
//      is at least (p a + q b) disc (1 + 2^-47) + 2^-1001, the stored value
//      at most (p a + q b) disc (1 + 2^-52) + 2^-1075. Deep in the money,
//      where it lies below the exercise value, the exercise value is the
//      node's value.
// [E9] Checks as comparisons. Every check ends in an ordered comparison,
//      false for a NaN: a lane whose terms overflow or are undefined fails.
// [E10] Recomputing. A lane that fails a check is computed again by the
//      extended-format formula (pricing/VectorScalar.h) from saved copies of
//      its operands, so a block may be stored first and patched.
// [E11] Unfused units. Where MulAdd rounds twice (the emulated unit) only the
//      exact products of [E2] need fusing; every other MulAdd here is a
//      bound, an error term or a midpoint test whose extra rounding lies
//      far inside the room of [E4], [E8] and [E13].
// [E12] The monotonic lattice. With S > 0 and 0 < d <= 1 <= u each rounded
//      product is monotonic in its operand: prices rise along each row, do
//      not rise from one row to the next at a column and do not fall to the
//      next row at the next column. The tiles rely on it
//      (pricing/VectorTiles-inl.h).
// [E13] Midpoint tests by rounding. For a double v and a double r, RN(v +
//      k r) == v with k > 1 holds only if k |r| is at most half the spacing
//      of the doubles next to v on r's side: hu, or hu / 2 on the lower side
//      of a power of two. So one MulAdd and one comparison bound |r| by that
//      half-spacing over k, powers of two included ([E3] needs no separate
//      test), with 2^-52 relatively to spare where MulAdd rounds k r first.

#if defined(KORVEL_PRICING_VECTOR_EXACT_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef KORVEL_PRICING_VECTOR_EXACT_INL_H_
#undef KORVEL_PRICING_VECTOR_EXACT_INL_H_
#else
#define KORVEL_PRICING_VECTOR_EXACT_INL_H_
#endif

#include <cfloat>
#include <cstdint>

#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace korvel::passes::vec::HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

using D = hn::ScalableTag<double>;
using V = hn::Vec<D>;
using M = hn::Mask<D>;
constexpr int32_t kLanes = static_cast<int32_t>(HWY_LANES(double));

constexpr uint64_t kExponentBits = 0x7FF0000000000000ull;
// Outside [kTiny, kHuge] a lane is recomputed: underflow and overflow would
// break the error bounds.
constexpr double kTiny = 0x1p-890;
constexpr double kHuge = 0x1p1000;

HWY_INLINE V Splat(double x) {
  return hn::Set(D(), x);
}

// Whether every lane, or none, of a mask is set. On AVX-512 the mask goes
// to a general register and is compared there: KORTEST is slower.
HWY_INLINE bool AllOf(M m) {
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
  return _cvtmask8_u32(m.raw) == 0xFF;
#else
  return hn::AllTrue(D(), m);
#endif
}
HWY_INLINE bool NoneOf(M m) {
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
  return _cvtmask8_u32(m.raw) == 0;
#else
  return hn::AllFalse(D(), m);
#endif
}

// The lanes of In where a < b, a > b or a != b (ordered: false for a NaN).
// AVX-512 compares under a mask at no cost, where combining two masks
// afterwards takes an instruction more in the chain.
HWY_INLINE M LtAnd(M in, V a, V b) {
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
  return M{_mm512_mask_cmp_pd_mask(in.raw, a.raw, b.raw, _CMP_LT_OQ)};
#else
  return hn::And(in, hn::Lt(a, b));
#endif
}
HWY_INLINE M GtAnd(M in, V a, V b) {
  return LtAnd(in, b, a);
}
HWY_INLINE M NeAnd(M in, V a, V b) {
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
  return M{_mm512_mask_cmp_pd_mask(in.raw, a.raw, b.raw, _CMP_NEQ_OQ)};
#else
  return hn::And(in, hn::Ne(a, b));
#endif
}

// The lanes of In where v + k r, rounded once or twice, is v [E13].
HWY_INLINE M StaysAnd(const M* in, V v, V r, V k) {
  const V moved = hn::MulAdd(r, k, v);
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
  if (in) return M{_mm512_mask_cmp_pd_mask(in->raw, moved.raw, v.raw, _CMP_EQ_OQ)};
#endif
  return in ? hn::And(*in, hn::Eq(moved, v)) : hn::Eq(moved, v);
}

// 2^e for a positive normal x in [2^e, 2^(e+1)).
HWY_INLINE V Power(V x) {
  const hn::RebindToUnsigned<D> du;
  return hn::BitCast(D(), hn::And(hn::BitCast(du, x), hn::Set(du, kExponentBits)));
}

// a b - hi exactly for hi = RN(a b) [E2].
HWY_INLINE V ProductError(V a, V b, V hi) {
#if HWY_NATIVE_FMA
  return hn::MulSub(a, b, hi);
#else
  const V split = Splat(0x1p27 + 1);
  const V ca = hn::Mul(a, split);
  const V ah = hn::Sub(ca, hn::Sub(ca, a));
  const V al = hn::Sub(a, ah);
  const V cb = hn::Mul(b, split);
  const V bh = hn::Sub(cb, hn::Sub(cb, b));
  const V bl = hn::Sub(b, bh);
  const V e = hn::Add(hn::Add(hn::Sub(hn::Mul(ah, bh), hi), hn::Mul(ah, bl)), hn::Mul(al, bh));
  return hn::Add(e, hn::Mul(al, bl));
#endif
}

// x 2^600, exact for any finite x [E5]. A product takes many times longer
// on some processors when an operand is subnormal; AVX-512's scalef does
// not, and elsewhere subnormal lanes are formed from their bits: |x| =
// m 2^-1074 with m < 2^52, and 2^52 + m (m in the significand bits of
// 2^52) less 2^52 is m exactly; times 2^-474 it is |x| 2^600, normal.
HWY_INLINE V ScaleUp(V x) {
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
  return V{_mm512_scalef_pd(x.raw, Splat(600).raw)};
#else
  const hn::RebindToUnsigned<D> du;
  const V size = hn::Abs(x);
  const M subnormal = hn::Lt(size, Splat(DBL_MIN));
  const V bits = hn::BitCast(D(), hn::Or(hn::BitCast(du, size), hn::BitCast(du, Splat(0x1p52))));
  const V fromBits = hn::CopySignToAbs(hn::Mul(hn::Sub(bits, Splat(0x1p52)), Splat(0x1p-474)), x);
  const V product = hn::Mul(hn::IfThenZeroElse(subnormal, x), Splat(0x1p600));
  return hn::IfThenElse(subnormal, fromBits, product);
#endif
}

// The same in the lanes of Which, the others as they are.
HWY_INLINE V ScaleUp(V x, M which) {
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
  const V exponent = hn::IfThenElseZero(which, Splat(600));
  return V{_mm512_scalef_pd(x.raw, exponent.raw)};
#else
  return hn::IfThenElse(which, ScaleUp(x), x);
#endif
}

// A and B, both non-negative, times 2^600 in the lanes of Which (every lane
// for null) [E5]. Most such blocks hold no subnormal: one product each.
HWY_INLINE void ScaleUpPair(V& a, V& b, const M* which = nullptr) {
#if HWY_TARGET != HWY_AVX3 && HWY_TARGET != HWY_AVX3_DL
  if (AllOf(hn::Ge(hn::Min(a, b), Splat(DBL_MIN)))) {
    const V factor = which ? hn::IfThenElse(*which, Splat(0x1p600), Splat(1)) : Splat(0x1p600);
    a = hn::Mul(a, factor);
    b = hn::Mul(b, factor);
    return;
  }
#endif
  a = which ? ScaleUp(a, *which) : ScaleUp(a);
  b = which ? ScaleUp(b, *which) : ScaleUp(b);
}

// The lanes of In where |x| = size is finite, within [kTiny, kHuge] and not
// within half an ulp above a power of two [E3, E9]. In that range size -
// power is exact and a multiple of an ulp, so that is size != power.
HWY_INLINE M Ordinary(M in, V size, V power) {
  return NeAnd(LtAnd(GtAnd(in, size, Splat(kTiny)), size, Splat(kHuge)), size, power);
}

// True where hi + lo rounded in the extended format and then to double is
// hi: |lo| is not within an extended half-ulp of hu [E1].
HWY_INLINE M AwayFromMidpoint(V lo, V hu) {
  const V distance = hn::Abs(hn::Sub(hn::Abs(lo), hu));
  return hn::Gt(distance, hn::Mul(hu, Splat(0x1p-10)));
}

// RN53(RN64(f x)) as hi, with Good where that is hi [E1, E2].
//
// kInRange: the caller knows that every product lies well inside the normal
// range. The check then needs only what the rounding does: the extended
// format rounds lo to its grid (spacing hu 2^-10, or hu 2^-11 on the lower
// side of a power of two) and moves hi only when lo becomes a midpoint, +-hu
// or -hu / 2 there; lanes where (1 + 2^-10) lo reaches one are flagged
// [E13]: with 2^-52 to spare, every lo within half a grid step of one is.
//
// In: if given, Good holds only lanes of *In (one mask instruction less
// than combining them after).
template <bool kInRange>
HWY_INLINE V Product(V f, V x, M& good, const M* in = nullptr) {
  const V hi = hn::Mul(f, x);
  const V lo = ProductError(f, x, hi);
  if constexpr (kInRange) {
    good = StaysAnd(in, hi, lo, Splat(1 + 0x1p-10));
  } else {
    const V size = hn::Abs(hi);
    const V power = Power(size);
    const V hu = hn::Mul(power, Splat(0x1p-53));
    const M away = AwayFromMidpoint(lo, hu);
    good = Ordinary(in ? hn::And(*in, away) : away, size, power);
  }
  return hi;
}

// p, the extended complement q = 1 - p as qh + ql, and disc.
struct TWeights {
  V p, qh, ql, disc;
};

// A double-double s + t.
struct TPair {
  V s, t;
};

// ph a + pl a + qh b + ql b for non-negative a and b and positive ph and
// qh (pl, ql far below them) as s + t within 2^-100 relatively [E4, E11]:
// ph a and qh b exact, each with its low part's product rounded into the
// error; kLowP: pl is not +0.
template <bool kLowP>
HWY_INLINE TPair WeightedSum(V ph, V pl, V qh, V ql, V a, V b) {
  const V x = hn::Mul(ph, a);
  const V xe = kLowP ? hn::MulAdd(pl, a, ProductError(ph, a, x)) : ProductError(ph, a, x);
  const V y = hn::Mul(qh, b);
  const V ye = hn::MulAdd(ql, b, ProductError(qh, b, y));
  // Both terms are non-negative: Fast2Sum on the larger and the smaller.
  const V big = hn::Max(x, y);
  const V small = hn::Min(x, y);
  const V s = hn::Add(big, small);
  const V se = hn::Sub(small, hn::Sub(s, big));
  return {s, hn::Add(hn::Add(se, xe), ye)};
}

// p a + q b for non-negative a and b as s + t [E4, E11].
HWY_INLINE TPair Bracket(const TWeights& c, V a, V b) {
  return WeightedSum<false>(c.p, hn::Zero(D()), c.qh, c.ql, a, b);
}

// p disc and q disc as pairs, for the American hold value.
struct THoldWeights {
  V ph, pl, qh, ql;
};

// Error bounds of the extended format, relative to the value, with room for
// the double-double's own error (2^-100) and the roundings of the bound: a
// product rounded once, the bracket (two products and their sum, no term
// negative: 2^-63), and the American hold value (the bracket, then its
// product by disc: 3 2^-64) [E4].
constexpr double kOneRounding = 0x1.0001p-64;
constexpr double kBracketRoundings = 0x1.0001p-63;
constexpr double kHoldRoundings = 0x1.8001p-63;

// The factor k of [E13] for a value known within Rel of itself: a lane
// passes when |r| k is below the half-spacing h of the doubles on r's side,
// and it needs |r| + Rel |s + t| < h, where Rel |s + t| < h 2^54 Rel. So
// 1 / k + 2^54 Rel + 2^-52 (a rounding of k r) must stay below 1.
constexpr double MidpointFactor(double rel) {
  return 1 + 0x1.1p54 * rel;
}
constexpr bool MidpointFactorFits(double rel) {
  return 1 / MidpointFactor(rel) + 0x1p54 * rel + 0x1p-52 < 1 - 0x1p-20;
}
static_assert(MidpointFactorFits(kOneRounding) && MidpointFactorFits(kBracketRoundings) &&
              MidpointFactorFits(kHoldRoundings));

// RN(s + t) of a double-double known to lie well inside the normal range,
// with Good where every value within Rel |s + t| of s + t rounds to it too:
// s + t is value + r exactly (Fast2Sum), and r, with the room for Rel, is
// tested as [E13] has it, on the lower side of a power of two against the
// denser spacing there [E3, E4]. A value on the other side of value than r
// lies within Rel |s + t| of it, far below any half-spacing. In as for
// Product.
HWY_INLINE V Rounded(TPair pair, double rel, M& good, const M* in = nullptr) {
  const V value = hn::Add(pair.s, pair.t);
  const V r = hn::Sub(pair.t, hn::Sub(value, pair.s));
  good = StaysAnd(in, value, r, Splat(MidpointFactor(rel)));
  return value;
}

// Where Rounded's check passes.
HWY_INLINE M RoundedPasses(TPair pair, double rel) {
  M good;
  Rounded(pair, rel, good);
  return good;
}

// ---- Tiny values [E5, E6] -------------------------------------------------

constexpr double kTinyValue = 0x1p-700;
constexpr double kScaleDown = 0x1p-600;
// 2^-1022, the smallest normal double, scaled.
constexpr double kScaledNormal = 0x1p-422;

HWY_INLINE M TinyLanes(V a, V b) {
  return hn::Lt(hn::Max(a, b), Splat(kTinyValue));
}

// The scaled value hi + lo (hi in [0, 2^-422), |lo| at most an ulp of hi)
// rounded to the grid g = 2^-474 of the scaled subnormals, with Good where
// every value within Bound of hi + lo rounds to the same point of the grid.
// Up to 2^-421 the grid is the doubles' own spacing, so the rounding is
// right for normal results just above 2^-422 too.
//
// Adding 2^-422 puts hi where the doubles are spaced g apart, so taking it
// away again leaves hi rounded to the grid (first, exactly). The remainder
// hi - first is exact, with lo it is rest (rounded by at most g 2^-53), and
// 1.5 2^-422 rounds rest, at most g / 4 + g / 2 in size, to the grid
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
HWY_INLINE V GridRounded(V hi, V lo, V bound, M& good) {
  const V low = Splat(kScaledNormal);
  const V middle = Splat(0x1.8p-422);
  const V shifted = hn::Add(hi, low);
  const V first = hn::Sub(shifted, low);
  const V rest = hn::Add(hn::Sub(hi, first), lo);
  const V step = hn::Sub(hn::Add(rest, middle), middle);
  const V e = hn::Abs(hn::Sub(rest, step));
  good = hn::Gt(hn::Sub(hn::Sub(Splat(0x1p-475 - 0x1p-524), e), bound), hn::Zero(D()));
  if constexpr (!kUnscaled) {
    return hn::Add(first, step);
  } else {
    const hn::RebindToSigned<D> di;
    return hn::BitCast(D(), hn::Sub(hn::BitCast(di, hn::Add(shifted, step)), hn::BitCast(di, low)));
  }
}

// A non-negative double-double, scaled in the lanes of *Scaled (every lane
// for null), rounded as a stored double would be unscaled: to the doubles'
// spacing where that is normal, else to the grid of the subnormals; Good as
// for Rounded (Rel relative to the value). kUnscaled: the result unscaled,
// else still scaled in the lanes of Scaled.
template <bool kUnscaled>
HWY_INLINE V ScaledRounded(TPair pair, double rel, const M* scaled, M& good) {
  const M large = hn::Ge(hn::Add(pair.s, pair.t), Splat(kScaledNormal));
  const M normal = scaled ? hn::Or(hn::Not(*scaled), large) : large;
  // Multiplying by one leaves the other lanes as they are, and never forms
  // a subnormal.
  const auto unscale = [&](V value) {
    return hn::Mul(
        value, scaled ? hn::IfThenElse(*scaled, Splat(kScaleDown), Splat(1)) : Splat(kScaleDown));
  };
  if (AllOf(normal)) {
    const V value = Rounded(pair, rel, good);
    return kUnscaled ? unscale(value) : value;
  }
  M gridGood;
  const V grid = GridRounded<kUnscaled>(pair.s, pair.t, hn::Mul(pair.s, Splat(rel)), gridGood);
  if (NoneOf(normal)) {
    good = gridGood;
    return grid;
  }
  M normalGood;
  V value = Rounded(pair, rel, normalGood);
  good = hn::Or(hn::And(normal, normalGood), hn::AndNot(normal, gridGood));
  // The other lanes would underflow: 1 in their place.
  if (kUnscaled) value = unscale(hn::IfThenElse(normal, value, Splat(1)));
  return hn::IfThenElse(normal, value, grid);
}

}  // namespace korvel::passes::vec::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // KORVEL_PRICING_VECTOR_EXACT_INL_H_
