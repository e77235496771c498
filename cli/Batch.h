#pragma once
// The batch mode: a CSV book in, one priced row out for each of its rows, in
// input order, the rows valued on several threads. Input and output stream
// through a bounded number of blocks of rows, so the memory does not grow
// with the book.

#include <array>
#include <atomic>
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
  // The part of a book split over processes (--part), named in the count of
  // failed rows; 0 for a whole book.
  unsigned Part = 0;
  bool ShowProgress = false;
  // Say on Err which inputs take the command line's values because the
  // book has no column for them.
  bool NoteDefaults = false;
  // A regular file holding the book, counted on the side for the progress
  // line's total.
  std::optional<std::string> CountPath;
  // The bounds of each row's work: --max-periods, and --timeout in seconds
  // (0 for none).
  int32_t MaxPeriods = kDefaultMaxPeriods;
  double TimeoutSeconds = 0;
  // The book's name in a message that it cannot be read.
  std::string SourceName = "standard input";
  // Not 0 (a signal's number): stop reading, finish the row each thread is
  // valuing, write what is valued and return 128 plus it.
  const std::atomic<int>* Stop = nullptr;
};

// Exit status: 0 when every row was valued; 1 when a row failed, which a
// line on Err counts, or when Out cannot be written, which stops the run at
// once (the caller reports it); 2 when the header is not usable (an unknown
// or repeated column, an implied volatility without its option), which is
// reported on Err. A read error ends the book there: the rows before it are
// written, Err says why, and the status is 1. What is priced is written and flushed whenever the
// next row is not there yet, so rows fed slowly come out as they are priced. After Stop, the rows
// valued so far are written, whole, Err says how many, and the status is 128 plus the signal's
// number.
int RunBatch(std::istream& In, std::ostream& Out, std::ostream& Err, const TBatchOptions& Options);

}  // namespace korvel::cli
