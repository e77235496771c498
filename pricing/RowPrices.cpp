#include "pricing/RowPrices.h"

#include <optional>
#include <vector>

#include "pricing/Binomial.h"
#include "pricing/LatticeLanes.h"

namespace korvel {

namespace {

constexpr TPayoffFunc kPayoffs[4] = {CallPayoff, PutPayoff, CallPayoff, PutPayoff};

}  // namespace

// Each row goes through its valuations in ValueOptions's order; the
// American ones that wait for a lanes pass cannot fail there, so every row
// meets its failures in the same order.
void ValueRows(std::span<TRowPrices> Rows, TChoice Choice, TWorkControl* Control) {
  TBinomial pricer;
  pricer.SetWorkControl(Control);
  TLatticeLanes lanes(Control);
  std::vector<std::array<std::optional<size_t>, 2>> slots(Rows.size());
  for (size_t r = 0; r < Rows.size(); ++r) {
    TRowPrices& row = Rows[r];
    row.Prices = {};
    row.Failure = nullptr;
    try {
      pricer.SetParams(row.Inputs);
      // As ValueOptions does: a lattice that cannot fit fails before
      // European valuations that would take hours.
      if (Choice.American) pricer.CheckSizes();
      for (size_t i = 0; i < 2; ++i)
        if (Choice.Includes(i)) pricer.EuropeanPrice(kPayoffs[i], row.Prices[i]);
      for (size_t i = 2; i < 4; ++i)
        if (Choice.Includes(i)) slots[r][i - 2] = lanes.Add(pricer, kPayoffs[i]);
    } catch (const ECancelled&) {
      throw;
    } catch (...) {
      row.Failure = std::current_exception();
    }
  }
  lanes.Run();
  for (size_t r = 0; r < Rows.size(); ++r) {
    if (Rows[r].Failure) continue;
    for (size_t i = 0; i < 2; ++i)
      if (slots[r][i]) Rows[r].Prices[i + 2] = lanes.Price(*slots[r][i]);
  }
}

}  // namespace korvel
