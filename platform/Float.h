#pragma once
// Checked floating-point arithmetic in the x86-64 extended format.
//
// Formulas are evaluated in Extended (64-bit significand, round to nearest,
// ties to even) and rounded to double where a value is stored. A division
// by zero, an invalid operation or an overflow never produces an infinity or
// a NaN that travels on: it throws EZeroDivide, EInvalidOp or EOverflow.
// Underflow and inexact results pass silently.
//
// The checks are explicit tests of the values, so no optimisation can move
// them across the arithmetic; they cost a compare and a well-predicted
// branch each.

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "platform/Exceptions.h"

static_assert(std::numeric_limits<long double>::digits == 64,
              "the extended format (x86-64 long double) is required");

namespace korvel {

using Extended = long double;

namespace fp {

[[noreturn]] void RaiseZeroDivide();
[[noreturn]] void RaiseInvalidOp();
[[noreturn]] void RaiseOverflow();

// A result of finite operands: NaN means an invalid operation, an infinity
// an overflow. Operands that are themselves NaN or infinite (only possible
// through direct calls) are reported the same way.
inline Extended Check(Extended x) {
  if (__builtin_expect(std::isnan(x), 0)) RaiseInvalidOp();
  if (__builtin_expect(std::isinf(x), 0)) RaiseOverflow();
  return x;
}

inline Extended Add(Extended a, Extended b) {
  return Check(a + b);
}
inline Extended Sub(Extended a, Extended b) {
  return Check(a - b);
}
inline Extended Mul(Extended a, Extended b) {
  return Check(a * b);
}

inline Extended Div(Extended a, Extended b) {
  if (__builtin_expect(b == 0, 0)) {
    if (a == 0 || std::isnan(a)) RaiseInvalidOp();
    RaiseZeroDivide();
  }
  return Check(a / b);
}

// The same value to the last bit: -0 and +0 differ, and a NaN matches only
// the same NaN.
inline bool SameBits(double a, double b) {
  return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}
// The 80 bits of the extended format, not the padding after them.
inline bool SameBits(Extended a, Extended b) {
  return std::memcmp(&a, &b, 10) == 0;
}

// Rounds to double (to nearest, ties to even) where a value is stored.
inline double ToDouble(Extended x) {
  const double d = static_cast<double>(x);
  if (__builtin_expect(!std::isfinite(d), 0)) {
    if (std::isnan(d)) RaiseInvalidOp();
    RaiseOverflow();
  }
  return d;
}

// A value that must be a valid operand (a NaN in a comparison is invalid).
inline Extended Operand(Extended x) {
  if (__builtin_expect(std::isnan(x), 0)) RaiseInvalidOp();
  return x;
}

inline bool Less(Extended a, Extended b) {
  return Operand(a) < Operand(b);
}
inline bool Greater(Extended a, Extended b) {
  return Operand(a) > Operand(b);
}

Extended Exp(Extended x);    // overflow when the result leaves the range
Extended Sqrt(Extended x);   // invalid for x < 0
Extended Ln(Extended x);     // zero divide for 0, invalid for x < 0
Extended Log10(Extended x);  // as Ln

// Rounds to the nearest integer, ties to even; invalid when the result
// leaves the 64-bit integer range or x is not a number.
int64_t Round(Extended x);
// The largest integer not above x; invalid outside the 64-bit range.
int64_t Floor(Extended x);

}  // namespace fp
}  // namespace korvel
