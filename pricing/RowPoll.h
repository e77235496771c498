#pragma once
// Cancel and progress of a valuation, row by row.

#include <cstdint>

#include "platform/WorkControl.h"

namespace korvel::passes {

// Told by a backward induction when one of its last rows is about to be
// formed (see TRowPoll::Step).
class TRowWatch {
 public:
  virtual void Before(int32_t Row) = 0;

 protected:
  ~TRowWatch() = default;
};

// Cancel and progress of one valuation of n rows. Every pass calls Row, or
// Step in the backward induction, once per lattice row; both throw ECancelled
// once a cancel is requested. Step also counts the row toward the control's
// Steps: the rows are published in batches (a shared counter written per row
// would cost more than a short row), only the first n rows count (a checked
// rerun after a fault does not count its rows twice), and Finish publishes
// the rest, so a valuation that completes has advanced Steps by exactly n.
// Without a control each call is one test of a null pointer.
//
// Step(Width) comes right before the induction forms row Width - 1, when the
// values of row Width are in the pass's storage. Entries that a pass knows to
// be +0 it may leave alone: the in-place European passes leave them as the
// payoff set them (+0), the American ones may not write them at all. A watch
// is told of this for the last kWatchedRows rows, so a caller can keep the
// values of the lattice's first periods without the passes knowing of it.
class TRowPoll {
 public:
  static constexpr int32_t kWatchedRows = 3;

  TRowPoll(TWorkControl* Control, int32_t Rows, TRowWatch* Watch = nullptr)
      : FControl(Control), FWatch(Watch), FLeft(Rows > 0 ? static_cast<uint32_t>(Rows) : 0) {}
  TRowPoll(const TRowPoll&) = delete;
  TRowPoll& operator=(const TRowPoll&) = delete;
  // A failed or cancelled valuation still reports the rows it did.
  ~TRowPoll() { Publish(); }

  void Row() const {
    if (FControl) FControl->CheckCancel();
  }
  // A row of the backward induction with Width nodes.
  void Step(int32_t Width) {
    if (Width <= kWatchedRows && FWatch) FWatch->Before(Width - 1);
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
  TRowWatch* const FWatch;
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

}  // namespace korvel::passes
