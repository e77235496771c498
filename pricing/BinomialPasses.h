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

// Cancel and progress of one valuation of n rows. Every pass calls Row, or
// Step in the backward induction, once per lattice row; both throw ECancelled
// once a cancel is requested. Step also counts the row toward the control's
// Steps: the rows are published in batches (a shared counter written per row
// would cost more than a short row), only the first n rows count (a checked
// rerun after a fault does not count its rows twice), and Finish publishes
// the rest, so a valuation that completes has advanced Steps by exactly n.
// Without a control each call is one test of a null pointer.
class TRowPoll {
 public:
  TRowPoll(TWorkControl* Control, int32_t Rows)
      : FControl(Control), FLeft(Rows > 0 ? static_cast<uint32_t>(Rows) : 0) {}
  TRowPoll(const TRowPoll&) = delete;
  TRowPoll& operator=(const TRowPoll&) = delete;
  // A failed or cancelled valuation still reports the rows it did.
  ~TRowPoll() { Publish(); }

  void Row() const {
    if (FControl) FControl->CheckCancel();
  }
  // A row of the backward induction with Width nodes.
  void Step(int32_t Width) {
    if (!FControl) return;
    FControl->CheckCancel();
    if (FLeft == 0) return;
    --FLeft;
    ++FPending;
    FWork += static_cast<uint32_t>(Width);
    if (FWork >= kBatchNodes) Publish();
  }
  void Finish() {
    FPending += FLeft;
    FLeft = 0;
    Publish();
  }

 private:
  // About 20 to 100 microseconds of work per update of the shared counter.
  static constexpr uint32_t kBatchNodes = 1u << 16;
  void Publish() {
    if (FControl && FPending != 0) FControl->Advance(FPending);
    FPending = 0;
    FWork = 0;
  }

  TWorkControl* const FControl;
  uint32_t FLeft;
  uint32_t FPending = 0;
  uint32_t FWork = 0;
};

// Runs Body(First, Last) over [0, Count) in pieces with a poll before each:
// a single pass over a row of a huge lattice stays responsive to a cancel.
template <class TBody>
void InPieces(const TRowPoll& Poll, int32_t Count, TBody Body) {
  constexpr int32_t kPiece = 1 << 18;
  for (int32_t first = 0; first < Count; first += kPiece) {
    Poll.Row();
    Body(first, Count - first > kPiece ? first + kPiece : Count);
  }
}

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
void BuildExpiryRow(const TLattice& L, double* Row, TRowPoll& Poll);

// The whole price triangle, (n + 1)(n + 2)/2 doubles. Throws on overflow.
void BuildPriceTriangle(const TLattice& L, double* Prices, TRowPoll& Poll);

// The value now of Payoff at expiry, from the expiry prices; Work holds
// n + 1 doubles and may be Expiry itself.
double European(const TLattice& L, TPayoffFunc Payoff, const double* Expiry, double* Work,
                TRowPoll& Poll);

// The value now with exercise at every node, from the price triangle; Values
// is a triangle of the same shape.
double American(const TLattice& L, TPayoffFunc Payoff, const double* Prices, double* Values,
                TRowPoll& Poll);

}  // namespace korvel::passes
