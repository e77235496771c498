#include "platform/Exceptions.h"
#include "pricing/Binomial.h"
#include "pricing/BinomialPasses.h"

namespace korvel {

TBinomial::~TBinomial() = default;

void TBinomial::TrimStorage(int32_t Periods) {
  TBinomialEuropean::TrimStorage(Periods);
  const bool valid = passes::NodeCount(Periods) > 0;
  const auto layout = passes::TAmericanLayout::For(valid ? Periods : 0);
  FCheckpoints.Trim(valid ? layout.Checkpoints() : 0);
  FSegmentRows.Trim(valid ? layout.Buffer() : 0);
  FValueRows.Trim(valid ? layout.ValueRows() : 0);
}

uint64_t TBinomial::AmericanShortfall(int32_t Count) const {
  const auto layout = passes::TAmericanLayout::For(Count - 1);
  return FCheckpoints.Shortfall(layout.Checkpoints()) + FSegmentRows.Shortfall(layout.Buffer()) +
         FValueRows.Shortfall(layout.ValueRows());
}

void TBinomial::CheckAmericanMemory() const {
  const int32_t count = passes::NodeCount(FPeriods);
  if (count > 0) CheckMemoryForDoubles(AmericanShortfall(count));
}

void TBinomial::CheckSizes() const {
  if (!passes::EuropeanCountInRange(passes::NodeCount(FPeriods))) throw ERangeError();
  CheckAmericanMemory();
}

void TBinomial::AmericanPrice(TPayoffFunc Payoff, double& Price) {
  const int32_t n = FPeriods;
  const int32_t count = passes::NodeCount(n);
  // n = -1 leaves no row for the stock price.
  if (count <= 0) throw ERangeError();
  CheckMemoryForDoubles(AmericanShortfall(count));
  const auto layout = passes::TAmericanLayout::For(n);
  const passes::TLattice lattice{FStockPrice, FStrikePrice, FUpFactor, FDownFactor,
                                 FProbUp,     FDiscount,    n};
  passes::TRowPoll poll(FControl, n);
  poll.Row();
  // Growing a block drops what it held.
  if (FCheckpoints.Shortfall(layout.Checkpoints()) != 0) FPricesFor = kNoSetUp;
  if (FSegmentRows.Shortfall(layout.Buffer()) != 0) FSegmentHeld = -1;
  FCheckpoints.Reserve(layout.Checkpoints());
  FSegmentRows.Reserve(layout.Buffer());
  FValueRows.Reserve(layout.ValueRows());
  // The prices depend on the set-up only: a second valuation of the same
  // set-up (the put after the call) reuses the checkpoints, and the rows
  // left in the buffer, which with a single segment are all the others.
  // Neither is valid while it is built: a cancel or a fault may end the pass.
  if (FPricesFor != FSetUp) {
    FPricesFor = kNoSetUp;
    FSegmentHeld = -1;
    FSegmentHeld =
        passes::BuildCheckpoints(lattice, layout, FCheckpoints.Data(), FSegmentRows.Data(), poll);
    FPricesFor = FSetUp;
  }
  passes::TAmericanRows rows(lattice, layout, FCheckpoints.Data(), FSegmentRows.Data(),
                             FValueRows.Data(), FSegmentHeld);
  FSegmentHeld = -1;
  const double value = passes::American(lattice, Payoff, rows, poll);
  FSegmentHeld = rows.Built();
  poll.Finish();
  Price = value;
}

}  // namespace korvel
