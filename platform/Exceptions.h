#pragma once
// Every failure of the program is one of these exceptions. what() is the
// message the user sees in the error box, exactly as the program words it.

#include <exception>
#include <string>
#include <string_view>

namespace korvel {

class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : FMessage(std::move(message)) {}
  const char* what() const noexcept override { return FMessage.c_str(); }
  const std::string& Message() const noexcept { return FMessage; }

 private:
  std::string FMessage;
};

// A text that is not a number where one is required.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// An index or a size outside what a container allows.
class ERangeError : public Exception {
 public:
  ERangeError() : Exception("Range check error") {}
  using Exception::Exception;
};

// A mathematical impossibility; also the base of the floating-point faults.
class EMathError : public Exception {
 public:
  using Exception::Exception;
};

class EZeroDivide : public EMathError {
 public:
  EZeroDivide() : EMathError("Floating point division by zero") {}
};

class EInvalidOp : public EMathError {
 public:
  EInvalidOp() : EMathError("Invalid floating point operation") {}
};

class EOverflow : public EMathError {
 public:
  EOverflow() : EMathError("Floating point overflow") {}
};

// A failed consistency check; an ordinary exception, the program goes on.
class EAssertionFailed : public Exception {
 public:
  using Exception::Exception;
};

class EOutOfMemory : public Exception {
 public:
  EOutOfMemory() : Exception("Out of memory") {}
};

// Throws EAssertionFailed with the text "<message> (<file>, line <line>)".
[[noreturn]] void AssertionFailed(std::string_view message, const char* file, int line);

}  // namespace korvel

// Always active, also in release builds. __FILE__ is relative to the source
// root (see -fmacro-prefix-map in CMakeLists.txt).
#define KORVEL_ASSERT(condition, message) \
  ((condition) ? void(0) : ::korvel::AssertionFailed((message), __FILE__, __LINE__))
