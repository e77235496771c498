/*
 * Builds the export as one string: a two-column block of inputs and prices, then, if curves are
 * present, a blank line and a five-column table. Row forms the lines of both blocks, and
 * floating-point values go through ShortestText. Greeks and curves that are not set leave no rows
 * behind.
 */
#include "ui/PriceExport.h"

#include "platform/Convert.h"
#include "pricing/Binomial.h"
#include "pricing/OptionChoice.h"

namespace korvel {

namespace {

// Cells are joined without quoting, so none may contain a comma or line break; "a" and "b" give
// "a,b" and a newline.
void Row(std::string& out, std::initializer_list<std::string> cells) {
  bool first = true;
  for (const std::string& cell : cells) {
    if (!first) out += ',';
    out += cell;
    first = false;
  }
  out += '\n';
}

std::string KindName(int32_t kind) {
  if (kind == kKindUpTimesDownIsOne) return "u = 1/d";
  if (kind == kKindEqualProbability) return "p = 1/2";
  // An unknown kind is written as its number instead of failing the export.
  return std::to_string(kind);
}

}  // namespace

std::string PricesCsv(const TPriceExport& Export) {
  const TPricingInputs& in = Export.Inputs;
  std::string out;
  Row(out, {"quantity", "value"});
  Row(out, {"stock_price", ShortestText(in.StockPrice)});
  Row(out, {"strike_price", ShortestText(in.StrikePrice)});
  Row(out, {"maturity_years", ShortestText(in.MaturityTime)});
  Row(out, {"interest_rate", ShortestText(in.InterestRate)});
  Row(out, {"volatility", ShortestText(in.Volatility)});
  Row(out, {"dividend_yield", ShortestText(in.DividendYield)});
  Row(out, {"periods", std::to_string(in.Periods)});
  Row(out, {"approximation", KindName(in.Kind)});
  // One index picks both name and price, so kOptionNames must keep the order of Prices.
  const auto name = [](int i) { return std::string(kOptionNames[i]); };
  for (int i = 0; i < 4; ++i) Row(out, {name(i), ShortestText(Export.Prices[i])});
  if (Export.Greeks) {
    // Named and ordered as korvel-price names its columns.
    for (int i = 0; i < 2; ++i)
      for (const TGreekField& greek : kGreekFields)
        Row(out, {name(i) + '_' + std::string(greek.Name),
                  ShortestText((*Export.Greeks)[i].*greek.Member)});
  }
  if (!Export.Curves) return out;

  const TCurveVectors& v = *Export.Curves;
  out += '\n';
  Row(out, {"stock_price", name(0), name(1), name(2), name(3)});
  // X's inclusive bounds index all five vectors, so the other four must cover the same range.
  for (int32_t i = v.X->Low(); i <= v.X->High(); ++i)
    Row(out, {ShortestText(v.X->GetItem(i)), ShortestText(v.CallE->GetItem(i)),
              ShortestText(v.PutE->GetItem(i)), ShortestText(v.CallA->GetItem(i)),
              ShortestText(v.PutA->GetItem(i))});
  return out;
}

}  // namespace korvel
