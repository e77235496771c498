#pragma once
// One valuation asked of the command-line pricer: the inputs as the texts
// they were given in (an option's value or a batch row's cell), and their
// conversion into the pricer's input record by the window's own rules.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/Float.h"
#include "pricing/OptionChoice.h"
#include "pricing/PricingInputs.h"

namespace korvel::rows {

// The inputs, named as the options (without "--") and the batch columns.
enum class TField : size_t {
  Spot,
  Strike,
  Maturity,
  Days,
  Rate,
  Vol,
  Dividend,
  Periods,
  Approx,
  Implied,
  Option,
  Style
};
inline constexpr size_t kFieldCount = 12;
inline constexpr std::array<std::string_view, kFieldCount> kFieldNames = {
    "spot",     "strike",  "maturity", "days",    "rate",   "vol",
    "dividend", "periods", "approx",   "implied", "option", "style"};

std::string_view NameOf(TField Field);

// Text from the user in single quotes for a message, each control character
// written as \xNN, so that a terminal or a log shows it instead of acting on
// it; of a long text its first 40 bytes or so, then "…".
std::string Quoted(std::string_view Text);

// Appends Byte to Out as Quoted writes a control character: \xNN.
void AppendEscaped(std::string& Out, unsigned char Byte);

// The field of a column or option name, if it is one.
std::optional<TField> FieldNamed(std::string_view Name);

// The inputs as given; an empty text is an input not given.
struct TRequest {
  std::array<std::string, kFieldCount> Texts;

  // The window's initial inputs: spot and strike 20, maturity 0.25 years,
  // rate 5 %, volatility 30 %, dividend yield 5 %, 32 periods, "u = 1/d".
  static TRequest Defaults();
  std::string& operator[](TField Field) { return Texts[static_cast<size_t>(Field)]; }
  const std::string& operator[](TField Field) const { return Texts[static_cast<size_t>(Field)]; }
};

// A text that is not what its input takes. It is the user's mistake, not a
// failed valuation; Where says where the text came from ("--vol", "vol").
class EBadValue : public std::runtime_error {
 public:
  EBadValue(std::string Where, const std::string& Problem)
      : std::runtime_error(Where + ": " + Problem) {}
};

// A request converted: the input record, the option choice and, for an
// implied volatility, the price to meet.
struct TValuation {
  TPricingInputs Inputs;
  TChoice Choice;
  std::optional<double> Implied;
};

// One input read from its text, before the units are applied: nothing for
// an empty text, the extended value of a number's text, a count, or the
// index of a word among its input's words.
struct TInput {
  enum class TKind : uint8_t { Empty, Number, Count, Word };
  TKind Kind = TKind::Empty;
  int32_t Count = 0;  // a count, or a word's index
  Extended Number = 0;
};
using TInputs = std::array<TInput, kFieldCount>;

// Reads one text of Field as CheckTexts does; false, leaving Input alone,
// for a text that is not a number, a count or one of the field's words. An
// empty text reads as Empty, which only some fields may be (CheckTexts).
bool TryReadInput(TField Field, std::string_view Text, TInput& Input);

// The options a request's option and style texts choose (both of a pair
// when one is not given); EBadValue for another word.
TChoice ChoiceOf(const TRequest& Request, std::string_view Prefix);

// Reads every text of the request: EBadValue names the first one that is
// not a number, a count or one of its words, or that is empty where a value
// is needed. Prefix goes before the field name in the message ("--" for
// options).
TInputs ReadRequest(const TRequest& Request, std::string_view Prefix);

// ReadRequest without keeping what was read.
void CheckTexts(const TRequest& Request, std::string_view Prefix);

// The most periods of a valuation unless --max-periods says otherwise: a
// European and an American valuation of this size take seconds on a desktop.
inline constexpr int32_t kDefaultMaxPeriods = 100000;

// Converts the texts the way the window reads its edit boxes (a percentage
// times 0.01 at extended precision, days divided by 250, the decimal point
// '.'), after CheckTexts. A value beyond the double range throws EOverflow,
// as in the window.
TValuation Convert(const TRequest& Request, std::string_view Prefix);

// Convert, then the command line's own limits, which the window does not
// set: EBadValue names the first input that no option has (a stock price,
// strike, maturity or volatility not above 0, fewer than 1 or more than
// MaxPeriods periods, a number beyond the double range).
TValuation ConvertInRange(const TRequest& Request, std::string_view Prefix, int32_t MaxPeriods);

// Convert and ConvertInRange on inputs already read (ReadRequest): the same
// values bit for bit. Texts gives the request the inputs were read from,
// which only a message that quotes a text needs.
TValuation Convert(const TInputs& Inputs);
TValuation ConvertInRange(const TInputs& Inputs, const std::function<TRequest()>& Texts,
                          std::string_view Prefix, int32_t MaxPeriods);

}  // namespace korvel::rows
