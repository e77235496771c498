#pragma once
// Runs a command's computation off the window's thread and waits for it
// without freezing the window.
//
// A handler keeps its shape (read, compute, show) and its contract: Run
// returns when the work has ended, with everything the work made, and the
// handler throws the work's failure on the window's thread. While it waits,
// the window goes on repainting. User input is held back for the first
// moments; work still running after them shows a progress dialog with a
// Cancel button, and the owner window's pages and menu are disabled, so that
// no other command can start meanwhile. The dialog is not modal, so the
// owner window's close box still works: closing the window cancels the work
// and closes the window once it has ended.

#include <QString>
#include <cstdint>
#include <functional>

#include "ui/BackgroundTask.h"

class QMainWindow;
class QProgressDialog;

namespace korvel {

// How long work may run before its progress shows.
inline constexpr int kProgressDelayMs = 150;

// Control's Steps as a share of TotalSteps, from 0 to kProgressRange (0 when
// the total is unknown), for a progress bar over that range.
inline constexpr int kProgressRange = 1000;
int ProgressValue(const TWorkControl& Control, uint64_t TotalSteps);
// How often a progress bar shows the control's Steps.
inline constexpr int kProgressRefreshMs = 50;

// Called with the dialog each time one is shown (tests cancel through it).
using TProgressHook = std::function<void(QProgressDialog&)>;
TProgressHook SetProgressHook(TProgressHook hook);

class TCommandRunner {
 public:
  explicit TCommandRunner(QMainWindow& Owner) : FOwner(Owner) {}
  TCommandRunner(const TCommandRunner&) = delete;
  TCommandRunner& operator=(const TCommandRunner&) = delete;

  // Runs Work(Control, Initial) in the background and returns its outcome;
  // Initial, with everything the work needs, is the worker's own until then.
  // TotalSteps is what the control's Steps reach at the end (0 shows a busy
  // bar). While another command runs, the outcome is a failure that says
  // so, with Initial untouched.
  template <class R>
  TOutcome<R> Run(const QString& Label, uint64_t TotalSteps, R Initial,
                  typename TBackgroundTask<R>::TWork Work) {
    if (FTask) {
      TOutcome<R> refused;
      refused.Value = std::move(Initial);
      refused.Failure = AlreadyRunning();
      return refused;
    }
    TBackgroundTask<R> task;
    task.Start(std::move(Initial), std::move(Work));
    Wait({task.Watcher(), task.Control(), [&task] { task.Cancel(); },
          [&task] { return task.Ended(); }},
         Label, TotalSteps);
    return task.Take();
  }

  bool Busy() const { return FTask != nullptr; }
  // Cancels the running command; the owner window closes once it has ended.
  void CancelAndClose();

 private:
  // What Wait needs of the running task.
  struct TRunning {
    const QFutureWatcherBase& Watcher;
    const TWorkControl& Control;
    std::function<void()> Cancel;
    std::function<bool()> Ended;
  };
  void Wait(TRunning Task, const QString& Label, uint64_t TotalSteps);
  static std::exception_ptr AlreadyRunning();

  QMainWindow& FOwner;
  TRunning* FTask = nullptr;
  bool FCloseRequested = false;
};

}  // namespace korvel
