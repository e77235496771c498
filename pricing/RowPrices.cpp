#include "pricing/RowPrices.h"

#include <optional>
#include <vector>

#include "pricing/Binomial.h"
#include "pricing/LatticeLanes.h"
#include "pricing/PassPlan.h"

namespace korvel {

namespace {

constexpr TPayoffFunc kPayoffs[4] = {CallPayoff, PutPayoff, CallPayoff, PutPayoff};

}  // namespace

// Each row goes through its valuations in ValueOptions's order; those that
// wait for a lanes pass (European or American) cannot fail there, so every
// row meets its failures in the same order.
void ValueRows(std::span<TRowPrices> Rows, TChoice Choice, TWorkControl* Control) {
  TBinomial pricer;
  pricer.SetWorkControl(Control);
  ValueRows(Rows, Choice, pricer);
}

void ValueRows(std::span<TRowPrices> Rows, TChoice Choice, TBinomial& pricer) {
  TLatticeLanes lanes(pricer.WorkControl());
  std::vector<std::array<std::optional<size_t>, 4>> slots(Rows.size());
  for (size_t r = 0; r < Rows.size(); ++r) {
    TRowPrices& row = Rows[r];
    row.Prices = {};
    row.Failure = nullptr;
    try {
      pricer.SetParams(row.Inputs);
      // As ValueOptions does: a lattice that cannot fit fails before
      // European valuations that would take hours. A small one's European
      // valuations take a moment, and its American storage, which the
      // lanes do not use, would be checked against the memory at every
      // row: it fails, if at all, when the pricer values it.
      if (Choice.American && row.Inputs.Periods > passes::kLanesPeriodLimit) pricer.CheckSizes();
      for (size_t i = 0; i < 4; ++i)
        if (Choice.Includes(i))
          slots[r][i] =
              i < 2 ? lanes.AddEuropean(pricer, kPayoffs[i]) : lanes.Add(pricer, kPayoffs[i]);
    } catch (const ECancelled&) {
      throw;
    } catch (...) {
      row.Failure = std::current_exception();
    }
  }
  lanes.Run();
  for (size_t r = 0; r < Rows.size(); ++r) {
    if (Rows[r].Failure) continue;
    for (size_t i = 0; i < 4; ++i)
      if (slots[r][i]) Rows[r].Prices[i] = lanes.Price(*slots[r][i]);
  }
}

}  // namespace korvel
