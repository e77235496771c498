#include "pricing/BinomialPasses.h"

#include <cstddef>

#include "platform/Float.h"

namespace korvel::passes {

namespace {

inline size_t RowStart(int32_t i) {
  return static_cast<size_t>(i) * (static_cast<size_t>(i) + 1) / 2;
}

// A payoff's result enters the lattice like any stored value: a NaN or an
// infinity from a caller's own function is a fault, not a value.
inline double CheckedPayoff(TPayoffFunc Payoff, double Spot, double Strike) {
  return fp::ToDouble(Payoff(Spot, Strike));
}

}  // namespace

double European(const TLattice& L, TPayoffFunc Payoff, double* e) {
  const int32_t n = L.n;
  const Extended u = L.u;
  const Extended d = L.d;
  e[0] = L.S;
  for (int32_t k = 1; k <= n; ++k) {
    for (int32_t j = k; j >= 1; --j) e[j] = fp::ToDouble(u * e[j - 1]);
    e[0] = fp::ToDouble(d * e[0]);
  }
  for (int32_t i = 0; i <= n; ++i) e[i] = CheckedPayoff(Payoff, e[i], L.K);
  const Extended p = L.p;
  const Extended q = 1.0L - p;
  const Extended disc = L.disc;
  for (int32_t k = n; k >= 1; --k) {
    for (int32_t j = 0; j < k; ++j) {
      const double h = fp::ToDouble(p * e[j + 1] + q * e[j]);
      e[j] = fp::ToDouble(disc * h);
    }
  }
  return e[0];
}

double American(const TLattice& L, TPayoffFunc Payoff, double* P, double* V) {
  const int32_t n = L.n;
  const Extended u = L.u;
  const Extended d = L.d;
  P[0] = L.S;
  for (int32_t k = 1; k <= n; ++k) {
    const double* prev = P + RowStart(k - 1);
    double* cur = P + RowStart(k);
    for (int32_t j = k; j >= 1; --j) cur[j] = fp::ToDouble(u * prev[j - 1]);
    cur[0] = fp::ToDouble(d * prev[0]);
  }
  {
    const double* prices = P + RowStart(n);
    double* values = V + RowStart(n);
    for (int32_t j = 0; j <= n; ++j) values[j] = CheckedPayoff(Payoff, prices[j], L.K);
  }
  const Extended p = L.p;
  const Extended q = 1.0L - p;
  const Extended disc = L.disc;
  for (int32_t i = n - 1; i >= 0; --i) {
    const double* next = V + RowStart(i + 1);
    const double* prices = P + RowStart(i);
    double* values = V + RowStart(i);
    for (int32_t j = 0; j <= i; ++j) {
      const double hold = fp::ToDouble((p * next[j + 1] + q * next[j]) * disc);
      const double exercise = CheckedPayoff(Payoff, prices[j], L.K);
      values[j] = fp::Greater(hold, exercise) ? hold : exercise;
    }
  }
  return V[0];
}

}  // namespace korvel::passes
