#include "ui/CommandRunner.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <QProgressBar>
#include <QProgressDialog>
#include <QTimer>
#include <algorithm>

#include "ui/Application.h"
#include "ui/OnExit.h"

namespace korvel {

namespace {

TProgressHook& ProgressHook() {
  static TProgressHook hook;
  return hook;
}

class TBusyCursor {
 public:
  TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;
};

// Disables the window's pages and menu (not the window itself, whose close
// box must go on working) and gives the focus back afterwards.
class TInputLock {
 public:
  explicit TInputLock(QMainWindow& window)
      : FFocus(QApplication::focusWidget()),
        FCentral(window.centralWidget()),
        FMenu(window.menuBar()) {
    if (FCentral) FCentral->setEnabled(false);
    if (FMenu) FMenu->setEnabled(false);
  }
  ~TInputLock() {
    if (FCentral) FCentral->setEnabled(true);
    if (FMenu) FMenu->setEnabled(true);
    if (FFocus) FFocus->setFocus();
  }
  TInputLock(const TInputLock&) = delete;
  TInputLock& operator=(const TInputLock&) = delete;

 private:
  QPointer<QWidget> FFocus;
  QPointer<QWidget> FCentral;
  QPointer<QWidget> FMenu;
};

// Escape cancels also when the user has clicked the disabled window and the
// progress dialog has lost the focus.
class TEscapeCancels : public QObject {
 public:
  TEscapeCancels(QWidget& window, std::function<void()> cancel)
      : FWindow(window), FCancel(std::move(cancel)) {
    qApp->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress ||
        static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape)
      return false;
    const auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != &FWindow) return false;
    FCancel();
    return true;
  }

 private:
  QWidget& FWindow;
  std::function<void()> FCancel;
};

}  // namespace

int ProgressValue(const TWorkControl& Control, uint64_t TotalSteps) {
  if (TotalSteps == 0) return 0;
  const uint64_t steps = Control.Steps.load(std::memory_order_relaxed);
  return static_cast<int>(std::min(steps, TotalSteps) * kProgressRange / TotalSteps);
}

TProgressHook SetProgressHook(TProgressHook hook) {
  return std::exchange(ProgressHook(), std::move(hook));
}

// Reachable: a screen reader's press is a click that lands a moment later,
// also while another command runs. So a message, not a failed check.
std::exception_ptr TCommandRunner::AlreadyRunning() {
  return std::make_exception_ptr(
      Exception(QObject::tr("Another command is still running: wait for it to end, or cancel it")
                    .toStdString()));
}

void TCommandRunner::CancelAndClose() {
  if (!FTask) return;
  FCloseRequested = true;
  FTask->Cancel();
}

void TCommandRunner::Wait(TRunning Task, const QString& Label, uint64_t TotalSteps) {
  FTask = &Task;
  const TOnExit done([this] {
    FTask = nullptr;
    // A close asked for while the work ran takes effect now.
    if (std::exchange(FCloseRequested, false))
      QTimer::singleShot(0, &FOwner, [owner = &FOwner] { owner->close(); });
  });
  const TBusyCursor busy;
  QEventLoop loop;
  QObject::connect(&Task.Watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
  if (Task.Ended()) return;

  // First the window only repaints: a click meant for the next command waits
  // until this one has ended or its progress is up.
  QTimer grace;
  grace.setSingleShot(true);
  QObject::connect(&grace, &QTimer::timeout, &loop, &QEventLoop::quit);
  grace.start(kProgressDelayMs);
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  if (Task.Ended()) return;

  QProgressDialog dialog(Label, QObject::tr("Cancel"), 0, TotalSteps == 0 ? 0 : kProgressRange,
                         &FOwner);
  dialog.setWindowTitle(ProgramTitle());
  dialog.setWindowModality(Qt::NonModal);
  dialog.setMinimumDuration(0);
  dialog.setAutoClose(false);
  dialog.setAutoReset(false);
  dialog.setValue(ProgressValue(Task.Control, TotalSteps));
  // Closing the dialog by its close box or Escape cancels too.
  QObject::connect(&dialog, &QProgressDialog::canceled, &loop, [&Task] { Task.Cancel(); });
  QTimer refresh;
  refresh.setInterval(kProgressRefreshMs);
  if (TotalSteps != 0) {
    QObject::connect(&refresh, &QTimer::timeout, &dialog,
                     [&] { dialog.setValue(ProgressValue(Task.Control, TotalSteps)); });
    refresh.start();
  }
  const TInputLock lock(FOwner);
  const TEscapeCancels escape(FOwner, [&Task] { Task.Cancel(); });
  dialog.setAccessibleName(Label);
  if (auto* bar = dialog.findChild<QProgressBar*>()) bar->setAccessibleName(Label);
  dialog.show();
  if (const TProgressHook& hook = ProgressHook()) hook(dialog);
  if (!Task.Ended()) loop.exec();
}

}  // namespace korvel
