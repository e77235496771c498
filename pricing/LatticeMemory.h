#pragma once
// How much memory a lattice takes, and how large a lattice the memory
// available now holds: what a message about a lattice that did not fit
// tells the user.

#include <cstdint>

namespace korvel {

// Bytes the American valuation of Periods periods keeps, roughly (about
// 1.4 n sqrt(n) doubles); 0 for no periods.
double LatticeBytes(int32_t Periods);

// The largest period count up to High whose valuations pass the pricer's
// size checks (TBinomial::CheckSizes) in the memory available now; High
// itself when it passes, 0 when no count does.
int32_t MostPeriodsThatFit(int32_t High = INT32_MAX);

}  // namespace korvel
