#pragma once
// The one way the windows run work off their thread.
//
// A TBackgroundTask runs one piece of work on a thread of its own
// (QtConcurrent::run on a private pool) and tells the window's thread, through
// a QFutureWatcher, when it has ended.
//
// Which thread touches what:
// - The worker touches only what Start moved into it (its TOutcome, whose
//   Value the work fills, and whatever tools that value holds) and the
//   shared TWorkControl, whose fields are atomics.
// - The window's thread touches the outcome only after the work has ended,
//   when Take hands all of it over in one step; until then it reads nothing
//   but the control (to show progress, to cancel).
// Nothing else crosses between the threads.

#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

#include "platform/Exceptions.h"
#include "platform/WorkControl.h"

namespace korvel {

// What a piece of work leaves: its value, as far as it got, and its failure
// (null when it succeeded).
template <class R>
struct TOutcome {
  R Value{};
  std::exception_ptr Failure;
};

template <class R>
class TBackgroundTask {
 public:
  using TWork = std::function<void(TWorkControl&, R&)>;
  using TOutcomeRef = std::shared_ptr<TOutcome<R>>;

  // OnEnded runs on the window's thread when the work has ended, unless the
  // task is gone by then.
  explicit TBackgroundTask(std::function<void()> OnEnded = {}) {
    FPool.setMaxThreadCount(1);
    if (OnEnded)
      QObject::connect(&FWatcher, &QFutureWatcherBase::finished, &FWatcher, std::move(OnEnded));
  }
  // Cancels the work and waits for it.
  ~TBackgroundTask() {
    Cancel();
    FPool.waitForDone();
  }
  TBackgroundTask(const TBackgroundTask&) = delete;
  TBackgroundTask& operator=(const TBackgroundTask&) = delete;

  // Starts Work(Control, Initial) once; Initial becomes the worker's own.
  void Start(R Initial, TWork Work) {
    KORVEL_ASSERT(!FStarted, "A background task runs only once");
    FStarted = true;
    auto outcome = std::make_shared<TOutcome<R>>();
    outcome->Value = std::move(Initial);
    TWorkControl* const control = FControl.get();
    FWatcher.setFuture(QtConcurrent::run(
        &FPool, [outcome = std::move(outcome), work = std::move(Work), control]() mutable {
          try {
            work(*control, outcome->Value);
          } catch (...) {
            outcome->Failure = std::current_exception();
          }
          return std::move(outcome);
        }));
  }

  const TWorkControl& Control() const { return *FControl; }
  void Cancel() { FControl->RequestCancel(); }
  // The work has ended (its finished() may still be on its way).
  bool Ended() const { return FStarted && FWatcher.future().isFinished(); }
  // Waits up to Ms milliseconds (-1: for good) for the work to end; true
  // when it has.
  bool Wait(int Ms = -1) { return FPool.waitForDone(Ms) && Ended(); }
  // The outcome, once the work has ended; only the first call gets it.
  TOutcome<R> Take() {
    KORVEL_ASSERT(Ended() && !FTaken, "The background work has not ended");
    FTaken = true;
    return std::move(*FWatcher.future().result());
  }
  // For a caller that waits in an event loop for finished().
  const QFutureWatcherBase& Watcher() const { return FWatcher; }

 private:
  std::unique_ptr<TWorkControl> FControl = std::make_unique<TWorkControl>();
  QThreadPool FPool;
  QFutureWatcher<TOutcomeRef> FWatcher;
  bool FStarted = false;
  bool FTaken = false;
};

}  // namespace korvel
