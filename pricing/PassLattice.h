#pragma once
// The lattice a valuation works on, and how the American induction stores
// its rows.

#include <cstdint>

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

}  // namespace korvel::passes
