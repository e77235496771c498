/*
 * Lists an option's lattice in a memo and keeps the listing apart from the inputs that a new one
 * would use. SetInputs stores the inputs, ButtonRecalcClick has a worker compute the lattice for
 * them, and ShowListing writes the memo from the stored result. A changed spin box therefore only
 * formats the stored lattice again. Whether the listing is out of date is decided by comparing its
 * own inputs with the current ones at each write.
 */
#include "ui/DetailsPage.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QSpinBox>

#include "platform/Convert.h"
#include "platform/Exceptions.h"
#include "platform/FixedFormat.h"
#include "pricing/Binomial.h"
#include "pricing/LatticeListing.h"
#include "pricing/OptionChoice.h"
#include "ui/Application.h"
#include "ui/CommandRunner.h"
#include "ui_fMain.h"

namespace korvel {

namespace {

// The page is no QObject and has no tr of its own, so the translation context is named here.
QString Tr(const char* text) {
  return QCoreApplication::translate("korvel::TDetailsPage", text);
}

// What the listing's worker gets and gives back.
struct TListingWork {
  TPricingInputs Inputs;
  bool Put = false;
  bool American = false;
  TListedLattice Lattice;
};

QString Number(Extended value) {
  return QString::fromStdString(FloatToText(value));
}

// The line above a listing: which option of which inputs it lists.
QString Heading(const TPricingInputs& in, bool put, bool american) {
  constexpr Extended kPercent = 100;
  // The title index adds 2 for American and 1 for put, so an American put takes entry 3. Rates are
  // held as fractions: 0.05 shows as 5 %. One arg call fills all nine places in a single pass, so
  // inserted text is not searched for markers.
  return Tr("%1, %2, %3 periods; stock price %4, strike price %5, maturity %6 years, "
            "interest rate %7 %, volatility %8 %, dividend yield %9 %")
      .arg(QString::fromUtf8(kOptionTitles[(american ? 2 : 0) + (put ? 1 : 0)].data()),
           in.Kind == kKindEqualProbability ? QStringLiteral("p = 1/2") : QStringLiteral("u = 1/d"),
           QString::number(in.Periods), Number(in.StockPrice), Number(in.StrikePrice),
           Number(in.MaturityTime), Number(kPercent * in.InterestRate),
           Number(kPercent * in.Volatility), Number(kPercent * in.DividendYield));
}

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
  // The button is the context object, so the connection ends with it; the lambda holds this page,
  // which must still exist whenever the button is clicked.
  QObject::connect(ui.ButtonRecalc, &QPushButton::clicked, ui.ButtonRecalc,
                   [this] { RunHandler([this] { ButtonRecalcClick(); }); });
  for (QSpinBox* spin : {ui.SpinEdit1, ui.SpinEdit2})
    QObject::connect(spin, &QSpinBox::valueChanged, spin,
                     [this] { RunHandler([this] { ShowListing(); }); });
}

void TDetailsPage::SetInputs(const TPricingInputs& Inputs) {
  FInputs = Inputs;
  ShowListing();
}

void TDetailsPage::ShowListing() {
  if (!FListed) return;
  // Worked out afresh rather than kept as a flag: calculating the listed inputs again removes the
  // mark without a new listing.
  const bool stale = !FInputs || !SameInputs(FListed->Inputs, *FInputs);
  QString heading = Heading(FListed->Inputs, FListed->Put, FListed->American);
  if (stale) heading = Tr("Previous inputs, not the last Calculate's (press Show): ") + heading;
  const std::string text = ListingText(FListed->Lattice, ui.SpinEdit1->value(),
                                       ui.SpinEdit2->value(), DecimalSeparator());
  ui.Memo1->setPlainText(heading + '\n' + QString::fromStdString(text));
}

void TDetailsPage::ButtonRecalcClick() {
  // The page is out of reach until a Calculate has completed; a direct call
  // before that is told so, as a user would be.
  if (!FInputs)
    throw Exception(Tr("Press Calculate first: there is no lattice to list yet").toStdString());
  // The worker gets copies of the inputs and choices, so it reads neither the page's fields nor
  // its widgets from its own thread.
  TListingWork initial{*FInputs, ui.RadioButtonPut->isChecked(), ui.RadioButtonAm->isChecked(), {}};
  TOutcome<TListingWork> outcome = FRunner.Run<TListingWork>(
      Tr("Listing the lattice..."), LatticeListingSteps(FInputs->Periods), std::move(initial),
      [](TWorkControl& control, TListingWork& work) {
        work.Lattice = ListLattice(work.Inputs, work.Put, work.American, &control);
      });
  // Thrown before FListed changes, so the earlier listing and its heading stay; the refusal while
  // another command runs arrives here too.
  if (outcome.Failure) std::rethrow_exception(outcome.Failure);
  TListingWork& work = outcome.Value;
  // Inputs and choices come from the finished work, not from the controls, so the heading names
  // what was really computed.
  FListed = TListed{work.Inputs, work.Put, work.American, std::move(work.Lattice)};
  ShowListing();
}

}  // namespace korvel
