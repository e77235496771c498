// The American induction in tiles across the rows of a segment.
//
// Row by row, the induction reads back each segment's rebuilt rows of
// prices, about Segment × n doubles: at large n far more than the cache
// holds. In tiles every price is formed and used while it is in the cache.
//
// A tile of segment s (rows a + r, r = 0 ... R, a = s × Segment) covers the
// columns [c + r, c + r + W) of row a + r, one column further right per row
// up: index k of a tile row is column c + r + k. Then the price at k is u
// times the price at k in the tile row below (column 0: d times column 0),
// so a tile's prices are built upwards from the kept row a alone; and the
// successors of node k are the values at k - 1 and k in the tile row above,
// the one at k - 1 = -1 being the last of the tile before (carried over).
// Tiles are taken left to right; the values of the row above the segment
// and of row a are whole rows, the others stay inside the tile. The rows of
// a segment count toward the progress when it starts; segment 0, small, goes
// row by row, as the last rows must for a watch (see TRowPoll).
//
// Each node is the same formula of the same operands as in the row-by-row
// pass, so every value, and the price, are the same bits. What is left out
// is known from the monotonic lattice [E12]:
// - Exercise values. The put's nodes of row a + r at columns b + r and
//   beyond, b the first column of row a at or above K, are out of the money:
//   their price is u^r times (r products, each not below its operand) one at
//   or beyond b in row a. So are the call's nodes at columns below b, the
//   first column of row a above K: their price is at most the one at the
//   same column of row a. Such nodes take their hold value alone (it is
//   never below +0, their exercise value), and no price is formed for them.
// - Zero regions. The put's exercise values fall along each row, and so do
//   its values: a hold value is a monotonic function of both successors,
//   with non-negative weights. So a row's values are +0 from some column e
//   on, and a node of the row before at a column j >= e has both successors
//   +0 and a price at least that of its successor at j, which is out of the
//   money (its value is +0): it holds +0. Mirrored for the call: values rise
//   along each row, are +0 below some column e, and a node of the row before
//   at j < e - 1 has both successors +0 and a price at most that of its
//   successor at j + 1, out of the money. A tile whose every node is such
//   is left out whole.

#if defined(KORVEL_PRICING_VECTOR_TILES_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef KORVEL_PRICING_VECTOR_TILES_INL_H_
#undef KORVEL_PRICING_VECTOR_TILES_INL_H_
#else
#define KORVEL_PRICING_VECTOR_TILES_INL_H_
#endif

#include <algorithm>
#include <cstdint>
#include <vector>

#include "hwy/highway.h"
#include "pricing/BinomialPasses.h"
#include "pricing/VectorAmerican-inl.h"
#include "pricing/VectorEuropean-inl.h"
#include "pricing/VectorKernels.h"
#include "pricing/VectorScalar.h"

HWY_BEFORE_NAMESPACE();
namespace korvel::passes::vec::HWY_NAMESPACE {

template <bool kPut>
class TTiledInduction {
 public:
  TTiledInduction(const TLattice& L, const TPassPlan& Plan, TAmericanRows& Rows, TRowPoll& Poll)
      : FLattice(L),
        FRows(Rows),
        FPoll(Poll),
        FScalar(L),
        FConstants(AmericanConstants(FScalar)),
        FLayout(Rows.Layout()),
        FWidth(Plan.TileWidth),
        FInRange(Plan.PricesInRange) {
    // The scratch block: the tile's prices (tile row r, 1 ... R, at
    // (r - 1) W), its values (two tile rows used in turn, the carried value
    // first), the carried values and the prices at column 0, one per row of
    // the segment.
    const int64_t segment = FLayout.Segment;
    double* const scratch = Rows.Scratch();
    FTilePrices = scratch;
    FTileValues[0] = scratch + segment * FWidth;
    FTileValues[1] = FTileValues[0] + (FWidth + 1);
    FCarry = FTileValues[1] + (FWidth + 1);
    FColumn0 = FCarry + (segment + 1);
    FEdge.resize(static_cast<size_t>(segment) + 1);
    FAbove = Rows.Values(1);
    FBelow = Rows.Values(0);
  }

  double Run() {
    for (int32_t s = FLayout.Segments() - 1; s >= 1; --s) {
      StartSegment(s);
      for (int32_t c0 = -FRowsAfter; c0 <= FFirstRow; c0 += FWidth) Tile(c0);
      FEdgeAbove = FEdge[0];
      std::swap(FAbove, FBelow);
    }
    return FirstSegment();
  }

 private:
  // The column from which a row is known to hold +0 (put), or from which it
  // is known to be non-zero (call); kUnknown until a tile has shown it.
  static constexpr int64_t kUnknown = INT64_MAX / 4;

