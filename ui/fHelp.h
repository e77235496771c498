#pragma once
// The help window: reference notes on option sensitivities, and how the Calc
// page computes its own. Help › Help and F1 show it beside the main window.

#include <QWidget>
#include <memory>

namespace Ui {
class TFormHelp;
}

namespace korvel {

class TFormHelp : public QWidget {
  Q_OBJECT

 public:
  explicit TFormHelp(QWidget* parent = nullptr);
  ~TFormHelp() override;

  // Shows the window in front, not modal; a shown window is brought to the
  // front again.
  void Execute();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  std::unique_ptr<Ui::TFormHelp> ui;
};

}  // namespace korvel
