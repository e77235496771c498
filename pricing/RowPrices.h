#pragma once
// The chosen options' prices of several set-ups (rows of a book) at once,
// the American ones of small lattices of one period count sharing lanes
// passes (pricing/LatticeLanes.h), each row with its own failure.

#include <array>
#include <exception>
#include <span>

#include "platform/WorkControl.h"
#include "pricing/OptionChoice.h"
#include "pricing/PricingInputs.h"

namespace korvel {

struct TRowPrices {
  TPricingInputs Inputs;
  // After ValueRows: the chosen options' prices in the order European call,
  // European put, American call, American put (the others 0), or the
  // row's failure.
  std::array<double, 4> Prices{};
  std::exception_ptr Failure;
};

// The prices of every row as ValueOptions gives them without Greeks, bit
// for bit, and as failure the one ValueOptions would throw for that row.
// Control is polled and advanced as by the rows valued one by one; a
// cancel ends them all (ECancelled, the rows' results undefined).
void ValueRows(std::span<TRowPrices> Rows, TChoice Choice, TWorkControl* Control = nullptr);

}  // namespace korvel
