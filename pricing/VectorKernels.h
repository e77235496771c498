#pragma once
// The exact vector forms of the lattice passes, compiled for several vector
// units and chosen at run time: AVX-512 and AVX2 (with FMA) where the
// processor has them, and the emulated 128-bit unit, which any processor
// runs and the tests always exercise. Every form gives the same bits as the
// extended-precision arithmetic of the plain passes (see
// pricing/VectorExact-inl.h for why). Below AVX2 the plain passes run.

#include <cstdint>
#include <vector>

#include "pricing/BinomialPasses.h"

namespace korvel::passes::vec {

// American and European valuations of several lattices with the same
// period count, one lattice per vector lane, of the call, the put or both
// (AmericanLanes below).
struct TLanesJob {
  static constexpr int32_t kMaxLanes = 8;
  // The first Count (1 to the unit's Lanes) are valued; each must satisfy
  // the conditions of a vector induction (pricing/PassPlan.h, PlanLanes).
  TLattice Lattices[kMaxLanes];
  int32_t Count = 0;
  // The valuations wanted of the call and of the put, for the progress:
  // the call's induction runs over every lane when Calls > 0, the put's
  // when Puts > 0, both on the same prices.
  int32_t Calls = 0, Puts = 0;
  // The European valuations wanted of the call and of the put, likewise:
  // each induction runs over every lane before the American ones, on the
  // same prices; each lane must also satisfy EuropeanApplies
  // (PlanEuropeanLanes).
  int32_t EuropeanCalls = 0, EuropeanPuts = 0;
  // Scratch of LanesPrices(n, Lanes) and LanesValues(n, Lanes) doubles.
  double* Prices = nullptr;
  double* Values = nullptr;
  // Out: each valuation's value now and the values of its first rows, of
  // the call [0] and the put [1].
  TFirstNodes Nodes[2][kMaxLanes];
  // Out: the European valuations' values now and of their first rows, of
  // the call [0] and the put [1].
  TFirstNodes European[2][kMaxLanes];
};

// The scratch of a lanes pass: every row of the prices, node j of lane l
// at j Lanes + l, and two rows of option values likewise.
inline uint64_t LanesPrices(int32_t n, int32_t Lanes) {
  const auto rows = static_cast<uint64_t>(n) + 1;
  return rows * (rows + 1) / 2 * static_cast<uint64_t>(Lanes);
}
inline uint64_t LanesValues(int32_t n, int32_t Lanes) {
  return 2 * (static_cast<uint64_t>(n) + 1) * static_cast<uint64_t>(Lanes);
}

// One vector unit's forms of the passes, taken from Highway's dispatch
// tables (pricing/VectorTargets.cpp): a valuation's plan holds the unit, so
// every call of a pass goes to the unit it was planned with.
struct TKernels {
  const char* Name;
  int64_t Target;  // Highway's bit for the unit
  // The node forms: see the functions of the same name below.
  void (*Products)(double F, const double* X, double* Out, int32_t Count, bool InRange);
  void (*EuropeanNodes)(const TLattice& L, const double* A, const double* B, double* Out,
                        int32_t Count);
  void (*AmericanNodes)(const TLattice& L, const double* Next, const double* Prices, double* Values,
                        int32_t Count, bool Put);
  // The American value now, for the call or the put of a plan with a
  // vector induction (AmericanApplies, values that cannot overflow).
  double (*American)(const TLattice& L, const TPassPlan& Plan, TAmericanRows& Rows, TRowPoll& Poll);
  // The forward passes: the in-place expiry row, and entries [0, Count) of
  // the row of prices after Prev (InRange: PricesInRange holds).
  void (*ExpiryRow)(const TLattice& L, double* Row, TRowPoll& Poll, bool InRange);
  void (*PriceRow)(const TLattice& L, const double* Prev, double* Cur, int32_t Count, bool InRange);
  // Backward induction of the European value in place over Work, rows n
  // down to 1, computing only nodes that can differ from +0 ([Lo, Hi] in
  // row n).
  void (*EuropeanBackward)(const TLattice& L, double* Work, int32_t Lo, int32_t Hi, TRowPoll& Poll);
  // Doubles per vector.
  int32_t Lanes;
  // The valuations of Job, all at once across the lanes, with the same
  // bits as each one's own induction; Poll counts n rows per valuation
  // wanted (Step Calls, Puts, EuropeanCalls or EuropeanPuts times per row)
  // and is polled once per row.
  void (*AmericanLanes)(TLanesJob& Job, TRowPoll& Poll);
};

// The forms this processor can run, widest first; the emulated unit is
// always among them, last.
const std::vector<const TKernels*>& Available();

// The switches below are read by the planner alone (TPlanSwitches in
// pricing/PassPlan.h), once per valuation; a valuation in progress is not
// affected by a change.

// The forms a valuation planned now uses: the chosen ones (see Choose), else
// the widest native ones when the processor has AVX2 or better, as
// Highway's dispatch picks them; null when the vector forms are not allowed
// or the processor has neither.
const TKernels* Active();
// True when the passes use vector forms.
inline bool Enabled() {
  return Active() != nullptr;
}

// Allows or forbids the vector forms (the plain passes are the reference);
// returns the old value.
bool SetAllowed(bool Allowed);
bool Allowed();
// Makes the passes use Kernels (one of Available()), or the default choice
// for null; returns the old choice.
const TKernels* Choose(const TKernels* Kernels);
const TKernels* Chosen();

// Caps the width of the American induction's tiles (tests use narrow ones,
// so that a segment's rows outnumber a tile's columns); returns the old cap.
int32_t SetTileWidthLimit(int32_t Limit);
int32_t TileWidthLimit();
// The tiles' width for Layout under Limit: a multiple of 8, 0 when none fit.
int32_t TileWidth(const TAmericanLayout& Layout, int32_t Limit);

// Sets the switches above for its lifetime and restores them after, so that
// a failing test or an exception cannot leave them changed.
class TSwitches {
 public:
  TSwitches() = default;
  TSwitches(const TSwitches&) = delete;
  TSwitches& operator=(const TSwitches&) = delete;
  ~TSwitches() {
    SetAllowed(FAllowed);
    Choose(FChosen);
    SetTileWidthLimit(FTileWidth);
  }
  TSwitches& Allow(bool Allowed) {
    SetAllowed(Allowed);
    return *this;
  }
  TSwitches& Use(const TKernels* Kernels) {
    Choose(Kernels);
    return *this;
  }
  TSwitches& LimitTileWidth(int32_t Limit) {
    SetTileWidthLimit(Limit);
    return *this;
  }

