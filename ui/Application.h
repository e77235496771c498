#pragma once
// The application object: the one place where a failure that leaves an event
// handler is reported to the user.
//
// Handlers of the windows catch nothing. Every connection from a Qt signal to
// a handler goes through RunHandler, which catches what leaves the handler
// and reports it, so that no exception ever passes through Qt's own code.
// The error box and the plain message box are shown through replaceable
// hooks, so that tests capture their texts instead of opening modal boxes.

#include <QApplication>
#include <QString>
#include <exception>
#include <functional>
#include <utility>

namespace korvel {

class TApplication : public QApplication {
  Q_OBJECT
 public:
  // Sets the decimal separator of the conversions from the user's locale.
  TApplication(int& argc, char** argv);

  // A last resort for events that reach a handler outside RunHandler.
  bool notify(QObject* receiver, QEvent* event) override;
};

// The program's display name, the main window's caption: the title of its
// error, message and progress boxes. (Not set as Qt's application display
// name, which X11 would also give the hidden leader window, so that two
// windows would carry the main window's title.)
QString ProgramTitle();

// The text of the error box: the message, with a full stop appended when its
// last character sorts after ".".
QString ErrorBoxText(const std::string& message);

// Reports the exception of a failed handler: a cancelled command silently,
// anything else in the error box (through the reporter hook).
void ReportFailure(std::exception_ptr failure);

// Reports it as ReportFailure does, but only once no modal window is up
// (an error box must not stack on another modal box): at once when none is,
// else as soon as the modal window is hidden or gone.
void ReportWhenNoModal(std::exception_ptr failure);

// Runs a handler and reports whatever leaves it; returns false when it failed.
template <class F>
bool RunHandler(F&& handler) {
  try {
    std::forward<F>(handler)();
    return true;
  } catch (...) {
    ReportFailure(std::current_exception());
    return false;
  }
}

// Shows the error box's text. The default opens a modal error box titled with
// the application's display name.
using TReporter = std::function<void(const QString& text)>;
// Replaces the reporter; an empty function restores the default. Returns the
// previous one.
TReporter SetReporter(TReporter reporter);

// The plain message box with one OK button (the default opens one).
using TMessageHook = std::function<void(const QString& text)>;
TMessageHook SetMessageHook(TMessageHook hook);
void ShowMessage(const QString& text);

// Takes the decimal separator of the conversions from the default QLocale;
// a separator that is not a single ASCII character leaves '.'.
void UseLocaleDecimalSeparator();

}  // namespace korvel
