#include "ui/DetailsPage.h"

#include <QCoreApplication>
#include <QFontDatabase>

#include "platform/Exceptions.h"
#include "platform/FixedFormat.h"
#include "pricing/LatticeListing.h"
#include "ui/Application.h"
#include "ui/CommandRunner.h"
#include "ui_fMain.h"

namespace korvel {

namespace {

QString Tr(const char* text) {
  return QCoreApplication::translate("korvel::TDetailsPage", text);
}

// What the listing's worker gets and gives back.
struct TListingWork {
  TPricingInputs Inputs;
  bool Put = false;
  bool American = false;
  int Precision = 0;
  int Digits = 0;
  char Separator = '.';
  std::string Text;
};

}  // namespace

TDetailsPage::TDetailsPage(Ui::TForm1& Form, TCommandRunner& Runner) : ui(Form), FRunner(Runner) {
  // Columns of numbers line up only in a monospaced font.
  QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  fixed.setStyleHint(QFont::TypeWriter);
  fixed.setPointSizeF(ui.Memo1->font().pointSizeF());
  ui.Memo1->setFont(fixed);
  ui.Memo1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  const QString memo =
      Tr("The lattice of the last Calculate: one line per period, each node as stock price / "
         "option value, with * where exercising the American option beats holding it.");
  ui.Memo1->setToolTip(memo);
  ui.Memo1->setAccessibleDescription(memo);
  ui.RadioButtonEu->setToolTip(Tr("European: exercised at expiry only"));
  ui.RadioButtonAm->setToolTip(Tr("American: exercised at any node"));
  const QString precision = Tr("Significant digits of each number, 1 to 15");
  const QString digits = Tr("Decimals of each number, 0 to 15");
  ui.SpinEdit1->setToolTip(precision);
  ui.SpinEdit1->setAccessibleDescription(precision);
  ui.SpinEdit2->setToolTip(digits);
  ui.SpinEdit2->setAccessibleDescription(digits);
  ui.ButtonRecalc->setToolTip(Tr("List the lattice of the last Calculate for these choices"));
  QObject::connect(ui.ButtonRecalc, &QPushButton::clicked, ui.ButtonRecalc,
                   [this] { RunHandler([this] { ButtonRecalcClick(); }); });
}

void TDetailsPage::ButtonRecalcClick() {
  KORVEL_ASSERT(FInputs.has_value(), "No lattice to list before the first Calculate");
  TListingWork initial{*FInputs,
                       ui.RadioButtonPut->isChecked(),
                       ui.RadioButtonAm->isChecked(),
                       ui.SpinEdit1->value(),
                       ui.SpinEdit2->value(),
                       DecimalSeparator(),
                       {}};
  TOutcome<TListingWork> outcome = FRunner.Run<TListingWork>(
      Tr("Listing the lattice..."), LatticeListingSteps(FInputs->Periods), std::move(initial),
      [](TWorkControl& control, TListingWork& work) {
        const TListedLattice lattice = ListLattice(work.Inputs, work.Put, work.American, &control);
        work.Text = ListingText(lattice, work.Precision, work.Digits, work.Separator);
      });
  if (outcome.Failure) std::rethrow_exception(outcome.Failure);
  ui.Memo1->setPlainText(QString::fromStdString(outcome.Value.Text));
}

}  // namespace korvel
