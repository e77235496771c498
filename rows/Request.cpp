/*
 * Turns the texts of a request into the pricer's input record in two steps: reading settles what
 * each text is, converting applies the units. ReadRequest has TryReadInput read each field and
 * builds a message only for a text that fails. Convert then works on the values alone, and
 * ConvertInRange adds the command line's limits, asking for the texts again only when a message
 * quotes one. Inputs once read can therefore be converted repeatedly without parsing.
 */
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

// The index of a word input's text among its words.
template <size_t N>
std::optional<int32_t> IndexOf(std::string_view text,
                               const std::array<std::string_view, N>& words) {
  // The match is exact and case-sensitive: "Call" is not "call".
  for (size_t i = 0; i < N; ++i)
    if (text == words[i]) return static_cast<int32_t>(i);
  return std::nullopt;
}

// The value of a word input, as the index of the word in Words.
template <size_t N>
size_t WordOf(const std::string& text, const std::array<std::string_view, N>& words,
              const std::string& where) {
  // Returns the index or throws, so callers need no check. For kOptions and the text "calls" the
  // message ends "'calls' is not call or put"; a third word would bring in the comma.
  if (const auto index = IndexOf(text, words)) return static_cast<size_t>(*index);
  std::string list;
  for (size_t i = 0; i < N; ++i)
    list += (i ? (i + 1 == N ? " or " : ", ") : "") + std::string(words[i]);
  throw EBadValue(where, Quoted(text) + " is not " + list);
}

// Only the price of an implied volatility and the choice of option may be
// left out.
bool MayBeEmpty(TField f) {
  return f == TField::Implied || f == TField::Option || f == TField::Style;
}

// Held at extended precision, as the window holds it: the product is
// rounded to double once.
constexpr Extended kPercent = 0.01L;

// A word's position is its value: Convert passes the kApprox index on as Kind and compares the
// others with 0 and 1. Reordering an array changes what is priced.
constexpr std::array<std::string_view, 2> kApprox = {"ud", "half"};
constexpr std::array<std::string_view, 2> kDays = {"0", "1"};
constexpr std::array<std::string_view, 2> kOptions = {"call", "put"};
constexpr std::array<std::string_view, 2> kStyles = {"european", "american"};

}  // namespace

void AppendEscaped(std::string& Out, unsigned char Byte) {
  static constexpr char kHex[] = "0123456789abcdef";
  Out += "\\x";
  Out += kHex[Byte >> 4];
  Out += kHex[Byte & 15];
}

