// Fuzz target: the conversions between texts and numbers, and the input
// record's reading and showing of the Calc page's texts.
//
// Input: a mode byte (bit 0: ',' is the decimal separator instead of '.';
// bit 1: the maturity is in days), then a text. The text is converted as a
// number and as a count; its first bytes, taken as an extended and as a
// double, are shown as text and read back; and its lines are the input texts
// of one Calculate.

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "fuzz/FuzzChecks.h"
#include "fuzz/FuzzInput.h"
#include "platform/Convert.h"
#include "platform/Float.h"
#include "pricing/PricingInputs.h"

namespace korvel::fuzz {
namespace {

// Longer texts skip the regular-expression checks, whose matcher recurses
// once per character.
constexpr size_t kRegexLength = 200;

using fp::SameBits;

std::string Quoted(const std::string& text) {
  return "'" + text + "'";
}

// The number syntax, written apart from the conversion as a second opinion:
// blanks, a sign, digits with at most one separator, an optional exponent.
bool HasNumberSyntax(const std::string& text, char separator) {
  static const std::regex dot(R"([ \t]*[+-]?(\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)?[ \t]*)");
  static const std::regex comma(R"([ \t]*[+-]?(\d+(,\d*)?|,\d+)([eE][+-]?\d+)?[ \t]*)");
  return std::regex_match(text, separator == ',' ? comma : dot);
}

// The value of a text of number syntax, by the C library.
Extended LibraryValue(std::string text, char separator) {
  for (char& c : text)
    if (c == separator) c = '.';
  return std::strtold(text.c_str(), nullptr);
}

void CheckTextToFloat(const std::string& text, char separator) {
  const Extended untouched = -42.5L;
  Extended value = untouched;
  const bool ok = TryTextToFloat(text, value, separator);
  if (text.size() <= kRegexLength) {
    // Refused despite its syntax only when beyond the extended range.
    const bool syntax = HasNumberSyntax(text, separator);
    FUZZ_CHECK(!ok || syntax, Quoted(text));
    FUZZ_CHECK(ok || !syntax || std::isinf(LibraryValue(text, separator)), Quoted(text));
  }
  Extended strictValue = 0;
  const TOutcome strict = Run([&] { strictValue = TextToFloat(text, separator); });
  if (!ok) {
    FUZZ_CHECK(SameBits(value, untouched), Quoted(text));
    FUZZ_CHECK(strict.Failure && strict.Failure->Is<EConvertError>(
                                     Quoted(text) + " is not a valid floating point value"),
               strict.Describe());
    FUZZ_CHECK(NumberFromText(text, separator) == 1, Quoted(text));
    return;
  }
  FUZZ_CHECK(std::isfinite(value), Quoted(text));
  FUZZ_CHECK(!strict.Failure && SameBits(strictValue, value), Quoted(text));
  FUZZ_CHECK(SameBits(NumberFromText(text, separator), value), Quoted(text));
}

// The form of a shown number: fixed-point from 0.00001 and below 10^15,
// scientific otherwise, at most 15 significant digits, no trailing zeros.
void CheckShownForm(const std::string& text, char separator) {
  if (text.size() > kRegexLength) Fail("a shown number of " + std::to_string(text.size()));
  static const std::regex fixedDot(R"(-?(0|[1-9]\d*)(\.\d*[1-9])?)");
  static const std::regex fixedComma(R"(-?(0|[1-9]\d*)(,\d*[1-9])?)");
  static const std::regex scientificDot(R"(-?[1-9](\.\d*[1-9])?E(-?[1-9]\d*))");
  static const std::regex scientificComma(R"(-?[1-9](,\d*[1-9])?E(-?[1-9]\d*))");
  const bool comma = separator == ',';
  std::smatch match;
  std::string digits;
  for (char c : text)
    if (c >= '0' && c <= '9') digits += c;
  if (std::regex_match(text, match, comma ? scientificComma : scientificDot)) {
    const int exponent = std::atoi(match[2].str().c_str());
    FUZZ_CHECK(exponent < -5 || exponent >= 15, text);
    digits.resize(digits.size() - match[2].str().size() + (exponent < 0));
  } else {
    FUZZ_CHECK(std::regex_match(text, comma ? fixedComma : fixedDot), text);
    const size_t point = text.find(separator);
    const size_t whole = (point == std::string::npos ? text.size() : point) - (text[0] == '-');
    FUZZ_CHECK(whole <= 15, text);
    // At least 0.00001: at most four zeros after the separator lead.
    if (text.substr(text[0] == '-').starts_with("0" + std::string(1, separator) + "00000"))
      Fail("below 0.00001 in fixed-point: " + text);
    digits.erase(0, digits.find_first_not_of('0'));
    if (point == std::string::npos) digits.erase(digits.find_last_not_of('0') + 1);
  }
  FUZZ_CHECK(digits.size() <= 15, text);
}

// A number shown as text converts back to itself within the 15 digits, and
// shows as the same text again.
void CheckShown(Extended value, char separator) {
  const std::string text = FloatToText(value, separator);
  if (std::isnan(value)) return FUZZ_CHECK(text == "NAN", text);
  if (std::isinf(value)) return FUZZ_CHECK(text == (value < 0 ? "-INF" : "INF"), text);
  CheckShownForm(text, separator);
  Extended back = 0;
  if (!TryTextToFloat(text, back, separator)) {
    // Rounded to 15 digits, the largest extended numbers lie beyond the
    // range, where a text is no number: nothing else may be refused.
    FUZZ_CHECK(std::fabs(value) > 1.18973149535723e4932L, text);
    return;
  }
  FUZZ_CHECK(FloatToText(back, separator) == text, text);
  // Half a unit of the 15th digit, and the conversion's own rounding.
  if (std::fabs(value) >= LDBL_MIN)
    FUZZ_CHECK(std::fabs(back - value) <= std::fabs(value) * 5.0001e-15L, text);
}

// An extended number of any class from 10 bytes, the integer bit set as the
// class requires (an unnormal is no number the arithmetic can produce).
Extended ExtendedFrom(const std::string& bytes) {
  uint64_t fraction = 0;
  uint16_t signAndExponent = 0;
  std::memcpy(&fraction, bytes.data(), 8);
  std::memcpy(&signAndExponent, bytes.data() + 8, 2);
  const uint64_t top = uint64_t{1} << 63;
  fraction = (signAndExponent & 0x7FFF) == 0 ? fraction & ~top : fraction | top;
  Extended value = 0;
  std::memcpy(&value, &fraction, 8);
  std::memcpy(reinterpret_cast<char*>(&value) + 8, &signAndExponent, 2);
  return value;
}

// The count syntax and value, written apart from the conversion: blanks, a
// sign, then decimal digits or hexadecimal ones after "$" or "0x".
std::optional<int64_t> ReferenceCount(const std::string& text) {
  static const std::regex count(R"([ \t]*([+-]?)(?:(\$|0[xX])([0-9A-Fa-f]+)|([0-9]+)))");
  std::smatch match;
  if (!std::regex_match(text, match, count)) return std::nullopt;
  const bool hex = match[2].matched;
  const std::string digits = hex ? match[3].str() : match[4].str();
  int64_t magnitude = 0;
  for (char c : digits) {
    const int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    magnitude = magnitude * (hex ? 16 : 10) + digit;
    if (magnitude > (int64_t{1} << 32)) return std::nullopt;
  }
  const int64_t value = match[1].str() == "-" ? -magnitude : magnitude;
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return value;
}

void CheckTextToInt(const std::string& text) {
  int32_t value = 12345;
  const bool ok = TryTextToInt(text, value);
  if (text.size() <= kRegexLength) {
    const std::optional<int64_t> expected = ReferenceCount(text);
    FUZZ_CHECK(ok == expected.has_value(), Quoted(text));
    FUZZ_CHECK(!ok || value == *expected, Quoted(text));
  }
  FUZZ_CHECK(ok || value == 12345, Quoted(text));
  FUZZ_CHECK(CountFromText(text) == (ok ? value : 1), Quoted(text));
  if (!ok) return;
  int32_t back = 0;
  FUZZ_CHECK(TryTextToInt(IntToText(value), back) && back == value, Quoted(text));
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  lines.push_back(text.substr(start));
  return lines;
}

// Far enough from the ends of the double range that the 15 digits of a shown
// value read back to the same text: normal, and rounded up no further than
// the largest double. Nearer the ends the 15 digits can read back as another
// value, or, rounded up past the largest double, overflow: that is the
// format's, and not checked.
bool Ordinary(long double value) {
  const long double magnitude = std::fabs(value);
  return magnitude == 0 || (magnitude >= DBL_MIN && magnitude <= 1.7976931348623e308L);
}

// Reading the texts of one Calculate: values, or an overflow that leaves
// the count alone; shown and read again, the texts come back unchanged.
void CheckReadAndShow(const std::vector<std::string>& lines, int time, char separator) {
  const auto line = [&](size_t i) { return i < lines.size() ? lines[i] : std::string(); };
  TInputTexts texts{line(0), line(1), line(2), line(3), line(4), line(5), line(6), time, line(7)};
  const TInputTexts typed = texts;
  TPricingInputs record{-7.5, -7.5, -7.5, -7.5, -7.5, -7.5, -77, 12345};
  const TOutcome read = Run([&] { ReadInputs(texts, record, separator); });
  FUZZ_CHECK(record.Kind == 12345, "Kind changed");
  if (read.Failure) {
    FUZZ_CHECK(read.Failure->Is<EOverflow>("Floating point overflow"), read.Describe());
    FUZZ_CHECK(record.Periods == -77, "Periods read despite the failure");
    return;
  }
  FUZZ_CHECK(record.Periods == CountFromText(typed.EditPeriods), typed.EditPeriods);
  FUZZ_CHECK(texts.EditMaxPrice ==
                 (typed.EditMaxPrice.empty()
                      ? FloatToText(2 * static_cast<Extended>(record.StrikePrice), separator)
                      : typed.EditMaxPrice),
             texts.EditMaxPrice);

  ShowInputs(record, texts, separator);
  // A maturity in days is read as a double before it becomes years.
  const long double days = record.MaturityTime * kTradingDaysPerYear;
  for (const long double value : std::initializer_list<long double>{
           record.StockPrice, record.StrikePrice, record.Volatility, record.InterestRate,
           record.MaturityTime, record.DividendYield, time == kTimeDays ? days : 0})
    if (!Ordinary(value)) return;
  const TInputTexts shown = texts;
  TPricingInputs again = record;
  const TOutcome reread = Run([&] { ReadInputs(texts, again, separator); });
  FUZZ_CHECK(!reread.Failure, reread.Describe());
  ShowInputs(again, texts, separator);
  for (auto field :
       {&TInputTexts::EditStockPrice, &TInputTexts::EditStrikePrice, &TInputTexts::EditMaturityTime,
        &TInputTexts::EditInterestRate, &TInputTexts::EditVolatility, &TInputTexts::EditDividend,
        &TInputTexts::EditPeriods})
    FUZZ_CHECK(texts.*field == shown.*field, shown.*field + " came back as " + texts.*field);
  // And read once more, the same record.
  TPricingInputs third = again;
  ReadInputs(texts, third, separator);
  FUZZ_CHECK(SameInputs(third, again), "a third reading changed the record");
}

}  // namespace
}  // namespace korvel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  using namespace korvel;
  using namespace korvel::fuzz;
  TFuzzInput in(Data, Size);
  const uint8_t mode = in.Byte();
  const char separator = (mode & 1) ? ',' : '.';
  const int time = (mode & 2) ? kTimeDays : kTimeYears;
  const std::string text = in.Rest();

  CheckTextToFloat(text, separator);
  CheckTextToInt(text);
  std::string bytes = text;
  bytes.resize(10, '\0');
  CheckShown(ExtendedFrom(bytes), separator);
  double number = 0;
  std::memcpy(&number, bytes.data(), sizeof number);
  CheckShown(number, separator);
  CheckReadAndShow(Lines(text), time, separator);
  return 0;
}
