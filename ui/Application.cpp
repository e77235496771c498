/*
 * Routes failures and plain messages to the user. An exception caught around a handler or an event
 * is turned into text, then goes to the installed hook or, when that is empty, to a modal box.
 * Reports that must not stack on a modal window wait in an object that watches the window and
 * starts the check again once it is hidden or destroyed.
 */
#include "ui/Application.h"

#include <QLocale>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <optional>

#include "platform/FailureMessage.h"

#include "platform/Convert.h"

namespace korvel {

namespace {

TReporter& Reporter() {
  static TReporter reporter;
  return reporter;
}

TMessageHook& MessageHook() {
  static TMessageHook hook;
  return hook;
}

// A box opened over a modal dialog must belong to that dialog; otherwise the active window is the
// parent, or none.
QWidget* BoxParent() {
  if (QWidget* w = QApplication::activeModalWidget()) return w;
  return QApplication::activeWindow();
}

void ShowErrorBox(const QString& text) {
  QMessageBox::critical(BoxParent(), ProgramTitle(), text);
}

void ShowMessageBox(const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, ProgramTitle(), text, QMessageBox::Ok, BoxParent());
  box.exec();
}

}  // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  UseLocaleDecimalSeparator();
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  // Stays false when the handler throws, so Qt sees the event as not handled.
  bool handled = false;
  RunHandler([&] { handled = QApplication::notify(receiver, event); });
  return handled;
}

QString ProgramTitle() {
  return QStringLiteral("Korvel Binomial Option Pricing");
}

QString ErrorBoxText(const std::string& message) {
  QString text = QString::fromStdString(message);
  // "Disk full" gains a stop, while "Done." and "Really!" do not, as "!" sorts before ".". The
  // unsigned cast makes bytes of non-ASCII UTF-8 characters count as after it.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') text += '.';
  return text;
}

void ReportFailure(std::exception_ptr failure) {
  const std::optional<std::string> message = FailureMessage(failure);
  if (!message) return;  // a cancel: the user asked for it
  const QString text = ErrorBoxText(*message);
  if (const TReporter& reporter = Reporter())
    reporter(text);
  else
    ShowErrorBox(text);
}

namespace {

// Waits for a modal window to be hidden or destroyed, then tries again.
class TModalWaiter : public QObject {
 public:
  TModalWaiter(QWidget* modal, std::exception_ptr failure)
      : QObject(qApp), FFailure(std::move(failure)) {
    modal->installEventFilter(this);
    connect(modal, &QObject::destroyed, this, [this] { Retry(); });
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Hide) Retry();
    return false;
  }

 private:
  void Retry() {
    // A window that is hidden and then destroyed calls this twice; only the first call may report.
    if (FDone) return;
    FDone = true;
    // After the modal window's own handling of its hiding has finished.
    QTimer::singleShot(0, qApp, [failure = FFailure] { ReportWhenNoModal(failure); });
    // Retry runs inside this object's own event filter or slot, so it must not be deleted on the
    // spot.
    deleteLater();
  }

  std::exception_ptr FFailure;
  bool FDone = false;
};

}  // namespace

// Checked afresh on each retry: if another modal window is up by then, a new waiter is attached to
// it.
void ReportWhenNoModal(std::exception_ptr failure) {
  if (QWidget* modal = QApplication::activeModalWidget()) {
    new TModalWaiter(modal, std::move(failure));  // owned by the application
    return;
  }
  ReportFailure(std::move(failure));
}

TReporter SetReporter(TReporter reporter) {
  return std::exchange(Reporter(), std::move(reporter));
}

TMessageHook SetMessageHook(TMessageHook hook) {
  return std::exchange(MessageHook(), std::move(hook));
}

void ShowMessage(const QString& text) {
  if (const TMessageHook& hook = MessageHook())
    hook(text);
  else
    ShowMessageBox(text);
}

void UseLocaleDecimalSeparator() {
  const QString point = QLocale().decimalPoint();
  // A comma is taken over as it is; the Arabic separator U+066B is not ASCII and falls back to the
  // point.
  const bool ascii = point.size() == 1 && point[0].unicode() < 0x80;
  SetDecimalSeparator(ascii ? static_cast<char>(point[0].unicode()) : '.');
}

}  // namespace korvel
