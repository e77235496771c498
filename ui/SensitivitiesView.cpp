#include "ui/SensitivitiesView.h"

#include <QCoreApplication>

#include "platform/Convert.h"
#include "platform/FailureMessage.h"
#include "ui_fMain.h"

namespace korvel {

namespace {

// Fewer periods leave no second row of nodes to read gamma and theta off.
constexpr int32_t kLeastPeriods = 2;

// Each valuation of the Greeks: the call and the put of the set-up itself,
// then of two volatilities and two rates.
constexpr uint64_t kValuations = 10;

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

uint64_t SensitivitiesSteps(int32_t Periods) {
  return Periods >= kLeastPeriods ? kValuations * static_cast<uint64_t>(Periods) : 0;
}

TSensitivitiesTask::TSensitivitiesTask(TWorkControl& Control, const TPricingInputs& Inputs,
                                       TSensitivities& Result)
    : FControl(Control), FUncaught(std::uncaught_exceptions()) {
  if (Inputs.Periods < kLeastPeriods) {
    Result.Failure = "The Greeks need a lattice of at least 2 periods";
    return;
  }
  FThread = std::thread([&Control, Inputs, &Result] {
    try {
      TBinomial pricer;
      pricer.SetWorkControl(&Control);
      TChoice european;
      european.American = false;
      const TOptionResults values = ValueOptions(pricer, Inputs, european, true);
      Result.Greeks = std::array<TGreeks, 2>{*values[0]->Greeks, *values[1]->Greeks};
    } catch (...) {
      Result.Failure = FailureMessage(std::current_exception()).value_or("Operation cancelled");
    }
  });
}

TSensitivitiesTask::~TSensitivitiesTask() {
  // The prices failed: their outcome is the failure, the Greeks are not
  // needed any more.
  if (std::uncaught_exceptions() > FUncaught) FControl.RequestCancel();
  if (FThread.joinable()) FThread.join();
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
