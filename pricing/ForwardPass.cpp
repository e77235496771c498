#include "pricing/ForwardPass.h"

#include <algorithm>
#include <cmath>

#include "pricing/PassPayoffs.h"
#include "pricing/PriceRows.h"
#include "pricing/VectorKernels.h"

namespace korvel::passes {

namespace {

template <bool kChecked>
void ExpiryRow(const TLattice& L, double* e, const TRowPoll& poll) {
  const Extended u = L.u;
  const Extended d = L.d;
  e[0] = Stored<kChecked>(L.S);
  for (int32_t k = 1; k <= L.n; ++k) {
    poll.Row();
    for (int32_t j = k; j >= 1; --j) e[j] = Stored<kChecked>(u * e[j - 1]);
    e[0] = Stored<kChecked>(d * e[0]);
  }
}

// The forward pass over all rows, keeping the checkpoints; returns row n,
// which is in the buffer or the last checkpoint. A single segment leaves
// its rows in the buffer for the valuations; with several, the rows between
// checkpoints are only passed through, in two rows of the buffer used in
// turn, which stay in the cache.
const double* Forward(const TLattice& L, const TAmericanLayout& layout, double* C, double* buffer,
                      const TRowBuilder& build, const TRowPoll& poll) {
  const bool through = layout.Segments() > 1;
  const uint64_t stride = static_cast<uint64_t>(layout.n) + 1;
  C[0] = L.S;
  const double* row = C;
  for (int32_t s = 0; s < layout.Segments(); ++s) {
    const int32_t count = layout.RowsAfter(s);
    row = C + layout.CheckpointStart(s);
    if (through) {
      for (int32_t r = 1; r <= count; ++r) {
        poll.Row();
        double* cur = buffer + (r & 1) * stride;
        build(row, cur, s * layout.Segment + r + 1);
        row = cur;
      }
    } else {
      SegmentRows(layout, build, row, buffer, s, count, poll);
      if (count > 0) row = buffer + layout.BufferStart(s, count);
    }
    if (s + 1 < layout.Segments()) {
      poll.Row();
      build(row, C + layout.CheckpointStart(s + 1), (s + 1) * layout.Segment + 1);
      row = C + layout.CheckpointStart(s + 1);
    }
  }
  return row;
}

// The put's expiry prices, in place as BuildExpiryRow forms them, but only
// those below K and the first at or above it (see ForwardPutPrefix); the
// entries after them become +infinity, where the put's payoff is +0 as at
// any price at or above K.
void ExpiryPutPrefix(const TLattice& L, const vec::TKernels& unit, double* e,
                     const TRowPoll& poll) {
  const Extended d = L.d;
  e[0] = L.S;
  int32_t b = L.S < L.K ? 1 : 0;
  int32_t width = 0;
  for (int32_t k = 1; k <= L.n; ++k) {
    poll.Row();
    width = std::min(k, b);
    unit.Products(L.u, e, e + 1, width, true);
    e[0] = static_cast<double>(d * e[0]);
    while (b <= width && e[b] < L.K) ++b;
  }
  std::fill(e + width + 1, e + L.n + 1, HUGE_VAL);
}

// The low prices that a put valued in tiles reads: those below K, at the
// columns below b_i in row i, and the first one at or above it, at b_i. On a
// rising lattice with d <= 1 <= u, b_i is b_(i-1) or one more: the price at
// b_(i-1) - 1 is at most that at b_(i-1) - 1 of the row before, below K, and
// the one at b_(i-1) + 1 is u times the one at b_(i-1) of the row before, at
// least K. So row i is built up to b_(i-1), from row i - 1 up to
// b_(i-1) - 1, and b_i follows without the price at b_(i-1) + 1. The
// checkpoint rows are filled up with +infinity after the prices built (the
// tiles look for b_a in them). With all prices in range no product can
// overflow, here or in the prices left out.
void ForwardPutPrefix(const TLattice& L, const TAmericanLayout& layout, const TPassPlan& plan,
                      double* C, double* buffer, const TRowPoll& poll) {
  const TRowBuilder build(L, plan.Unit, true);
  const uint64_t stride = static_cast<uint64_t>(layout.n) + 1;
  C[0] = L.S;
  int32_t b = L.S < L.K ? 1 : 0;
  const double* prev = C;
  for (int32_t i = 1; i <= layout.n; ++i) {
    poll.Row();
    const int32_t s = i / layout.Segment;
    const bool checkpoint = i == s * layout.Segment;
    double* cur = checkpoint ? C + layout.CheckpointStart(s) : buffer + (i & 1) * stride;
    const int32_t width = std::min(i, b);
    build(prev, cur, width + 1);
    while (b <= width && cur[b] < L.K) ++b;
    if (checkpoint) std::fill(cur + width + 1, cur + i + 1, HUGE_VAL);
    prev = cur;
  }
}

}  // namespace

void BuildExpiryRow(const TLattice& L, const TPassPlan& Plan, double* Row, TRowPoll& Poll) {
  // Every stored price passes on to the expiry row through the products, so
  // a non-finite value anywhere leaves one there.
  if (Plan.Unit)
    Plan.Unit->ExpiryRow(L, Row, Poll, Plan.PricesInRange);
  else
    ExpiryRow<false>(L, Row, Poll);
  if (!AllFinite(Row, L.n + 1, Poll)) ExpiryRow<true>(L, Row, Poll);
}

void BuildExpiryRow(const TLattice& L, const TPassPlan& Plan, double* Row, TRowPoll& Poll,
                    bool& Whole) {
  Whole = !Plan.PutPrefix;
  if (Whole)
    BuildExpiryRow(L, Plan, Row, Poll);
  else
    ExpiryPutPrefix(L, *Plan.Unit, Row, Poll);
}

int32_t BuildCheckpoints(const TLattice& L, const TAmericanLayout& Layout, const TPassPlan& Plan,
                         double* Checkpoints, double* Buffer, TRowPoll& Poll) {
  // Every stored price passes on to row n through the products, so a
  // non-finite value anywhere leaves one there.
  const double* last =
      Forward(L, Layout, Checkpoints, Buffer, TRowBuilder(L, Plan.Unit, Plan.PricesInRange), Poll);
  if (!AllFinite(last, L.n + 1, Poll))
    Forward(L, Layout, Checkpoints, Buffer, TRowBuilder(L, nullptr, false, true), Poll);
  if (Layout.Segments() > 1) return -1;
  return Layout.n > 0 ? 0 : -1;
}

int32_t BuildCheckpoints(const TLattice& L, const TAmericanLayout& Layout, const TPassPlan& Plan,
                         double* Checkpoints, double* Buffer, TRowPoll& Poll, bool& Whole) {
  Whole = !Plan.PutPrefix;
  if (Whole) return BuildCheckpoints(L, Layout, Plan, Checkpoints, Buffer, Poll);
  ForwardPutPrefix(L, Layout, Plan, Checkpoints, Buffer, Poll);
  return -1;
}

}  // namespace korvel::passes