  // Counts the segment's rows, finds the columns in the money in its kept
  // row and forms the prices of its column 0.
  void StartSegment(int32_t s) {
    FFirstRow = s * FLayout.Segment;
    FRowsAfter = FLayout.RowsAfter(s);
    // The top row of the last segment is row n, valued by its exercise
    // values alone.
    FExpiry = s == FLayout.Segments() - 1;
    for (int32_t i = FExpiry ? FFirstRow + FRowsAfter - 1 : FFirstRow + FRowsAfter; i >= FFirstRow;
         --i)
      FPoll.Step(i + 1);
    FCheckpoint = FRows.Checkpoint(s);
    // The first column of row a at or above K (put), above K (call): nodes
    // in the money lie below b + r (put) or at b and beyond (call).
    const double K = FLattice.K;
    FMoneyColumn = std::partition_point(FCheckpoint, FCheckpoint + FFirstRow + 1,
                                        [&](double p) { return kPut ? p < K : !(p > K); }) -
                   FCheckpoint;
    std::fill(FEdge.begin(), FEdge.end(), kUnknown);
    // Column 0 of the segment's rows, each d times the one below: a tile
    // that holds it in a row need not hold it in the row below.
    const Extended d = FLattice.d;
    FColumn0[0] = FCheckpoint[0];
    for (int32_t r = 1; r <= FRowsAfter; ++r)
      FColumn0[r] = static_cast<double>(d * FColumn0[r - 1]);
  }

  // The tile whose row a starts at column c0.
  void Tile(int32_t c0) {
    FPoll.Row();
    FLastIndex = std::min(FWidth - 1, FFirstRow - c0);
    if (AllZero(c0)) {
      ZeroTile(c0);
      return;
    }
    TilePrices(c0);
    for (int32_t r = FRowsAfter; r >= 0; --r) {
      // Left of the rows (when R > W): no column here, nor in the rows below.
      if (std::max(0, -(c0 + r)) > FLastIndex) break;
      TileRowValues(c0, r);
    }
  }

  // True when every node of the tile has two +0 successors.
  bool AllZero(int32_t c0) const {
    return !FExpiry && (kPut ? FEdgeAbove <= c0 : FEdgeAbove > int64_t{c0} + FWidth + FRowsAfter);
  }

  void ZeroTile(int32_t c0) {
    for (int32_t r = 0; r <= FRowsAfter; ++r) {
      FCarry[r] = 0.0;
      if (kPut) FEdge[r] = std::min(FEdge[r], FEdgeAbove);
    }
    const int32_t k0 = std::max(0, -c0);
    if (k0 <= FLastIndex) std::fill(FBelow + (c0 + k0), FBelow + (c0 + FLastIndex + 1), 0.0);
  }

  // The prices of tile rows 1 ... R, upwards, at the tile indices that some
  // row's nodes in the money may need.
  void TilePrices(int32_t c0) {
    const int64_t money = FMoneyColumn - c0;
    const int64_t low = kPut ? 0 : money - FRowsAfter;
    const int64_t high = kPut ? std::min<int64_t>(FLastIndex, money - 1) : FLastIndex;
    for (int32_t r = 1; r <= FRowsAfter; ++r) {
      double* cur = FTilePrices + int64_t{r - 1} * FWidth;
      const double* prev = r == 1 ? FCheckpoint + c0 : cur - FWidth;
      const int32_t k0 = std::max(0, -(c0 + r));
      if (k0 > FLastIndex) continue;  // left of the row, and of those below
      int64_t k = std::max<int64_t>(k0, low);
      if (k == -(c0 + r)) cur[k++] = FColumn0[r];
      if (k > high) continue;
      const auto count = static_cast<int32_t>(high - k + 1);
      if (FInRange)
        ProductsImpl<true, true>(FLattice.u, prev + k, cur + k, count);
      else
        ProductsImpl<false, true>(FLattice.u, prev + k, cur + k, count);
    }
  }

