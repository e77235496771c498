#pragma once
// Rows of stock prices, each formed from the row before. For the passes'
// own files only.

#include <algorithm>
#include <cstdint>

#include "platform/Float.h"
#include "pricing/PassLattice.h"
#include "pricing/RowPoll.h"
#include "pricing/VectorKernels.h"

namespace korvel::passes {

// A price stored as a double: the fast form rounds only, the checked form
// raises the overflow where it happens.
template <bool kChecked>
inline double Stored(Extended x) {
  if constexpr (kChecked)
    return fp::ToDouble(x);
  else
    return static_cast<double>(x);
}

// Entries [0, count) of a row of the prices from the row before, prev.
// Out of place, so the row can be walked upwards, in memory order: the
// values are those of the in-place recurrence, and any overflow gives the
// same message.
template <bool kChecked>
void PriceRow(const TLattice& L, const double* prev, double* cur, int32_t count) {
  const Extended u = L.u;
  const Extended d = L.d;
  cur[0] = Stored<kChecked>(d * prev[0]);
  for (int32_t j = 1; j < count; ++j) cur[j] = Stored<kChecked>(u * prev[j - 1]);
}

// Forms price rows with the vector or the plain products, which give the
// same numbers, or with the checked ones, which raise an overflow where it
// happens.
class TRowBuilder {
 public:
  // Unit: the vector products, or null for the plain ones; InRange: they
  // may assume PricesInRange.
  TRowBuilder(const TLattice& L, const vec::TKernels* Unit, bool InRange, bool Checked = false)
      : FLattice(L), FUnit(Checked ? nullptr : Unit), FChecked(Checked), FInRange(InRange) {}
  // Entries [0, count) of the row after prev.
  void operator()(const double* prev, double* cur, int32_t count) const {
    if (FUnit)
      FUnit->PriceRow(FLattice, prev, cur, count, FInRange);
    else if (FChecked)
      PriceRow<true>(FLattice, prev, cur, count);
    else
      PriceRow<false>(FLattice, prev, cur, count);
  }

 private:
  const TLattice& FLattice;
  const vec::TKernels* FUnit;
  bool FChecked, FInRange;
};

// Rows 1 to Count of segment s after its checkpoint, into the buffer, each
// up to entry width - 1: an entry depends on the entries below it only.
inline void SegmentRows(const TAmericanLayout& layout, const TRowBuilder& build,
                        const double* checkpoint, double* buffer, int32_t s, int32_t count,
                        const TRowPoll& poll, int32_t width = INT32_MAX) {
  const double* prev = checkpoint;
  for (int32_t r = 1; r <= count; ++r) {
    poll.Row();
    double* cur = buffer + layout.BufferStart(s, r);
    build(prev, cur, std::min(width - 1, s * layout.Segment + r) + 1);
    prev = cur;
  }
}

}  // namespace korvel::passes
