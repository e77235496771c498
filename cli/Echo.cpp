#include "cli/Echo.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "platform/Convert.h"
#include "platform/Float.h"

namespace korvel::cli {

using rows::TField;

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";     // U+2026

// The length of the UTF-8 sequence at the start of Text, 0 when it is not
// one (overlong forms, surrogates and values beyond U+10FFFF included).
size_t SequenceLength(std::string_view text) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char first = byte(0);
  if (first < 0x80) return 1;
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the second byte's range
  if (first >= 0xC2 && first <= 0xDF) {
    length = 2;
  } else if (first >= 0xE0 && first <= 0xEF) {
    length = 3;
    if (first == 0xE0) low = 0xA0;
    if (first == 0xED) high = 0x9F;
  } else if (first >= 0xF0 && first <= 0xF4) {
    length = 4;
    if (first == 0xF0) low = 0x90;
    if (first == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (size_t i = 2; i < length; ++i)
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  return length;
}

// The grammar of a JSON number: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
bool IsJsonNumber(std::string_view text) {
  size_t i = 0;
  const auto digits = [&] {
    const size_t from = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return i - from;
  };
  if (i < text.size() && text[i] == '-') ++i;
  if (i < text.size() && text[i] == '0')
    ++i;
  else if (digits() == 0)
    return false;
  if (i < text.size() && text[i] == '.' && (++i, digits() == 0)) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  return i == text.size();
}

// Numbers whose text is longer are written as the shortest text of their
// value: some JSON readers refuse long ones.
constexpr size_t kLongestNumber = 40;

}  // namespace

std::string EchoedJson(TField Field, std::string_view Text) {
  const auto string = [](std::string_view text) { return nlohmann::json(EchoedCell(text)).dump(); };
  switch (Field) {
    case TField::Approx:
    case TField::Option:
    case TField::Style:
      return string(Text);
    default:
      break;
  }
  if (Text.empty()) return "null";
  // Only a number that reads as a finite double: JSON has no others.
  Extended value = 0;
  if (TryTextToFloat(Text, value, '.')) {
    const auto number = static_cast<double>(value);
    if (std::isfinite(number))
      return Text.size() <= kLongestNumber && IsJsonNumber(Text) ? std::string(Text)
                                                                 : ShortestText(number);
  }
  return string(Text);
}

bool CleanAlready(std::string_view Text) {
  if (Text.size() > kEchoedCharacters) return false;
  for (const char c : Text)
    if (c == '\0' || static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

std::string ForTerminal(std::string_view Message) {
  std::string shown;
  for (size_t i = 0; i < Message.size();) {
    const auto byte = static_cast<unsigned char>(Message[i]);
    const size_t length = SequenceLength(Message.substr(i));
    if (length == 0 || (byte < 0x20 && byte != '\n') || byte == 0x7f) {
      rows::AppendEscaped(shown, byte);
      ++i;
    } else {
      shown.append(Message.substr(i, length));
      i += length;
    }
  }
  return shown;
}

std::string CleanText(std::string_view Text, size_t Most) {
  if (Most >= kEchoedCharacters && CleanAlready(Text)) return std::string(Text);
  std::string clean;
  for (size_t i = 0, characters = 0; i < Text.size(); ++characters) {
    const size_t length = SequenceLength(Text.substr(i));
    const size_t step = length == 0 ? 1 : length;
    if (characters + 1 >= Most && i + step < Text.size()) {
      // The last character allowed, and more to come.
      clean += kEllipsis;
      break;
    }
    if (length == 0 || Text[i] == '\0')
      clean += kReplacement;
    else
      clean.append(Text.substr(i, length));
    i += step;
  }
  return clean;
}

}  // namespace korvel::cli
