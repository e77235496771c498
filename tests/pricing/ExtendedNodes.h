#pragma once
// One American node as the plain passes form it in the extended format, the
// reference the vector forms' node tests compare with bit for bit.

#include "pricing/BinomialPasses.h"

namespace korvel::testing_paths {

// The hold value of the successors Up and Down.
inline double PlainHold(const passes::TLattice& L, double Up, double Down) {
  const long double p = L.p, q = 1.0L - p;
  return static_cast<double>((p * Up + q * Down) * static_cast<long double>(L.disc));
}

// The exercise value at Price.
inline double PlainExercise(const passes::TLattice& L, double Price, bool Put) {
  const long double k = L.K;
  if (Put) return L.K > Price ? static_cast<double>(k - Price) : 0.0;
  return Price > L.K ? static_cast<double>(Price - k) : 0.0;
}

// The larger of the two; exercise wins a tie.
inline double PlainAmericanNode(const passes::TLattice& L, double Up, double Down, double Price,
                                bool Put) {
  const double hold = PlainHold(L, Up, Down);
  const double exercise = PlainExercise(L, Price, Put);
  return hold > exercise ? hold : exercise;
}

}  // namespace korvel::testing_paths
