#pragma once
// The Details page: the lattice of the last completed Calculate for the
// option chosen there, listed period by period in the memo, with the
// precision and decimals chosen there. The listing is computed off the
// window's thread, with progress and Cancel like Calculate; a change of the
// precision or the decimals writes it again at once, and a later Calculate
// marks it as the previous inputs' until Show lists the new ones.

#include <optional>

#include "pricing/LatticeListing.h"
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
  // A listing of other inputs on the page is marked as the previous inputs'.
  void SetInputs(const TPricingInputs& Inputs);

  // The button "Show" (ButtonRecalc): lists the lattice for the chosen
  // option, precision and decimals, under a heading line that names the
  // option and the inputs. Before any Calculate has completed it fails with
  // a message; a cancel or a failure leaves the memo as it was.
  void ButtonRecalcClick();

 private:
  // The lattice on the page and what it was listed for.
  struct TListed {
    TPricingInputs Inputs;
    bool Put = false;
    bool American = false;
    TListedLattice Lattice;
  };
  // Writes the memo: the heading, then the lattice at the precision and
  // decimals of the spin boxes now.
  void ShowListing();

  Ui::TForm1& ui;
  TCommandRunner& FRunner;
  std::optional<TPricingInputs> FInputs;
  std::optional<TListed> FListed;
};

}  // namespace korvel
