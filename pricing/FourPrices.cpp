#include "pricing/FourPrices.h"

namespace korvel {

void PriceFour(TBinomial& Pricer, const TPricingInputs& Inputs, double StockPrice,
               TFourPrices& Result) {
  const TPricingInputs& in = Inputs;
  Result.Done = 0;
  Pricer.SetParams(StockPrice, in.StrikePrice, in.Volatility, in.InterestRate, in.MaturityTime,
                   in.DividendYield, in.Periods, in.Kind);
  Pricer.CheckSizes();
  for (const TPayoffFunc payoff : {CallPayoff, PutPayoff}) {
    Pricer.EuropeanPrice(payoff, Result.Prices[Result.Done]);
    ++Result.Done;
  }
  for (const TPayoffFunc payoff : {CallPayoff, PutPayoff}) {
    Pricer.AmericanPrice(payoff, Result.Prices[Result.Done]);
    ++Result.Done;
  }
}

}  // namespace korvel
