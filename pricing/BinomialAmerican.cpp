#include <algorithm>
#include <optional>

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

namespace {

// The first rows of the American induction, which keeps two rows of values
// in turn. An American pass may leave entries it knows to be +0 unwritten,
// so the storage of each of the last rows is cleared before it is formed.
class TAlternateRows final : public passes::TRowWatch {
 public:
  explicit TAlternateRows(TFirstNodes& Nodes) : FNodes(Nodes) {}
  void Watch(const passes::TAmericanRows& Rows) { FRows = &Rows; }
  void Before(int32_t Row) override {
    const double* done = FRows->Values(Row + 1);
    if (Row == 1) std::copy(done, done + 3, FNodes.Row2);
    if (Row == 0) std::copy(done, done + 2, FNodes.Row1);
    double* next = FRows->Values(Row);
    std::fill(next, next + Row + 1, 0.0);
  }

 private:
  TFirstNodes& FNodes;
  const passes::TAmericanRows* FRows = nullptr;
};

}  // namespace

void TBinomial::AmericanPrice(TPayoffFunc Payoff, double& Price) {
  American(Payoff, Price, nullptr);
}

void TBinomial::AmericanPrice(TPayoffFunc Payoff, double& Price, TFirstNodes& Nodes) {
  TFirstNodes nodes;
  double value = 0;
  American(Payoff, value, &nodes);
  nodes.Row0 = value;
  Nodes = nodes;
  Price = value;
}

void TBinomial::American(TPayoffFunc Payoff, double& Price, TFirstNodes* Nodes) {
  const int32_t n = FPeriods;
  const int32_t count = passes::NodeCount(n);
  // n = -1 leaves no row for the stock price.
  if (count <= 0) throw ERangeError();
  CheckMemoryForDoubles(AmericanShortfall(count));
  const auto layout = passes::TAmericanLayout::For(n);
  const passes::TLattice lattice{FStockPrice, FStrikePrice, FUpFactor, FDownFactor,
                                 FProbUp,     FDiscount,    n};
  std::optional<TAlternateRows> watch;
  if (Nodes) watch.emplace(*Nodes);
  passes::TRowPoll poll(FControl, n, watch ? &*watch : nullptr);
  const passes::TPassPlan plan = passes::PlanValuation(lattice, Payoff, &layout);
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
  // A put that needs only the low prices builds those alone, for itself.
  if (FPricesFor != FSetUp) {
    FPricesFor = kNoSetUp;
    FSegmentHeld = -1;
    bool whole = true;
    FSegmentHeld = passes::BuildCheckpoints(lattice, layout, plan, FCheckpoints.Data(),
                                            FSegmentRows.Data(), poll, whole);
    if (whole) FPricesFor = FSetUp;
  }
  passes::TAmericanRows rows(lattice, layout, plan, FCheckpoints.Data(), FSegmentRows.Data(),
                             FValueRows.Data(), FSegmentHeld);
  if (watch) watch->Watch(rows);
  FSegmentHeld = -1;
  const double value = passes::American(lattice, plan, Payoff, rows, poll);
  FSegmentHeld = rows.Built();
  poll.Finish();
  Price = value;
}

}  // namespace korvel
