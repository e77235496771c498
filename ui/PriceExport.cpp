#include "ui/PriceExport.h"

#include <charconv>

#include "pricing/Binomial.h"

namespace korvel {

std::string ShortestText(double Value) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, Value).ptr;
  return std::string(text, end);
}

namespace {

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
  const char* const names[4] = {"european_call", "european_put", "american_call", "american_put"};
  for (int i = 0; i < 4; ++i) Row(out, {names[i], ShortestText(Export.Prices[i])});
  if (Export.Greeks) {
    // Named and ordered as korvel-price names its columns.
    const std::pair<const char*, double TGreeks::*> greeks[5] = {{"_delta", &TGreeks::Delta},
                                                                 {"_gamma", &TGreeks::Gamma},
                                                                 {"_theta", &TGreeks::Theta},
                                                                 {"_vega", &TGreeks::Vega},
                                                                 {"_rho", &TGreeks::Rho}};
    for (int i = 0; i < 2; ++i)
      for (const auto& [suffix, greek] : greeks)
        Row(out, {names[i] + std::string(suffix), ShortestText((*Export.Greeks)[i].*greek)});
  }
  if (!Export.Curves) return out;

  const TCurveVectors& v = *Export.Curves;
  out += '\n';
  Row(out, {"stock_price", names[0], names[1], names[2], names[3]});
  for (int32_t i = v.X->Low(); i <= v.X->High(); ++i)
    Row(out, {ShortestText(v.X->GetItem(i)), ShortestText(v.CallE->GetItem(i)),
              ShortestText(v.PutE->GetItem(i)), ShortestText(v.CallA->GetItem(i)),
              ShortestText(v.PutA->GetItem(i))});
  return out;
}

}  // namespace korvel
