#pragma once
// Timing helpers of the benchmarks that time two contenders one after the
// other and report the median of each.

#include <benchmark/benchmark.h>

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

// The nodes of a lattice of n periods, (n + 1)(n + 2) / 2: a time per node
// stays flat in n when the cost of a node does not grow with the lattice.
inline double LatticeNodes(int n) {
  return (n + 1.0) * (n + 2.0) / 2;
}

// Two contenders timed one after the other in each iteration, in the
// thread's processor time; their microseconds are kept for the medians.
struct TPairTimes {
  std::vector<double> First, Second;

  // Runs First and then Second once each; returns the seconds both took,
  // for SetIterationTime.
  template <class TFirst, class TSecond>
  double Time(TFirst&& first, TSecond&& second) {
    const double t0 = ThreadMicroseconds();
    benchmark::DoNotOptimize(first());
    const double t1 = ThreadMicroseconds();
    benchmark::DoNotOptimize(second());
    const double t2 = ThreadMicroseconds();
    First.push_back(t1 - t0);
    Second.push_back(t2 - t1);
    return (t2 - t0) * 1e-6;
  }
};

}  // namespace korvel::bench
