#pragma once
// The plan of one valuation: which form each pass takes, decided once, from
// the lattice and the switches, before any pass runs.
//
// Each pass has a checked form, a straight transcription that raises every
// arithmetic fault where it happens, and, for the library's own payoffs, a
// fast form that runs the same arithmetic in the same order without a test
// per stored value. The fast forms run plain or through a vector unit; the
// plan names which. A fast form that meets a fault hands over to the
// checked form, which raises it with its message: that fallback is the one
// choice made while a pass runs.

#include <cstdint>
#include <string>

#include "pricing/Binomial.h"
#include "pricing/PassLattice.h"

namespace korvel::passes {

namespace vec {
struct TKernels;
}

// The payoff a fast form inlines; None: the checked forms alone (a caller's
// own payoff, or a strike that is not finite).
enum class TFastPayoff { None, Call, Put };

// The form of the backward induction.
enum class TInduction {
  Checked,      // a test per stored value
  Tested,       // American, fast, testing each node: its values may overflow
  Plain,        // fast, in extended precision one node at a time
  VectorRows,   // the vector forms, row by row
  VectorTiles,  // American: the vector forms in tiles across a segment's rows
  // American: several small lattices of one period count at once, one per
  // vector lane, forward pass included; planned for a whole set of
  // valuations by pricing/LatticeLanes.h, which asks PlanLanes per lattice.
  VectorLanes
};

struct TPassPlan {
  TFastPayoff Payoff = TFastPayoff::None;
  // The vector unit of the forward products and of a vector induction;
  // null: the plain passes.
  const vec::TKernels* Unit = nullptr;
  // With a unit: every price lies well inside the normal range, which the
  // vector products may assume for a cheaper check.
  bool PricesInRange = false;
  // No value of the induction can overflow.
  bool ValuesBounded = false;
  TInduction Induction = TInduction::Checked;
  // The forward pass builds only the low prices a put reads; the rows then
  // serve no other valuation.
  bool PutPrefix = false;
  // Columns per tile, with VectorTiles (else 0).
  int32_t TileWidth = 0;

  bool operator==(const TPassPlan&) const = default;
};

// The process-wide switches (pricing/VectorKernels.h), as the planner reads
// them: nothing else does.
struct TPlanSwitches {
  const vec::TKernels* Unit;  // null: vector forms off or not available
  int32_t TileWidthLimit;
  static TPlanSwitches Current();
};

// The plan of a valuation of Payoff (null: the prices alone) on L; Layout is
// the American storage, null for a European valuation.
TPassPlan PlanValuation(const TLattice& L, TPayoffFunc Payoff, const TAmericanLayout* Layout,
                        const TPlanSwitches& Switches);
inline TPassPlan PlanValuation(const TLattice& L, TPayoffFunc Payoff,
                               const TAmericanLayout* Layout = nullptr) {
  return PlanValuation(L, Payoff, Layout, TPlanSwitches::Current());
}

// The periods up to which a lattice may join a lanes pass: beyond them its
// rows fill the vectors well and the lanes gain nothing (bench_binomial's
// BM_AmericanSet* on AVX2), while the kept rows of the prices grow with n^2.
inline constexpr int32_t kLanesPeriodLimit = 300;

// The plan of an American valuation of Payoff on L that may share a lanes
// pass: Induction is VectorLanes when it can (the library's payoff, a vector
// unit, prices in range, values that cannot overflow, AmericanApplies, at
// least one and at most kLanesPeriodLimit periods); otherwise the plan is
// PlanValuation's for the one-lattice induction.
TPassPlan PlanLanes(const TLattice& L, TPayoffFunc Payoff, const TPlanSwitches& Switches);
inline TPassPlan PlanLanes(const TLattice& L, TPayoffFunc Payoff) {
  return PlanLanes(L, Payoff, TPlanSwitches::Current());
}

// The same for a European valuation: VectorLanes when it can (as PlanLanes,
// with EuropeanApplies instead of AmericanApplies); otherwise
// PlanValuation's plan of the one-lattice induction.
TPassPlan PlanEuropeanLanes(const TLattice& L, TPayoffFunc Payoff, const TPlanSwitches& Switches);

// The plan in words, e.g. "put, AVX3, tiles of 256, put prefix": which path
// a valuation takes, for a debugger, a log line or a test message.
std::string Describe(const TPassPlan& Plan);

}  // namespace korvel::passes
