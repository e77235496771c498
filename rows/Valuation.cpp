#include "rows/Valuation.h"

#include <charconv>
#include <exception>

#include "platform/Convert.h"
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

void Fill(const TLayout& layout, const TOptionResults& options,
          std::vector<std::optional<double>>& cells) {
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

TRowResult ValueRow(const TRequest& Request, const TLayout& Layout, TBinomial& Pricer,
                    std::string_view Prefix, const TLimits& Limits) {
  TRowResult row;
  row.Cells.assign(Layout.ResultCount(), std::nullopt);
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
  try {
    TValuation v = ConvertInRange(Request, Prefix, Limits.MaxPeriods);
    if (Layout.Implied) {
      if (!v.Implied) throw EBadValue(std::string(Prefix) + "implied", "no price given");
      if (!v.Choice.Single())
        throw EBadValue(std::string(Prefix) + (v.Choice.Call == v.Choice.Put ? "option" : "style"),
                        "needed for an implied volatility");
    }
    // A row's own choice of option narrows the run's columns.
    TChoice choice = v.Choice;
    choice.Call &= Layout.Columns.Call;
    choice.Put &= Layout.Columns.Put;
    choice.European &= Layout.Columns.European;
    choice.American &= Layout.Columns.American;

    std::vector<std::optional<double>> cells(row.Cells.size());
    if (Layout.Implied) {
      const size_t option = v.Choice.Index();
      const TImplied found = SolveImplied(Pricer, v.Inputs, option, *v.Implied);
      if (found.Range) throw Exception(Undetermined(option, *v.Implied, *found.Range));
      if (!found.Volatility) throw Exception(NoVolatility(option, *v.Implied, found));
      cells[0] = fp::ToDouble(fp::Mul(*found.Volatility, 100));
      v.Inputs.Volatility = *found.Volatility;
      if (Layout.Greeks && Layout.Columns.Includes(option))
        Fill(Layout, ValueOptions(Pricer, v.Inputs, v.Choice, true), cells);
    } else {
      Fill(Layout, ValueOptions(Pricer, v.Inputs, choice, Layout.Greeks), cells);
    }
    row.Cells = std::move(cells);
  } catch (const ECancelled&) {
    row.Error = "the valuation ran past the limit of " + FloatToText(Limits.TimeoutSeconds, '.') +
                " s; --timeout raises it";
  } catch (const std::bad_alloc&) {
    row.Error = EOutOfMemory().what();
  } catch (const std::exception& e) {
    row.Error = e.what();
  }
  return row;
}

}  // namespace korvel::rows
