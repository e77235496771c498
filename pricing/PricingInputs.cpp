/*
 * Turns the input texts into a numeric record and back, and compares two records. Reading parses
 * each text in extended precision, substitutes 1 for one that does not convert, scales percentages
 * and days, and only then rounds to double. Since reading reports no failed conversion, a separate
 * check runs the same parsers over the same texts and lists the ones that fail.
 */
#include "pricing/PricingInputs.h"

#include "platform/Float.h"

namespace korvel {

namespace {
// Held at extended precision: the product is rounded to double once.
constexpr Extended kPercent = 0.01L;
}  // namespace

bool SameInputs(const TPricingInputs& a, const TPricingInputs& b) {
  using fp::SameBits;
  // Bit comparison also lets a NaN match an identical NaN, which == would not.
  return SameBits(a.StockPrice, b.StockPrice) && SameBits(a.StrikePrice, b.StrikePrice) &&
         SameBits(a.Volatility, b.Volatility) && SameBits(a.InterestRate, b.InterestRate) &&
         SameBits(a.MaturityTime, b.MaturityTime) && SameBits(a.DividendYield, b.DividendYield) &&
         a.Periods == b.Periods && a.Kind == b.Kind;
}

Extended NumberFromText(const std::string& text, char separator) {
  // The result of the conversion is ignored, so this 1 is what an unreadable text yields.
  Extended value = 1;
  TryTextToFloat(text, value, separator);
  return value;
}

int32_t CountFromText(const std::string& text) {
  int32_t value = 1;
  TryTextToInt(text, value);
  return value;
}

std::vector<TUnreadableInput> UnreadableInputs(const TInputTexts& texts, char separator) {
  std::vector<TUnreadableInput> result;
  const auto number = [&](const char* control, const std::string& text) {
    // The parsed number is dropped; only success counts. A text that converts but exceeds the
    // double range is therefore not listed, although ReadInputs throws on it.
    Extended value = 0;
    if (!TryTextToFloat(text, value, separator)) result.push_back({control, text, false});
  };
  number("EditStockPrice", texts.EditStockPrice);
  number("EditStrikePrice", texts.EditStrikePrice);
  number("EditVolatility", texts.EditVolatility);
  number("EditInterestRate", texts.EditInterestRate);
  number("EditMaturityTime", texts.EditMaturityTime);
  number("EditDividend", texts.EditDividend);
  int32_t count = 0;
  if (!TryTextToInt(texts.EditPeriods, count))
    result.push_back({"EditPeriods", texts.EditPeriods, true});
  return result;
}

void ReadInputs(TInputTexts& texts, TPricingInputs& inputs, char separator) {
  // The default applies before the scaling: an unreadable percentage becomes 1 * 0.01 = 0.01, not
  // 1.
  const auto percent = [&](const std::string& text) {
    return fp::ToDouble(fp::Mul(NumberFromText(text, separator), kPercent));
  };

  inputs.StockPrice = fp::ToDouble(NumberFromText(texts.EditStockPrice, separator));
  inputs.StrikePrice = fp::ToDouble(NumberFromText(texts.EditStrikePrice, separator));
  // Needs the strike just stored: a strike of 20 gives "40", an unreadable one "2". The text stays
  // filled in even if a later field throws.
  if (texts.EditMaxPrice.empty())
    texts.EditMaxPrice = FloatToText(2 * static_cast<Extended>(inputs.StrikePrice), separator);
  inputs.Volatility = percent(texts.EditVolatility);
  inputs.InterestRate = percent(texts.EditInterestRate);
  // A maturity in days is stored in days first, then converted.
  const double maturity = fp::ToDouble(NumberFromText(texts.EditMaturityTime, separator));
  // For example, 50 days give 50 / 250 = 0.2 years.
  inputs.MaturityTime =
      texts.RadioGroupTime == kTimeDays ? fp::ToDouble(maturity / kTradingDaysPerYear) : maturity;
  inputs.DividendYield = percent(texts.EditDividend);
  inputs.Periods = CountFromText(texts.EditPeriods);
}

void ShowInputs(const TPricingInputs& inputs, TInputTexts& texts, char separator) {
  // The back-scaled values are formatted at extended precision, so that an
  // entry of 30 % comes back as "30" and not as a neighbouring value.
  const auto text = [separator](Extended value) { return FloatToText(value, separator); };
  // An extended factor keeps the products below from being rounded to double before they are
  // formatted.
  const Extended hundred = 100;

  texts.EditStockPrice = text(inputs.StockPrice);
  texts.EditStrikePrice = text(inputs.StrikePrice);
  texts.EditVolatility = text(inputs.Volatility * hundred);
  texts.EditInterestRate = text(inputs.InterestRate * hundred);
  // Follows the unit selected now, not the one used when reading: 0.25 years show as 62.5 under
  // days.
  texts.EditMaturityTime =
      text(texts.RadioGroupTime == kTimeDays ? inputs.MaturityTime * kTradingDaysPerYear
                                             : static_cast<Extended>(inputs.MaturityTime));
  texts.EditDividend = text(inputs.DividendYield * hundred);
  texts.EditPeriods = IntToText(inputs.Periods);
}

}  // namespace korvel
