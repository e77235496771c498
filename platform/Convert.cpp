#include "platform/Convert.h"

#include "platform/Exceptions.h"

#include <locale.h>

#include <cerrno>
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

bool TryTextToFloat(std::string_view text, Extended& value, char separator) {
  size_t begin = 0, end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;

  // Rebuild the number in the C library's syntax, checking ours on the way.
  std::string plain;
  plain.reserve(end - begin);
  size_t i = begin;
  if (i < end && (text[i] == '+' || text[i] == '-')) plain += text[i++];
  bool digits = false, point = false;
  for (; i < end; ++i) {
    const char c = text[i];
    if (IsDigit(c)) {
      digits = true;
      plain += c;
    } else if (c == separator && !point) {
      point = true;
      plain += '.';
    } else {
      break;
    }
  }
  if (!digits) return false;
  if (i < end && (text[i] == 'E' || text[i] == 'e')) {
    plain += 'e';
    ++i;
    if (i < end && (text[i] == '+' || text[i] == '-')) plain += text[i++];
    bool exponentDigits = false;
    for (; i < end && IsDigit(text[i]); ++i) {
      exponentDigits = true;
      plain += text[i];
    }
    if (!exponentDigits) return false;
  }
  if (i != end) return false;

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
