/*
 * Joins a failed check's message with its source position and throws the result, never returning.
 */
#include "platform/Exceptions.h"

namespace korvel {

void AssertionFailed(std::string_view message, const char* file, int line) {
  std::string text(message);
  text += " (";
  text += file;
  text += ", line ";
  text += std::to_string(line);
  text += ')';
  throw EAssertionFailed(std::move(text));
}

}  // namespace korvel
