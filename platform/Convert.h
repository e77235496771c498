#pragma once
// Text to number and number to text, as the user sees numbers.
//
// The decimal separator is the user's locale setting. The windowing layer
// sets it once at start-up; until then, and in tests, it is '.'.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Float.h"

namespace korvel {

char DecimalSeparator();
void SetDecimalSeparator(char separator);

// A decimal number: blanks (spaces, tabs) before and after, an optional
// sign, digits with at most one decimal separator, and an optional exponent
// (E or e, optional sign, digits). The value is the nearest extended
// number; a value beyond the extended range is not a number. Returns false,
// leaving value unchanged, for anything else.
bool TryTextToFloat(std::string_view text, Extended& value, char separator = DecimalSeparator());

// The same conversion without a default: a text that is not a number fails
// with EConvertError "'<text>' is not a valid floating point value".
Extended TextToFloat(std::string_view text, char separator = DecimalSeparator());

// The whole text as a signed 32-bit count: leading blanks, an optional sign,
// then decimal digits, or hexadecimal digits after "$" or "0x"/"0X". Nothing
// may follow, not even a blank. Returns false, leaving value unchanged, for
// anything else, a number outside the 32-bit range included.
bool TryTextToInt(std::string_view text, int32_t& value);

// General format with up to 15 significant digits: fixed-point when the
// rounded value has at most 15 integer digits and is at least 0.00001 in
// magnitude, otherwise scientific ("1.5E-7", "1E20"); trailing zeros
// dropped.
std::string FloatToText(Extended value, char separator = DecimalSeparator());

std::string IntToText(int64_t value);

// The shortest decimal text that reads back to the same double ("0.1",
// "1e-300"), with a full stop whatever the separator: for files and scripts.
std::string ShortestText(double Value);

}  // namespace korvel
