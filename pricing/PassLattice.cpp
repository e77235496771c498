#include "pricing/PassLattice.h"

#include <algorithm>
#include <cmath>

namespace korvel::passes {

TAmericanLayout TAmericanLayout::For(int32_t n) {
  // A lattice that fits in cache whole is one segment: its rows stay in the
  // buffer from the forward pass to the valuations of the set-up.
  constexpr uint64_t kWhole = uint64_t{1} << 16;
  const auto rows = static_cast<uint64_t>(n) + 1;
  if (rows * (rows + 1) / 2 <= kWhole) return {n, n + 1};
  // Otherwise the segment length that makes the checkpoints (n² / 2 Segment
  // doubles) and the buffer (n × Segment) smallest together.
  return {n, static_cast<int32_t>(std::ceil(std::sqrt(n / 2.0)))};
}

uint64_t TAmericanLayout::Buffer() const {
  // The last segment may be shorter than the one before it, with longer
  // rows.
  uint64_t largest = 0;
  for (int32_t s = std::max(Segments() - 2, 0); s < Segments(); ++s)
    largest = std::max(largest, BufferStart(s, RowsAfter(s) + 1));
  return largest;
}

}  // namespace korvel::passes
