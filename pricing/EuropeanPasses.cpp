#include "pricing/EuropeanPasses.h"

#include <algorithm>

#include "pricing/ForwardPass.h"
#include "pricing/PassPayoffs.h"
#include "pricing/VectorKernels.h"

namespace korvel::passes {

namespace {

// Entries outside [lo, hi] are +0 and stay +0: p * 0 + (1 - p) * 0 is +0
// for any finite p, and so is disc times it. Only the nodes that can differ
// from zero are computed; a non-finite entry counts as non-zero and so
// reaches entry 0.
template <class TPayoff>
bool EuropeanFast(const TLattice& L, const TPassPlan& plan, const double* expiry, double* e,
                  double& price, TRowPoll& poll) {
  const int32_t n = L.n;
  const TStrike K(L.K);
  int32_t lo = n + 1;
  int32_t hi = -1;
  InPieces(poll, n + 1, [&](int32_t first, int32_t last) {
    for (int32_t i = first; i < last; ++i) {
      e[i] = TPayoff::Value(expiry[i], K);
      if (e[i] != 0) {
        lo = std::min(lo, i);
        hi = i;
      }
    }
  });
  const Extended p = L.p;
  const Extended q = 1.0L - p;
  const Extended disc = L.disc;
  if (hi >= 0 && plan.Induction == TInduction::VectorRows) {
    plan.Unit->EuropeanBackward(L, e, lo, hi, poll);
  } else if (hi >= 0) {
    for (int32_t k = n; k >= 1; --k) {
      poll.Step(k);
      lo = std::max(lo - 1, 0);
      hi = std::min(hi, k - 1);
      for (int32_t j = lo; j <= hi; ++j) {
        const double h = static_cast<double>(p * e[j + 1] + q * e[j]);
        e[j] = static_cast<double>(disc * h);
      }
    }
  }
  price = e[0];
  return IsFinite(price);
}

double EuropeanChecked(const TLattice& L, TPayoffFunc Payoff, const double* expiry, double* e,
                       TRowPoll& poll) {
  const int32_t n = L.n;
  InPieces(poll, n + 1, [&](int32_t first, int32_t last) {
    for (int32_t i = first; i < last; ++i) e[i] = CheckedPayoff(Payoff, expiry[i], L.K);
  });
  const Extended p = L.p;
  const Extended q = 1.0L - p;
  const Extended disc = L.disc;
  for (int32_t k = n; k >= 1; --k) {
    poll.Step(k);
    for (int32_t j = 0; j < k; ++j) {
      const double h = fp::ToDouble(p * e[j + 1] + q * e[j]);
      e[j] = fp::ToDouble(disc * h);
    }
  }
  return e[0];
}

}  // namespace

double European(const TLattice& L, const TPassPlan& Plan, TPayoffFunc Payoff, const double* Expiry,
                double* Work, TRowPoll& Poll) {
  double price = 0;
  switch (Plan.Payoff) {
    case TFastPayoff::Call:
      if (EuropeanFast<TCall>(L, Plan, Expiry, Work, price, Poll)) return price;
      break;
    case TFastPayoff::Put:
      if (EuropeanFast<TPut>(L, Plan, Expiry, Work, price, Poll)) return price;
      break;
    case TFastPayoff::None:
      return EuropeanChecked(L, Payoff, Expiry, Work, Poll);
  }
  // The fast form found a fault. When the expiry prices shared the work
  // array they are gone: build them again (the same numbers) first.
  if (Expiry == Work) BuildExpiryRow(L, Plan, Work, Poll);
  return EuropeanChecked(L, Payoff, Expiry, Work, Poll);
}

}  // namespace korvel::passes
