#include "platform/Convert.h"

#include "platform/Exceptions.h"

#include <locale.h>

#include <array>
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace korvel {

namespace {

char gDecimalSeparator = '.';

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The C library's conversions follow the process locale, which the windowing
// toolkit sets from the user's environment; ours must not.
locale_t CLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t{});
  return locale;
}

}  // namespace

char DecimalSeparator() {
  return gDecimalSeparator;
}
void SetDecimalSeparator(char separator) {
  gDecimalSeparator = separator;
}

// A decimal of at most 19 significant digits is an integer M below 2^64
// scaled by 10^E; with |E| <= 27 both M and 10^E (5^27 < 2^64) are exact in
// the extended format, so one extended multiplication or division, rounded
// once to nearest, gives the correctly rounded value of the text, which is
// what strtold_l gives too. A batch converts every number of every row: this
// spares the C library's general conversion for the usual texts.
constexpr int kExactDigits = 19;
constexpr int kExactPowers = 27;
constexpr size_t kExactLength = 64;
static_assert(LDBL_MANT_DIG == 64, "the extended format holds every integer below 2^64");

// 10^0 to 10^27, each exact: a look-up instead of multiplying per number.
constexpr auto kPowersOfTen = [] {
  std::array<Extended, kExactPowers + 1> powers{};
  Extended power = 1;
  for (auto& p : powers) {
    p = power;
    power *= 10;
  }
  return powers;
}();

Extended ExactPowerOfTen(int e) {
  return kPowersOfTen[static_cast<size_t>(e)];
}

bool TryTextToFloat(std::string_view text, Extended& value, char separator) {
  size_t begin = 0, end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;

  // Check our syntax and gather the digits for the exact conversion; only a
  // number it cannot take is rebuilt in the C library's syntax.
  uint64_t mantissa = 0;
  int significant = 0;  // digits in mantissa, from the first that is not 0
  int scale = 0;        // of the last of them: the power of ten it stands for
  size_t i = begin;
  const bool negative = i < end && text[i] == '-';
  if (i < end && (text[i] == '+' || text[i] == '-')) ++i;
  bool digits = false, point = false;
  for (; i < end; ++i) {
    const char c = text[i];
    if (IsDigit(c)) {
      digits = true;
      if (i - begin >= kExactLength) continue;
      if (point) --scale;
      if (significant > 0 || c != '0') {
        if (++significant <= kExactDigits)
          mantissa = mantissa * 10 + static_cast<uint64_t>(c - '0');
        else if (!point)
          ++scale;  // a digit left out still counts in the integer part
      }
    } else if (c == separator && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (!digits) return false;
  int exponent = 0;
  if (i < end && (text[i] == 'E' || text[i] == 'e')) {
    ++i;
    const bool down = i < end && text[i] == '-';
    if (i < end && (text[i] == '+' || text[i] == '-')) ++i;
    bool exponentDigits = false;
    for (; i < end && IsDigit(text[i]); ++i) {
      exponentDigits = true;
      if (exponent < 100000) exponent = exponent * 10 + (text[i] - '0');
    }
    if (!exponentDigits) return false;
    if (down) exponent = -exponent;
  }
  if (i != end) return false;

  // A text of thousands of digits would take the digit counts beyond int;
  // the long ones go to the C library whatever their count.
  const int power = exponent + scale;
  if (end - begin <= kExactLength && significant <= kExactDigits && power >= -kExactPowers &&
      power <= kExactPowers) {
    const auto m = static_cast<Extended>(mantissa);
    const Extended magnitude =
        power >= 0 ? m * ExactPowerOfTen(power) : m / ExactPowerOfTen(-power);
    value = negative ? -magnitude : magnitude;
    return true;
  }

  // The text checked above, with the separator as the C library's point.
  std::string plain(text.substr(begin, end - begin));
  if (separator != '.')
    if (const size_t at = plain.find(separator); at != std::string::npos) plain[at] = '.';
  errno = 0;
  const Extended result = strtold_l(plain.c_str(), nullptr, CLocale());
  if (std::isinf(result)) return false;  // beyond the extended range
  value = result;
  return true;
}

Extended TextToFloat(std::string_view text, char separator) {
  Extended value = 0;
  if (!TryTextToFloat(text, value, separator))
    throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
  return value;
}

bool TryTextToInt(std::string_view text, int32_t& value) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';

  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i == text.size()) return false;

  // Accumulate the magnitude; anything past 2^31 is out of range either way.
  constexpr int64_t kLimit = int64_t{1} << 31;
  int64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    const int digit = base == 16 ? HexValue(text[i]) : (IsDigit(text[i]) ? text[i] - '0' : -1);
    if (digit < 0) return false;
    magnitude = magnitude * base + digit;
    if (magnitude > kLimit) return false;
  }
  const int64_t result = negative ? -magnitude : magnitude;
  if (result > INT32_MAX || result < INT32_MIN) return false;
  value = static_cast<int32_t>(result);
  return true;
}

std::string FloatToText(Extended value, char separator) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (value == 0) return "0";

  // 15 significant digits, correctly rounded from the exact binary value.
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.14Le", std::fabs(value));
  std::string digits;
  const char* p = buffer;
  for (; *p != 'e'; ++p)
    if (IsDigit(*p)) digits += *p;
  const int exponent = std::atoi(p + 1);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string text = value < 0 ? "-" : "";
  if (exponent >= -5 && exponent < 15) {
    if (exponent >= 0) {
      const size_t whole = static_cast<size_t>(exponent) + 1;
      if (digits.size() <= whole) {
        text += digits;
        text.append(whole - digits.size(), '0');
      } else {
        text += digits.substr(0, whole);
        text += separator;
        text += digits.substr(whole);
      }
    } else {
      text += '0';
      text += separator;
      text.append(static_cast<size_t>(-exponent - 1), '0');
      text += digits;
    }
  } else {
    text += digits[0];
    if (digits.size() > 1) {
      text += separator;
      text += digits.substr(1);
    }
    text += 'E';
    text += std::to_string(exponent);
  }
  return text;
}

std::string IntToText(int64_t value) {
  return std::to_string(value);
}

std::string ShortestText(double Value) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, Value).ptr;
  return std::string(text, end);
}

}  // namespace korvel