std::string Quoted(std::string_view Text) {
  std::string quoted = "'";
  // Cut at a character's start, not inside its UTF-8 sequence.
  bool cut = false;
  if (Text.size() > kQuotedBytes) {
    size_t end = kQuotedBytes;
    // Bytes of the form 10xxxxxx continue a character. If a two-byte character fills bytes 39 and
    // 40, Text[40] is such a byte and the cut moves back to 39. A sequence has at most three of
    // them, so text that is not UTF-8 still keeps at least 37 bytes.
    for (int back = 0; back < 3 && (static_cast<unsigned char>(Text[end]) & 0xC0) == 0x80; ++back)
      --end;
    Text = Text.substr(0, end);
    cut = true;
  }
  for (const char c : Text) {
    // Where char is signed, bytes from 0x80 up are negative and would count as control characters;
    // unsigned, they pass through and keep UTF-8 text whole.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      AppendEscaped(quoted, byte);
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
  // Implied, Option and Style stay empty here, which TryReadInput accepts for just these three.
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

// Works on a local copy and assigns Input only at the end, so a failed read leaves the caller's
// value as it was.
bool TryReadInput(TField Field, std::string_view Text, TInput& Input) {
  if (Text.empty()) {
    if (!MayBeEmpty(Field)) return false;
    // An empty text overwrites what Input held: a caller that starts from other inputs, as
    // TRunInputs::Read does, gets Empty and not the earlier value.
    Input = TInput();
    return true;
  }
  TInput read;
  std::optional<int32_t> word;
  if (IsNumberField(Field)) {
    read.Kind = TInput::TKind::Number;
    if (!TryTextToFloat(Text, read.Number, kPoint)) return false;
  } else if (Field == TField::Periods) {
    read.Kind = TInput::TKind::Count;
    if (!TryTextToInt(Text, read.Count)) return false;
  } else {
    switch (Field) {
      case TField::Days:
        word = IndexOf(Text, kDays);
        break;
      case TField::Approx:
        word = IndexOf(Text, kApprox);
        break;
      case TField::Option:
        word = IndexOf(Text, kOptions);
        break;
      // Only Style reaches this branch now; a new word field needs a case of its own, or it is
      // matched against the styles.
      default:
        word = IndexOf(Text, kStyles);
        break;
    }
    if (!word) return false;
    read.Kind = TInput::TKind::Word;
    read.Count = *word;
  }
  Input = read;
  return true;
}

TInputs ReadRequest(const TRequest& Request, std::string_view Prefix) {
  TInputs inputs;
  for (size_t i = 0; i < kFieldCount; ++i) {
    const auto field = static_cast<TField>(i);
    const std::string& text = Request.Texts[i];
    if (TryReadInput(field, text, inputs[i])) continue;
    // Why the text does not read, for the message.
    const std::string where = std::string(Prefix) + std::string(kFieldNames[i]);
    // Tested first, so that a missing value is not reported as a malformed one.
    if (text.empty()) throw EBadValue(where, "no value");
    if (IsNumberField(field))
      throw EBadValue(where, Quoted(text) + " is not a valid floating point value");
    if (field == TField::Periods) throw EBadValue(where, Quoted(text) + " is not a valid count");
    // WordOf repeats the lookup that has just failed, so it throws here and its result is not
    // needed. A field without a line in this chain would pass as an Empty input.
    if (field == TField::Days) WordOf(text, kDays, where);
    if (field == TField::Approx) WordOf(text, kApprox, where);
    if (field == TField::Option) WordOf(text, kOptions, where);
    if (field == TField::Style) WordOf(text, kStyles, where);
  }
  return inputs;
}

void CheckTexts(const TRequest& Request, std::string_view Prefix) {
  ReadRequest(Request, Prefix);
}

TValuation Convert(const TInputs& Inputs) {
  const auto number = [&](TField f) { return Inputs[static_cast<size_t>(f)].Number; };
  // A text of 30 becomes 0.3.
  const auto percent = [&](TField f) { return fp::ToDouble(fp::Mul(number(f), kPercent)); };
  const auto& word = [&](TField f) -> const TInput& { return Inputs[static_cast<size_t>(f)]; };

  // The window's conversion of its edit boxes (ReadInputs), field by field
  // in its order, on the values of the texts.
  TValuation v;
  TPricingInputs& in = v.Inputs;
  in.Kind = word(TField::Approx).Count;
  in.StockPrice = fp::ToDouble(number(TField::Spot));
  in.StrikePrice = fp::ToDouble(number(TField::Strike));
  in.Volatility = percent(TField::Vol);
  in.InterestRate = percent(TField::Rate);
  // A maturity in days is a double of days first, then years.
  const double maturity = fp::ToDouble(number(TField::Maturity));
  // 125 days become 0.5 years. Maturity has already been rounded to double above; dividing the
  // extended value instead could change the last bit.
  in.MaturityTime =
      word(TField::Days).Count == 1 ? fp::ToDouble(maturity / kTradingDaysPerYear) : maturity;
  in.DividendYield = percent(TField::Dividend);
  in.Periods = Inputs[static_cast<size_t>(TField::Periods)].Count;

  // Kind must be tested, not Count: an input not given also has Count 0, which would read as
  // "call".
  if (const TInput& option = word(TField::Option); option.Kind != TInput::TKind::Empty) {
    v.Choice.Call = option.Count == 0;
    v.Choice.Put = option.Count == 1;
  }
  if (const TInput& style = word(TField::Style); style.Kind != TInput::TKind::Empty) {
    v.Choice.European = style.Count == 0;
    v.Choice.American = style.Count == 1;
  }
  // A price of 0 is a price given, distinct from none.
  if (word(TField::Implied).Kind != TInput::TKind::Empty)
    v.Implied = fp::ToDouble(number(TField::Implied));
  return v;
}

TValuation Convert(const TRequest& Request, std::string_view Prefix) {
  return Convert(ReadRequest(Request, Prefix));
}

TValuation ConvertInRange(const TInputs& Inputs, const std::function<TRequest()>& Texts,
                          std::string_view Prefix, int32_t MaxPeriods) {
  // Throws whenever it is called, so the checks below stop at the first input that fails.
  const auto outside = [&](TField f, const std::string& range) {
    throw EBadValue(std::string(Prefix) + std::string(NameOf(f)),
                    Quoted(Texts()[f]) + " is out of range: it takes " + range);
  };
  constexpr const char* kPositive = "a finite number above 0";
  constexpr const char* kFinite = "a finite number";
  const auto positive = [](TField f) {
    return f == TField::Spot || f == TField::Strike || f == TField::Maturity || f == TField::Vol;
  };
  const auto given = [](const TInput& input) { return input.Kind == TInput::TKind::Number; };
  TValuation v;
  try {
    v = Convert(Inputs);
  } catch (const EOverflow&) {
    // Which number left the double range: each alone among harmless ones.
    for (size_t i = 0; i < kFieldCount; ++i) {
      // Each round starts from the original inputs and sets the other numbers to 1, which converts
      // without overflow. If spot alone is too large, the round for spot throws and names it; with
      // two such inputs, the first in field order is named.
      if (!given(Inputs[i])) continue;
      TInputs alone = Inputs;
      for (size_t k = 0; k < kFieldCount; ++k)
        if (k != i && given(alone[k])) alone[k].Number = 1;
      try {
        Convert(alone);
      } catch (const EOverflow&) {
        const auto f = static_cast<TField>(i);
        outside(f, positive(f) ? kPositive : kFinite);
      }
    }
    // Reached when no number overflows by itself; the caller then gets the original EOverflow.
    throw;
  }
  const TPricingInputs& in = v.Inputs;
  // Written as !(x > 0) so that a NaN is refused too, which x <= 0 would let through. Rate and
  // dividend have no such check: they may be zero or negative.
  if (!(in.StockPrice > 0)) outside(TField::Spot, kPositive);
  if (!(in.StrikePrice > 0)) outside(TField::Strike, kPositive);
  if (!(in.MaturityTime > 0)) outside(TField::Maturity, kPositive);
  if (!(in.Volatility > 0)) outside(TField::Vol, kPositive);
  if (in.Periods < 1) outside(TField::Periods, "a count from 1 to " + std::to_string(MaxPeriods));
  if (in.Periods > MaxPeriods)
    throw EBadValue(std::string(Prefix) + "periods",
                    Quoted(Texts()[TField::Periods]) + " is above the limit of " +
                        std::to_string(MaxPeriods) + " periods; --max-periods raises it");
  return v;
}

TValuation ConvertInRange(const TRequest& Request, std::string_view Prefix, int32_t MaxPeriods) {
  // The lambda copies the request only if a message asks for it, and its reference need only last
  // for this call.
  return ConvertInRange(
      ReadRequest(Request, Prefix), [&Request] { return Request; }, Prefix, MaxPeriods);
}

}  // namespace korvel::rows
