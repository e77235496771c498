#pragma once
// The program's four prices of one set-up, in the order it makes them:
// European call, European put, American call, American put. Calculate prices
// the user's inputs with it, and the Plot page each of its stock prices.

#include <array>
#include <cstdint>

#include "pricing/Binomial.h"
#include "pricing/PricingInputs.h"

namespace korvel {

struct TFourPrices {
  // Valuations that succeeded; Prices[0..Done-1] hold their values.
  int Done = 0;
  double Prices[4] = {};
};

// What PriceFour advances a work control's Steps by when it completes.
inline uint64_t FourPricesSteps(int32_t Periods) {
  return Periods > 0 ? 4 * static_cast<uint64_t>(Periods) : 0;
}

// SetParams with StockPrice in place of Inputs.StockPrice and the other
// fields of Inputs, the size checks of the valuations (so that a lattice that
// cannot fit fails before European valuations that would take hours), then
// the four valuations. A failure is thrown on with the prices before it kept
// in Result. From 2000 periods on the European and the American pair are
// valued side by side, the American pair on the shared worker pool, with
// the same prices and the same first failure (in the order above) as one
// after the other; the American pair may then have run, or advanced a work
// control, after a European failure.
void PriceFour(TBinomial& Pricer, const TPricingInputs& Inputs, double StockPrice,
               TFourPrices& Result);
// The same, also keeping the first rows of the European call's and put's
// valuations in EuropeanNodes (each written when its valuation completes),
// for their Greeks.
void PriceFour(TBinomial& Pricer, const TPricingInputs& Inputs, double StockPrice,
               TFourPrices& Result, std::array<TFirstNodes, 2>& EuropeanNodes);

}  // namespace korvel
