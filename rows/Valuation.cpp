#include "rows/Valuation.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <iterator>
#include <utility>

#include "platform/Convert.h"
#include "pricing/LatticeMemory.h"
#include "pricing/PassPlan.h"
#include "pricing/RowPrices.h"
#include "rows/ImpliedVolatility.h"

namespace korvel::rows {

namespace {

size_t PerOption(const TLayout& layout) {
  if (layout.Implied && !layout.Greeks) return 0;
  return layout.Greeks ? 6 : 1;
}

std::string NoVolatility(size_t option, double price, const TImplied& found) {
  return "No volatility from 0.01 % to 1000 % gives the price " + FloatToText(price, '.') +
         ": the " + std::string(kOptionTitles[option]) + " is worth " +
         FloatToText(found.Lowest, '.') + " to " + FloatToText(found.Highest, '.') + " there";
}

std::string Beyond(size_t option, double price, double bound) {
  return "No volatility gives the price " + FloatToText(price, '.') + ": the " +
         std::string(kOptionTitles[option]) + " is worth less than " + FloatToText(bound, '.') +
         " at any volatility";
}

// A volatility as a percentage to 6 significant digits: the ends of a
// range found to about 1e-9 relatively.
std::string Percent(double vol) {
  char text[32];
  const auto end =
      std::to_chars(text, text + sizeof text, vol * 100, std::chars_format::general, 6).ptr;
  return std::string(text, end);
}

std::string Undetermined(size_t option, double price, const std::pair<double, double>& range) {
  return "Every volatility from " + Percent(range.first) + " % to " + Percent(range.second) +
         " % gives the price " + FloatToText(price, '.') + ": the " +
         std::string(kOptionTitles[option]) + "'s price does not determine its volatility";
}

// What the lattice of a count needs, and the most periods whose lattice the
// memory available now holds, by the pricer's own check.
std::string OutOfMemory(int32_t periods) {
  std::string note = EOutOfMemory().what();
  if (periods < 1) return note;
  char size[32];
  const char* const units[] = {"bytes", "KiB", "MiB", "GiB", "TiB"};
  double amount = LatticeBytes(periods);
  size_t unit = 0;
  for (; amount >= 1024 && unit + 1 < std::size(units); ++unit) amount /= 1024;
  std::snprintf(size, sizeof size, unit == 0 ? "%.0f %s" : "%.1f %s", amount, units[unit]);
  note += ": the lattice of " + std::to_string(periods) + " periods needs about " + size;
  // The machine has the memory, but this process may not take it (a limit
  // of its address space).
  const int32_t fit = MostPeriodsThatFit(periods);
  if (fit == periods) return note + ", more than this process may take";
  return note + "; about " + std::to_string(fit) + " periods fit in the memory available now";
}

// The options of a row's valuation: its own choice of option and style
// narrows the run's columns.
TChoice ColumnsChosen(TChoice choice, const TLayout& layout) {
  choice.Call &= layout.Columns.Call;
  choice.Put &= layout.Columns.Put;
  choice.European &= layout.Columns.European;
  choice.American &= layout.Columns.American;
  return choice;
}

void Fill(const TLayout& layout, const TOptionResults& options,
          std::span<std::optional<double>> cells) {
  size_t column = layout.Implied ? 1 : 0;
  const size_t per = PerOption(layout);
  for (size_t i = 0; i < 4; ++i) {
    if (!layout.Columns.Includes(i)) continue;
    if (const auto& option = options[i]) {
      cells[column] = option->Price;
      if (const auto& g = option->Greeks) {
        for (size_t k = 0; k < kGreekFields.size(); ++k)
          cells[column + 1 + k] = (*g).*kGreekFields[k].Member;
      }
    }
    column += per;
  }
}

}  // namespace

namespace {

// Set while Overflowing values the request again: an overflow there is an
// answer, not another search.
thread_local bool tNamingOverflow = false;

// The input whose value takes the valuation beyond the doubles: the first
// that, given its default instead, lets the row be valued. Message alone
// when none does.
std::string Overflowing(const TRequest& request, const TLayout& layout, TBinomial& pricer,
                        std::string_view prefix, const TLimits& limits,
                        const std::string& message) {
  if (tNamingOverflow) return message;
  tNamingOverflow = true;
  struct TReset {
    ~TReset() { tNamingOverflow = false; }
  } reset;
  // The row's own timer, still running, watches these valuations too.
  TLimits inner = limits;
  inner.Timer = nullptr;
  const TRequest defaults = TRequest::Defaults();
  for (const TField field : {TField::Spot, TField::Strike, TField::Vol, TField::Maturity,
                             TField::Rate, TField::Dividend}) {
    if (request[field] == defaults[field]) continue;
    if (field == TField::Vol && layout.Implied) continue;
    TRequest other = request;
    other[field] = defaults[field];
    if (ValueRow(other, layout, pricer, prefix, inner).Error.empty())
      return std::string(prefix) + std::string(NameOf(field)) + ": " + Quoted(request[field]) +
             " takes the valuation beyond the range of numbers (" + message + ")";
  }
  return message;
}

}  // namespace

std::vector<std::string> TLayout::ResultNames() const {
  std::vector<std::string> names;
  if (Implied) names.emplace_back("implied_vol");
  if (PerOption(*this) == 0) return names;
  for (size_t i = 0; i < 4; ++i) {
    if (!Columns.Includes(i)) continue;
    const std::string option(kOptionNames[i]);
    names.push_back(option);
    if (Greeks)
      for (const TGreekField& greek : kGreekFields)
        names.push_back(option + '_' + std::string(greek.Name));
  }
  return names;
}

size_t TLayout::ResultCount() const {
  size_t options = 0;
  for (size_t i = 0; i < 4; ++i) options += Columns.Includes(i) ? 1 : 0;
  return (Implied ? 1 : 0) + PerOption(*this) * options;
}

TLayout MakeLayout(bool Implied, bool Greeks, const TChoice& Columns, bool EchoOption,
                   bool EchoStyle) {
  TLayout layout;
  layout.Implied = Implied;
  layout.Greeks = Greeks;
  layout.Columns = Columns;
  layout.Echoed = {TField::Spot, TField::Strike,   TField::Maturity, TField::Days,  TField::Rate,
                   TField::Vol,  TField::Dividend, TField::Periods,  TField::Approx};
  if (Implied) layout.Echoed.push_back(TField::Implied);
  if (Implied || EchoOption) layout.Echoed.push_back(TField::Option);
  if (Implied || EchoStyle) layout.Echoed.push_back(TField::Style);
  return layout;
}

std::string ValueInputs(const TInputs& Inputs, const std::function<TRequest()>& Texts,
                        const TLayout& Layout, TBinomial& Pricer, std::string_view Prefix,
                        const TLimits& Limits, std::span<std::optional<double>> Cells) {
  std::fill(Cells.begin(), Cells.end(), std::nullopt);
  // The pricer polls the timer's cancel while the row runs.
  struct TTimed {
    TBinomial& Pricer;
    TTimeLimit::TTimer* Timer;
    TTimed(TBinomial& pricer, TTimeLimit::TTimer* timer) : Pricer(pricer), Timer(timer) {
      if (!Timer) return;
      Pricer.SetWorkControl(&Timer->Control);
      Timer->Start();
    }
    ~TTimed() {
      if (!Timer) return;
      Timer->Stop();
      Pricer.SetWorkControl(nullptr);
    }
  } timed(Pricer, Limits.Timer);
  int32_t periods = 0;  // for a message that the memory is short
  std::string error;
  try {
    TValuation v = ConvertInRange(Inputs, Texts, Prefix, Limits.MaxPeriods);
    periods = v.Inputs.Periods;
    if (Layout.Implied) {
      if (!v.Implied) throw EBadValue(std::string(Prefix) + "implied", "no price given");
      if (!v.Choice.Single())
        throw EBadValue(std::string(Prefix) + (v.Choice.Call == v.Choice.Put ? "option" : "style"),
                        "needed for an implied volatility");
    }
    const TChoice choice = ColumnsChosen(v.Choice, Layout);

    if (Layout.Implied) {
      const size_t option = v.Choice.Index();
      const TImplied found = SolveImplied(Pricer, v.Inputs, option, *v.Implied);
      if (found.Bound) throw Exception(Beyond(option, *v.Implied, *found.Bound));
      if (found.Range) throw Exception(Undetermined(option, *v.Implied, *found.Range));
      if (!found.Volatility) throw Exception(NoVolatility(option, *v.Implied, found));
      Cells[0] = fp::ToDouble(fp::Mul(*found.Volatility, 100));
      v.Inputs.Volatility = *found.Volatility;
      if (Layout.Greeks && Layout.Columns.Includes(option))
        Fill(Layout, ValueOptions(Pricer, v.Inputs, v.Choice, true), Cells);
    } else {
      Fill(Layout, ValueOptions(Pricer, v.Inputs, choice, Layout.Greeks), Cells);
    }
  } catch (const ECancelled&) {
    error = "the valuation ran past the limit of " + FloatToText(Limits.TimeoutSeconds, '.') +
            " s; --timeout raises it";
  } catch (const EOverflow& e) {
    error = Overflowing(Texts(), Layout, Pricer, Prefix, Limits, e.what());
  } catch (const std::bad_alloc&) {
    error = OutOfMemory(periods);
  } catch (const EOutOfMemory&) {
    error = OutOfMemory(periods);
  } catch (const std::exception& e) {
    error = e.what();
  }
  // A failed row shows none of what it found before failing.
  if (!error.empty()) std::fill(Cells.begin(), Cells.end(), std::nullopt);
  return error;
}

void ValueInputsTogether(std::span<TRowJob> Rows, const std::function<TRequest(size_t)>& Texts,
                         const TLayout& Layout, TBinomial& Pricer, std::string_view Prefix,
                         const TLimits& Limits, const std::function<bool()>& Stop) {
  const auto alone = [&](size_t i) {
    TRowJob& row = Rows[i];
    row.Error = ValueInputs(
        row.Inputs, [&] { return Texts(i); }, Layout, Pricer, Prefix, Limits, row.Cells);
    row.Done = true;
  };
  // A time limit is per row, and a row's implied volatility takes a search
  // of its own: those rows go one by one.
  if (!Layout.Implied && !Limits.Timer) {
    // The rows that may share passes, by their choice of options (a row's
    // own option or style narrows the run's columns).
    std::array<std::vector<std::pair<size_t, TPricingInputs>>, 16> byChoice;
    std::array<TChoice, 16> choices;
    for (size_t i = 0; i < Rows.size(); ++i) {
      TValuation v;
      try {
        v = ConvertInRange(
            Rows[i].Inputs, [&] { return Texts(i); }, Prefix, Limits.MaxPeriods);
      } catch (const std::exception&) {
        continue;  // valued alone below, which gives the message
      }
      if (v.Inputs.Periods > passes::kLanesPeriodLimit) continue;
      const TChoice choice = ColumnsChosen(v.Choice, Layout);
      const size_t key = (choice.Call ? 1 : 0) | (choice.Put ? 2 : 0) | (choice.European ? 4 : 0) |
                         (choice.American ? 8 : 0);
      choices[key] = choice;
      byChoice[key].emplace_back(i, v.Inputs);
    }
    std::vector<TRowPrices> prices;
    for (size_t key = 0; key < byChoice.size(); ++key) {
      const auto& rows = byChoice[key];
      if (rows.empty()) continue;
      prices.clear();
      for (const auto& [i, inputs] : rows) prices.push_back({inputs, {}, nullptr});
      try {
        ValueRows(prices, choices[key], Pricer, Layout.Greeks);
      } catch (const std::exception&) {
        continue;  // a cancel or a pass the memory could not hold: each row alone
      }
      for (size_t r = 0; r < rows.size(); ++r) {
        TRowJob& row = Rows[rows[r].first];
        // A failure's message may need the row valued again (an overflow
        // names its input): ValueInputs forms it.
        if (prices[r].Failure) continue;
        TOptionResults options;
        for (size_t option = 0; option < 4; ++option)
          if (choices[key].Includes(option))
            options[option] = TOptionResult{
                prices[r].Prices[option],
                Layout.Greeks ? std::optional(prices[r].Greeks[option]) : std::nullopt};
        std::fill(row.Cells.begin(), row.Cells.end(), std::nullopt);
        Fill(Layout, options, row.Cells);
        row.Error.clear();
        row.Done = true;
      }
    }
  }
  for (size_t i = 0; i < Rows.size(); ++i) {
    if (Rows[i].Done) continue;
    if (Stop && Stop()) return;
    alone(i);
  }
}

TRowResult ValueRow(const TRequest& Request, const TLayout& Layout, TBinomial& Pricer,
                    std::string_view Prefix, const TLimits& Limits) {
  TRowResult row;
  row.Cells.assign(Layout.ResultCount(), std::nullopt);
  TInputs inputs;
  try {
    inputs = ReadRequest(Request, Prefix);
  } catch (const std::exception& e) {
    row.Error = e.what();
    return row;
  }
  row.Error = ValueInputs(
      inputs, [&Request] { return Request; }, Layout, Pricer, Prefix, Limits, row.Cells);
  return row;
}

TRowResult ValueRow(const TRequest& Request, const TRunInputs& Run, const TLayout& Layout,
                    TBinomial& Pricer, std::string_view Prefix, const TLimits& Limits) {
  TInputs inputs;
  // A text that does not read: ValueRow reads them all, in order, and names
  // the first.
  if (!Run.Read(Request, inputs)) return ValueRow(Request, Layout, Pricer, Prefix, Limits);
  TRowResult row;
  row.Cells.resize(Layout.ResultCount());
  row.Error = ValueInputs(
      inputs, [&Request] { return Request; }, Layout, Pricer, Prefix, Limits, row.Cells);
  return row;
}

TRunInputs::TRunInputs(const TRequest& Run) : FRun(Run) {
  FValid = true;
  for (size_t i = 0; i < kFieldCount && FValid; ++i)
    FValid = TryReadInput(static_cast<TField>(i), Run.Texts[i], FInputs[i]);
}

bool TRunInputs::Read(const TRequest& Request, TInputs& Inputs) const {
  if (!FValid) return false;
  Inputs = FInputs;
  for (size_t i = 0; i < kFieldCount; ++i)
    if (Request.Texts[i] != FRun.Texts[i] &&
        !TryReadInput(static_cast<TField>(i), Request.Texts[i], Inputs[i]))
      return false;
  return true;
}

}  // namespace korvel::rows
