#include "rows/Request.h"

#include "platform/Convert.h"
#include "platform/Exceptions.h"

namespace korvel::rows {

namespace {

// A message shows the start of a long text: enough to find the cell.
constexpr size_t kQuotedBytes = 40;

// Scripts and spreadsheets write numbers with a decimal point.
constexpr char kPoint = '.';

bool IsNumberField(TField f) {
  switch (f) {
    case TField::Spot:
    case TField::Strike:
    case TField::Maturity:
    case TField::Rate:
    case TField::Vol:
    case TField::Dividend:
    case TField::Implied:
      return true;
    default:
      return false;
  }
}

// The value of a word input, as the index of the word in Words.
template <size_t N>
size_t WordOf(const std::string& text, const std::array<std::string_view, N>& words,
              const std::string& where) {
  for (size_t i = 0; i < N; ++i)
    if (text == words[i]) return i;
  std::string list;
  for (size_t i = 0; i < N; ++i)
    list += (i ? (i + 1 == N ? " or " : ", ") : "") + std::string(words[i]);
  throw EBadValue(where, Quoted(text) + " is not " + list);
}

constexpr std::array<std::string_view, 2> kApprox = {"ud", "half"};
constexpr std::array<std::string_view, 2> kDays = {"0", "1"};
constexpr std::array<std::string_view, 2> kOptions = {"call", "put"};
constexpr std::array<std::string_view, 2> kStyles = {"european", "american"};

}  // namespace

std::string Quoted(std::string_view Text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string quoted = "'";
  // Cut at a character's start, not inside its UTF-8 sequence.
  bool cut = false;
  if (Text.size() > kQuotedBytes) {
    size_t end = kQuotedBytes;
    for (int back = 0; back < 3 && (static_cast<unsigned char>(Text[end]) & 0xC0) == 0x80; ++back)
      --end;
    Text = Text.substr(0, end);
    cut = true;
  }
  for (const char c : Text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      quoted += "\\x";
      quoted += kHex[byte >> 4];
      quoted += kHex[byte & 15];
    } else {
      quoted += c;
    }
  }
  return quoted + (cut ? "\xE2\x80\xA6'" : "'");
}

std::string_view NameOf(TField Field) {
  return kFieldNames[static_cast<size_t>(Field)];
}

std::optional<TField> FieldNamed(std::string_view Name) {
  for (size_t i = 0; i < kFieldCount; ++i)
    if (kFieldNames[i] == Name) return static_cast<TField>(i);
  return std::nullopt;
}

TRequest TRequest::Defaults() {
  const TInputTexts window;
  TRequest r;
  r[TField::Spot] = window.EditStockPrice;
  r[TField::Strike] = window.EditStrikePrice;
  r[TField::Maturity] = window.EditMaturityTime;
  r[TField::Days].assign(1, '0');  // (a literal here trips GCC 12's -Wrestrict)
  r[TField::Rate] = window.EditInterestRate;
  r[TField::Vol] = window.EditVolatility;
  r[TField::Dividend] = window.EditDividend;
  r[TField::Periods] = window.EditPeriods;
  r[TField::Approx] = std::string(kApprox[0]);
  return r;
}

TChoice ChoiceOf(const TRequest& Request, std::string_view Prefix) {
  const auto where = [&](TField f) { return std::string(Prefix) + std::string(NameOf(f)); };
  TChoice choice;
  if (const std::string& option = Request[TField::Option]; !option.empty()) {
    const bool put = WordOf(option, kOptions, where(TField::Option)) == 1;
    choice.Call = !put;
    choice.Put = put;
  }
  if (const std::string& style = Request[TField::Style]; !style.empty()) {
    const bool american = WordOf(style, kStyles, where(TField::Style)) == 1;
    choice.European = !american;
    choice.American = american;
  }
  return choice;
}

