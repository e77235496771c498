#pragma once
// What the fuzz targets demand of every call: a value, or one of the
// program's own failures with its exact message. Anything else (a foreign
// exception, a wrong message, an infinity or a NaN returned) aborts, and
// libFuzzer keeps the input that did it.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>

#include "platform/Exceptions.h"

namespace korvel::fuzz {

[[noreturn]] inline void Fail(std::string_view What) {
  std::fprintf(stderr, "\n*** fuzz check failed: %.*s\n", static_cast<int>(What.size()),
               What.data());
  std::abort();
}

#define FUZZ_CHECK(condition, what) \
  ((condition) ? void(0) : ::korvel::fuzz::Fail(std::string(#condition ": ") + (what)))

struct TFailure {
  const std::type_info* Type;
  std::string Message;

  // Exactly class E with exactly this message.
  template <class E>
  bool Is(std::string_view message) const {
    return *Type == typeid(E) && Message == message;
  }
  // One of the three floating-point faults, each with its class.
  bool IsArithmetic() const {
    return Is<EZeroDivide>("Floating point division by zero") ||
           Is<EInvalidOp>("Invalid floating point operation") ||
           Is<EOverflow>("Floating point overflow");
  }
  // A failed check "<message> (<file>, line <n>)".
  bool IsAssertion(std::string_view message, std::string_view file) const {
    const std::string head = std::string(message) + " (" + std::string(file) + ", line ";
    if (*Type != typeid(EAssertionFailed) || !Message.starts_with(head) || !Message.ends_with(")"))
      return false;
    const std::string_view line(Message.data() + head.size(), Message.size() - head.size() - 1);
    return !line.empty() && line.find_first_not_of("0123456789") == std::string_view::npos;
  }
};

// The result of one call: the value it returned (0 for a call without one),
// or its failure.
struct TOutcome {
  double Value = 0;
  std::optional<TFailure> Failure;

  bool operator==(const TOutcome& other) const {
    if (Failure || other.Failure)
      return Failure && other.Failure && *Failure->Type == *other.Failure->Type &&
             Failure->Message == other.Failure->Message;
    // Bit for bit: -0 and +0 differ.
    return std::signbit(Value) == std::signbit(other.Value) && Value == other.Value;
  }

  std::string Describe() const {
    if (Failure) return std::string("failure '") + Failure->Message + "'";
    char text[40];
    std::snprintf(text, sizeof text, "value %.17g", Value);
    return text;
  }
};

// Runs Body, which returns a double or nothing. A returned double must be
// finite; only the program's exceptions may leave it.
template <class TBody>
TOutcome Run(TBody&& Body) {
  TOutcome outcome;
  try {
    if constexpr (std::is_void_v<decltype(Body())>) {
      Body();
    } else {
      outcome.Value = Body();
      FUZZ_CHECK(std::isfinite(outcome.Value), "a non-finite result");
    }
  } catch (const Exception& e) {
    outcome.Failure = TFailure{&typeid(e), e.Message()};
  } catch (const std::exception& e) {
    Fail(std::string("a foreign exception: ") + e.what());
  } catch (...) {
    Fail("an unknown exception");
  }
  return outcome;
}

}  // namespace korvel::fuzz
