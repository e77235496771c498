#pragma once
// The text of File › Export Prices: a plain CSV file of the last Calculate's
// inputs and prices and, when the Plot page has them, its curves.
//
//   quantity,value
//   stock_price,20
//   ... the other inputs as the input record holds them (rate, volatility
//   and dividend yield as fractions a year, the maturity in years) ...
//   approximation,u = 1/d
//   european_call,1.2018...
//   ... european_put, american_call, american_put
//   european_call_delta,0.53...
//   ... its gamma, theta, vega, rho, then the European put's, when the
//   Calculate had them
//
//   stock_price,european_call,european_put,american_call,american_put
//   0.4,0,19.4...
//   ... one row per point of the curves
//
// Every number is the shortest text that reads back to the same double.

#include <array>
#include <optional>
#include <string>

#include "plot/CurveVectors.h"
#include "pricing/Greeks.h"
#include "pricing/PricingInputs.h"

namespace korvel {

struct TPriceExport {
  TPricingInputs Inputs;
  // European call, European put, American call, American put.
  std::array<double, 4> Prices{};
  std::optional<TCurveVectors> Curves;
  // The European call's and put's Greeks.
  std::optional<std::array<TGreeks, 2>> Greeks;
};

std::string PricesCsv(const TPriceExport& Export);

}  // namespace korvel