void CheckTexts(const TRequest& Request, std::string_view Prefix) {
  // One buffer for every field's name: a batch checks each of its rows.
  std::string where;
  for (size_t i = 0; i < kFieldCount; ++i) {
    const auto field = static_cast<TField>(i);
    const std::string& text = Request.Texts[i];
    where.assign(Prefix).append(kFieldNames[i]);
    // Only the price of an implied volatility and the choice of option may
    // be left out.
    if (text.empty()) {
      if (field == TField::Implied || field == TField::Option || field == TField::Style) continue;
      throw EBadValue(where, "no value");
    }
    if (IsNumberField(field)) {
      Extended value = 0;
      if (!TryTextToFloat(text, value, kPoint))
        throw EBadValue(where, Quoted(text) + " is not a valid floating point value");
    } else if (field == TField::Periods) {
      int32_t count = 0;
      if (!TryTextToInt(text, count))
        throw EBadValue(where, Quoted(text) + " is not a valid count");
    } else if (field == TField::Days) {
      WordOf(text, kDays, where);
    } else if (field == TField::Approx) {
      WordOf(text, kApprox, where);
    } else if (field == TField::Option) {
      WordOf(text, kOptions, where);
    } else if (field == TField::Style) {
      WordOf(text, kStyles, where);
    }
  }
}

TValuation Convert(const TRequest& Request, std::string_view Prefix) {
  CheckTexts(Request, Prefix);
  const auto where = [&](TField f) { return std::string(Prefix) + std::string(NameOf(f)); };

  // The window's conversion itself, on texts known to convert.
  TInputTexts texts;
  texts.EditStockPrice = Request[TField::Spot];
  texts.EditStrikePrice = Request[TField::Strike];
  texts.EditMaturityTime = Request[TField::Maturity];
  texts.EditInterestRate = Request[TField::Rate];
  texts.EditVolatility = Request[TField::Vol];
  texts.EditDividend = Request[TField::Dividend];
  texts.EditPeriods = Request[TField::Periods];
  texts.RadioGroupTime = Request[TField::Days] == "1" ? kTimeDays : kTimeYears;
  texts.EditMaxPrice = "unused";  // not empty: left alone

  TValuation v;
  v.Inputs.Kind =
      static_cast<int32_t>(WordOf(Request[TField::Approx], kApprox, where(TField::Approx)));
  ReadInputs(texts, v.Inputs, kPoint);

  v.Choice = ChoiceOf(Request, Prefix);
  if (const std::string& implied = Request[TField::Implied]; !implied.empty())
    v.Implied = fp::ToDouble(TextToFloat(implied, kPoint));
  return v;
}

TValuation ConvertInRange(const TRequest& Request, std::string_view Prefix, int32_t MaxPeriods) {
  const auto outside = [&](TField f, const std::string& range) {
    throw EBadValue(std::string(Prefix) + std::string(NameOf(f)),
                    Quoted(Request[f]) + " is out of range: it takes " + range);
  };
  constexpr const char* kPositive = "a finite number above 0";
  constexpr const char* kFinite = "a finite number";
  const auto positive = [](TField f) {
    return f == TField::Spot || f == TField::Strike || f == TField::Maturity || f == TField::Vol;
  };
  TValuation v;
  try {
    v = Convert(Request, Prefix);
  } catch (const EOverflow&) {
    // Which number left the double range: each alone among harmless ones.
    for (size_t i = 0; i < kFieldCount; ++i) {
      const auto f = static_cast<TField>(i);
      if (!IsNumberField(f) || Request[f].empty()) continue;
      TRequest alone = Request;
      for (size_t k = 0; k < kFieldCount; ++k)
        if (k != i && IsNumberField(static_cast<TField>(k)) && !alone.Texts[k].empty())
          alone.Texts[k] = "1";
      try {
        Convert(alone, Prefix);
      } catch (const EOverflow&) {
        outside(f, positive(f) ? kPositive : kFinite);
      }
    }
    throw;
  }
  const TPricingInputs& in = v.Inputs;
  if (!(in.StockPrice > 0)) outside(TField::Spot, kPositive);
  if (!(in.StrikePrice > 0)) outside(TField::Strike, kPositive);
  if (!(in.MaturityTime > 0)) outside(TField::Maturity, kPositive);
  if (!(in.Volatility > 0)) outside(TField::Vol, kPositive);
  if (in.Periods < 1) outside(TField::Periods, "a count from 1 to " + std::to_string(MaxPeriods));
  if (in.Periods > MaxPeriods)
    throw EBadValue(std::string(Prefix) + "periods",
                    Quoted(Request[TField::Periods]) + " is above the limit of " +
                        std::to_string(MaxPeriods) + " periods; --max-periods raises it");
  return v;
}

}  // namespace korvel::rows
