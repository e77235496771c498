/*
 * Runs work on a second thread while the window's thread spins an event loop in two stages: first
 * without user input, then, if the work outlasts the delay, under a modal progress dialog. The
 * flag done signals that the work has ended; a timer polls it, and a cancel merely asks the work
 * to stop. An exception of the work is kept and rethrown after the join.
 */
#include "ui/WorkRunner.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>
#include <atomic>
#include <exception>
#include <thread>

namespace korvel {

namespace {

TProgressHook& ProgressHook() {
  static TProgressHook hook;
  return hook;
}

constexpr int kPollMs = 10;

class TBusyCursor {
 public:
  TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;
};

}  // namespace

int ProgressValue(const TWorkControl& Control, uint64_t TotalSteps) {
  if (TotalSteps == 0) return 0;
  const uint64_t steps = Control.Steps.load(std::memory_order_relaxed);
  // Capped first, so steps beyond the total still give the full range; 3 of 8 steps give 3 * 1000
  // / 8 = 375.
  return static_cast<int>(std::min(steps, TotalSteps) * kProgressRange / TotalSteps);
}

TProgressHook SetProgressHook(TProgressHook hook) {
  return std::exchange(ProgressHook(), std::move(hook));
}

void RunWithProgress(QWidget* Owner, const QString& Label, uint64_t TotalSteps,
                     TWorkControl& Control, const std::function<void(TWorkControl&)>& Work) {
  const TBusyCursor busy;
  std::exception_ptr failure;
  std::atomic<bool> done{false};
  // Declared after failure and done, which it uses by reference: if an exception leaves this
  // function early, the thread is joined before they are destroyed.
  std::jthread worker([&] {
    try {
      Work(Control);
    } catch (...) {
      failure = std::current_exception();
    }
    done.store(true, std::memory_order_release);
  });

  QElapsedTimer clock;
  clock.start();
  QEventLoop loop;
  QTimer poll;
  poll.setInterval(kPollMs);

  // First the window only repaints: a click meant for the next command waits
  // until this one has ended or its modal dialog is up.
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done.load(std::memory_order_acquire) || clock.elapsed() >= kProgressDelayMs) loop.quit();
  });
  poll.start();
  if (!done.load(std::memory_order_acquire)) loop.exec(QEventLoop::ExcludeUserInputEvents);

  if (!done.load(std::memory_order_acquire)) {
    QProgressDialog dialog(Label, QObject::tr("Cancel"), 0, TotalSteps == 0 ? 0 : kProgressRange,
                           Owner);
    dialog.setWindowTitle(QApplication::applicationDisplayName());
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setMinimumDuration(0);
    // Reaching the maximum would otherwise reset and hide the dialog while the work may still be
    // running.
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    dialog.setValue(ProgressValue(Control, TotalSteps));
    // Closing the dialog by its close box or Escape cancels too.
    QObject::connect(&dialog, &QProgressDialog::canceled, &loop, [&] { Control.RequestCancel(); });
    // The first handler would end the next loop at its first tick, as the delay has already
    // passed.
    QObject::disconnect(&poll, nullptr, &loop, nullptr);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
      if (done.load(std::memory_order_acquire)) {
        loop.quit();
        return;
      }
      if (TotalSteps != 0) dialog.setValue(ProgressValue(Control, TotalSteps));
    });
    dialog.show();
    if (const TProgressHook& hook = ProgressHook()) hook(dialog);
    if (!done.load(std::memory_order_acquire)) loop.exec();
  }
  worker.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace korvel
