#pragma once
// The four prices of one set-up and their sensitivities.
//
// Delta, gamma and theta come from the nodes of the lattice's first two
// periods of the valuation itself; vega and rho from central differences,
// revalued with the same periods and approximation: the American options by
// their inductions, the European ones by the sum over the lattice's leaves
// (pricing/LatticeSum.h), which stands in for the induction at a cost of
// O(n) instead of O(n^2).

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "pricing/Binomial.h"
#include "pricing/OptionChoice.h"
#include "pricing/PricingInputs.h"

namespace korvel {

// Delta, gamma and theta read the lattice's first two periods: on fewer,
// EuropeanGreeks and ValueOptions throw EMathError with this message.
inline constexpr std::string_view kGreeksNeedPeriods =
    "The Greeks need a lattice of at least 2 periods";

// Half the width of the central differences, in percentage points of the
// volatility and of the rate.
inline constexpr double kVolBumpPoints = 1;
inline constexpr double kRateBumpPoints = 1;

struct TGreeks {
  double Delta = 0;  // per unit of the stock price
  double Gamma = 0;  // per unit of the stock price, squared
  double Theta = 0;  // per year of time passing
  double Vega = 0;   // per percentage point of volatility
  double Rho = 0;    // per percentage point of the rate
};

// The Greeks by name, in the order of their columns in files and on the
// command line.
struct TGreekField {
  std::string_view Name;
  double TGreeks::*Member;
};
inline constexpr std::array<TGreekField, 5> kGreekFields = {{{"delta", &TGreeks::Delta},
                                                             {"gamma", &TGreeks::Gamma},
                                                             {"theta", &TGreeks::Theta},
                                                             {"vega", &TGreeks::Vega},
                                                             {"rho", &TGreeks::Rho}}};

struct TOptionResult {
  double Price = 0;
  std::optional<TGreeks> Greeks;
};

// In the order European call, European put, American call, American put;
// the options not chosen hold nothing.
using TOptionResults = std::array<std::optional<TOptionResult>, 4>;

// How each Greek is defined and computed, one indented paragraph each, for
// the help texts of the programs (lines of at most 88 characters).
std::string GreeksDefinitions();

// Delta, gamma and theta of a valuation from the values of its first rows,
// on the pricer's current set-up. Theta is the change from now to the value
// two periods on at the spot itself: with "u = 1/d" the middle node is the
// spot, with "p = 1/2" it is not, and the parabola through the three nodes
// is read at the spot.
TGreeks FromFirstNodes(const TBinomialEuropean& Pricer, const TFirstNodes& Nodes);

// The European call's and put's Greeks (index 0, 1) on Inputs, from Nodes,
// the first rows of their valuations on Pricer set up on Inputs. Pricer
// itself is left as it is; its work control is polled. Fewer than 2
// periods throw EMathError, a revaluation throws the failures of its
// set-up. ValueOptions gives the European options these very Greeks.
std::array<TGreeks, 2> EuropeanGreeks(const TBinomialEuropean& Pricer, const TPricingInputs& Inputs,
                                      const std::array<TFirstNodes, 2>& Nodes);

// The chosen options' prices on Inputs and, with Greeks, their
// sensitivities. Throws the pricer's failures; with Greeks, fewer than 2
// periods throw EMathError after the set-up.
TOptionResults ValueOptions(TBinomial& Pricer, const TPricingInputs& Inputs, TChoice Choice,
                            bool Greeks);

}  // namespace korvel
