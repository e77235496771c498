/*
 * One thread wakes about every 10 ms and raises the cancel of each running timer whose deadline
 * has passed, so a valuation may overrun by about one look. The list's lock is taken before a
 * timer's.
 */
#include "rows/TimeLimit.h"

namespace korvel::rows {

namespace {

// How often the watch looks: a small part of any sensible limit.
constexpr std::chrono::milliseconds kLook{10};

}  // namespace

void TTimeLimit::TTimer::Start() {
  const std::lock_guard lock(FMutex);
  // A cancel left from the previous valuation would end this one at once.
  Control.Cancel = false;
  FRunning = true;
  FDeadline = std::chrono::steady_clock::now() + FLimit;
}

void TTimeLimit::TTimer::Stop() {
  const std::lock_guard lock(FMutex);
  FRunning = false;
}

// FThread is declared last, so the other members exist before Watch uses them.
TTimeLimit::TTimeLimit(double Seconds) : FSeconds(Seconds), FThread([this] { Watch(); }) {}

TTimeLimit::~TTimeLimit() {
  {
    // Without the lock, the notify could fall between the watch's test and its wait.
    const std::lock_guard lock(FMutex);
    FStopping = true;
  }
  FStop.notify_all();
  FThread.join();
}

TTimeLimit::TTimer& TTimeLimit::NewTimer() {
  const std::lock_guard lock(FMutex);
  const auto limit =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(FSeconds));
  FTimers.push_back(std::unique_ptr<TTimer>(new TTimer(limit)));
  return *FTimers.back();
}

void TTimeLimit::Watch() {
  std::unique_lock lock(FMutex);
  while (!FStop.wait_for(lock, kLook, [this] { return FStopping; })) {
    const auto now = std::chrono::steady_clock::now();
    for (const auto& timer : FTimers) {
      const std::lock_guard running(timer->FMutex);
      if (timer->FRunning && now >= timer->FDeadline) timer->Control.RequestCancel();
    }
  }
}

}  // namespace korvel::rows
