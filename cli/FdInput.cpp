/*
 * Refills a stream's 64 KiB buffer straight from a descriptor and keeps the errno of a failed
 * read, so that ReadFailure can tell a broken input from a finished one.
 */
#include "cli/FdInput.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace korvel::cli {

TFdInput::int_type TFdInput::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  // An error is final: later calls report the end again without another read.
  if (FError != 0) return traits_type::eof();
  for (;;) {
    const ssize_t count = ::read(FFd, FBuffer.data(), FBuffer.size());
    if (count > 0) {
      setg(FBuffer.data(), FBuffer.data(), FBuffer.data() + count);
      return traits_type::to_int_type(*gptr());
    }
    if (count == 0) return traits_type::eof();
    if (errno == EINTR) {
      // A signal that left Stop at 0 only repeats the read.
      if (FStop && FStop->load() != 0) return traits_type::eof();
      continue;
    }
    FError = errno;
    return traits_type::eof();
  }
}

std::streamsize TFdInput::showmanyc() {
  int count = 0;
  // When the descriptor cannot tell, 0 claims nothing about what is waiting.
  if (FError != 0 || ::ioctl(FFd, FIONREAD, &count) != 0) return 0;
  return count;
}

std::string Unreadable(const std::istream& In) {
  const auto* input = dynamic_cast<const TFdInput*>(In.rdbuf());
  if (!input) return "";
  struct stat status {};
  if (::fstat(input->Fd(), &status) != 0) return std::strerror(errno);
  return S_ISDIR(status.st_mode) ? "it is a directory" : "";
}

std::string ReadFailure(const std::istream& In) {
  if (const auto* input = dynamic_cast<const TFdInput*>(In.rdbuf()); input && input->Error())
    return std::strerror(input->Error());
  return "";
}

}  // namespace korvel::cli
