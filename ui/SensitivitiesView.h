#pragma once
// The Calc page's sensitivity boxes: the European call's and put's Greeks
// on the lattice of the last completed Calculate, computed beside its
// prices in the same background work.

#include <array>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <thread>

#include "platform/WorkControl.h"
#include "pricing/Greeks.h"
#include "pricing/PricingInputs.h"

class QLabel;
class QLineEdit;
class QString;

namespace Ui {
class TForm1;
}

namespace korvel {

// The Greeks of one Calculate, or why there are none.
struct TSensitivities {
  // European call, European put.
  std::optional<std::array<TGreeks, 2>> Greeks;
  std::string Failure;
};

// What the Greeks add to a Calculate's progress when they complete.
uint64_t SensitivitiesSteps(int32_t Periods);

// Computes the Greeks of Inputs into Result on a thread of its own from
// construction until destruction, which waits for it. It shares Control
// with the prices: a cancel stops both, and both advance its Steps. A
// failure of the Greeks stays in Result and never ends the prices; when
// the prices fail (the task is destroyed while an exception leaves the
// scope), it is stopped through Control.
class TSensitivitiesTask {
 public:
  TSensitivitiesTask(TWorkControl& Control, const TPricingInputs& Inputs, TSensitivities& Result);
  ~TSensitivitiesTask();
  TSensitivitiesTask(const TSensitivitiesTask&) = delete;
  TSensitivitiesTask& operator=(const TSensitivitiesTask&) = delete;

 private:
  TWorkControl& FControl;
  const int FUncaught;
  std::thread FThread;
};

// The eight boxes and their labels.
class TSensitivitiesView {
 public:
  explicit TSensitivitiesView(Ui::TForm1& Form);
  // After a completed Calculate: the boxes and labels enabled and read-only,
  // each box with its number in the window's number format, or all emptied
  // when there are no Greeks (their tooltips then say why).
  void Show(const TSensitivities& Values);

 private:
  struct TBox {
    QLineEdit* Ui::TForm1::*Edit;
    QLabel* Ui::TForm1::*Label;
    double TGreeks::*Greek;
    bool Put;
  };
  static std::array<TBox, 8> Boxes();
  // The tooltip and accessible description: the option, the definition and
  // More.
  void Describe(const TBox& Box, const QString& More);

  Ui::TForm1& ui;
};

}  // namespace korvel
