#pragma once
// The European call and put of a lattice without its backward induction.
//
// On the lattice the induction's value now is the risk-neutral expectation
// of the payoff over the n + 1 nodes at expiry, discounted n periods: node j
// (j up moves) has the weight C(n, j) p^j (1 - p)^(n - j). Summed in the
// extended format that takes O(n) operations instead of the induction's
// n^2 / 2. Its roundings differ from the induction's, which rounds every
// node to double, so the two agree closely but not to the last bit.

#include <array>
#include <optional>

#include "pricing/Binomial.h"

namespace korvel {

// The call's and the put's value now on Pricer's current set-up, or nothing
// where the sum does not stand in for the induction: probabilities outside
// (0, 1), a stock price or a down factor that is not positive, a period count
// the European valuation refuses, or a lattice whose prices or values come
// near the double range (the induction's own faults stay with it). Polls the
// pricer's work control about every 4096 nodes and advances its Steps by
// nothing.
std::optional<std::array<double, 2>> EuropeanLatticeSum(const TBinomialEuropean& Pricer);

}  // namespace korvel
