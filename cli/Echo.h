#pragma once
// A cell of the book as it is echoed into the output: valid UTF-8 (a NUL
// byte and bytes that are not UTF-8 become U+FFFD, the replacement
// character) and at most kEchoedCharacters characters, a longer cell ending
// in "…" there. Readers of CSV and JSON refuse both huge fields and broken
// text; the row's own error says what the cell was.

#include <cstddef>
#include <string>
#include <string_view>

#include "rows/Request.h"

namespace korvel::cli {

inline constexpr size_t kEchoedCharacters = 256;

// Text made valid UTF-8 without NUL, cut to Most characters (the last one
// then "…").
std::string CleanText(std::string_view Text, size_t Most);

// A cell that fits in kEchoedCharacters and needs no replacement, as it is:
// the common case, without a copy's work.
bool CleanAlready(std::string_view Text);

inline std::string EchoedCell(std::string_view Text) {
  return CleanText(Text, kEchoedCharacters);
}

// A message for the terminal: each byte that is not UTF-8 (as from a
// binary file given by mistake) and each control byte but the line feed
// shown as \xNN, as Quoted shows control bytes, so that what a user typed
// or a file held is shown, not sent to the terminal.
std::string ForTerminal(std::string_view Message);

// An echoed input as a JSON value: a number for the numeric inputs that
// read as one (as given when that is a JSON number, else the shortest text of
// its value), null for one not given, else a string of EchoedCell.
std::string EchoedJson(rows::TField Field, std::string_view Text);

}  // namespace korvel::cli
