#pragma once
// What the window tests share: a fresh main window per test, the error box
// and the message box replaced by recorders, and access to controls by name.

#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTabWidget>
#include <QTest>
#include <memory>

#include "platform/Convert.h"
#include "ui/Application.h"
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

  std::unique_ptr<TForm1> Form;
  QStringList Errors;
  QStringList Messages;

 private:
  TReporter FOldReporter;
  TMessageHook FOldMessage;
};

}  // namespace korvel::test
