/*
 * Collects output in a 64 KiB buffer and writes it to a descriptor when the buffer is full or the
 * stream is flushed. Both overflow and xsputn empty it through sync before adding more, which
 * keeps the bytes in order. WriteAll keeps the first errno for WriteFailure and refuses later
 * writes.
 */
#include "cli/FdOutput.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace korvel::cli {

bool TFdOutput::WriteAll(const char* Data, size_t Count) {
  if (FError != 0) return false;
  while (Count > 0) {
    const ssize_t written = ::write(FFd, Data, Count);
    if (written < 0) {
      if (errno == EINTR) continue;
      FError = errno;
      return false;
    }
    // A write may take only part: 10 of 25 bytes leaves 15 for the next turn.
    Data += written;
    Count -= static_cast<size_t>(written);
  }
  return true;
}

int TFdOutput::sync() {
  const bool ok = WriteAll(pbase(), static_cast<size_t>(pptr() - pbase()));
  // The buffer is emptied even after a failure, so its unwritten bytes are dropped.
  setp(FBuffer.data(), FBuffer.data() + FBuffer.size());
  return ok ? 0 : -1;
}

TFdOutput::int_type TFdOutput::overflow(int_type C) {
  if (sync() != 0) return traits_type::eof();
  if (traits_type::eq_int_type(C, traits_type::eof())) return traits_type::not_eof(C);
  *pptr() = traits_type::to_char_type(C);
  pbump(1);
  return C;
}

std::streamsize TFdOutput::xsputn(const char* Data, std::streamsize Count) {
  const auto count = static_cast<size_t>(Count);
  if (count <= static_cast<size_t>(epptr() - pptr())) {
    std::memcpy(pptr(), Data, count);
    pbump(static_cast<int>(count));
    return Count;
  }
  // Too long for what is left: out with the buffer, then the text itself
  // when it would fill the buffer again.
  if (sync() != 0) return 0;
  if (count >= FBuffer.size()) return WriteAll(Data, count) ? Count : 0;
  std::memcpy(pptr(), Data, count);
  pbump(static_cast<int>(count));
  return Count;
}

std::string WriteFailure(const std::ostream& Out) {
  if (const auto* output = dynamic_cast<const TFdOutput*>(Out.rdbuf()); output && output->Error())
    return std::strerror(output->Error());
  return "the output stream failed";
}

}  // namespace korvel::cli