 private:
  const bool FAllowed = vec::Allowed();
  const TKernels* const FChosen = Chosen();
  const int32_t FTileWidth = TileWidthLimit();
};

// The node forms through the active unit, which must exist (Enabled()), for
// tests and tools; the passes call the unit of their plan.

// Out[i] = X[i] * F as the extended format forms and stores it, for
// i < Count; Out = X + 1 is allowed (the in-place forward step).
// InRange: every product is known to lie well inside the normal range, as
// in a lattice under PricesInRange, which allows a cheaper check.
inline void Products(double F, const double* X, double* Out, int32_t Count, bool InRange = false) {
  Active()->Products(F, X, Out, Count, InRange);
}
// Out[i] = disc * (p * A[i] + (1 - p) * B[i]) with the European roundings,
// for non-negative A and B under EuropeanApplies; Out = B with A = B + 1 is
// allowed (the in-place backward step).
inline void EuropeanNodes(const TLattice& L, const double* A, const double* B, double* Out,
                          int32_t Count) {
  Active()->EuropeanNodes(L, A, B, Out, Count);
}
// Values[j] = the American node: max(hold from Next[j + 1] and Next[j],
// exercise at Prices[j]) for the call or the put, for j < Count, under
// AmericanApplies with non-negative values that cannot overflow; Values
// overlaps neither Next nor Prices.
inline void AmericanNodes(const TLattice& L, const double* Next, const double* Prices,
                          double* Values, int32_t Count, bool Put) {
  Active()->AmericanNodes(L, Next, Prices, Values, Count, Put);
}

// True when every price of the lattice lies well inside the normal range.
bool PricesInRange(const TLattice& L);
// True when the American induction runs in tiles of Width columns, on a
// lattice of several segments whose prices rise along the rows, with
// 0 < d <= 1 <= u.
bool TilesApply(const TLattice& L, const TAmericanLayout& Layout, int32_t Width);
// True when the European induction may run vectorised: p and its complement
// and disc not tiny, disc <= 1, values bounded well inside the double range.
bool EuropeanApplies(const TLattice& L);
// The same for the American induction, which also needs a positive strike
// (not tiny).
bool AmericanApplies(const TLattice& L);

}  // namespace korvel::passes::vec

namespace korvel::passes::avx512 {
// The switch of the time when AVX-512 was the only vector unit: false forces
// the plain passes whatever the unit.
inline bool SetAllowed(bool Allowed) {
  return vec::SetAllowed(Allowed);
}
}  // namespace korvel::passes::avx512
