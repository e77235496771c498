#pragma once
// The input record of one option and its conversions from and to the texts
// of the main window's input controls. The window copies its control texts
// into a TInputTexts, calls ReadInputs/ShowInputs and copies them back, so
// the conversions are exercised here without any window.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Convert.h"

namespace korvel {

struct TPricingInputs {
  double StockPrice = 0;
  double StrikePrice = 0;
  double Volatility = 0;     // fraction per year (0.3 is 30 %)
  double InterestRate = 0;   // fraction per year, continuously compounded
  double MaturityTime = 0;   // years
  double DividendYield = 0;  // fraction per year
  int32_t Periods = 0;
  int32_t Kind = 0;  // 0: "u = 1/d", 1: "p = 1/2"; never touched by the conversions
};

// The same record bit for bit: the prices of -0 and +0 inputs need not be
// the same, so they are different inputs.
bool SameInputs(const TPricingInputs& a, const TPricingInputs& b);

// Item indices of the maturity unit's radio group.
inline constexpr int kTimeYears = 0;
inline constexpr int kTimeDays = 1;
inline constexpr long double kTradingDaysPerYear = 250;

struct TInputTexts {
  std::string EditStockPrice = "20";
  std::string EditStrikePrice = "20";
  std::string EditMaturityTime = "0.25";
  std::string EditInterestRate = "5";
  std::string EditVolatility = "30";
  std::string EditDividend = "5";
  std::string EditPeriods = "32";
  int RadioGroupTime = kTimeYears;  // selected item index
  std::string EditMaxPrice;         // on the Plot page; filled in when empty
};

// A real-number text: its value, or 1.0 when it does not convert.
Extended NumberFromText(const std::string& text, char separator = DecimalSeparator());
// A count text: its value, or 1 when it does not convert.
int32_t CountFromText(const std::string& text);

// A text of TInputTexts that does not convert, so that its default is used.
struct TUnreadableInput {
  const char* Control;  // the member's name in TInputTexts, e.g. "EditStockPrice"
  std::string Text;
  bool Count;  // a count (periods) rather than a real number
};

// The texts that ReadInputs would replace by their default, in its order.
std::vector<TUnreadableInput> UnreadableInputs(const TInputTexts& texts,
                                               char separator = DecimalSeparator());

// Parses the texts into the record, field by field in a fixed order:
// percentages become fractions and trading days years. A value that leaves
// the double range throws EOverflow; the fields before it keep their new
// values, it and the later ones their old values. An exactly empty
// EditMaxPrice becomes twice the strike.
void ReadInputs(TInputTexts& texts, TPricingInputs& inputs, char separator = DecimalSeparator());

// Writes the record back as normalised texts (EditMaxPrice is left alone).
void ShowInputs(const TPricingInputs& inputs, TInputTexts& texts,
                char separator = DecimalSeparator());

}  // namespace korvel
