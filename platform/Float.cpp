#include "platform/Float.h"

namespace korvel::fp {

void RaiseZeroDivide() {
  throw EZeroDivide();
}
void RaiseInvalidOp() {
  throw EInvalidOp();
}
void RaiseOverflow() {
  throw EOverflow();
}

Extended Exp(Extended x) {
  return Check(std::exp(Operand(x)));
}

Extended Sqrt(Extended x) {
  if (Operand(x) < 0) RaiseInvalidOp();
  return std::sqrt(x);
}

namespace {
void CheckLogArgument(Extended x) {
  if (Operand(x) < 0) RaiseInvalidOp();
  if (x == 0) RaiseZeroDivide();
  if (std::isinf(x)) RaiseOverflow();
}

// 2^63 is exactly representable; integers in [-2^63, 2^63) fit int64_t.
constexpr Extended kTwo63 = 9223372036854775808.0L;

int64_t ToInt64(Extended whole) {
  if (!(whole >= -kTwo63 && whole < kTwo63)) RaiseInvalidOp();
  return static_cast<int64_t>(whole);
}
}  // namespace

Extended Ln(Extended x) {
  CheckLogArgument(x);
  return std::log(x);
}

Extended Log10(Extended x) {
  CheckLogArgument(x);
  return std::log10(x);
}

// nearbyint follows the current rounding mode, which the program never
// changes from round-to-nearest-even.
int64_t Round(Extended x) {
  return ToInt64(std::nearbyint(Operand(x)));
}

int64_t Floor(Extended x) {
  return ToInt64(std::floor(Operand(x)));
}

}  // namespace korvel::fp
