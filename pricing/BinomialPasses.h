#pragma once
// The forward and backward passes over the lattice, shared by the pricers.
//
// Each pass has a checked form, a straight transcription that raises every
// arithmetic fault where it happens, and, for the library's own payoffs, a
// fast form that runs the same arithmetic in the same order without a test
// per stored value. A stored value can only become infinite or NaN through a
// fault, and such a value always reaches the value now (or a tested node),
// so the fast form tests little and, when it finds a non-finite value, the
// caller reruns the checked form, which raises the fault with its message.
// The library's payoffs have no side effects, so the rerun is invisible.

#include <cstddef>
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

// Offset of row i in a triangular lattice stored row after row.
inline size_t RowStart(int32_t i) {
  return static_cast<size_t>(i) * (static_cast<size_t>(i) + 1) / 2;
}

// The stock prices at expiry, built in place in Row (n + 1 doubles) by the
// in-place forward recurrence. Throws on overflow.
void BuildExpiryRow(const TLattice& L, double* Row);

// The whole price triangle, (n + 1)(n + 2)/2 doubles. Throws on overflow.
void BuildPriceTriangle(const TLattice& L, double* Prices);

// The value now of Payoff at expiry, from the expiry prices; Work holds
// n + 1 doubles and may be Expiry itself.
double European(const TLattice& L, TPayoffFunc Payoff, const double* Expiry, double* Work);

// The value now with exercise at every node, from the price triangle; Values
// is a triangle of the same shape.
double American(const TLattice& L, TPayoffFunc Payoff, const double* Prices, double* Values);

}  // namespace korvel::passes
