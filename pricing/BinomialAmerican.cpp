#include "platform/Exceptions.h"
#include "pricing/Binomial.h"
#include "pricing/BinomialPasses.h"

namespace korvel {

TBinomial::~TBinomial() = default;

namespace {

// Nodes of a triangle of Count rows, for a count that is positive (up to
// 2^61 nodes: the guard compares them without forming the byte size).
uint64_t TriangleNodes(int32_t Count) {
  return static_cast<uint64_t>(Count) * (static_cast<uint64_t>(Count) + 1) / 2;
}

}  // namespace

void TBinomial::TrimStorage(int32_t Periods) {
  TBinomialEuropean::TrimStorage(Periods);
  const int32_t count = passes::NodeCount(Periods);
  const uint64_t nodes = count > 0 ? TriangleNodes(count) : 0;
  FPriceLattice.Trim(nodes);
  FValueLattice.Trim(nodes);
}

uint64_t TBinomial::AmericanShortfall(int32_t Count) const {
  const uint64_t nodes = TriangleNodes(Count);
  return FPriceLattice.Shortfall(nodes) + FValueLattice.Shortfall(nodes);
}

void TBinomial::CheckAmericanMemory() const {
  const int32_t count = passes::NodeCount(FPeriods);
  if (count > 0) CheckMemoryForDoubles(AmericanShortfall(count));
}

void TBinomial::AmericanPrice(TPayoffFunc Payoff, double& Price) {
  const int32_t n = FPeriods;
  const int32_t count = passes::NodeCount(n);
  // n = -1 leaves no row for the stock price.
  if (count <= 0) throw ERangeError();
  CheckMemoryForDoubles(AmericanShortfall(count));
  const uint64_t nodes = TriangleNodes(count);
  const passes::TLattice lattice{FStockPrice, FStrikePrice, FUpFactor, FDownFactor,
                                 FProbUp,     FDiscount,    n};
  passes::TRowPoll poll(FControl, n);
  poll.Row();
  // The price triangle depends on the set-up only: a second valuation of the
  // same set-up (the put after the call) reuses it.
  if (FPricesFor != FSetUp) {
    // Not valid while it is built: a cancel or a fault may end the pass.
    FPricesFor = kNoSetUp;
    FPriceLattice.Reserve(nodes);
    FValueLattice.Reserve(nodes);
    passes::BuildPriceTriangle(lattice, FPriceLattice.Data(), poll);
    FPricesFor = FSetUp;
  }
  const double value =
      passes::American(lattice, Payoff, FPriceLattice.Data(), FValueLattice.Data(), poll);
  poll.Finish();
  Price = value;
}

}  // namespace korvel
