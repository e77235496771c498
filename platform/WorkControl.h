#pragma once
// Cooperative cancel and progress of long computations.
//
// A command that runs its work off the window's thread hands the workers a
// TWorkControl. The workers poll Cancel at short intervals (the pricers about
// once per lattice row) and advance Steps as they go; the window reads Steps
// to show progress and sets Cancel when the user cancels or the window closes.
// A worker that sees Cancel throws ECancelled, which ends the command silently.

#include <atomic>
#include <cstdint>

#include "platform/Exceptions.h"

namespace korvel {

// The user cancelled the command: not a failure, never shown in an error box.
class ECancelled : public Exception {
 public:
  ECancelled() : Exception("Operation cancelled") {}
};

struct TWorkControl {
  std::atomic<bool> Cancel{false};
  std::atomic<uint64_t> Steps{0};

  void RequestCancel() { Cancel.store(true, std::memory_order_relaxed); }
  bool Cancelled() const { return Cancel.load(std::memory_order_relaxed); }
  // Throws ECancelled once a cancel has been requested.
  void CheckCancel() const {
    if (Cancelled()) throw ECancelled();
  }
  void Advance(uint64_t count = 1) { Steps.fetch_add(count, std::memory_order_relaxed); }
};

}  // namespace korvel
