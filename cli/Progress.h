#pragma once
// The progress line of a long batch on a terminal: rows done, the total
// where known, and the time left, rewritten in place on standard error.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

namespace korvel::cli {

class TProgress {
 public:
  // Seconds from any fixed start.
  using TClock = std::function<double()>;
  static double SteadySeconds();

  // Shown only when Enabled, from a second after construction on.
  TProgress(std::ostream& Err, bool Enabled, TClock Clock = SteadySeconds);
  TProgress(const TProgress&) = delete;
  TProgress& operator=(const TProgress&) = delete;

  // Rewrites the line, at most a few times a second.
  void Update(uint64_t Done, std::optional<uint64_t> Total);
  // Erases the line, if it was shown.
  void Finish();

  // The line's text after Elapsed seconds.
  static std::string Line(uint64_t Done, std::optional<uint64_t> Total, double Elapsed);

 private:
  std::ostream& FErr;
  const bool FEnabled;
  TClock FClock;
  const double FStart;
  double FLast = -1;
  size_t FShown = 0;  // length of the line on screen
};

// The rows of a book in a regular file, counted on a thread of its own
// while the book is priced, for the progress line's total.
class TRowCounter {
 public:
  explicit TRowCounter(const std::string& Path);
  ~TRowCounter();
  TRowCounter(const TRowCounter&) = delete;
  TRowCounter& operator=(const TRowCounter&) = delete;

  // The rows after the header, once all are counted.
  std::optional<uint64_t> Total() const {
    const int64_t total = FTotal;
    return total >= 0 ? std::optional<uint64_t>(total) : std::nullopt;
  }

 private:
  std::atomic<bool> FStop{false};
  std::atomic<int64_t> FTotal{-1};
  std::thread FThread;
};

}  // namespace korvel::cli
