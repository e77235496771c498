// The American (and European) inductions of several small lattices at
// once, one per vector lane: a row of a small lattice fills few vectors,
// while one vector can hold the same node of as many lattices as it has
// lanes.
//
// Each lane has its own constants (S, K, u, d, p, disc), so the node forms
// of the one-lattice induction (VectorAmerican-inl.h) apply lane by lane
// unchanged: they take their constants as vectors, and every argument they
// rest on is one about a single lane ([E1]-[E9], [E11], [E13]). A lane that
// fails a check is recomputed by its own lattice's extended-format formula
// [E10]. The stock prices are the forward pass's rounded products [E1, E2],
// row k entry 0 from d times entry 0 of row k - 1, entry j from u times
// entry j - 1, so every lane holds the bits of its lattice's own pass.
//
// Every row of the prices is kept (the lattices are small): row i starts at
// node i (i + 1) / 2, node j of lane l at j kLanes + l. Unlike the
// one-lattice induction, no node is left out as known to be +0: a node whose
// successors are +0 in every lane takes its exercise value, which is what
// max(hold, exercise) gives there. The lanes of a block belong to different
// lattices and often disagree on AmericanNode's early exits; it is faster
// all the same than forming every hold value (measured on AVX2).

#if defined(KORVEL_PRICING_VECTOR_LANES_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef KORVEL_PRICING_VECTOR_LANES_INL_H_
#undef KORVEL_PRICING_VECTOR_LANES_INL_H_
#else
#define KORVEL_PRICING_VECTOR_LANES_INL_H_
#endif

#include <array>
#include <cstdint>
#include <utility>

#include "hwy/highway.h"
#include "pricing/BinomialPasses.h"
#include "pricing/VectorAmerican-inl.h"
#include "pricing/VectorEuropean-inl.h"
#include "pricing/VectorExact-inl.h"
#include "pricing/VectorKernels.h"
#include "pricing/VectorScalar.h"

