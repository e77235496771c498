#pragma once
// Tick labels of the charts: a sign character, a mantissa from 1 up to
// about 9.999 and a decimal exponent, as in " 2.5e+1" or "-1.2e-1".

#include <cstdint>
#include <string>

namespace korvel {

// The number of decimals a label needs so that the axis limits A and B can
// be told apart (symmetric in A and B). Equal non-zero limits fail with
// EZeroDivide, two zero limits with EInvalidOp.
int32_t SignificantDigits(double A, double B);

// The label of X with Digits decimals in the mantissa; magnitudes below
// 1e-8 give sign + "0.0" (with the user's decimal mark). A NaN or infinite X, or a Digits value
// that takes the rounded mantissa out of the 64-bit range, fails with EInvalidOp.
std::string FormatAxisNumber(int32_t Digits, double X);

}  // namespace korvel
