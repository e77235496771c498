#include "ui/SensitivitiesView.h"

#include <QCoreApplication>

#include "platform/Convert.h"
#include "platform/FailureMessage.h"
#include "ui_fMain.h"

namespace korvel {

namespace {

QString Tr(const char* text) {
  return QCoreApplication::translate("korvel::TSensitivitiesView", text);
}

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
              "from the option revalued %1 point either side; the same for the European call "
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
    throw;
  } catch (...) {
    result.Failure = FailureMessage(std::current_exception()).value_or("Unknown failure");
  }
  return result;
}

TSensitivitiesView::TSensitivitiesView(Ui::TForm1& Form) : ui(Form) {
  for (const TBox& box : Boxes()) Describe(box, Tr(" Shown after Calculate."));
}

void TSensitivitiesView::Describe(const TBox& Box, const QString& More) {
  const QString tip =
      (Box.Put ? Tr("European put. ") : Tr("European call. ")) + Definition(Box.Greek) + More;
  (ui.*Box.Edit)->setToolTip(tip);
  (ui.*Box.Edit)->setAccessibleDescription(tip);
  (ui.*Box.Label)->setToolTip(tip);
}

std::array<TSensitivitiesView::TBox, 8> TSensitivitiesView::Boxes() {
  using U = Ui::TForm1;
  return {{{&U::EditDeltaC, &U::Label7, &TGreeks::Delta, false},
           {&U::EditGamma, &U::Label8, &TGreeks::Gamma, false},
           {&U::EditVega, &U::Label9, &TGreeks::Vega, false},
           {&U::EditThetaC, &U::Label10, &TGreeks::Theta, false},
           {&U::EditRhoC, &U::Label14, &TGreeks::Rho, false},
           {&U::EditDeltaP, &U::Label15, &TGreeks::Delta, true},
           {&U::EditThetaP, &U::Label16, &TGreeks::Theta, true},
           {&U::EditRhoP, &U::Label17, &TGreeks::Rho, true}}};
}

void TSensitivitiesView::Show(const TSensitivities& Values) {
  for (const TBox& box : Boxes()) {
    QLineEdit* edit = ui.*box.Edit;
    (ui.*box.Label)->setEnabled(true);
    edit->setEnabled(true);
    if (!Values.Greeks) {
      edit->clear();
      Describe(box, Tr(" Not computed: %1.").arg(QString::fromStdString(Values.Failure)));
      continue;
    }
    const TGreeks& g = (*Values.Greeks)[box.Put ? 1 : 0];
    edit->setText(QString::fromStdString(FloatToText(g.*box.Greek)));
    edit->setCursorPosition(0);
    Describe(box, {});
  }
}

}  // namespace korvel
