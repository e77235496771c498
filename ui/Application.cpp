#include "ui/Application.h"

#include <QLocale>
#include <QMessageBox>
#include <QWidget>

#include "platform/Convert.h"
#include "platform/WorkControl.h"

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

QWidget* BoxParent() {
  if (QWidget* w = QApplication::activeModalWidget()) return w;
  return QApplication::activeWindow();
}

void ShowErrorBox(const QString& text) {
  QMessageBox::critical(BoxParent(), QApplication::applicationDisplayName(), text);
}

void ShowMessageBox(const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), text,
                  QMessageBox::Ok, BoxParent());
  box.exec();
}

}  // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  UseLocaleDecimalSeparator();
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  bool handled = false;
  RunHandler([&] { handled = QApplication::notify(receiver, event); });
  return handled;
}

QString ErrorBoxText(const std::string& message) {
  QString text = QString::fromStdString(message);
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') text += '.';
  return text;
}

void ReportFailure(std::exception_ptr failure) {
  std::string message;
  try {
    std::rethrow_exception(failure);
  } catch (const ECancelled&) {
    return;  // the user asked for it: nothing to report
  } catch (const std::bad_alloc&) {
    message = "Out of memory";
  } catch (const std::exception& e) {
    message = e.what();
  } catch (...) {
    message = "Unknown failure";
  }
  const QString text = ErrorBoxText(message);
  if (const TReporter& reporter = Reporter())
    reporter(text);
  else
    ShowErrorBox(text);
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
  const bool ascii = point.size() == 1 && point[0].unicode() < 0x80;
  SetDecimalSeparator(ascii ? static_cast<char>(point[0].unicode()) : '.');
}

}  // namespace korvel
