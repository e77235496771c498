/*
 * Rethrows a held exception so that its type selects the user's message.
 */
#include "platform/FailureMessage.h"

#include <new>

#include "platform/WorkControl.h"

namespace korvel {

std::optional<std::string> FailureMessage(const std::exception_ptr& Failure) {
  try {
    std::rethrow_exception(Failure);
  } catch (const ECancelled&) {
    // ECancelled is itself a std::exception, so its handler must precede the general one.
    return std::nullopt;
  } catch (const std::bad_alloc&) {
    return "Out of memory";
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown failure";
  }
}

}  // namespace korvel
