#pragma once
// Reads CSV records one at a time from a stream, so that a book of any
// length is read in bounded memory: fields separated by commas, records by
// LF or CRLF, fields in double quotes may hold commas, line breaks and
// doubled quotes. Empty lines, and lines of spaces and tabs only, are no
// records.

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace korvel::cli {

class TCsvReader {
 public:
  // A record longer than this is cut there and marked Oversized; the rest of
  // it is skipped.
  static constexpr size_t kMaxRecord = size_t{1} << 20;

  explicit TCsvReader(std::istream& In) : FIn(*In.rdbuf()) {}

  // The next record's fields; false at the end of the stream.
  bool Next(std::vector<std::string>& Fields);
  // The last record was longer than kMaxRecord.
  bool Oversized() const { return FOversized; }
  // A quoted field of the last record ran to the end of the stream.
  bool Unclosed() const { return FUnclosed; }

 private:
  std::streambuf& FIn;
  bool FOversized = false;
  bool FUnclosed = false;
};

}  // namespace korvel::cli
