#pragma once
// The American backward induction.

#include "pricing/AmericanRows.h"
#include "pricing/Binomial.h"
#include "pricing/PassLattice.h"
#include "pricing/PassPlan.h"
#include "pricing/RowPoll.h"

namespace korvel::passes {

// The value now with exercise at every node, in the form Plan names (made
// for this valuation).
double American(const TLattice& L, const TPassPlan& Plan, TPayoffFunc Payoff, TAmericanRows& Rows,
                TRowPoll& Poll);

}  // namespace korvel::passes
