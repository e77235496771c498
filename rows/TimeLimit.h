#pragma once
// --timeout: each valuation may run a limited time, after which the pricer's
// own cancel ends it. One watch thread serves every thread that values rows.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/WorkControl.h"

namespace korvel::rows {

class TTimeLimit {
 public:
  // The cancel of one thread's valuations: raised when the valuation
  // between Start and Stop runs past the limit.
  class TTimer {
   public:
    TWorkControl Control;
    void Start();
    void Stop();

   private:
    friend class TTimeLimit;
    explicit TTimer(std::chrono::nanoseconds Limit) : FLimit(Limit) {}
    const std::chrono::nanoseconds FLimit;
    // Guards the deadline with the cancel, so that a late look by the watch
    // never cancels the next valuation.
    std::mutex FMutex;
    bool FRunning = false;
    std::chrono::steady_clock::time_point FDeadline;
  };

  explicit TTimeLimit(double Seconds);
  ~TTimeLimit();
  TTimeLimit(const TTimeLimit&) = delete;
  TTimeLimit& operator=(const TTimeLimit&) = delete;

  double Seconds() const { return FSeconds; }
  // A timer for one thread; it lives as long as this object.
  TTimer& NewTimer();

 private:
  void Watch();

  const double FSeconds;
  std::mutex FMutex;
  std::condition_variable FStop;
  bool FStopping = false;
  std::vector<std::unique_ptr<TTimer>> FTimers;
  std::thread FThread;
};

}  // namespace korvel::rows
