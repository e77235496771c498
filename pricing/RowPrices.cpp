#include "pricing/RowPrices.h"

#include <array>
#include <optional>
#include <vector>

#include "pricing/Binomial.h"
#include "pricing/GreekBumps.h"
#include "pricing/LatticeLanes.h"
#include "pricing/PassPlan.h"

namespace korvel {

namespace {

constexpr TPayoffFunc kPayoffs[4] = {CallPayoff, PutPayoff, CallPayoff, PutPayoff};

// The slots of a row's valuations: its own (with their first nodes) and the
// American revaluations at the bumped volatilities and rates.
struct TGreekSlots {
  std::array<std::optional<size_t>, 4> Own;
  greek_bumps::TAmericanBumps Bumps;
};

// ValueOptions with Greeks, row by row, with the valuations in lanes. Each
// row's steps run as in ValueOptions, but apart: every row's valuations,
// then their revaluations, wait for one Run, after which each row's values
// are read and its Greeks formed. The order of failures matters only to a
// row that fails, and such a row is valued again alone, which gives its
// own failure.
void ValueRowsWithGreeks(std::span<TRowPrices> Rows, TChoice Choice, TBinomial& pricer) {
  using greek_bumps::ForEachBump;
  TLatticeLanes lanes(pricer.WorkControl());
  std::vector<TGreekSlots> slots(Rows.size());
  std::vector<char> alone(Rows.size(), 0);
  const auto noTake = [](double TGreeks::*, size_t, Extended) {};
  const auto noValues = [](size_t) { return std::array<double, 2>{}; };
  for (size_t r = 0; r < Rows.size(); ++r) {
    TRowPrices& row = Rows[r];
    row.Prices = {};
    row.Greeks = {};
    row.Failure = nullptr;
    try {
      pricer.SetParams(row.Inputs);
      greek_bumps::CheckGreeksPeriods(row.Inputs);
      // Lattices beyond the lanes are valued alone, after their memory check.
      if (row.Inputs.Periods > passes::kLanesPeriodLimit) {
        alone[r] = 1;
        continue;
      }
      TGreekSlots& s = slots[r];
      for (size_t i = 0; i < 4; ++i)
        if (Choice.Includes(i))
          s.Own[i] = i < 2 ? lanes.AddEuropean(pricer, kPayoffs[i], true)
                           : lanes.Add(pricer, kPayoffs[i], true);
    } catch (const ECancelled&) {
      throw;
    } catch (...) {
      alone[r] = 1;
    }
  }
  // The revaluations after every row's own valuations: a pass takes its
  // lattices in that order, and its European inductions run over every
  // lane, so the rows' own lattices fill passes of their own.
  for (size_t r = 0; r < Rows.size() && Choice.American; ++r) {
    if (alone[r]) continue;
    TGreekSlots& s = slots[r];
    try {
      ForEachBump<true>(
          Rows[r].Inputs,
          [&](size_t k, const TPricingInputs& in) {
            pricer.SetParams(in);
            greek_bumps::AddAmericanBump(lanes, pricer, Choice, s.Bumps, k);
          },
          [] {}, noValues, noTake);
    } catch (const ECancelled&) {
      throw;
    } catch (...) {
      alone[r] = 1;
    }
  }
  lanes.Run();
  const auto nodes = [&](const std::optional<size_t>& slot) {
    return slot ? lanes.Nodes(*slot) : TFirstNodes{};
  };
  for (size_t r = 0; r < Rows.size(); ++r) {
    if (alone[r]) continue;
    TRowPrices& row = Rows[r];
    const TGreekSlots& s = slots[r];
    try {
      pricer.SetParams(row.Inputs);
      for (size_t i = 0; i < 4; ++i)
        if (s.Own[i]) row.Prices[i] = lanes.Price(*s.Own[i]);
      if (Choice.European) {
        const std::array<TGreeks, 2> european =
            EuropeanGreeks(pricer, row.Inputs, {nodes(s.Own[0]), nodes(s.Own[1])});
        for (size_t i = 0; i < 2; ++i)
          if (Choice.Includes(i)) row.Greeks[i] = european[i];
      }
      if (!Choice.American) continue;
      // Valued already: nothing left to prepare or flush.
      const std::array<TGreeks, 2> american = greek_bumps::AmericanGreeks(
          pricer, row.Inputs, nodes(s.Own[2]), nodes(s.Own[3]), lanes, s.Bumps,
          [](size_t, const TPricingInputs&) {}, [] {});
      for (size_t i = 2; i < 4; ++i)
        if (Choice.Includes(i)) row.Greeks[i] = american[i - 2];
    } catch (const ECancelled&) {
      throw;
    } catch (...) {
      alone[r] = 1;
    }
  }
  for (size_t r = 0; r < Rows.size(); ++r) {
    if (!alone[r]) continue;
    TRowPrices& row = Rows[r];
    row.Prices = {};
    row.Greeks = {};
    try {
      const TOptionResults results = ValueOptions(pricer, row.Inputs, Choice, true);
      for (size_t i = 0; i < 4; ++i)
        if (results[i]) {
          row.Prices[i] = results[i]->Price;
          row.Greeks[i] = results[i]->Greeks.value_or(TGreeks{});
        }
    } catch (const ECancelled&) {
      throw;
    } catch (...) {
      row.Failure = std::current_exception();
    }
  }
}

}  // namespace

// Each row goes through its valuations in ValueOptions's order; those that
// wait for a lanes pass (European or American) cannot fail there, so every
// row meets its failures in the same order.
void ValueRows(std::span<TRowPrices> Rows, TChoice Choice, TWorkControl* Control) {
  TBinomial pricer;
  pricer.SetWorkControl(Control);
  ValueRows(Rows, Choice, pricer);
}

void ValueRows(std::span<TRowPrices> Rows, TChoice Choice, TBinomial& pricer, bool Greeks) {
  if (Greeks) return ValueRowsWithGreeks(Rows, Choice, pricer);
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
