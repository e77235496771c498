// The vector forms of the forward passes (the stock prices) and of the
// European induction.

#if defined(KORVEL_PRICING_VECTOR_EUROPEAN_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef KORVEL_PRICING_VECTOR_EUROPEAN_INL_H_
#undef KORVEL_PRICING_VECTOR_EUROPEAN_INL_H_
#else
#define KORVEL_PRICING_VECTOR_EUROPEAN_INL_H_
#endif

#include <algorithm>
#include <cstdint>

#include "hwy/highway.h"
#include "pricing/BinomialPasses.h"
#include "pricing/VectorBlocks-inl.h"
#include "pricing/VectorExact-inl.h"
#include "pricing/VectorKernels.h"
#include "pricing/VectorScalar.h"

HWY_BEFORE_NAMESPACE();
namespace korvel::passes::vec::HWY_NAMESPACE {

// ---- Products ---------------------------------------------------------------

// Out[i] = RN53(RN64(F X[i])) for i < Count; Out = X + 1 works in place,
// except with kApart (Out overlaps X nowhere; see ForEachBlock).
template <bool kInRange, bool kApart = false>
void ProductsImpl(double F, const double* x, double* out, int32_t count) {
  const Extended f = F;
  const V fv = Splat(F);
  const double* const in[1] = {x};
  ForEachBlock<!kApart, kApart>(
      in, out, count,
      [&](const V(&v)[1], M& good) KORVEL_KERNEL { return Product<kInRange>(fv, v[0], good); },
      [&](const double(&o)[1]) { return TScalar::Product(f, o[0]); });
}

void Products(double F, const double* X, double* Out, int32_t Count, bool InRange) {
  if (InRange)
    ProductsImpl<true>(F, X, Out, Count);
  else
    ProductsImpl<false>(F, X, Out, Count);
}

void ExpiryRow(const TLattice& L, double* e, TRowPoll& Poll, bool inRange) {
  const Extended d = L.d;
  e[0] = L.S;
  for (int32_t k = 1; k <= L.n; ++k) {
    Poll.Row();
    Products(L.u, e, e + 1, k, inRange);
    e[0] = static_cast<double>(d * e[0]);
  }
}

void PriceRow(const TLattice& L, const double* Prev, double* Cur, int32_t Count, bool InRange) {
  Cur[0] = static_cast<double>(static_cast<Extended>(L.d) * Prev[0]);
  Products(L.u, Prev, Cur + 1, Count - 1, InRange);
}

// ---- European nodes ----------------------------------------------------------

HWY_INLINE TWeights Weights(const TScalar& s) {
  const double qh = static_cast<double>(s.q);
  return {Splat(static_cast<double>(s.p)), Splat(qh), Splat(static_cast<double>(s.q - qh)),
          Splat(static_cast<double>(s.disc))};
}

// disc RN53(p a + q b) as the extended format forms it, a = entry j + 1 and
// b = entry j (non-negative), for lanes where a or b is at least kTinyValue
// and no value can overflow.
//
// h = RN(s + t) is the stored bracket unless a midpoint of doubles lies
// within the extended format's error of s + t [E4]. Then h is at least
// min(p, 1 - p) kTinyValue >= 2^-750 and 2^-50 <= disc <= 1, so the product
// by disc is normal and its remainder exact [E1, E2].
HWY_INLINE V OrdinaryEuropeanNode(const TWeights& c, V a, V b, M& good) {
  const TPair sum = Bracket(c, a, b);
  const M bracket = RoundedPasses(sum, kBracketRoundings);
  return Product<true>(c.disc, hn::Add(sum.s, sum.t), good, &bracket);
}

// The same for lanes whose successors are both below kTinyValue (or +0),
// computed scaled [E5]: the bracket as above, rounded as a stored double
// would be [E6]; its product by disc exact as a pair [E2], rounded once more
// likewise.
HWY_INLINE V TinyEuropeanNode(const TWeights& c, V a, V b, M& good) {
  ScaleUpPair(a, b);
  const TPair sum = Bracket(c, a, b);
  M bracket;
  const V h = ScaledRounded<false>(sum, kBracketRoundings, nullptr, bracket);
  const V ph = hn::Mul(c.disc, h);
  const TPair product{ph, ProductError(c.disc, h, ph)};
  M rounding;
  const V value = ScaledRounded<true>(product, kOneRounding, nullptr, rounding);
  good = hn::And(bracket, rounding);
  return value;
}

// The European node of any non-negative lanes whose values cannot overflow.
// Far out of the money whole blocks are tiny; a block on the edge of that
// region is computed both ways.
//
// Zeros: if given, lanes whose successors are both +0, whose value is +0
// (p 0 + q 0 and disc times it, p, q and disc finite and positive). They
// are not taken as tiny, and their value is replaced, so that a block whose
// lanes belong to different lattices, some of them out of the money there,
// need not be computed both ways for them.
HWY_INLINE V EuropeanNode(const TWeights& c, V a, V b, M& good, const M* zeros = nullptr) {
  const M tiny = zeros ? hn::AndNot(*zeros, TinyLanes(a, b)) : TinyLanes(a, b);
  V value;
  if (NoneOf(tiny)) {
    value = OrdinaryEuropeanNode(c, a, b, good);
  } else {
    M tinyGood;
    const V small = TinyEuropeanNode(c, a, b, tinyGood);
    if (AllOf(tiny)) {
      good = tinyGood;
      value = small;
    } else {
      M ordinaryGood;
      const V ordinary = OrdinaryEuropeanNode(c, a, b, ordinaryGood);
      good = hn::Or(hn::AndNot(tiny, ordinaryGood), hn::And(tiny, tinyGood));
      value = hn::IfThenElse(tiny, small, ordinary);
    }
  }
  if (!zeros) return value;
  good = hn::Or(good, *zeros);
  return hn::IfThenZeroElse(*zeros, value);
}

// Out[i] = the European node of A[i] and B[i]; Out = B with A = B + 1 works
// in place.
void EuropeanNodesImpl(const TWeights& constants, const TScalar& scalar, const double* a,
                       const double* b, double* out, int32_t count) {
  // A copy the loop can keep in registers: stores of doubles may alias a
  // vector in memory, so one read through a reference is reloaded per block.
  const TWeights c = constants;
  const double* const in[2] = {a, b};
  ForEachBlock<false>(
      in, out, count,
      [&](const V(&v)[2], M& good) KORVEL_KERNEL { return EuropeanNode(c, v[0], v[1], good); },
      [&](const double(&o)[2]) { return scalar.European(o[0], o[1]); });
}

void EuropeanNodes(const TLattice& L, const double* A, const double* B, double* Out,
                   int32_t Count) {
  const TScalar scalar(L);
  EuropeanNodesImpl(Weights(scalar), scalar, A, B, Out, Count);
}

// Values that come out +0 at either end of [lo, hi] (far out of the money
// they underflow) leave the range: like the entries outside it they are +0,
// so the nodes above them hold +0 too and need no computing. The entry just
// outside the range, read as a successor, is always one of those +0.
void EuropeanBackward(const TLattice& L, double* e, int32_t lo, int32_t hi, TRowPoll& Poll) {
  const TScalar scalar(L);
  const TWeights c = Weights(scalar);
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

}  // namespace korvel::passes::vec::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // KORVEL_PRICING_VECTOR_EUROPEAN_INL_H_
