#pragma once
// The lattice of one valuation as a listing: for each period the stock price
// and the option value at every node, and for an American option where
// exercise beats holding on. The window's Details page shows it for the
// last Calculate's inputs.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Convert.h"
#include "platform/WorkControl.h"
#include "pricing/PricingInputs.h"

namespace korvel {

// Periods listed at most: 0 to 200.
inline constexpr int32_t kListedPeriods = 200;

struct TListedNode {
  double Price = 0;  // stock price
  double Value = 0;  // option value
  // American only: the exercise value is above the value of holding on.
  bool Exercised = false;
};

struct TListedLattice {
  int32_t Periods = 0;  // of the whole lattice
  bool American = false;
  // Rows 0 to min(Periods, kListedPeriods); row i holds i + 1 nodes, entry
  // j after j up moves.
  std::vector<std::vector<TListedNode>> Rows;
};

// What ListLattice advances a work control's Steps by when it completes.
inline uint64_t LatticeListingSteps(int32_t Periods) {
  return Periods > 0 ? static_cast<uint64_t>(Periods) : 0;
}

// The lattice of Inputs (set up as the pricers set it up) for the call or
// the put, European or American: the stock prices formed as the pricers
// form them and the values of the same backward induction, so that row 0
// holds the pricer's price. The whole lattice is valued, in the pricers'
// storage (about 1.4 n√n doubles), and the first rows are kept. Throws the
// set-up's and the valuation's failures; Control (may be null) is polled
// once per row and advanced by LatticeListingSteps on success.
TListedLattice ListLattice(const TPricingInputs& Inputs, bool Put, bool American,
                           TWorkControl* Control = nullptr);

// One line per listed period: the period, a colon, then each node as
// "price/value", a "*" after the value where exercise beats holding, nodes
// two blanks apart, every number by FloatToFixed(Precision, Digits). When
// periods are left out, a last line says which.
std::string ListingText(const TListedLattice& Lattice, int Precision, int Digits,
                        char Separator = DecimalSeparator());

}  // namespace korvel
