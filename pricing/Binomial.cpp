#include "pricing/Binomial.h"

#include <algorithm>
#include <optional>
#include <string>

#include "platform/Exceptions.h"
#include "platform/Float.h"
#include "pricing/BinomialPasses.h"

namespace korvel {

double CallPayoff(double Spot, double Strike) {
  const Extended diff = fp::Sub(Spot, Strike);
  return fp::Greater(diff, 0) ? fp::ToDouble(diff) : 0.0;
}

double PutPayoff(double Spot, double Strike) {
  const Extended diff = fp::Sub(Strike, Spot);
  return fp::Greater(diff, 0) ? fp::ToDouble(diff) : 0.0;
}

TBinomialEuropean::~TBinomialEuropean() = default;

namespace {

// Whether the "p = 1/2" lattice of Periods periods over Maturity has a
// positive down factor, by the arithmetic of SetParams.
bool HalfLatticeHolds(double Maturity, Extended Periods, double Volatility) {
  try {
    const double dt = fp::ToDouble(fp::Div(Maturity, Periods));
    const Extended sigma = Volatility;
    const double v = fp::ToDouble(fp::Exp(fp::Mul(fp::Mul(sigma, sigma), dt)));
    return v >= 1 && fp::Greater(fp::Sub(1, fp::Sqrt(fp::Sub(v, 1))), 0);
  } catch (const EMathError&) {
    return false;
  }
}

// Once the variance factor of a period reaches 2 (sigma^2 dt >= ln 2), the
// down factor t (1 - sqrt(v - 1)) is no longer positive: the lattice holds
// stock prices of zero or below, and its prices break the bounds every option
// price keeps. The refusal names the fewest periods that mend it.
[[noreturn]] void RefuseHalfLattice(double Maturity, double Volatility) {
  if (!(Maturity > 0)) throw EMathError(std::string(kHalfLatticeNoDownFactor));
  const Extended sigma = Volatility;
  const Extended estimate = sigma * sigma * Maturity / 0.693147180559945309417L;
  auto least = static_cast<int64_t>(std::min<Extended>(estimate, 1e15L)) + 1;
  while (!HalfLatticeHolds(Maturity, static_cast<Extended>(least), Volatility)) ++least;
  while (least > 1 && HalfLatticeHolds(Maturity, static_cast<Extended>(least - 1), Volatility))
    --least;
  throw EMathError(HalfLatticeRefusal(least));
}

}  // namespace

std::string HalfLatticeRefusal(int64_t LeastPeriods) {
  return std::string(kHalfLatticeNeeds) + std::to_string(LeastPeriods) +
         std::string(kHalfLatticePeriods);
}

// Each field is stored as soon as it is known: a failure leaves the earlier
// ones new and the later ones old, which callers may observe.
void TBinomialEuropean::SetParams(double StockPrice, double StrikePrice, double Volatility,
                                  double InterestRate, double MaturityTime, double DividendYield,
                                  int32_t Periods, int32_t Kind) {
  ++FSetUp;
  FStockPrice = StockPrice;
  FStrikePrice = StrikePrice;
  FVolatility = Volatility;
  FInterestRate = InterestRate;
  FMaturityTime = MaturityTime;
  FDividendYield = DividendYield;
  FPeriods = Periods;
  TrimStorage(Periods);

  const double dt = fp::ToDouble(fp::Div(MaturityTime, static_cast<Extended>(Periods)));
  FTimeStep = dt;
  FDiscount = fp::ToDouble(fp::Exp(fp::Mul(-static_cast<Extended>(InterestRate), dt)));

  // Growth and variance factors of one period, held as doubles.
  const Extended r = InterestRate;
  const Extended sigma = Volatility;
  const double t = fp::ToDouble(fp::Exp(fp::Mul(fp::Sub(r, DividendYield), dt)));
  const double v = fp::ToDouble(fp::Exp(fp::Mul(fp::Mul(sigma, sigma), dt)));
  const double a = fp::ToDouble(fp::Div(fp::Add(fp::Div(1, t), fp::Mul(t, v)), 2));

  switch (Kind) {
    case kKindUpTimesDownIsOne: {
      const Extended root = fp::Sqrt(fp::Sub(fp::Mul(a, a), 1));
      FDownFactor = fp::ToDouble(fp::Sub(a, root));
      FUpFactor = fp::ToDouble(fp::Add(root, a));
      const Extended d = FDownFactor;
      FProbUp = fp::ToDouble(fp::Div(fp::Sub(t, d), fp::Sub(FUpFactor, d)));
      break;
    }
    case kKindEqualProbability: {
      const Extended root = fp::Sqrt(fp::Sub(v, 1));
      if (!fp::Greater(fp::Sub(1, root), 0)) RefuseHalfLattice(MaturityTime, Volatility);
      FDownFactor = fp::ToDouble(fp::Mul(t, fp::Sub(1, root)));
      FUpFactor = fp::ToDouble(fp::Mul(t, fp::Add(1, root)));
      FProbUp = 0.5;
      break;
    }
    default:
      throw Exception("Unknown kind:" + std::to_string(Kind));
  }
}

namespace {

// Up to this size the expiry prices are kept apart from the work array, so
// that the next valuation of the same set-up skips the forward pass.
constexpr uint64_t kKeptRowLimit = uint64_t{1} << 16;

}  // namespace

void TBinomialEuropean::TrimStorage(int32_t Periods) {
  const int32_t count = passes::NodeCount(Periods);
  const uint64_t size = passes::EuropeanCountInRange(count) ? static_cast<uint64_t>(count) : 0;
  FNodeValues.Trim(size);
  FExpiryPrices.Trim(size <= kKeptRowLimit ? size : 0);
}

// The first rows of the in-place induction over the work array: when row
// Row is next, entries 0 to Row + 1 hold the row before it.
class TInPlaceRows final : public passes::TRowWatch {
 public:
  TInPlaceRows(const TDoubleBlock& Work, TFirstNodes& Nodes) : FWork(Work), FNodes(Nodes) {}
  void Before(int32_t Row) override {
    const double* done = FWork.Data();
    if (Row == 1) std::copy(done, done + 3, FNodes.Row2);
    if (Row == 0) std::copy(done, done + 2, FNodes.Row1);
  }

