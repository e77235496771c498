#include "pricing/AmericanPasses.h"

#include <algorithm>

#include "pricing/PassPayoffs.h"
#include "pricing/VectorKernels.h"

namespace korvel::passes {

namespace {

// The hold value of a node formed in double, with the complement of p
// rounded to double: within 7 * 2^-53 of the exact hold value relatively
// (all terms are non-negative, so there is no cancellation) and within
// 2^-1070 absolutely in the subnormal range. Needs 0 <= p <= 1,
// non-negative values and no overflow anywhere.
struct TRoughHold {
  double p, q, disc;
  explicit TRoughHold(const TLattice& L)
      : p(L.p), q(static_cast<double>(1.0L - L.p)), disc(L.disc) {}
  // True when the exact hold value is certainly below Exercise.
  bool Below(const double* next, int32_t j, double Exercise) const {
    const double hold = (p * next[j + 1] + q * next[j]) * disc;
    return hold * (1 + 0x1p-46) + 0x1p-1000 < Exercise;
  }
};

// A node whose two successors are both +0 holds +0 and so takes its exercise
// value; [lo, hi] brackets the non-zero values of the row below. With
// kTested the hold and exercise values are tested at every node, because a
// non-finite hold value may lose to the exercise value and vanish; without,
// the caller has shown that no value can overflow.
template <class TPayoff, bool kTested>
bool AmericanFast(const TLattice& L, TAmericanRows& rows, double& price, TRowPoll& poll) {
  const int32_t n = L.n;
  const TStrike K(L.K);
  int32_t lo = n + 1;
  int32_t hi = -1;
  // The exercise values of nodes [first, last] of row i, tracking the
  // non-zero ones.
  auto exercise = [&](const double* prices, double* values, int32_t first, int32_t last) {
    for (int32_t j = first; j <= last; ++j) {
      const double x = TPayoff::Value(prices[j], K);
      if (kTested && !IsFinite(x)) return false;
      values[j] = x;
      if (x != 0) {
        lo = std::min(lo, j);
        hi = j;
      }
    }
    return true;
  };
  bool expiryFinite = true;
  const double* expiry = rows.Prices(n, poll);
  InPieces(poll, n + 1, [&](int32_t first, int32_t last) {
    expiryFinite = expiryFinite && exercise(expiry, rows.Values(n), first, last - 1);
  });
  if (!expiryFinite) return false;
  const Extended p = L.p;
  const Extended q = 1.0L - p;
  const Extended disc = L.disc;
  const TRoughHold rough(L);
  for (int32_t i = n - 1; i >= 0; --i) {
    poll.Step(i + 1);
    const double* next = rows.Values(i + 1);
    const double* prices = rows.Prices(i, poll);
    double* values = rows.Values(i);
    // Nodes [from, to] have a non-zero successor; the others exercise.
    const int32_t from = hi >= 0 ? std::max(lo - 1, 0) : i + 1;
    const int32_t to = hi >= 0 ? std::min(hi, i) : i;
    lo = i + 1;
    hi = -1;
    if (!exercise(prices, values, 0, from - 1)) return false;
    int32_t first = from;
    int32_t last = to;
    if constexpr (!kTested) {
      // Where the hold value is certainly below the exercise value the node
      // exercises without computing the hold value exactly.
      const int32_t step = TPayoff::kExerciseLow ? 1 : -1;
      int32_t& edge = TPayoff::kExerciseLow ? first : last;
      while (first <= last) {
        const double x = TPayoff::Value(prices[edge], K);
        if (!rough.Below(next, edge, x)) break;
        values[edge] = x;
        edge += step;
      }
    }
    for (int32_t j = first; j <= last; ++j) {
      const double hold = static_cast<double>((p * next[j + 1] + q * next[j]) * disc);
      const double x = TPayoff::Value(prices[j], K);
      // Both tests, without a branch between them.
      if (kTested && (int{!IsFinite(hold)} | int{!IsFinite(x)})) return false;
      values[j] = hold > x ? hold : x;
    }
    if (from <= to) {
      lo = std::min(lo, from);
      hi = to;
    }
    if (!exercise(prices, values, std::max(to + 1, from), i)) return false;
  }
  price = rows.Values(0)[0];
  return true;
}

double AmericanChecked(const TLattice& L, TPayoffFunc Payoff, TAmericanRows& rows, TRowPoll& poll) {
  const int32_t n = L.n;
  {
    const double* prices = rows.Prices(n, poll);
    double* values = rows.Values(n);
    InPieces(poll, n + 1, [&](int32_t first, int32_t last) {
      for (int32_t j = first; j < last; ++j) values[j] = CheckedPayoff(Payoff, prices[j], L.K);
    });
  }
  const Extended p = L.p;
  const Extended q = 1.0L - p;
  const Extended disc = L.disc;
  for (int32_t i = n - 1; i >= 0; --i) {
    poll.Step(i + 1);
    const double* next = rows.Values(i + 1);
    const double* prices = rows.Prices(i, poll);
    double* values = rows.Values(i);
    for (int32_t j = 0; j <= i; ++j) {
      const double hold = fp::ToDouble((p * next[j + 1] + q * next[j]) * disc);
      const double exercise = CheckedPayoff(Payoff, prices[j], L.K);
      values[j] = fp::Greater(hold, exercise) ? hold : exercise;
    }
  }
  return rows.Values(0)[0];
}

}  // namespace

double American(const TLattice& L, const TPassPlan& Plan, TPayoffFunc Payoff, TAmericanRows& Rows,
                TRowPoll& Poll) {
  double price = 0;
  if (Plan.Induction == TInduction::VectorRows || Plan.Induction == TInduction::VectorTiles)
    return Plan.Unit->American(L, Plan, Rows, Poll);
  const bool tested = Plan.Induction == TInduction::Tested;
  switch (Plan.Payoff) {
    case TFastPayoff::Call:
      if (tested ? AmericanFast<TCall, true>(L, Rows, price, Poll)
                 : AmericanFast<TCall, false>(L, Rows, price, Poll))
        return price;
      break;
    case TFastPayoff::Put:
      if (tested ? AmericanFast<TPut, true>(L, Rows, price, Poll)
                 : AmericanFast<TPut, false>(L, Rows, price, Poll))
        return price;
      break;
    case TFastPayoff::None:
      break;
  }
  return AmericanChecked(L, Payoff, Rows, Poll);
}

}  // namespace korvel::passes