  // The values of tile row r: nodes [from, to] may be in the money, nodes
  // [from2, to2] are not, the rest of the row holds +0.
  void TileRowValues(int32_t c0, int32_t r) {
    const int64_t money = FMoneyColumn - c0;
    const int32_t k0 = std::max(0, -(c0 + r));
    const int32_t kmax = FLastIndex;
    // Tile index k of prices and out is at their index at + k.
    const double* prices = r == 0 ? FCheckpoint : FTilePrices + int64_t{r - 1} * FWidth;
    double* row = FTileValues[r & 1];
    double* out = r == 0 ? FBelow : row + 1;
    const int64_t at = r == 0 ? c0 : 0;
    if (r > 0) row[0] = FCarry[r];
    int64_t from = k0, to = kmax, from2 = 1, to2 = 0;
    const double* next = nullptr;
    if (!(FExpiry && r == FRowsAfter)) {
      // next[k] and next[k + 1] are the successors of node k; nodes whose
      // successors are both +0 are left out.
      next = r == FRowsAfter ? FAbove + (c0 + FRowsAfter) : FTileValues[(r + 1) & 1];
      const int64_t e = (r == FRowsAfter ? FEdgeAbove : FEdge[r + 1]) - (int64_t{c0} + r);
      if (kPut)
        to = std::min<int64_t>(to, e - 1);
      else
        from = std::max<int64_t>(from, e - 1);
      from2 = from;
      to2 = to;
    }
    if (kPut) {
      to = std::min(to, money - 1);
      from2 = std::max(from2, to + 1);
    } else {
      from = std::max(from, money - r);
      to2 = std::min(to2, from - 1);
    }
    const int64_t first = std::min(from <= to ? from : kmax + 1, from2 <= to2 ? from2 : kmax + 1);
    const int64_t end = std::max(from <= to ? to : k0 - 1, from2 <= to2 ? to2 : k0 - 1);
    std::fill(out + (at + k0), out + (at + std::max<int64_t>(first, k0)), 0.0);
    if (from <= to) {
      const auto count = static_cast<int32_t>(to - from + 1);
      if (next == nullptr) {
        int32_t lo = 0, hi = 0;
        ExerciseImpl<kPut>(FConstants, FScalar, prices + (at + from), out + (at + from), count, 0,
                           lo, hi);
      } else {
        AmericanNodesImpl<kPut>(FConstants, FScalar, next + from, prices + (at + from),
                                out + (at + from), count);
      }
    }
    if (from2 <= to2)
      HoldNodesImpl(FConstants.hold, FScalar, next + from2, out + (at + from2),
                    static_cast<int32_t>(to2 - from2 + 1));
    std::fill(out + (at + std::max<int64_t>(end + 1, k0)), out + (at + kmax + 1), 0.0);
    if (r > 0) FCarry[r] = row[FWidth];
    NoteEdge(c0, r, out + at, k0);
  }

  // Where row r turns +0 (put) or non-zero (call), if in this tile: the
  // values are monotonic along it.
  void NoteEdge(int32_t c0, int32_t r, const double* out, int32_t k0) {
    if (FEdge[r] != kUnknown || (kPut ? out[FLastIndex] != 0 : out[FLastIndex] == 0)) return;
    const double* turn = std::partition_point(out + k0, out + (FLastIndex + 1),
                                              [](double v) { return kPut ? v != 0 : v == 0; });
    FEdge[r] = int64_t{c0} + r + k0 + (turn - (out + k0));
  }

  // Segment 0 row by row, as a watch on the last rows of the induction
  // expects (see TRowPoll): from the values of row Segment, in their place.
  double FirstSegment() {
    const int32_t top = FLayout.Segment - 1;
    double* const start = FRows.Values(top + 1);
    if (FAbove != start) std::copy(FAbove, FAbove + top + 2, start);
    int32_t lo = top + 2, hi = -1;
    for (int32_t j = 0; j <= top + 1; ++j) {
      if (start[j] != 0) {
        lo = std::min(lo, j);
        hi = j;
      }
    }
    return AmericanRowsImpl<kPut>(FLattice, FConstants, FScalar, FRows, FPoll, top, lo, hi);
  }

  const TLattice& FLattice;
  TAmericanRows& FRows;
  TRowPoll& FPoll;
  const TScalar FScalar;
  const TAmericanConstants FConstants;
  const TAmericanLayout& FLayout;
  const int32_t FWidth;
  const bool FInRange;
  double* FTilePrices;
  double* FTileValues[2];
  double* FCarry;
  double* FColumn0;
  std::vector<int64_t> FEdge;
  double* FAbove;  // values of the row above the segment
  double* FBelow;  // values of row a
  int64_t FEdgeAbove = kUnknown;
  // The segment in progress: its kept row a, its rows after it, whether its
  // top row is the expiry row, its first column in the money (b).
  int32_t FFirstRow = 0;
  int32_t FRowsAfter = 0;
  bool FExpiry = false;
  const double* FCheckpoint = nullptr;
  int64_t FMoneyColumn = 0;
  // The last tile index of the tile in progress.
  int32_t FLastIndex = 0;
};

double American(const TLattice& L, const TPassPlan& Plan, TAmericanRows& Rows, TRowPoll& Poll) {
  const bool put = Plan.Payoff == TFastPayoff::Put;
  if (Plan.Induction == TInduction::VectorTiles)
    return put ? TTiledInduction<true>(L, Plan, Rows, Poll).Run()
               : TTiledInduction<false>(L, Plan, Rows, Poll).Run();
  return put ? AmericanImpl<true>(L, Rows, Poll) : AmericanImpl<false>(L, Rows, Poll);
}

}  // namespace korvel::passes::vec::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // KORVEL_PRICING_VECTOR_TILES_INL_H_
