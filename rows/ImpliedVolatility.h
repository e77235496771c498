#pragma once
// The volatility at which one option's lattice price equals a given price.

#include <cstddef>
#include <optional>
#include <utility>

#include "pricing/Binomial.h"
#include "pricing/PricingInputs.h"

namespace korvel::rows {

// The volatilities searched, as fractions (0.01 % to 1000 %).
inline constexpr double kLowestVol = 1e-4;
inline constexpr double kHighestVol = 10;

struct TImplied {
  // The volatility found, as a fraction; none when no volatility in range
  // gives the price.
  std::optional<double> Volatility;
  // Without a volatility: the prices at the ends of the range.
  double Lowest = 0, Highest = 0;
  // Without a volatility, when the price is met over a whole range of
  // volatilities (an American option at its exercise value, a call worth
  // 0): the ends of that range, to about 1e-9 relatively.
  std::optional<std::pair<double, double>> Range;
  // The lattice's price at Volatility when the search valued it there and
  // met Price to its tolerance; none when it ended between two volatilities,
  // closer together than its tolerance.
  std::optional<double> PriceThere;
  int Valuations = 0;
  // Without a volatility, for the p = 1/2 lattice: the price is at or above
  // this bound, which no volatility's price reaches (the stock less its
  // dividends for a European call, say).
  std::optional<double> Bound;
};

// How far a price may be from the one asked and still give it: the
// search's tolerance of 1e-12 relatively, at least two units in the last
// place.
double PriceRounding(double Price);

// Option: index in the order European call, European put, American call,
// American put. The other inputs are Inputs' (its volatility is not used).
// The result is within 1e-12 of a volatility that gives Price exactly (1e-10
// in percent), or gives Price to 1e-12 relatively, and the volatilities 1e-8
// either side of it (1e-6 points) give prices beyond PriceRounding: else it
// is none, with Range the volatilities that give Price to PriceRounding. The
// p = 1/2 lattice's refusal of too few periods names those of a volatility
// that gives Price.
// Throws the pricer's failures.
TImplied SolveImplied(TBinomial& Pricer, const TPricingInputs& Inputs, size_t Option, double Price);

}  // namespace korvel::rows
