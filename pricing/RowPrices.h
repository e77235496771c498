#pragma once
// The chosen options' prices, and their Greeks, of several set-ups (rows
// of a book) at once, the valuations of small lattices of one period count
// sharing lanes passes (pricing/LatticeLanes.h), each row with its own
// failure.

#include <array>
#include <exception>
#include <span>

#include "platform/WorkControl.h"
#include "pricing/Binomial.h"
#include "pricing/Greeks.h"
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
  // With Greeks, the chosen options' sensitivities, in the same order.
  std::array<TGreeks, 4> Greeks{};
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
// memory available. With Greeks, the prices and Greeks of every row as
// ValueOptions gives them with Greeks, bit for bit, failure for failure:
// the rows' valuations and the American revaluations behind vega and rho
// share lanes passes, and a row that fails there is valued again alone.
// Its work control then counts more steps than the rows one by one would.
void ValueRows(std::span<TRowPrices> Rows, TChoice Choice, TBinomial& Pricer, bool Greeks = false);

}  // namespace korvel
