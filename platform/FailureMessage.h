#pragma once
// What a caught failure says to the user.

#include <exception>
#include <optional>
#include <string>

namespace korvel {

// The message of the failure held by Failure (which must not be null):
// "Out of memory" for std::bad_alloc, the text of any other std::exception,
// "Unknown failure" for anything else; nothing for a cancel, which the user
// asked for and which is never reported.
std::optional<std::string> FailureMessage(const std::exception_ptr& Failure);

}  // namespace korvel
