#pragma once
// A book read straight from its file descriptor, so that a read that fails
// (an I/O error, a closed descriptor) ends the input with the system's
// reason instead of an exception from the stream library, and a signal that
// asks the program to stop ends the input at once.

#include <array>
#include <atomic>
#include <istream>
#include <streambuf>
#include <string>

namespace korvel::cli {

class TFdInput : public std::streambuf {
 public:
  // Stop, when given, is read when a read is interrupted by a signal: not 0
  // ends the input there.
  explicit TFdInput(int Fd, const std::atomic<int>* Stop = nullptr) : FFd(Fd), FStop(Stop) {}
  TFdInput(const TFdInput&) = delete;
  TFdInput& operator=(const TFdInput&) = delete;

  int Fd() const { return FFd; }
  // The errno of the read that failed; 0 while none has.
  int Error() const { return FError; }

 protected:
  int_type underflow() override;
  // What can be read without waiting: the buffer and what the descriptor
  // holds (a pipe's bytes, a file's rest).
  std::streamsize showmanyc() override;

 private:
  const int FFd;
  const std::atomic<int>* const FStop;
  int FError = 0;
  std::array<char, 1 << 16> FBuffer;
};

// Why In cannot be read at all, before anything is read: its descriptor is
// closed or a directory. Empty when it can, or when its buffer is not a
// TFdInput.
std::string Unreadable(const std::istream& In);

// Why In could not be read: the system's message when its buffer is a
// TFdInput that met an error; empty when it did not.
std::string ReadFailure(const std::istream& In);

}  // namespace korvel::cli
