/*
 * Writes a throttled progress line over itself on a stream, and counts a CSV file's records on a
 * background thread. Update gets its text from Line and keeps the shown length in FShown, which
 * the next Update and Finish use to blank leftovers. The counter and its thread share two atomics,
 * a stop flag and the total.
 */
#include "cli/Progress.h"

#include <chrono>
#include <cmath>
#include <fstream>
#include <vector>

#include "cli/CsvReader.h"

namespace korvel::cli {

namespace {

constexpr double kQuietSeconds = 1;
constexpr double kInterval = 0.2;

// Rounds to whole seconds, negatives to zero: 65 gives "1:05", 3725 gives "1:02:05".
std::string Duration(double seconds) {
  const auto total = static_cast<uint64_t>(std::llround(std::max(seconds, 0.0)));
  const uint64_t h = total / 3600, m = total / 60 % 60, s = total % 60;
  const auto two = [](uint64_t v) {
    std::string digits = std::to_string(v);
    if (v < 10) digits.insert(digits.begin(), '0');
    return digits;
  };
  return (h ? std::to_string(h) + ":" + two(m) : std::to_string(m)) + ":" + two(s);
}

}  // namespace

double TProgress::SteadySeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

TProgress::TProgress(std::ostream& Err, bool Enabled, TClock Clock)
    : FErr(Err), FEnabled(Enabled), FClock(std::move(Clock)), FStart(FEnabled ? FClock() : 0) {}

std::string TProgress::Line(uint64_t Done, std::optional<uint64_t> Total, double Elapsed) {
  std::string line = std::to_string(Done);
  if (!Total) return line + " rows";
  line += " of " + std::to_string(*Total) + " rows";
  // Zero would divide by zero below, and a Done above the total would wrap the unsigned
  // difference.
  if (Done == 0 || Done > *Total) return line;
  // Assumes a steady pace: 200 of 1000 rows in 10 seconds leave 10 * 800 / 200 = 40 seconds.
  const double left = Elapsed * static_cast<double>(*Total - Done) / static_cast<double>(Done);
  return line + ", " + Duration(left) + " left";
}

void TProgress::Update(uint64_t Done, std::optional<uint64_t> Total) {
  if (!FEnabled) return;
  const double now = FClock() - FStart;
  // A negative FLast means nothing is shown yet, so the interval does not apply.
  if (now < kQuietSeconds || (FLast >= 0 && now - FLast < kInterval)) return;
  FLast = now;
  const std::string line = Line(Done, Total, now);
  // Blanks over what a longer line before left.
  FErr << '\r' << line << std::string(FShown > line.size() ? FShown - line.size() : 0, ' ')
       << std::flush;
  FShown = line.size();
}

void TProgress::Finish() {
  if (FShown == 0) return;
  FErr << '\r' << std::string(FShown, ' ') << '\r' << std::flush;
  FShown = 0;
}

TRowCounter::TRowCounter(const std::string& Path)
    : FThread([this, Path] {
        std::ifstream in(Path, std::ios::binary);
        TCsvReader reader(in);
        std::vector<std::string> fields;
        int64_t rows = 0;
        while (!FStop && reader.Next(fields)) ++rows;
        // The reader takes the characters from the stream's buffer, which
        // never marks the stream's end: only a failure to read shows.
        if (!FStop && in.is_open() && !in.bad() && rows > 0) FTotal = rows - 1;
      }) {}

TRowCounter::~TRowCounter() {
  // Set before the join, so the thread stops after its current record instead of reading the whole
  // file.
  FStop = true;
  FThread.join();
}

}  // namespace korvel::cli
