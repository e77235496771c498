// The vector forms of the American induction, row by row.

#if defined(KORVEL_PRICING_VECTOR_AMERICAN_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef KORVEL_PRICING_VECTOR_AMERICAN_INL_H_
#undef KORVEL_PRICING_VECTOR_AMERICAN_INL_H_
#else
#define KORVEL_PRICING_VECTOR_AMERICAN_INL_H_
#endif

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "hwy/highway.h"
#include "pricing/BinomialPasses.h"
#include "pricing/VectorBlocks-inl.h"
#include "pricing/VectorEuropean-inl.h"
#include "pricing/VectorExact-inl.h"
#include "pricing/VectorScalar.h"

HWY_BEFORE_NAMESPACE();
namespace korvel::passes::vec::HWY_NAMESPACE {

// The hold value's weights, the strike, the prices within a factor 2^10 of
// it, and the weights of the rough hold value's bound [E8]. StrikeInRange:
// 2 kTiny < K < kHuge / 2, so that deep in the money the difference K - P
// or P - K is known to lie above kTiny, and for the put below kHuge too.
struct TAmericanConstants {
  THoldWeights hold;
  V strike, minusStrike, fitsFrom, fitsTo, boundP, boundQ;
  bool strikeInRange;
};

// p disc and q disc as pairs. p and disc are doubles, so p disc is
// ph + pl exactly; q = qh + ql, and q disc is qh disc (exactly a pair) with
// ql disc rounded into the low part: within 2^-104 relatively.
HWY_INLINE THoldWeights HoldWeights(const TScalar& s) {
  const auto p = static_cast<double>(s.p);
  const auto disc = static_cast<double>(s.disc);
  const auto qh = static_cast<double>(s.q);
  const auto ql = static_cast<double>(s.q - qh);
  const double pdh = p * disc;
  const double qdh = qh * disc;
  return {Splat(pdh), Splat(std::fma(p, disc, -pdh)), Splat(qdh),
          Splat(std::fma(qh, disc, -qdh) + ql * disc)};
}

HWY_INLINE TAmericanConstants AmericanConstants(const TScalar& s) {
  constexpr Extended kRaise = 1 + 0x1p-46L;
  return {HoldWeights(s),
          Splat(s.strike),
          Splat(-s.strike),
          Splat(s.strike * 0x1p-10),
          Splat(s.strike * 0x1p10),
          Splat(static_cast<double>(s.p * s.disc * kRaise)),
          Splat(static_cast<double>(s.q * s.disc * kRaise)),
          s.strike > 2 * kTiny && s.strike < kHuge / 2};
}

// The lanes where the exercise value K - P (put) or P - K (call) rounded
// once is the extended format's because the exact difference fits in 64
// bits or the lane is out of the money [E7]. With K > 0 that is P > K 2^-10
// for the put: from P >= K 2^10 on, K - P < 0; and where K - P rounds to at
// most +0, P > K - 2^-1074 > K 2^-10. For the call, mirrored, P < K 2^10.
template <bool kPut>
HWY_INLINE M PlainExercise(const TAmericanConstants& c, V price) {
  return kPut ? hn::Gt(price, c.fitsFrom) : hn::Lt(price, c.fitsTo);
}

// The exercise value at Price, with Good where it is the extended format's
// [E7]. Fast2Sum is exact only when the first operand is the larger in
// magnitude: for the call that holds wherever the difference is positive
// (P > K > 0), for the put only where K >= -P. Under "p = 1/2" with a large
// volatility prices can be negative, and a put at P < -K is recomputed.
template <bool kPut>
HWY_INLINE V Exercise(const TAmericanConstants& c, V price, M& good) {
  const V d = kPut ? hn::Sub(c.strike, price) : hn::Sub(price, c.strike);
  const V value = hn::Max(d, hn::Zero(D()));
  // Out of the money (d <= 0, below the smallest subnormal) the value is +0
  // whatever d is; near the strike the extended format rounds only once.
  // Most blocks need no more.
  const M plain = PlainExercise<kPut>(c, price);
  if (AllOf(plain)) {
    good = plain;
    return value;
  }
  const V remainder =
      kPut ? hn::Sub(hn::Sub(c.strike, d), price) : hn::Sub(hn::Sub(price, d), c.strike);
  M rounded;
  if (c.strikeInRange) {
    // Lanes out of the money or near the strike are plain already. Deep in
    // the money, a put's P in (-K, K 2^-10] gives K - P in [K / 2, 2K], and
    // a call's P >= K 2^10 gives P - K >= P / 2 > kTiny (rounding is
    // monotonic), for the call below kHuge where checked: d is normal, and
    // the extended format rounds d + remainder onto a midpoint only where
    // (1 + 2^-10) remainder reaches it, as for a product [E7, E13].
    const M stays = StaysAnd(nullptr, d, remainder, Splat(1 + 0x1p-10));
    if constexpr (kPut)
      rounded = GtAnd(stays, price, c.minusStrike);
    else
      rounded = LtAnd(stays, d, Splat(kHuge));
  } else {
    const V size = hn::Abs(d);
    const V power = Power(size);
    const V hu = hn::Mul(power, Splat(0x1p-53));
    rounded = Ordinary(AwayFromMidpoint(remainder, hu), size, power);
    // P > -K exactly where K + P > 0 (a sum of doubles is zero only when
    // exact).
    if constexpr (kPut) rounded = GtAnd(rounded, hn::Add(c.strike, price), hn::Zero(D()));
  }
  good = hn::Or(rounded, plain);
  return value;
}

// The hold value RN53(RN64(RN64(p a + q b) disc)), with Good where it is the
// extended format's: (p disc) a + (q disc) b as s + t [E4], within 2^-100
// of the real value, while the extended format is within 3 2^-64 of it
// (kHoldRoundings).
//
// In: if given, Good holds only lanes of *In.
//
// Zeros: if given, lanes whose successors are both +0, whose hold value is
// +0 (p disc 0 + q disc 0, the weights finite and positive). They are not
// taken as tiny, and their value is replaced, so that a block whose lanes
// belong to different lattices, some of them out of the money there, need
// not take the scaled form for them.
HWY_INLINE V Hold(const THoldWeights& c, V a, V b, M& good, const M* in = nullptr,
                  const M* zeros = nullptr) {
  // Far out of the money both successors may be tiny: such lanes are
  // computed scaled [E5], and rounded as a stored double would be unscaled
  // [E6].
  const M tiny = zeros ? hn::AndNot(*zeros, TinyLanes(a, b)) : TinyLanes(a, b);
  const bool anyTiny = !NoneOf(tiny);
  if (anyTiny) ScaleUpPair(a, b, &tiny);
  const TPair sum = WeightedSum<true>(c.ph, c.pl, c.qh, c.ql, a, b);
  // Not both successors tiny, the hold value is at least min(p, 1 - p) disc
  // 2^-700 >= 2^-800 and the error terms of a tiny one are far below the
  // bound; values that cannot overflow stay below 2^1001, where no error
  // term overflows.
  V hold;
  if (!anyTiny) {
    hold = Rounded(sum, kHoldRoundings, good, in);
  } else {
    hold = ScaledRounded<true>(sum, kHoldRoundings, &tiny, good);
    if (in) good = hn::And(good, *in);
  }
  if (!zeros) return hold;
  good = hn::Or(good, in ? hn::And(*zeros, *in) : *zeros);
  return hn::IfThenZeroElse(*zeros, hold);
}

// max(hold, exercise) of one block, a = Next[j + 1], b = Next[j]; Zeros as
// for Hold.
template <bool kPut>
HWY_INLINE V AmericanNode(const TAmericanConstants& c, V a, V b, V price, M& good,
                          const M* zeros = nullptr) {
  // Deep in the money the exercise value decides [E8, E11]. Most blocks
  // there are plain [E7]; the bound is positive, so where it lies below
  // the difference, that is the exercise value.
  const V d = kPut ? hn::Sub(c.strike, price) : hn::Sub(price, c.strike);
  const V bound = hn::MulAdd(c.boundP, a, hn::MulAdd(c.boundQ, b, Splat(0x1p-1000)));
  const M decided = hn::And(PlainExercise<kPut>(c, price), hn::Lt(bound, d));
  if (AllOf(decided)) {
    good = decided;
    return d;
  }
  M exerciseGood;
  const V exercise = Exercise<kPut>(c, price, exerciseGood);
  if (AllOf(hn::Lt(bound, exercise))) {
    good = exerciseGood;
    return exercise;
  }
  const V hold = Hold(c.hold, a, b, good, &exerciseGood, zeros);
  // The plain pass lets exercise win a tie; equal values are equal bits
  // here (neither is -0), so the larger is the same value, and a lane whose
  // hold value is NaN has failed its check.
  return hn::Max(hold, exercise);
}

template <bool kPut>
void AmericanNodesImpl(const TAmericanConstants& constants, const TScalar& scalar,
                       const double* next, const double* prices, double* values, int32_t count) {
  // A copy the loop can keep in registers: stores of doubles may alias a
  // vector in memory, so one read through a reference is reloaded per block.
  const TAmericanConstants c = constants;
  const double* const in[3] = {next + 1, next, prices};
  ForEachBlock<false, true>(
      in, values, count,
      [&](const V(&v)[3], M& good)
          KORVEL_KERNEL { return AmericanNode<kPut>(c, v[0], v[1], v[2], good); },
      [&](const double(&o)[3]) { return scalar.American<kPut>(o[0], o[1], o[2]); });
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

// Values[j] = the hold value of Next[j + 1] and Next[j], for j < count: the
// American node where the exercise value is known to be +0 (the hold value
// is never below +0, so it is the larger).
inline void HoldNodesImpl(const THoldWeights& constants, const TScalar& scalar, const double* next,
                          double* values, int32_t count) {
  const THoldWeights c = constants;  // kept in registers, as in AmericanNodesImpl
  const double* const in[2] = {next + 1, next};
  ForEachBlock<false, true>(
      in, values, count,
      [&](const V(&v)[2], M& good) KORVEL_KERNEL { return Hold(c, v[0], v[1], good); },
      [&](const double(&o)[2]) { return scalar.Hold(o[0], o[1]); });
}

// Values[j] = the exercise value at Prices[j] for j < count; widens
// [lo, hi] to hold base + j for each non-zero one. A lane's value is +0
// exactly when it is out of the money, in the vector form as in the
// extended one, so the block's own results tell.
template <bool kPut>
void ExerciseImpl(const TAmericanConstants& constants, const TScalar& scalar, const double* prices,
                  double* values, int32_t count, int32_t base, int32_t& lo, int32_t& hi) {
  const TAmericanConstants c = constants;  // kept in registers, as in AmericanNodesImpl
  const double* const in[1] = {prices};
  ForEachBlock<false, true>(
      in, values, count,
      [&](const V(&v)[1], M& good) KORVEL_KERNEL { return Exercise<kPut>(c, v[0], good); },
      [&](const double(&o)[1]) { return scalar.Exercise<kPut>(o[0]); },
      [&](int32_t at, int32_t lanes, V x) KORVEL_KERNEL {
        // A value is +0 exactly when out of the money, in either form.
        uint8_t bits[8] = {};
        hn::StoreMaskBits(D(), hn::Ne(x, hn::Zero(D())), bits);
        uint64_t nonZero = 0;
        for (int32_t b = 0; b < (kLanes + 7) / 8; ++b) nonZero |= uint64_t{bits[b]} << (8 * b);
        nonZero &= lanes >= 64 ? ~uint64_t{0} : (uint64_t{1} << lanes) - 1;
        if (nonZero == 0) return;
        lo = std::min(lo, base + at + __builtin_ctzll(nonZero));
        hi = std::max(hi, base + at + 63 - __builtin_clzll(nonZero));
      });
}

template <bool kPut>
double AmericanRowsImpl(const TLattice& L, const TAmericanConstants& c, const TScalar& scalar,
                        TAmericanRows& rows, TRowPoll& poll, int32_t top, int32_t lo, int32_t hi);

// The American induction: the same walk as the plain pass, row by row,
// nodes whose successors are both +0 taking their exercise value.
template <bool kPut>
double AmericanImpl(const TLattice& L, TAmericanRows& rows, TRowPoll& poll) {
  const TScalar scalar(L);
  const TAmericanConstants c = AmericanConstants(scalar);
  const int32_t n = L.n;
  int32_t lo = n + 1;
  int32_t hi = -1;
  const double* expiry = rows.Prices(n, poll);
  double* expiryValues = rows.Values(n);
  InPieces(poll, n + 1, [&](int32_t first, int32_t last) HWY_ATTR {
    ExerciseImpl<kPut>(c, scalar, expiry + first, expiryValues + first, last - first, first, lo,
                       hi);
  });
  return AmericanRowsImpl<kPut>(L, c, scalar, rows, poll, n - 1, lo, hi);
}

// Rows Top down to 0 of the American induction, from the values of row
// Top + 1 in Rows, whose non-zero ones lie in [lo, hi] (none when hi < 0).
template <bool kPut>
double AmericanRowsImpl(const TLattice& L, const TAmericanConstants& c, const TScalar& scalar,
                        TAmericanRows& rows, TRowPoll& poll, int32_t top, int32_t lo, int32_t hi) {
  // With S > 0 and 0 < d <= u the prices rise along every row [E12]. When
  // the node just above the computed ones is out of the money for the put,
  // so is every node above it: they all hold +0 and exercise at +0. The row
  // below reads that first one at most, so only it is written, and the
  // prices above it are not rebuilt; otherwise the whole row is, and
  // exercised as usual.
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

}  // namespace korvel::passes::vec::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // KORVEL_PRICING_VECTOR_AMERICAN_INL_H_
