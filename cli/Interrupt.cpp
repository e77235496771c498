#include "cli/Interrupt.h"

#include <pthread.h>

namespace korvel::cli {

namespace {

std::atomic<int> GSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "set in a signal handler");

extern "C" void OnInterrupt(int Signal) {
  int none = 0;
  GSignal.compare_exchange_strong(none, Signal);
}

sigset_t Interrupts() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

TInterruptWatch::TInterruptWatch() {
  GSignal = 0;
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a read that waits for the book returns at once.
  action.sa_flags = SA_RESETHAND;
  // A signal the program was started to ignore (a job in the background
  // of a shell without job control) stays ignored.
  const auto watch = [&](int signal, struct sigaction& old) {
    sigaction(signal, nullptr, &old);
    if (old.sa_handler != SIG_IGN) sigaction(signal, &action, nullptr);
  };
  watch(SIGINT, FOldInt);
  watch(SIGTERM, FOldTerm);
}

TInterruptWatch::~TInterruptWatch() {
  sigaction(SIGINT, &FOldInt, nullptr);
  sigaction(SIGTERM, &FOldTerm, nullptr);
}

const std::atomic<int>& TInterruptWatch::Signal() {
  return GSignal;
}

TInterruptsBlocked::TInterruptsBlocked() {
  const sigset_t set = Interrupts();
  pthread_sigmask(SIG_BLOCK, &set, &FOld);
}

TInterruptsBlocked::~TInterruptsBlocked() {
  pthread_sigmask(SIG_SETMASK, &FOld, nullptr);
}

}  // namespace korvel::cli
