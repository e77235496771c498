#pragma once
// The help window: reference notes on option sensitivities. Created at
// start-up and kept hidden; the Help command shows a message instead.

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

 private:
  std::unique_ptr<Ui::TFormHelp> ui;
};

}  // namespace korvel
