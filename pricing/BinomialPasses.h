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

// n + 1 as a 32-bit signed integer, wrapping as the fixed-width sum does
// (n = 2^31 - 1 gives a negative count).
inline int32_t NodeCount(int32_t n) {
  return static_cast<int32_t>(static_cast<uint32_t>(n) + 1u);
}

// The European work array's size in bytes is a signed 32-bit quantity, and
// n = -1 leaves no entry for the stock price.
inline bool EuropeanCountInRange(int32_t count) {
  return count > 0 && count < (int32_t{1} << 28);
}

// Storage of the American induction. Row k of the stock prices is formed
// from row k - 1 alone, one product per node, so any row can be rebuilt
// exactly from an earlier one. The forward pass keeps every Segment-th row
// (the checkpoints, rows s × Segment); the backward induction rebuilds the
// rows between two checkpoints, one segment at a time, into a buffer, and
// keeps the option values of two rows only. With segments of √(n/2) rows
// that is about 1.4 n√n doubles instead of two triangles of n²/2, and the
// rows the induction works on stay in cache. (At large n a segment's rows
// outgrow the cache; the vector induction then rebuilds and uses the prices
// in tiles across the rows instead, see VectorTiles-inl.h.)
struct TAmericanLayout {
  int32_t n;        // periods, >= 0
  int32_t Segment;  // rows per segment, >= 1

  // The layout the pricer uses for n periods.
  static TAmericanLayout For(int32_t n);

  int32_t Segments() const { return n / Segment + 1; }
  // Offset of checkpoint s (s × Segment + 1 doubles) in the checkpoint
  // storage; Checkpoints() doubles in all.
  uint64_t CheckpointStart(int32_t s) const {
    const auto t = static_cast<uint64_t>(s);
    return t + static_cast<uint64_t>(Segment) * t * (t - 1) / 2;
  }
  uint64_t Checkpoints() const { return CheckpointStart(Segments()); }
  // Offset of row s × Segment + r (0 < r < Segment) in the segment buffer,
  // which holds Buffer() doubles, enough for the largest segment.
  uint64_t BufferStart(int32_t s, int32_t r) const {
    const auto first = static_cast<uint64_t>(s) * static_cast<uint64_t>(Segment) + 1;
    const auto before = static_cast<uint64_t>(r - 1);
    return before * first + before * (before + 1) / 2;
  }
  // Rows after the checkpoint in segment s.
  int32_t RowsAfter(int32_t s) const {
    const int32_t left = n - s * Segment;
    return left < Segment - 1 ? left : Segment - 1;
  }
  uint64_t Buffer() const;
  // The two rows of option values.
  uint64_t ValueRows() const { return 2 * (static_cast<uint64_t>(n) + 1); }
  uint64_t Total() const { return Checkpoints() + Buffer() + ValueRows(); }
};

// The stock prices at expiry, built in place in Row (n + 1 doubles) by the
// in-place forward recurrence. Throws on overflow.
void BuildExpiryRow(const TLattice& L, double* Row, TRowPoll& Poll);

// The same for a valuation of Payoff, which may need only the low prices:
// then only those are built, the others are +infinity (Whole false), and the
// row serves no other valuation.
void BuildExpiryRow(const TLattice& L, TPayoffFunc Payoff, double* Row, TRowPoll& Poll,
                    bool& Whole);

// The checkpoint rows of Layout, using Buffer as scratch. Throws on
// overflow. Returns the segment whose rows the buffer holds then, or -1.
int32_t BuildCheckpoints(const TLattice& L, const TAmericanLayout& Layout, double* Checkpoints,
                         double* Buffer, TRowPoll& Poll);

// The same for a valuation of Payoff, which may need only part of each row:
// then only that part is built (Whole false), and the rows serve no other
// valuation.
int32_t BuildCheckpoints(const TLattice& L, const TAmericanLayout& Layout, TPayoffFunc Payoff,
                         double* Checkpoints, double* Buffer, TRowPoll& Poll, bool& Whole);

// The rows of the backward induction, from row n down to row 0: the stock
// prices rebuilt segment by segment from the checkpoints into the buffer,
// and the option values in two rows used in turn. Prices may be asked for
// in any order; each change of segment rebuilds one. Built is the segment
// whose rows the buffer already holds, or -1.
class TAmericanRows {
 public:
  TAmericanRows(const TLattice& L, const TAmericanLayout& Layout, const double* Checkpoints,
                double* Buffer, double* Values, int32_t Built);
  const double* Prices(int32_t i, const TRowPoll& Poll) { return Prices(i, Poll, i + 1); }
  // Row i with entries [0, Width) valid at least: a caller that needs the
  // low prices only spares the rebuild the others.
  const double* Prices(int32_t i, const TRowPoll& Poll, int32_t Width);
  double* Values(int32_t i) const { return FValues + (i & 1) * FStride; }
  // The segment whose whole rows the buffer holds, or -1 (while one is
  // rebuilt, or when only the low prices of its rows were).
  int32_t Built() const { return FWidth == kWhole ? FBuilt : -1; }

  // For an induction that forms the prices itself: the layout, the kept
  // rows, and the buffer as scratch of Layout().Buffer() doubles (it then
  // holds no segment's rows).
  const TAmericanLayout& Layout() const { return FLayout; }
  const double* Checkpoint(int32_t s) const { return FCheckpoints + FLayout.CheckpointStart(s); }
  double* Scratch() {
    FBuilt = -1;
    return FBuffer;
  }

 private:
  static constexpr int32_t kWhole = INT32_MAX;
  void Rebuild(int32_t s, int32_t Width, const TRowPoll& Poll);

  const TLattice& FLattice;
  const TAmericanLayout& FLayout;
  const double* FCheckpoints;
  double* FBuffer;
  double* FValues;
  uint64_t FStride;
  int32_t FBuilt;
  int32_t FWidth = kWhole;  // entries held of each row of segment FBuilt
  int FInRange = -1;        // PricesInRange for the vector products, once known
};

// The value now of Payoff at expiry, from the expiry prices; Work holds
// n + 1 doubles and may be Expiry itself.
double European(const TLattice& L, TPayoffFunc Payoff, const double* Expiry, double* Work,
                TRowPoll& Poll);

// The value now with exercise at every node.
double American(const TLattice& L, TPayoffFunc Payoff, TAmericanRows& Rows, TRowPoll& Poll);

}  // namespace korvel::passes
