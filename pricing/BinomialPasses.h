#pragma once
// The forward and backward passes over the lattice, shared by the pricers.

#include <cstdint>

#include "pricing/Binomial.h"

namespace korvel::passes {

// What a valuation reads of the pricer's fields.
struct TLattice {
  double S;
  double K;
  double u;
  double d;
  double p;
  double disc;
  int32_t n;
};

// n + 1 as a 32-bit signed integer, wrapping as the fixed-width sum does
// (n = 2^31 - 1 gives a negative count).
inline int32_t NodeCount(int32_t n) {
  return static_cast<int32_t>(static_cast<uint32_t>(n) + 1u);
}

// Both return the value now, or throw; Work holds n + 1 doubles for the
// European pass, Prices and Values (n + 1)(n + 2)/2 each for the American
// one. n >= 0.
double European(const TLattice& L, TPayoffFunc Payoff, double* Work);
double American(const TLattice& L, TPayoffFunc Payoff, double* Prices, double* Values);

}  // namespace korvel::passes
