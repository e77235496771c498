#pragma once
// The Calc page's sensitivity boxes: the European call's and put's Greeks
// on the lattice of the last completed Calculate, computed after its prices
// in the same background work.

#include <QString>
#include <array>
#include <optional>
#include <string>

#include "pricing/Greeks.h"
#include "pricing/PricingInputs.h"

class QLabel;
class QLineEdit;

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

// The Greeks of a Calculate whose prices completed on Pricer (set up on
// Inputs), from the first rows of its European valuations: the Greeks of
// the core, computed on the same thread at a cost of O(n) for the
// revaluations. A failure stays in the result and never ends the prices; a
// cancel through the pricer's work control is thrown on.
TSensitivities ComputeSensitivities(const TBinomialEuropean& Pricer, const TPricingInputs& Inputs,
                                    const std::array<TFirstNodes, 2>& Nodes);

// What the Calc page's line below the results says when a completed
// Calculate has no Greeks (empty when it has them): which boxes stay empty
// and why.
QString SensitivitiesNote(const TPricingInputs& Inputs, const TSensitivities& Values);

// The eight boxes and their labels.
class TSensitivitiesView {
 public:
  explicit TSensitivitiesView(Ui::TForm1& Form);
  // After a completed Calculate: the boxes and labels enabled and read-only,
  // each box with its number in the window's number format, or all emptied
  // when there are no Greeks (their tooltips then say why).
  void Show(const TSensitivities& Values);
  // Marks the boxes' numbers as those of the previous inputs, or clears the
  // mark.
  void MarkStale(bool Stale);

 private:
  struct TBox {
    QLineEdit* Ui::TForm1::*Edit;
    QLabel* Ui::TForm1::*Label;
    double TGreeks::*Greek;
    bool Put;
    const char* Name;  // the box's accessible name
  };
  static std::array<TBox, 8> Boxes();
  // The tooltip and accessible description: the option, the definition and
  // More.
  void Describe(const TBox& Box);

  Ui::TForm1& ui;
  // What the descriptions add after the definitions.
  QString FMore;
  bool FStale = false;
};

}  // namespace korvel
