#pragma once
// The forward and backward passes over the lattice, shared by the pricers:
// a valuation plans its passes once (PassPlan.h), then builds the prices
// (ForwardPass.h) and runs the European or American induction
// (EuropeanPasses.h, AmericanPasses.h) as the plan says.
//
// Each pass has a checked form, a straight transcription that raises every
// arithmetic fault where it happens, and, for the library's own payoffs, a
// fast form that runs the same arithmetic in the same order without a test
// per stored value. A stored value can only become infinite or NaN through a
// fault, and such a value always reaches the value now (or a tested node),
// so the fast form tests little and, when it finds a non-finite value, the
// caller reruns the checked form, which raises the fault with its message.
// The library's payoffs have no side effects, so the rerun is invisible.

#include "pricing/AmericanPasses.h"  // IWYU pragma: export
#include "pricing/AmericanRows.h"    // IWYU pragma: export
#include "pricing/EuropeanPasses.h"  // IWYU pragma: export
#include "pricing/ForwardPass.h"     // IWYU pragma: export
#include "pricing/PassLattice.h"     // IWYU pragma: export
#include "pricing/PassPlan.h"        // IWYU pragma: export
#include "pricing/RowPoll.h"         // IWYU pragma: export
