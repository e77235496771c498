#pragma once
// Binomial lattice pricers of stock options with a continuous dividend yield.
//
// TBinomialEuropean derives the lattice (time step, discount, up and down
// factors, up probability) in SetParams and values European options by
// backward induction; TBinomial adds American options, with exercise at any
// node of the lattice.
// All arithmetic is done in the extended format and rounded to double where a
// value is stored, so every price is reproducible to the last bit.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/WorkControl.h"
#include "pricing/LatticeStorage.h"
#include "pricing/PricingInputs.h"

namespace korvel {

using TPayoffFunc = double (*)(double Spot, double Strike);

// max(Spot - Strike, 0) and max(Strike - Spot, 0): the difference is formed
// in extended precision and rounded to double.
double CallPayoff(double Spot, double Strike);
double PutPayoff(double Spot, double Strike);

// Approximation kinds of SetParams.
inline constexpr int32_t kKindUpTimesDownIsOne = 0;  // "u = 1/d"
inline constexpr int32_t kKindEqualProbability = 1;  // "p = 1/2"

// SetParams refuses a "p = 1/2" lattice whose down factor is not positive
// (EMathError): with HalfLatticeRefusal(least), least being the fewest periods
// that mend it, and with kHalfLatticeNoDownFactor when no count does (the
// maturity is not positive).
inline constexpr std::string_view kHalfLatticeNeeds = "The p = 1/2 lattice needs at least ";
inline constexpr std::string_view kHalfLatticePeriods = " periods for this volatility and maturity";
inline constexpr std::string_view kHalfLatticeNoDownFactor =
    "The p = 1/2 lattice has no positive down factor for this volatility and maturity";
std::string HalfLatticeRefusal(int64_t LeastPeriods);

// The option values at the nodes of the lattice's first two periods, as one
// valuation formed them; entry j after j up moves. The sensitivities to the
// stock price and to time are read off them. Rows beyond the lattice's
// periods hold 0.
struct TFirstNodes {
  double Row0 = 0;  // the value now: the price
  double Row1[2] = {};
  double Row2[3] = {};
};

class TBinomialEuropean {
 public:
  TBinomialEuropean() = default;
  TBinomialEuropean(const TBinomialEuropean&) = delete;
  TBinomialEuropean& operator=(const TBinomialEuropean&) = delete;
  virtual ~TBinomialEuropean();

  // Stores the inputs and derives the lattice. On failure the fields stored
  // before the failing step keep their new values and the rest their old ones.
  void SetParams(double StockPrice, double StrikePrice, double Volatility, double InterestRate,
                 double MaturityTime, double DividendYield, int32_t Periods, int32_t Kind);
  // The same from an input record.
  void SetParams(const TPricingInputs& Inputs) { SetParams(Inputs, Inputs.StockPrice); }
  // The same with StockPrice in place of the record's (a curve's points, the
  // stock price moved either side).
  void SetParams(const TPricingInputs& Inputs, double StockPrice) {
    SetParams(StockPrice, Inputs.StrikePrice, Inputs.Volatility, Inputs.InterestRate,
              Inputs.MaturityTime, Inputs.DividendYield, Inputs.Periods, Inputs.Kind);
  }

  // Values Payoff at expiry back to now. Price is written only on success.
  void EuropeanPrice(TPayoffFunc Payoff, double& Price);
  // The same valuation, the same price, also keeping the values of its
  // first rows; both are written only on success.
  void EuropeanPrice(TPayoffFunc Payoff, double& Price, TFirstNodes& Nodes);

  double StockPrice() const { return FStockPrice; }
  double StrikePrice() const { return FStrikePrice; }
  double Volatility() const { return FVolatility; }
  double InterestRate() const { return FInterestRate; }
  double MaturityTime() const { return FMaturityTime; }
  double DividendYield() const { return FDividendYield; }
  double ProbUp() const { return FProbUp; }
  double TimeStep() const { return FTimeStep; }
  double Discount() const { return FDiscount; }
  double UpFactor() const { return FUpFactor; }
  double DownFactor() const { return FDownFactor; }
  int32_t Periods() const { return FPeriods; }
  // Work control polled by the valuations, or nullptr (the default) for
  // none. Not owned; it must outlive every valuation that runs with it. Each
  // valuation checks Cancel about once per lattice row (ECancelled, Price
  // untouched, the pricer usable as before) and advances Steps by exactly
  // Periods over its course, so a caller's total for v completed valuations
  // is v × Periods (a failed or cancelled one advances it by less).
  void SetWorkControl(TWorkControl* Control) { FControl = Control; }
  TWorkControl* WorkControl() const { return FControl; }

