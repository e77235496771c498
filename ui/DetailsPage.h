#pragma once
// The Details page: the lattice of the last completed Calculate for the
// option chosen there, listed period by period in the memo, with the
// precision and decimals chosen there. The listing is computed off the
// window's thread, with progress and Cancel like Calculate.

#include <optional>

#include "pricing/PricingInputs.h"

namespace Ui {
class TForm1;
}

namespace korvel {

class TCommandRunner;

class TDetailsPage {
 public:
  // Sets up the page's controls and connects its button.
  TDetailsPage(Ui::TForm1& Form, TCommandRunner& Runner);

  // The inputs of a Calculate that completed: what Show lists from now on.
  void SetInputs(const TPricingInputs& Inputs) { FInputs = Inputs; }

  // The button "Show" (ButtonRecalc): lists the lattice for the chosen
  // option, precision and decimals. Before any Calculate has completed it
  // fails with an assertion; a cancel or a failure leaves the memo as it was.
  void ButtonRecalcClick();

 private:
  Ui::TForm1& ui;
  TCommandRunner& FRunner;
  std::optional<TPricingInputs> FInputs;
};

}  // namespace korvel
