#pragma once
// Fixed-point number text with a chosen precision and number of decimals,
// for listings whose columns the user sizes.

#include <string>

#include "platform/Convert.h"

namespace korvel {

inline constexpr int kMaxFixedPrecision = 18;
inline constexpr int kMaxFixedDigits = 18;

// Value rounded to Precision significant digits and to Digits decimals,
// whichever keeps fewer, halves away from zero (decided on the exact binary
// value), and written with exactly Digits decimals: "20.00", "1.17" for
// Precision 6 and Digits 2. A value that rounds to zero has no sign. When
// the rounded value has more integer digits than Precision, it is written
// in the general format's scientific form with Precision significant digits
// at most ("1.23457E6"). Precision is taken within 1..18 and Digits within
// 0..18. NaN and infinities are written as FloatToText writes them.
std::string FloatToFixed(double Value, int Precision, int Digits,
                         char Separator = DecimalSeparator());

}  // namespace korvel