 private:
  const TDoubleBlock& FWork;
  TFirstNodes& FNodes;
};

void TBinomialEuropean::EuropeanPrice(TPayoffFunc Payoff, double& Price) {
  European(Payoff, Price, nullptr);
}

void TBinomialEuropean::EuropeanPrice(TPayoffFunc Payoff, double& Price, TFirstNodes& Nodes) {
  // An induction that finds every value +0 forms no row.
  TFirstNodes nodes;
  double value = 0;
  European(Payoff, value, &nodes);
  nodes.Row0 = value;
  Nodes = nodes;
  Price = value;
}

void TBinomialEuropean::European(TPayoffFunc Payoff, double& Price, TFirstNodes* Nodes) {
  const int32_t n = FPeriods;
  const int32_t count = passes::NodeCount(n);
  if (!passes::EuropeanCountInRange(count)) throw ERangeError();
  const auto size = static_cast<uint64_t>(count);
  const passes::TLattice lattice{FStockPrice, FStrikePrice, FUpFactor, FDownFactor,
                                 FProbUp,     FDiscount,    n};
  std::optional<TInPlaceRows> watch;
  if (Nodes) watch.emplace(FNodeValues, *Nodes);
  passes::TRowPoll poll(FControl, n, watch ? &*watch : nullptr);
  const passes::TPassPlan plan = passes::PlanValuation(lattice, Payoff);

  double value = 0;
  if (size > kKeptRowLimit) {
    CheckMemoryForDoubles(FNodeValues.Shortfall(size));
    poll.Row();
    FNodeValues.Reserve(size);
    bool whole = true;
    passes::BuildExpiryRow(lattice, plan, FNodeValues.Data(), poll, whole);
    value = passes::European(lattice, plan, Payoff, FNodeValues.Data(), FNodeValues.Data(), poll);
  } else {
    CheckMemoryForDoubles(FNodeValues.Shortfall(size) + FExpiryPrices.Shortfall(size));
    poll.Row();
    FNodeValues.Reserve(size);
    if (FExpiryFor != FSetUp) {
      // Not valid while it is built: a cancel or a fault may end the pass.
      // A put that needs only the low prices builds those alone, for itself.
      FExpiryFor = kNoSetUp;
      FExpiryPrices.Reserve(size);
      bool whole = true;
      passes::BuildExpiryRow(lattice, plan, FExpiryPrices.Data(), poll, whole);
      if (whole) FExpiryFor = FSetUp;
    }
    value = passes::European(lattice, plan, Payoff, FExpiryPrices.Data(), FNodeValues.Data(), poll);
  }
  poll.Finish();
  Price = value;
}

}  // namespace korvel
