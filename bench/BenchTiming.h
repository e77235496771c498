#pragma once
// Timing helpers of the benchmarks that time two contenders one after the
// other and report the median of each.

#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

namespace korvel::bench {

// Microseconds of processor time this thread has used: time spent waiting
// for a core on a shared machine does not count.
inline double ThreadMicroseconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) * 1e-3;
}

// Microseconds of processor time all threads of the process have used.
inline double ProcessMicroseconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) * 1e-3;
}

inline double WallMicroseconds() {
  using namespace std::chrono;
  return duration<double, std::micro>(steady_clock::now().time_since_epoch()).count();
}

inline double Median(std::vector<double> x) {
  std::nth_element(x.begin(), x.begin() + x.size() / 2, x.end());
  return x[x.size() / 2];
}

}  // namespace korvel::bench
