#include "plot/AxisFormat.h"

#include <cmath>

#include "platform/Convert.h"
#include "platform/Float.h"

namespace korvel {

namespace {

// 10^n by repeated multiplication in extended precision; a negative power
// is the reciprocal of the positive one.
Extended PowerOfTen(int64_t n) {
  const int64_t count = n < 0 ? -n : n;
  Extended power = 1;
  for (int64_t i = 0; i < count; ++i) power = fp::Mul(power, 10);
  return n < 0 ? fp::Div(1, power) : power;
}

}  // namespace

int32_t SignificantDigits(double A, double B) {
  const Extended d = std::fabs(fp::Sub(B, A));
  const Extended a = std::fabs(Extended{A});
  const Extended b = std::fabs(Extended{B});
  const Extended s = fp::Greater(b, a) ? b : a;
  return static_cast<int32_t>(fp::Round(-fp::Log10(fp::Div(d, s))) + 1);
}

std::string FormatAxisNumber(int32_t Digits, double X) {
  std::string text = fp::Less(X, 0) ? "-" : " ";
  // An infinite value has no exponent: the conversion of its logarithm to an
  // integer is the invalid operation.
  if (std::isinf(X)) fp::RaiseInvalidOp();
  const Extended magnitude = std::fabs(Extended{X});
  if (magnitude < 1e-8L) return text + '0' + DecimalSeparator() + '0';

  int64_t exponent = fp::Floor(fp::Log10(magnitude));
  const int64_t scaled = fp::Round(fp::Mul(magnitude, PowerOfTen(Digits - exponent)));
  double mantissa =
      fp::ToDouble(fp::Mul(PowerOfTen(-int64_t{Digits}), static_cast<Extended>(scaled)));
  // A carry of the rounding (9.96 -> 10.0) or a logarithm just below a power
  // of ten leaves the mantissa one decade too high.
  if (mantissa > 9.999L) {
    mantissa = fp::ToDouble(fp::Mul(mantissa, 0.1L));
    ++exponent;
  }

  text += FloatToText(mantissa);
  text += exponent < 0 ? "e" : "e+";
  text += IntToText(exponent);
  return text;
}

}  // namespace korvel
