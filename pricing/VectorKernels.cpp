#include "pricing/VectorKernels.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace korvel::passes::vec {

// The unit Highway's dispatch chooses, if native (pricing/VectorTargets.cpp).
const TKernels* NativeDefault();

namespace {

// Read by the valuations, which may run on several threads at once; set by
// tests and benchmarks between valuations.
std::atomic<bool> gAllowed{true};
std::atomic<const TKernels*> gChosen{nullptr};
constexpr int32_t kTileWidth = 256;
std::atomic<int32_t> gTileWidthLimit{kTileWidth};

}  // namespace

const TKernels* Active() {
  if (!gAllowed.load(std::memory_order_relaxed)) return nullptr;
  const TKernels* chosen = gChosen.load(std::memory_order_relaxed);
  return chosen ? chosen : NativeDefault();
}

bool SetAllowed(bool Allowed) {
  return gAllowed.exchange(Allowed);
}

bool Allowed() {
  return gAllowed.load();
}

const TKernels* Choose(const TKernels* Kernels) {
  return gChosen.exchange(Kernels);
}

const TKernels* Chosen() {
  return gChosen.load();
}

int32_t SetTileWidthLimit(int32_t Limit) {
  return gTileWidthLimit.exchange(std::clamp(Limit, 16, kTileWidth));
}

int32_t TileWidthLimit() {
  return gTileWidthLimit.load();
}

// Rows of the scratch block: the tile's prices (one row per row of the
// segment), its values (two tile rows, used in turn, with the carried value
// first), the carried values and the prices at column 0.
int32_t TileWidth(const TAmericanLayout& Layout, int32_t Limit) {
  const auto segment = static_cast<uint64_t>(Layout.Segment);
  const uint64_t buffer = Layout.Buffer();
  if (buffer < 2 * segment + 4) return 0;
  const uint64_t fit = (buffer - 2 * segment - 4) / (segment + 2);
  return static_cast<int32_t>(std::min<uint64_t>(static_cast<uint64_t>(Limit), fit)) & ~7;
}

// More than one segment (a lattice of one stays in the cache whole), room
// for tiles, and the monotonic lattice the zero regions need.
bool TilesApply(const TLattice& L, const TAmericanLayout& Layout, int32_t Width) {
  return Layout.Segments() > 1 && Width >= 16 && L.S > 0 && L.d > 0 && L.d <= 1 && L.u >= 1;
}

// True when every price of the lattice lies in [2^-880, 2^990]: a price is S
// times k <= n factors u or d, each product rounded by at most 2^-53 (2^-22
// over 2^31 of them). In binary logarithms, a few operations in double whose
// rounding is far below the margin of one in the exponent, and much cheaper
// than powers, which matters for small lattices.
bool PricesInRange(const TLattice& L) {
  if (!(L.S > 0 && L.u > 0 && L.d > 0)) return false;
  const double start = std::log2(L.S);
  const double highest = start + L.n * std::log2(std::max({L.u, L.d, 1.0})) + 1;
  const double lowest = start + L.n * std::log2(std::min({L.u, L.d, 1.0})) - 1;
  return highest < 989 && lowest > -879;
}

bool EuropeanApplies(const TLattice& L) {
  return L.p >= 0x1p-50 && L.p <= 1 - 0x1p-50 && L.disc >= 0x1p-50 && L.disc <= 1;
}

bool AmericanApplies(const TLattice& L) {
  return EuropeanApplies(L) && L.K >= 0x1p-900;
}

}  // namespace korvel::passes::vec

namespace korvel::passes {

TPlanSwitches TPlanSwitches::Current() {
  return {vec::Active(), vec::TileWidthLimit()};
}

}  // namespace korvel::passes