  // Doubles held by the European valuations' storage (the work array and the
  // kept expiry prices). It grows as valuations need it and is given back by
  // a SetParams whose lattice needs far less.
  uint64_t NodeValuesCapacity() const { return FNodeValues.Capacity() + FExpiryPrices.Capacity(); }

 protected:
  // Keeps the first rows of a valuation in Nodes when it is not null.
  void European(TPayoffFunc Payoff, double& Price, TFirstNodes* Nodes);

  // Gives back the storage that a set-up of Periods periods does not need.
  virtual void TrimStorage(int32_t Periods);

  // Counts the SetParams calls: derived results kept between valuations
  // belong to one set-up and are rebuilt after the next.
  uint64_t FSetUp = 0;

  double FStockPrice = 0;
  double FStrikePrice = 0;
  double FVolatility = 0;
  double FInterestRate = 0;
  double FMaturityTime = 0;
  double FDividendYield = 0;
  double FProbUp = 0;
  double FTimeStep = 0;
  double FDiscount = 0;
  double FUpFactor = 0;
  double FDownFactor = 0;
  int32_t FPeriods = 0;
  TWorkControl* FControl = nullptr;

 private:
  TDoubleBlock FNodeValues;
  // The expiry prices of set-up FExpiryFor, shared by the valuations of one
  // set-up (a call and a put need the same forward pass).
  TDoubleBlock FExpiryPrices;
  uint64_t FExpiryFor = kNoSetUp;

 protected:
  static constexpr uint64_t kNoSetUp = UINT64_MAX;
};

class TBinomial : public TBinomialEuropean {
 public:
  TBinomial() = default;
  ~TBinomial() override;

  // Values Payoff with exercise allowed at every node. Price is written only
  // on success.
  void AmericanPrice(TPayoffFunc Payoff, double& Price);
  // The same valuation, the same price, also keeping the values of its
  // first rows; both are written only on success.
  void AmericanPrice(TPayoffFunc Payoff, double& Price, TFirstNodes& Nodes);

  // Throws EOutOfMemory exactly when AmericanPrice of the current set-up
  // would fail its memory guard, without allocating anything; does nothing
  // where AmericanPrice fails before its guard (a period count out of range).
  // A caller that checks before its European valuations meets "Out of
  // memory" where one of those would have failed first otherwise: with a
  // range error from 2^28 - 1 periods on, or an overflow of the prices.
  void CheckAmericanMemory() const;

  // Before European and then American valuations of this set-up: raises now
  // what their size checks would raise, in their order, without allocating.
  // A period count the European valuation refuses gives its "Range check
  // error"; an American lattice beyond the memory gives "Out of memory"
  // before European valuations that at such counts would run for hours.
  void CheckSizes() const;

  // Doubles held by the American valuations' storage (about 1.4 n√n for n
  // periods); given back like NodeValuesCapacity.
  uint64_t LatticeCapacity() const {
    return FCheckpoints.Capacity() + FSegmentRows.Capacity() + FValueRows.Capacity();
  }

 protected:
  void TrimStorage(int32_t Periods) override;

 private:
  void American(TPayoffFunc Payoff, double& Price, TFirstNodes* Nodes);
  // Doubles the American storage still needs for a lattice of Count rows.
  uint64_t AmericanShortfall(int32_t Count) const;

  // The stock prices of every few rows, kept from the forward pass of set-up
  // FPricesFor; the rows between two of them, rebuilt by each valuation; the
  // option values of two rows (see passes::TAmericanLayout).
  TDoubleBlock FCheckpoints;
  TDoubleBlock FSegmentRows;
  TDoubleBlock FValueRows;
  uint64_t FPricesFor = kNoSetUp;
  // The segment of set-up FPricesFor whose rows FSegmentRows holds, or -1.
  int32_t FSegmentHeld = -1;
};

}  // namespace korvel
