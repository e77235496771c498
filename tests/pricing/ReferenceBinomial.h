#pragma once
// A deliberately plain transcription of the lattice algorithms in long double,
// written independently of the pricers: full triangles as vectors of rows, no
// reuse, no shortcuts. Valid for inputs where nothing fails (finite fields,
// n >= 0). The tests compare the pricers with it bit for bit.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace korvel::reference {

struct Lattice {
  double dt, disc, u, d, p;
};

inline Lattice Derive(double T, double r, double sigma, double q, int32_t n, int32_t kind) {
  Lattice L{};
  L.dt = (long double)T / (long double)n;
  L.disc = expl(-(long double)r * (long double)L.dt);
  const double t = expl(((long double)r - (long double)q) * (long double)L.dt);
  const double v = expl((long double)sigma * (long double)sigma * (long double)L.dt);
  const double A = (1.0L / (long double)t + (long double)t * (long double)v) / 2.0L;
  if (kind == 0) {
    L.d = (long double)A - sqrtl((long double)A * (long double)A - 1.0L);
    L.u = sqrtl((long double)A * (long double)A - 1.0L) + (long double)A;
    L.p = ((long double)t - (long double)L.d) / ((long double)L.u - (long double)L.d);
  } else {
    L.d = (long double)t * (1.0L - sqrtl((long double)v - 1.0L));
    L.u = (long double)t * (1.0L + sqrtl((long double)v - 1.0L));
    L.p = 0.5;
  }
  return L;
}

inline double Call(double spot, double strike) {
  const long double diff = (long double)spot - (long double)strike;
  return diff > 0 ? (double)diff : 0.0;
}

inline double Put(double spot, double strike) {
  const long double diff = (long double)strike - (long double)spot;
  return diff > 0 ? (double)diff : 0.0;
}

using Payoff = double (*)(double, double);

inline std::vector<std::vector<double>> Prices(double S, const Lattice& L, int32_t n) {
  std::vector<std::vector<double>> P(n + 1);
  for (int32_t i = 0; i <= n; ++i) P[i].assign(i + 1, 0.0);
  P[0][0] = S;
  for (int32_t k = 1; k <= n; ++k) {
    for (int32_t j = k; j >= 1; --j) P[k][j] = (long double)L.u * (long double)P[k - 1][j - 1];
    P[k][0] = (long double)L.d * (long double)P[k - 1][0];
  }
  return P;
}

// Values of rows 0 to 2 of a valuation, row i holding i + 1 values.
using FirstRows = std::vector<std::vector<double>>;

// With first, also the values of rows 0 to min(n, 2).
inline double European(double S, double K, const Lattice& L, int32_t n, Payoff payoff,
                       FirstRows* first = nullptr) {
  std::vector<double> e = Prices(S, L, n)[n];
  for (int32_t i = 0; i <= n; ++i) e[i] = payoff(e[i], K);
  if (first) first->assign(std::min(n, 2) + 1, {});
  if (first && n <= 2) (*first)[n].assign(e.begin(), e.end());
  for (int32_t k = n; k >= 1; --k) {
    for (int32_t j = 0; j < k; ++j) {
      const double h =
          (long double)L.p * (long double)e[j + 1] + (1.0L - (long double)L.p) * (long double)e[j];
      e[j] = (long double)L.disc * (long double)h;
    }
    if (first && k <= 3) (*first)[k - 1].assign(e.begin(), e.begin() + k);
  }
  return e[0];
}

inline double American(double S, double K, const Lattice& L, int32_t n, Payoff payoff,
                       FirstRows* first = nullptr) {
  const auto P = Prices(S, L, n);
  std::vector<std::vector<double>> V(n + 1);
  for (int32_t i = 0; i <= n; ++i) V[i].assign(i + 1, 0.0);
  for (int32_t j = 0; j <= n; ++j) V[n][j] = payoff(P[n][j], K);
  for (int32_t i = n - 1; i >= 0; --i) {
    for (int32_t j = 0; j <= i; ++j) {
      const double C = ((long double)L.p * (long double)V[i + 1][j + 1] +
                        (1.0L - (long double)L.p) * (long double)V[i + 1][j]) *
                       (long double)L.disc;
      const double X = payoff(P[i][j], K);
      V[i][j] = C > X ? C : X;
    }
  }
  if (first) first->assign(V.begin(), V.begin() + std::min(n, 2) + 1);
  return V[0][0];
}

}  // namespace korvel::reference
