#pragma once
// The chosen options' prices of several set-ups (rows of a book) at once,
// the American ones of small lattices of one period count sharing lanes
// passes (pricing/LatticeLanes.h), each row with its own failure.

#include <array>
#include <exception>
#include <span>

#include "platform/WorkControl.h"
#include "pricing/Binomial.h"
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
// for bit, and as failure the one ValueOptions would throw for that row
// (but for a lattice of at most kLanesPeriodLimit periods whose American
// storage the memory cannot hold: its valuations run until the American
// one fails, so an earlier failure of theirs may come first).
// Control is polled and advanced as by the rows valued one by one; a
// cancel ends them all (ECancelled, the rows' results undefined).
void ValueRows(std::span<TRowPrices> Rows, TChoice Choice, TWorkControl* Control = nullptr);
// The same on Pricer, polling its work control: a pricer kept for many
// calls keeps its storage, whose size the first call checks against the
// memory available.
void ValueRows(std::span<TRowPrices> Rows, TChoice Choice, TBinomial& Pricer);

}  // namespace korvel
