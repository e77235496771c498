#pragma once
// What the window tests share: a fresh main window per test, the error box
// and the message box replaced by recorders, access to controls by name, and
// the application's font, palette and save dialog as a test wants them.

#include <QApplication>
#include <QFont>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QStringList>
#include <QTabWidget>
#include <QTest>
#include <memory>

#include "platform/Convert.h"
#include "ui/Application.h"
#include "ui/SaveFile.h"
#include "ui/fMain.h"

namespace korvel::test {

class TWindowFixture {
 public:
  TWindowFixture() {
    SetDecimalSeparator('.');
    FOldReporter = SetReporter([this](const QString& text) { Errors << text; });
    FOldMessage = SetMessageHook([this](const QString& text) { Messages << text; });
    Form = std::make_unique<TForm1>();
  }
  ~TWindowFixture() {
    Form.reset();
    SetReporter(FOldReporter);
    SetMessageHook(FOldMessage);
  }

  template <class T = QWidget>
  T* Find(const char* name) const {
    T* w = Form->findChild<T*>(name);
    if (!w) qFatal("no control named %s", name);
    return w;
  }
  QLineEdit* Edit(const char* name) const { return Find<QLineEdit>(name); }
  QString Text(const char* name) const { return Edit(name)->text(); }
  void SetText(const char* name, const QString& text) const { Edit(name)->setText(text); }
  QTabWidget* Pages() const { return Find<QTabWidget>("PageControl1"); }
  bool TabShown(const char* page) const {
    return Pages()->isTabVisible(Pages()->indexOf(Find(page)));
  }
  // The user's click on Calculate, reported through the application object.
  void ClickCalculate() const { Find<QPushButton>("ButtonCalc")->click(); }
  void ClickReplot() const { Find<QPushButton>("ButtonReplot")->click(); }
  // Shows the window on the offscreen screen and makes it active, so that
  // shortcuts and focus work; false when it did not become active.
  bool ShowActive() const {
    Form->show();
    if (!QTest::qWaitForWindowExposed(Form.get())) return false;
    Form->activateWindow();
    return QTest::qWaitForWindowActive(Form.get());
  }

  std::unique_ptr<TForm1> Form;
  QStringList Errors;
  QStringList Messages;

 private:
  TReporter FOldReporter;
  TMessageHook FOldMessage;
};

// The application's font at Points while it lives (0: left as it is).
class TAppFont {
 public:
  explicit TAppFont(int Points) : FOld(QApplication::font()) {
    if (!Points) return;
    QFont font = FOld;
    font.setPointSize(Points);
    QApplication::setFont(font);
  }
  ~TAppFont() { QApplication::setFont(FOld); }
  TAppFont(const TAppFont&) = delete;
  TAppFont& operator=(const TAppFont&) = delete;

 private:
  QFont FOld;
};

// The application's palette while it lives.
class TAppPalette {
 public:
  explicit TAppPalette(const QPalette& Palette) : FOld(QApplication::palette()) {
    QApplication::setPalette(Palette);
  }
  ~TAppPalette() { QApplication::setPalette(FOld); }
  TAppPalette(const TAppPalette&) = delete;
  TAppPalette& operator=(const TAppPalette&) = delete;

 private:
  QPalette FOld;
};

// A dark desktop's palette: light text on dark grounds.
inline QPalette DarkPalette() {
  QPalette dark;
  dark.setColor(QPalette::Window, QColor(0x2d, 0x2d, 0x2d));
  dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
  dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
  dark.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
  dark.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
  dark.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
  dark.setColor(QPalette::Link, QColor(0x2a, 0x82, 0xda));
  return dark;
}

// Answers the save dialog with a fixed path while it lives, and keeps the
// file names the dialog was opened with.
struct TAnswerSaveDialog {
  explicit TAnswerSaveDialog(QString path)
      : Old(SetSaveFileAsker([this, path](const QString&, const QString& name, const QString&) {
          Asked << name;
          return path;
        })) {}
  ~TAnswerSaveDialog() { SetSaveFileAsker(Old); }
  TAnswerSaveDialog(const TAnswerSaveDialog&) = delete;
  TAnswerSaveDialog& operator=(const TAnswerSaveDialog&) = delete;
  QStringList Asked;
  TSaveFileAsker Old;
};

}  // namespace korvel::test
