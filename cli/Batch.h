#pragma once
// The batch mode: a CSV book in, one priced row out for each of its rows, in
// input order, the rows valued on several threads. Input and output stream
// through a bounded number of blocks of rows, so the memory does not grow
// with the book.

#include <array>
#include <istream>
#include <optional>
#include <ostream>
#include <string>

#include "cli/Output.h"
#include "rows/Request.h"

namespace korvel::cli {

struct TBatchOptions {
  // The command line's inputs: the values of missing columns and empty
  // cells. Given tells which the command line set itself.
  TRequest CommandLine = TRequest::Defaults();
  std::array<bool, kFieldCount> Given{};
  bool Greeks = false;
  TFormat Format = TFormat::Csv;
  unsigned Threads = 1;
  // Write the CSV header (the first part of a book split over processes).
  bool Header = true;
  bool ShowProgress = false;
  // A regular file holding the book, counted on the side for the progress
  // line's total.
  std::optional<std::string> CountPath;
  // The bounds of each row's work: --max-periods, and --timeout in seconds
  // (0 for none).
  int32_t MaxPeriods = kDefaultMaxPeriods;
  double TimeoutSeconds = 0;
};

// Exit status: 0 when every row was valued; 1 when a row failed, which a
// line on Err counts, or when Out cannot be written, which stops the run at
// once (the caller reports it); 2 when the header is not usable (an unknown
// or repeated column, an implied volatility without its option), which is
// reported on Err. What is priced is written and flushed whenever the next
// row is not there yet, so rows fed slowly come out as they are priced.
int RunBatch(std::istream& In, std::ostream& Out, std::ostream& Err, const TBatchOptions& Options);

}  // namespace korvel::cli
