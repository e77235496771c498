/*
 * Serves a price row straight from its checkpoint or from the one segment held in the buffer,
 * which is rebuilt only when the segment changes or a wider row is wanted.
 */
#include "pricing/AmericanRows.h"

#include "pricing/PriceRows.h"

namespace korvel::passes {

TAmericanRows::TAmericanRows(const TLattice& L, const TAmericanLayout& Layout,
                             const TPassPlan& Plan, const double* Checkpoints, double* Buffer,
                             double* Values, int32_t Built)
    : FLattice(L),
      FLayout(Layout),
      FUnit(Plan.Unit),
      FInRange(Plan.PricesInRange),
      FCheckpoints(Checkpoints),
      FBuffer(Buffer),
      FValues(Values),
      FStride(static_cast<uint64_t>(Layout.n) + 1),
      FBuilt(Built) {}

const double* TAmericanRows::Prices(int32_t i, const TRowPoll& Poll, int32_t Width) {
  const int32_t s = i / FLayout.Segment;
  const int32_t r = i - s * FLayout.Segment;
  // With Segment 4, row 8 is checkpoint 2 itself, while row 10 is s = 2, r = 2 in the buffer.
  if (r == 0) return FCheckpoints + FLayout.CheckpointStart(s);
  if (FBuilt != s || FWidth < Width) Rebuild(s, Width, Poll);
  return FBuffer + FLayout.BufferStart(s, r);
}

// The checkpoints were formed without a fault, so the same products form
// the rows after them again without one.
void TAmericanRows::Rebuild(int32_t s, int32_t Width, const TRowPoll& Poll) {
  // Cleared first, so a rebuild that Poll cuts short leaves no half-written segment marked as
  // held.
  FBuilt = -1;
  const int32_t rows = FLayout.RowsAfter(s);
  SegmentRows(FLayout, TRowBuilder(FLattice, FUnit, FInRange),
              FCheckpoints + FLayout.CheckpointStart(s), FBuffer, s, rows, Poll, Width);
  FBuilt = s;
  // If 3 rows follow checkpoint row 8, the last, row 11, has 12 entries, so Width 12 covers them
  // all.
  FWidth = Width > s * FLayout.Segment + rows ? kWhole : Width;
}

}  // namespace korvel::passes