HWY_BEFORE_NAMESPACE();
namespace korvel::passes::vec::HWY_NAMESPACE {

int32_t LaneCount() {
  return kLanes;
}

using TLaneScalars = std::array<TScalar, kLanes>;

template <size_t... I>
TLaneScalars LaneScalars(const TLattice* lattices, std::index_sequence<I...>) {
  return {TScalar(lattices[I])...};
}

// The constants of each lane's lattice in its lane: the one-lattice
// constants, lane by lane. The strike's shortcut in Exercise holds only
// where it holds for every lane.
HWY_INLINE TAmericanConstants LaneConstants(const TLaneScalars& s) {
  constexpr int kFields = 10;
  HWY_ALIGN double f[kFields][kLanes];
  bool strikeInRange = true;
  for (int32_t l = 0; l < kLanes; ++l) {
    const TAmericanConstants c = AmericanConstants(s[l]);
    const V fields[kFields] = {c.hold.ph,     c.hold.pl,  c.hold.qh, c.hold.ql, c.strike,
                               c.minusStrike, c.fitsFrom, c.fitsTo,  c.boundP,  c.boundQ};
    for (int k = 0; k < kFields; ++k) f[k][l] = hn::GetLane(fields[k]);
    strikeInRange = strikeInRange && c.strikeInRange;
  }
  const D d;
  return {{hn::Load(d, f[0]), hn::Load(d, f[1]), hn::Load(d, f[2]), hn::Load(d, f[3])},
          hn::Load(d, f[4]),
          hn::Load(d, f[5]),
          hn::Load(d, f[6]),
          hn::Load(d, f[7]),
          hn::Load(d, f[8]),
          hn::Load(d, f[9]),
          strikeInRange};
}

// Stores R at Out, the lanes not in Good from Scalar(Lane) [E10]. Out
// overlaps no operand, so the scalar form reads them where they are.
template <class TScalarFn>
HWY_INLINE void StoreLanes(V r, M good, double* out, const TScalarFn& scalar) {
  hn::StoreU(r, D(), out);
  if (AllOf(good)) return;
  uint8_t bits[8] = {};
  hn::StoreMaskBits(D(), good, bits);
  for (unsigned bad = ~unsigned{bits[0]} & ((1u << kLanes) - 1); bad != 0; bad &= bad - 1) {
    const int lane = __builtin_ctz(bad);
    out[lane] = scalar(lane);
  }
}

// Out[j kLanes ...] for j < Count, a block per node: Node(j, Good) gives
// node j, Scalar(j, Lane) one lane of it [E10]. Two nodes at a time, both
// formed before either is stored: two blocks in flight hide the latency of
// each, and one test covers both checks where they pass.
template <class TNode, class TScalarFn>
HWY_INLINE void ForEachNode(int32_t count, double* out, const TNode& node,
                            const TScalarFn& scalar) {
  const D tag;
  int32_t j = 0;
  for (; j + 1 < count; j += 2) {
    M good0, good1;
    const V r0 = node(j, good0);
    const V r1 = node(j + 1, good1);
    if (AllOf(hn::And(good0, good1))) {
      hn::StoreU(r0, tag, out + j * kLanes);
      hn::StoreU(r1, tag, out + (j + 1) * kLanes);
    } else {
      StoreLanes(r0, good0, out + j * kLanes, [&](int l) { return scalar(j, l); });
      StoreLanes(r1, good1, out + (j + 1) * kLanes, [&](int l) { return scalar(j + 1, l); });
    }
  }
  if (j < count) {
    M good;
    const V r = node(j, good);
    StoreLanes(r, good, out + j * kLanes, [&](int l) { return scalar(j, l); });
  }
}

inline uint64_t RowStart(int32_t i) {
  const auto k = static_cast<uint64_t>(i);
  return k * (k + 1) / 2 * kLanes;
}

// The stock prices of every lane, all rows [E1, E2]; PricesInRange holds
// for each lattice.
inline void LanePrices(const TLattice (&lattices)[kLanes], double* prices, const TRowPoll& poll) {
  HWY_ALIGN double s[kLanes], u[kLanes], d[kLanes];
  std::array<Extended, kLanes> uExt{}, dExt{};
  for (int32_t l = 0; l < kLanes; ++l) {
    s[l] = lattices[l].S;
    u[l] = lattices[l].u;
    d[l] = lattices[l].d;
    uExt[l] = u[l];
    dExt[l] = d[l];
  }
  const D tag;
  const V uv = hn::Load(tag, u);
  const V dv = hn::Load(tag, d);
  hn::StoreU(hn::Load(tag, s), tag, prices);
  const int32_t n = lattices[0].n;
  for (int32_t i = 1; i <= n; ++i) {
    poll.Row();
    const double* prev = prices + RowStart(i - 1);
    double* cur = prices + RowStart(i);
    // Entry 0 from d, entries 1 to i from u times the entry before.
    M firstGood;
    const V first = Product<true>(dv, hn::LoadU(tag, prev), firstGood);
    StoreLanes(first, firstGood, cur, [&](int l) { return TScalar::Product(dExt[l], prev[l]); });
    ForEachNode(
        i, cur + kLanes,
        [&](int32_t j, M& good)
            KORVEL_KERNEL { return Product<true>(uv, hn::LoadU(tag, prev + j * kLanes), good); },
        [&](int32_t j, int l) { return TScalar::Product(uExt[l], prev[j * kLanes + l]); });
  }
}

// Lane l of the values of a row, nodes [0, Count), into Out.
inline void KeepRow(const double* values, int32_t lane, int32_t count, double* out) {
  for (int32_t j = 0; j < count; ++j) out[j] = values[j * kLanes + lane];
}

// The induction of the call or the put over the prices of every lane, its
// values and first nodes into Nodes.
template <bool kPut>
void LaneInduction(const TLaneScalars& scalars, const TAmericanConstants& constants, int32_t n,
                   const double* prices, double* valueRows, int32_t steps, int32_t count,
                   TFirstNodes* nodes, TRowPoll& poll) {
  const TAmericanConstants c = constants;  // kept in registers, as in AmericanNodesImpl
  const D tag;
  double* const rows[2] = {valueRows, valueRows + (static_cast<uint64_t>(n) + 1) * kLanes};
  const double* expiry = prices + RowStart(n);
  ForEachNode(
      n + 1, rows[n & 1],
      [&](int32_t j, M& good)
          KORVEL_KERNEL { return Exercise<kPut>(c, hn::LoadU(tag, expiry + j * kLanes), good); },
      [&](int32_t j, int l) { return scalars[l].template Exercise<kPut>(expiry[j * kLanes + l]); });
  for (int32_t i = n - 1; i >= 0; --i) {
    for (int32_t k = 0; k < steps; ++k) poll.Step(i + 1);
    const double* next = rows[(i + 1) & 1];
    if (i <= 1)
      for (int32_t l = 0; l < count; ++l)
        KeepRow(next, l, i + 2, i == 1 ? nodes[l].Row2 : nodes[l].Row1);
    const double* row = prices + RowStart(i);
    ForEachNode(
        i + 1, rows[i & 1],
        [&](int32_t j, M& good) KORVEL_KERNEL {
          const V a = hn::LoadU(tag, next + (j + 1) * kLanes);
          const V b = hn::LoadU(tag, next + j * kLanes);
          const V price = hn::LoadU(tag, row + j * kLanes);
          // Far out of the money in every lane both successors are +0: the
          // hold value is +0 there, and exercise wins the tie. Where only
          // some lanes are, the others decide the form.
          const M zeros = hn::Eq(hn::Max(a, b), hn::Zero(tag));
          if (AllOf(zeros)) return Exercise<kPut>(c, price, good);
          if (NoneOf(zeros)) return AmericanNode<kPut>(c, a, b, price, good);
          return AmericanNode<kPut>(c, a, b, price, good, &zeros);
        },
        [&](int32_t j, int l) {
          return scalars[l].template American<kPut>(next[(j + 1) * kLanes + l],
                                                    next[j * kLanes + l], row[j * kLanes + l]);
        });
  }
  for (int32_t l = 0; l < count; ++l) nodes[l].Row0 = rows[0][l];
}

// The European induction of the call or the put over the expiry prices of
// every lane, its values and first nodes into Nodes. The payoffs are each
// lane's own formula, with the bits of the one-lattice pass's inlined
// payoffs; the nodes are the one-lattice node form (VectorEuropean-inl.h)
// with each lane's weights in its lane, whose arguments are about a single
// lane [E1]-[E6], a lane it cannot decide by its lattice's own formula
// [E10]. The one-lattice pass leaves out nodes known to be +0; here they
// are formed, and two successors +0 give +0 there as well (EuropeanNode's
// Zeros).
template <bool kPut>
void LaneEuropean(const TLaneScalars& scalars, int32_t n, const double* prices, double* valueRows,
                  int32_t steps, int32_t count, TFirstNodes* nodes, TRowPoll& poll) {
  // Each lane's weights are the one-lattice weights of its lattice.
  HWY_ALIGN double w[4][kLanes];
  for (int32_t l = 0; l < kLanes; ++l) {
    const TWeights one = Weights(scalars[l]);
    w[0][l] = hn::GetLane(one.p);
    w[1][l] = hn::GetLane(one.qh);
    w[2][l] = hn::GetLane(one.ql);
    w[3][l] = hn::GetLane(one.disc);
  }
  const D tag;
  const TWeights c{hn::Load(tag, w[0]), hn::Load(tag, w[1]), hn::Load(tag, w[2]),
                   hn::Load(tag, w[3])};
  double* const rows[2] = {valueRows, valueRows + (static_cast<uint64_t>(n) + 1) * kLanes};
  const double* expiry = prices + RowStart(n);
  double* const last = rows[n & 1];
  for (int32_t j = 0; j <= n; ++j)
    for (int32_t l = 0; l < kLanes; ++l)
      last[j * kLanes + l] = scalars[l].template Exercise<kPut>(expiry[j * kLanes + l]);
  for (int32_t i = n - 1; i >= 0; --i) {
    for (int32_t k = 0; k < steps; ++k) poll.Step(i + 1);
    const double* next = rows[(i + 1) & 1];
    if (i <= 1)
      for (int32_t l = 0; l < count; ++l)
        KeepRow(next, l, i + 2, i == 1 ? nodes[l].Row2 : nodes[l].Row1);
    ForEachNode(
        i + 1, rows[i & 1],
        [&](int32_t j, M& good) KORVEL_KERNEL {
          const V a = hn::LoadU(tag, next + (j + 1) * kLanes);
          const V b = hn::LoadU(tag, next + j * kLanes);
          // Out of the money in every lane: +0. Where only some lanes are,
          // the others decide the form.
          const M zeros = hn::Eq(hn::Max(a, b), hn::Zero(tag));
          if (AllOf(zeros)) {
            good = zeros;
            return hn::Zero(tag);
          }
          if (NoneOf(zeros)) return EuropeanNode(c, a, b, good);
          return EuropeanNode(c, a, b, good, &zeros);
        },
        [&](int32_t j, int l) {
          return scalars[l].European(next[(j + 1) * kLanes + l], next[j * kLanes + l]);
        });
  }
  for (int32_t l = 0; l < count; ++l) nodes[l].Row0 = rows[0][l];
}

void AmericanLanes(TLanesJob& Job, TRowPoll& Poll) {
  // Lanes beyond the valuations repeat the first lattice: their work is
  // thrown away.
  TLattice lattices[kLanes];
  for (int32_t l = 0; l < kLanes; ++l) lattices[l] = Job.Lattices[l < Job.Count ? l : 0];
  const int32_t n = lattices[0].n;
  const TLaneScalars scalars = LaneScalars(lattices, std::make_index_sequence<kLanes>());
  const TAmericanConstants c = LaneConstants(scalars);
  for (auto* kinds : {&Job.Nodes, &Job.European})
    for (auto& kind : *kinds)
      for (TFirstNodes& nodes : kind) nodes = TFirstNodes{};
  LanePrices(lattices, Job.Prices, Poll);
  if (Job.EuropeanCalls > 0)
    LaneEuropean<false>(scalars, n, Job.Prices, Job.Values, Job.EuropeanCalls, Job.Count,
                        Job.European[0], Poll);
  if (Job.EuropeanPuts > 0)
    LaneEuropean<true>(scalars, n, Job.Prices, Job.Values, Job.EuropeanPuts, Job.Count,
                       Job.European[1], Poll);
  if (Job.Calls > 0)
    LaneInduction<false>(scalars, c, n, Job.Prices, Job.Values, Job.Calls, Job.Count, Job.Nodes[0],
                         Poll);
  if (Job.Puts > 0)
    LaneInduction<true>(scalars, c, n, Job.Prices, Job.Values, Job.Puts, Job.Count, Job.Nodes[1],
                        Poll);
}

}  // namespace korvel::passes::vec::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // KORVEL_PRICING_VECTOR_LANES_INL_H_
