#pragma once
// SIGINT and SIGTERM during a book: the first one asks the batch to stop
// after a whole row, the second ends the program at once (the default
// action comes back after the first).

#include <atomic>
#include <csignal>

namespace korvel::cli {

// While it lives, the first SIGINT or SIGTERM is caught and its number put
// in Signal(); the previous actions come back when it ends.
class TInterruptWatch {
 public:
  TInterruptWatch();
  ~TInterruptWatch();
  TInterruptWatch(const TInterruptWatch&) = delete;
  TInterruptWatch& operator=(const TInterruptWatch&) = delete;

  // The signal caught, 0 while none has been.
  static const std::atomic<int>& Signal();

 private:
  struct sigaction FOldInt {};
  struct sigaction FOldTerm {};
};

// While it lives, SIGINT and SIGTERM are blocked on this thread, so that the
// threads it starts never take them: the signal goes to the thread that
// reads the book, whose read it interrupts.
class TInterruptsBlocked {
 public:
  TInterruptsBlocked();
  ~TInterruptsBlocked();
  TInterruptsBlocked(const TInterruptsBlocked&) = delete;
  TInterruptsBlocked& operator=(const TInterruptsBlocked&) = delete;

 private:
  sigset_t FOld{};
};

}  // namespace korvel::cli
