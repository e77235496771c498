#pragma once
// The forward pass: the stock prices of the lattice, through the plan's
// vector unit or the plain products, which give the same numbers.

#include <cstdint>

#include "pricing/PassLattice.h"
#include "pricing/PassPlan.h"
#include "pricing/RowPoll.h"

namespace korvel::passes {

// The stock prices at expiry, built in place in Row (n + 1 doubles) by the
// in-place forward recurrence. Throws on overflow.
void BuildExpiryRow(const TLattice& L, const TPassPlan& Plan, double* Row, TRowPoll& Poll);

// The same for the valuation Plan was made for, which may need only the low
// prices (Plan.PutPrefix): then only those are built, the others are
// +infinity (Whole false), and the row serves no other valuation.
void BuildExpiryRow(const TLattice& L, const TPassPlan& Plan, double* Row, TRowPoll& Poll,
                    bool& Whole);

// The checkpoint rows of Layout, using Buffer as scratch. Throws on
// overflow. Returns the segment whose rows the buffer holds then, or -1.
int32_t BuildCheckpoints(const TLattice& L, const TAmericanLayout& Layout, const TPassPlan& Plan,
                         double* Checkpoints, double* Buffer, TRowPoll& Poll);

// The same for the valuation Plan was made for, which may need only part of
// each row (Plan.PutPrefix): then only that part is built (Whole false), and
// the rows serve no other valuation.
int32_t BuildCheckpoints(const TLattice& L, const TAmericanLayout& Layout, const TPassPlan& Plan,
                         double* Checkpoints, double* Buffer, TRowPoll& Poll, bool& Whole);

}  // namespace korvel::passes
