#pragma once
// Standard output written straight to its file descriptor, so that a write
// that fails (a full disk, a closed descriptor, a reader that has gone) is
// known at once, with the system's reason.

#include <array>
#include <ostream>
#include <streambuf>
#include <string>

namespace korvel::cli {

class TFdOutput : public std::streambuf {
 public:
  explicit TFdOutput(int Fd) : FFd(Fd) { setp(FBuffer.data(), FBuffer.data() + FBuffer.size()); }
  TFdOutput(const TFdOutput&) = delete;
  TFdOutput& operator=(const TFdOutput&) = delete;

  // The errno of the first write that failed; 0 while none has.
  int Error() const { return FError; }

 protected:
  int_type overflow(int_type C) override;
  int sync() override;
  std::streamsize xsputn(const char* Data, std::streamsize Count) override;

 private:
  bool WriteAll(const char* Data, size_t Count);

  const int FFd;
  int FError = 0;
  std::array<char, 1 << 16> FBuffer;
};

// Why Out cannot be written: the system's message when its buffer is a
// TFdOutput, else a general one.
std::string WriteFailure(const std::ostream& Out);

}  // namespace korvel::cli
