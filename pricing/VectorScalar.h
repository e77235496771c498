#pragma once
// The extended-format formulas of the lattice nodes, for the lanes that the
// vector forms cannot decide (argument [E10] in pricing/VectorExact-inl.h).

#include "platform/Float.h"
#include "pricing/BinomialPasses.h"

namespace korvel::passes::vec {

struct TScalar {
  Extended p, q, disc, k;
  double strike;
  explicit TScalar(const TLattice& L) : p(L.p), q(1.0L - p), disc(L.disc), k(L.K), strike(L.K) {}
  static double Product(Extended f, double x) { return static_cast<double>(f * x); }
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
  double Hold(double up, double down) const {
    return static_cast<double>((p * up + q * down) * disc);
  }
  template <bool kPut>
  double American(double up, double down, double spot) const {
    const double hold = Hold(up, down);
    const double x = Exercise<kPut>(spot);
    return hold > x ? hold : x;
  }
};

}  // namespace korvel::passes::vec
