#pragma once
// The European backward induction.

#include "pricing/Binomial.h"
#include "pricing/PassLattice.h"
#include "pricing/PassPlan.h"
#include "pricing/RowPoll.h"

namespace korvel::passes {

// The value now of Payoff at expiry, from the expiry prices, in the form
// Plan names (made for this valuation); Work holds n + 1 doubles and may be
// Expiry itself.
double European(const TLattice& L, const TPassPlan& Plan, TPayoffFunc Payoff, const double* Expiry,
                double* Work, TRowPoll& Poll);

}  // namespace korvel::passes
