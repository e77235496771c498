#include "ui/fHelp.h"

#include <QKeyEvent>

#include "pricing/Greeks.h"
#include "ui/AccessibleRoles.h"
#include "ui_fHelp.h"

namespace korvel {

namespace {

// Reference notes on option sensitivities, tied to no computation here.
constexpr const char* kHelpText = R"(The Greeks

The sensitivities of an option's value V to the market inputs, with
S the stock price, sigma the volatility, t the time and r the rate;
every one is a partial derivative, the other inputs held fixed.

 * Delta measures the rate of change of the option value with
   respect to the price of the underlying stock: dV/dS.

 * Gamma measures the rate of change of the Delta with respect to
   the stock price: the second derivative d2V/dS2.

 * Vega measures the sensitivity of the option value to the
   volatility of the stock: dV/dsigma.

 * Speed measures the rate of change of the Gamma with respect to
   the stock price: the third derivative d3V/dS3.

 * Theta measures the sensitivity of the option value to the passage
   of time, the time decay: -dV/dt.

 * Rho measures the sensitivity of the option value to the risk-free
   interest rate: dV/dr.

 * Less commonly used:
   o Lambda, the elasticity: the percentage change of the option
     value per percentage change of the stock price, Delta * S / V.
   o Vega gamma or volga: the second derivative d2V/dsigma2, the
     rate of change of the Vega with the volatility.
   o Vanna: the mixed derivative d2V/dS dsigma, the change of the
     Delta with the volatility.
   o Delta decay or Charm: -d2V/dS dt, the change of the Delta with
     the passage of time.
   o Color: d3V/dS2 dt, the change of the Gamma with the passage
     of time, also called the Gamma decay.
)";

// How the Calc page's sensitivity boxes are computed, after the notes.
QString CalcPageSection() {
  return QString::fromUtf8(
             "How the Calc page computes its sensitivities\n"
             "\n"
             "After Calculate the boxes under the prices show the Greeks of\n"
             "the European call and put on the same lattice (the same inputs,\n"
             "periods and approximation), the numbers korvel-price --greeks\n"
             "prints. Gamma and Vega of the call and the put are the same (up\n"
             "to rounding), so the put column has none.\n"
             "\n") +
         QString::fromStdString(GreeksDefinitions());
}

}  // namespace

// A window of its own also when the main window is its parent; it is not
// modal, and Escape closes it.
TFormHelp::TFormHelp(QWidget* parent)
    : QWidget(parent, Qt::Window), ui(std::make_unique<Ui::TFormHelp>()) {
  ui->setupUi(this);
  // The form's place: a form file keeps only the size of a window.
  move(260, 110);
  ui->MemoHelp->setReadOnly(true);
  // Read-only, its text is still read and scrolled by keyboard.
  ui->MemoHelp->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  ui->MemoHelp->setPlainText(QString::fromUtf8(kHelpText) + '\n' + CalcPageSection());
  ui->MemoHelp->setAccessibleName(tr("Help text"));
  MarkAsDocument(*ui->MemoHelp);
}

void TFormHelp::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TFormHelp::Execute() {
  show();
  ui->MemoHelp->setFocus();
  raise();
  activateWindow();
}

TFormHelp::~TFormHelp() = default;

}  // namespace korvel
