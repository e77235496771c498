#include "platform/Exceptions.h"
#include "pricing/Binomial.h"
#include "pricing/BinomialPasses.h"

namespace korvel {

TBinomial::~TBinomial() = default;

void TBinomial::AmericanPrice(TPayoffFunc Payoff, double& Price) {
  const int32_t n = FPeriods;
  const int32_t count = passes::NodeCount(n);
  // n = -1 leaves no row for the stock price.
  if (count <= 0) throw ERangeError();
  // Up to 2^61 nodes: the count fits 64 bits, the guard compares it without
  // forming the byte size.
  const uint64_t nodes = static_cast<uint64_t>(count) * (static_cast<uint64_t>(count) + 1) / 2;
  CheckMemoryForDoubles(FPriceLattice.Shortfall(nodes) + FValueLattice.Shortfall(nodes));
  const passes::TLattice lattice{FStockPrice, FStrikePrice, FUpFactor, FDownFactor,
                                 FProbUp,     FDiscount,    n};
  // The price triangle depends on the set-up only: a second valuation of the
  // same set-up (the put after the call) reuses it.
  if (FPricesFor != FSetUp) {
    FPricesFor = kNoSetUp;
    FPriceLattice.Reserve(nodes);
    FValueLattice.Reserve(nodes);
    passes::BuildPriceTriangle(lattice, FPriceLattice.Data());
    FPricesFor = FSetUp;
  }
  Price = passes::American(lattice, Payoff, FPriceLattice.Data(), FValueLattice.Data());
}

}  // namespace korvel
