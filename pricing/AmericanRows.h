#pragma once
// The rows the American induction works on.

#include <cstdint>

#include "pricing/PassLattice.h"
#include "pricing/PassPlan.h"
#include "pricing/RowPoll.h"

namespace korvel::passes {

// The rows of the backward induction, from row n down to row 0: the stock
// prices rebuilt segment by segment from the checkpoints into the buffer,
// and the option values in two rows used in turn. Prices may be asked for
// in any order; each change of segment rebuilds one, with the products of
// Plan. Built is the segment whose rows the buffer already holds, or -1.
class TAmericanRows {
 public:
  TAmericanRows(const TLattice& L, const TAmericanLayout& Layout, const TPassPlan& Plan,
                const double* Checkpoints, double* Buffer, double* Values, int32_t Built);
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
  const vec::TKernels* const FUnit;
  const bool FInRange;  // the vector products may assume PricesInRange
  const double* FCheckpoints;
  double* FBuffer;
  double* FValues;
  uint64_t FStride;
  int32_t FBuilt;
  int32_t FWidth = kWhole;  // entries held of each row of segment FBuilt
};

}  // namespace korvel::passes
