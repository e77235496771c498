#include "platform/FixedFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace korvel {

namespace {

// The exact decimal expansion of |Value| (not zero, finite): its significant
// digits without trailing zeros, and the power of ten of the first one.
// A double needs at most 767 significant digits.
void ExactDigits(double Value, std::string& Digits, int& Exponent) {
  char buffer[1024];
  std::snprintf(buffer, sizeof buffer, "%.800e", std::fabs(Value));
  Digits.clear();
  const char* p = buffer;
  for (; *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') Digits += *p;
  Exponent = std::atoi(p + 1);
  while (Digits.size() > 1 && Digits.back() == '0') Digits.pop_back();
}

// Keeps the first Keep digits, rounding half away from zero; Keep may be 0
// or negative (a rounding above the first digit). Digits becomes empty when
// the value rounds to zero.
void RoundDigits(std::string& Digits, int& Exponent, int Keep) {
  if (Keep < 0) {
    Digits.clear();
    return;
  }
  if (static_cast<size_t>(Keep) >= Digits.size()) return;
  const bool up = Digits[static_cast<size_t>(Keep)] >= '5';
  Digits.resize(static_cast<size_t>(Keep));
  if (up) {
    size_t i = Digits.size();
    while (i > 0 && Digits[i - 1] == '9') Digits[--i] = '0';
    if (i == 0) {
      Digits.insert(Digits.begin(), '1');
      ++Exponent;
    } else {
      ++Digits[i - 1];
    }
  }
  while (!Digits.empty() && Digits.back() == '0') Digits.pop_back();
}

}  // namespace

std::string FloatToFixed(double Value, int Precision, int Digits, char Separator) {
  if (!std::isfinite(Value)) return FloatToText(Value, Separator);
  Precision = std::clamp(Precision, 1, kMaxFixedPrecision);
  Digits = std::clamp(Digits, 0, kMaxFixedDigits);

  std::string digits;
  int exponent = 0;
  if (Value != 0) {
    ExactDigits(Value, digits, exponent);
    RoundDigits(digits, exponent, std::min(Precision, exponent + 1 + Digits));
  }
  std::string text;
  if (digits.empty()) {
    text = "0";
  } else {
    if (Value < 0) text = "-";
    if (exponent + 1 > Precision) {
      text += digits[0];
      if (digits.size() > 1) {
        text += Separator;
        text += digits.substr(1);
      }
      return text + 'E' + std::to_string(exponent);
    }
    // The digit of 10^Power, 0 outside the significant digits.
    const auto digitAt = [&](int Power) {
      const int index = exponent - Power;
      return index >= 0 && static_cast<size_t>(index) < digits.size()
                 ? digits[static_cast<size_t>(index)]
                 : '0';
    };
    if (exponent < 0) text += '0';
    for (int power = exponent; power >= 0; --power) text += digitAt(power);
    if (Digits > 0) text += Separator;
    for (int power = -1; power >= -Digits; --power) text += digitAt(power);
    return text;
  }
  if (Digits > 0) text += Separator + std::string(static_cast<size_t>(Digits), '0');
  return text;
}

}  // namespace korvel
