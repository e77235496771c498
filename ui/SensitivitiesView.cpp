/*
 * Computes the Greeks of a finished calculation and shows them, with their definitions, in the
 * Calc page's boxes. ComputeSensitivities turns a failure other than a cancel into text, which
 * SensitivitiesNote and the view's Show word for the user. In the view, Boxes ties each edit box
 * and label to a Greek, and Describe builds the descriptions from FMore and FStale, so both must
 * be set before it runs.
 */
#include "ui/SensitivitiesView.h"

#include <QCoreApplication>

#include "platform/Convert.h"
#include "platform/FailureMessage.h"
#include "ui/Contrast.h"
#include "ui/ToolTip.h"
#include "ui_fMain.h"

namespace korvel {

namespace {

QString Tr(const char* text) {
  return QCoreApplication::translate("korvel::TSensitivitiesView", text);
}

// Compares member pointers; whatever matches none of the first four gets Rho's text, so a new
// Greek needs its own test above the last return.
QString Definition(double TGreeks::*Greek) {
  if (Greek == &TGreeks::Delta)
    return Tr(
        "Delta: the change of the option's value per unit of the stock price, read off "
        "the lattice's first period.");
  if (Greek == &TGreeks::Gamma)
    return Tr(
        "Gamma: the change of the Delta per unit of the stock price (per unit of the "
        "stock price squared), read off the lattice's second period; the same for the "
        "European call and put.");
  if (Greek == &TGreeks::Vega)
    return Tr("Vega: the change of the option's value per percentage point of volatility, "
              "from the option revalued %1 point either side (at a volatility of %1 % or less, "
              "at the volatility itself and %1 point above); the same for the European call "
              "and put.")
        .arg(kVolBumpPoints);
  if (Greek == &TGreeks::Theta)
    return Tr(
        "Theta: the change of the option's value per year of time passing, from the "
        "value two periods on at the same stock price.");
  return Tr("Rho: the change of the option's value per percentage point of the interest "
            "rate, from the option revalued %1 point either side.")
      .arg(kRateBumpPoints);
}

}  // namespace

TSensitivities ComputeSensitivities(const TBinomialEuropean& Pricer, const TPricingInputs& Inputs,
                                    const std::array<TFirstNodes, 2>& Nodes) {
  TSensitivities result;
  try {
    result.Greeks = EuropeanGreeks(Pricer, Inputs, Nodes);
  } catch (const ECancelled&) {
    // A cancel has to leave before the catch-all below, which would turn it into an ordinary
    // failure text.
    throw;
  } catch (...) {
    result.Failure = FailureMessage(std::current_exception()).value_or("Unknown failure");
  }
  return result;
}

// The first matching case wins: with 1 period and a stock price of 0 the note names the periods.
// Failure is quoted only when neither input explains the missing Greeks.
QString SensitivitiesNote(const TPricingInputs& Inputs, const TSensitivities& Values) {
  if (Values.Greeks) return {};
  QString why;
  if (Inputs.Periods < 2)
    why = Tr("they need a lattice of at least 2 periods.");
  else if (Inputs.StockPrice == 0)
    why = Tr("the stock price is 0, where delta is undefined.");
  else
    why = Tr("a revaluation at the volatility or the rate moved by %1 point failed: %2")
              .arg(kVolBumpPoints)
              .arg(QString::fromStdString(Values.Failure));
  if (!why.endsWith('.')) why += '.';
  return Tr("Sensitivities: ") + why;
}

TSensitivitiesView::TSensitivitiesView(Ui::TForm1& Form)
    : ui(Form), FMore(Tr(" Shown after Calculate.")) {
  for (const TBox& box : Boxes()) {
    // Both columns have the same labels; their boxes need names that differ.
    (ui.*box.Edit)->setAccessibleName(Tr(box.Name));
    Describe(box);
  }
}

// The tooltip gets the text escaped as rich text, the accessible description the same text plain.
void TSensitivitiesView::Describe(const TBox& Box) {
  QString tip =
      (Box.Put ? Tr("European put. ") : Tr("European call. ")) + Definition(Box.Greek) + FMore;
  if (FStale) tip = Tr("Of the previous inputs. ") + tip;
  (ui.*Box.Edit)->setToolTip(WrappedToolTip(tip));
  (ui.*Box.Edit)->setAccessibleDescription(tip);
  (ui.*Box.Label)->setToolTip(WrappedToolTip(tip));
}

void TSensitivitiesView::MarkStale(bool Stale) {
  FStale = Stale;
  for (const TBox& box : Boxes()) {
    // Qualified, because the member of the same name hides the free function here.
    korvel::MarkStale(*(ui.*box.Edit), Stale);
    Describe(box);
  }
}

// Gamma and Vega have one row each, in the call's column, which leaves five call rows and three
// put rows. The names are only marked for translation here and go through Tr where they are used.
std::array<TSensitivitiesView::TBox, 8> TSensitivitiesView::Boxes() {
  using U = Ui::TForm1;
  return {{{&U::EditDeltaC, &U::Label7, &TGreeks::Delta, false, QT_TR_NOOP("Call delta")},
           {&U::EditGamma, &U::Label8, &TGreeks::Gamma, false, QT_TR_NOOP("Gamma")},
           {&U::EditVega, &U::Label9, &TGreeks::Vega, false, QT_TR_NOOP("Vega")},
           {&U::EditThetaC, &U::Label10, &TGreeks::Theta, false, QT_TR_NOOP("Call theta")},
           {&U::EditRhoC, &U::Label14, &TGreeks::Rho, false, QT_TR_NOOP("Call rho")},
           {&U::EditDeltaP, &U::Label15, &TGreeks::Delta, true, QT_TR_NOOP("Put delta")},
           {&U::EditThetaP, &U::Label16, &TGreeks::Theta, true, QT_TR_NOOP("Put theta")},
           {&U::EditRhoP, &U::Label17, &TGreeks::Rho, true, QT_TR_NOOP("Put rho")}}};
}

void TSensitivitiesView::Show(const TSensitivities& Values) {
  for (const TBox& box : Boxes()) {
    QLineEdit* edit = ui.*box.Edit;
    (ui.*box.Label)->setEnabled(true);
    edit->setEnabled(true);
    if (!Values.Greeks) {
      edit->clear();
      // The same text in each pass; the descriptions pick it up when MarkStale(false) below builds
      // them again.
      FMore = Tr(" Not computed: %1.").arg(QString::fromStdString(Values.Failure));
      continue;
    }
    const TGreeks& g = (*Values.Greeks)[box.Put ? 1 : 0];
    edit->setText(QString::fromStdString(FloatToText(g.*box.Greek)));
    // A number too long for the box then shows its leading digits.
    edit->setCursorPosition(0);
    FMore.clear();
  }
  // Shown anew: of the inputs now in the boxes.
  MarkStale(false);
}

}  // namespace korvel
