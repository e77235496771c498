#include "ui/fMain.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QEvent>
#include <QTabBar>
#include <QTimer>

#include "platform/Convert.h"
#include "platform/Exceptions.h"
#include "pricing/FourPrices.h"
#include "ui/Application.h"
#include "ui/CommandRunner.h"
#include "ui/OnExit.h"
#include "ui/Pictures.h"
#include "ui/PlotPage.h"
#include "ui/fAbout.h"
#include "ui_fMain.h"

namespace korvel {

namespace {

std::string Text(const QLineEdit* edit) {
  return edit->text().toStdString();
}

void SetText(QLineEdit* edit, const std::string& text) {
  edit->setText(QString::fromStdString(text));
}

}  // namespace

TForm1::TForm1(QWidget* parent)
    : QMainWindow(parent),
      ui(std::make_unique<Ui::TForm1>()),
      FRunner(std::make_unique<TCommandRunner>(*this)) {
  ui->setupUi(this);
  move(359, 129);
  setWindowIcon(ProgramIcon());
  ui->ImageFront->setPixmap(QPixmap::fromImage(BinomialTreePicture()));
  ui->ImageFront->adjustSize();
  ui->LabelFront->adjustSize();
  ui->LabelCaption->adjustSize();
  // A form file cannot hold a text of blanks only.
  ui->EditRhoC->setText(" ");
  ui->EditRhoP->setText(" ");

  FTimeGroup = new QButtonGroup(ui->RadioGroupTime);
  FTimeGroup->addButton(ui->RadioButtonYears, kTimeYears);
  FTimeGroup->addButton(ui->RadioButtonDays, kTimeDays);
  FKindGroup = new QButtonGroup(ui->RadioGroupKind);
  FKindGroup->addButton(ui->RadioButtonUD, kKindUpTimesDownIsOne);
  FKindGroup->addButton(ui->RadioButtonPHalf, kKindEqualProbability);

  FormCreate();
  ConnectHandlers();
}

TForm1::~TForm1() {
  FormDestroy();
}

void TForm1::ConnectHandlers() {
  const auto on = [this](auto handler) {
    return [this, handler] { RunHandler([&] { (this->*handler)(); }); };
  };
  connect(ui->ButtonCalc, &QPushButton::clicked, this, on(&TForm1::ButtonCalcClick));
  connect(ui->ButtonReplot, &QPushButton::clicked, this, on(&TForm1::ButtonReplotClick));
  connect(ui->PageControl1, &QTabWidget::currentChanged, this, on(&TForm1::PageControl1Change));
  connect(FKindGroup, &QButtonGroup::idToggled, this, [this](int, bool checked) {
    if (checked) RunHandler([this] { RadioGroupKindClick(); });
  });
  connect(ui->ExportPrices1, &QAction::triggered, this, on(&TForm1::ExportPrices1Click));
  connect(ui->About1, &QAction::triggered, this, on(&TForm1::About1Click));
  connect(ui->Help2, &QAction::triggered, this, on(&TForm1::Help2Click));
  ui->TabSheetInfo->installEventFilter(this);
}

void TForm1::FormCreate() {
  FPricer = std::make_unique<TBinomial>();
  FInputs.Kind = FKindGroup->checkedId();
  ui->PageControl1->setTabVisible(ui->PageControl1->indexOf(ui->TabSheetPlot), false);
  ui->PageControl1->setTabVisible(ui->PageControl1->indexOf(ui->TabSheetDetails), false);
  CreatePlot();
}

void TForm1::FormDestroy() {
  // Background work of the Plot page ends before what it uses goes.
  FPlotPage.reset();
  FPricer.reset();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui->TabSheetInfo && event->type() == QEvent::Resize)
    RunHandler([this] { TabSheetInfoResize(); });
  return QMainWindow::eventFilter(watched, event);
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (FRunner->Busy()) {
    // The running command sees the cancel, returns, and then the window closes.
    FRunner->CancelAndClose();
    event->ignore();
    return;
  }
  QMainWindow::closeEvent(event);
}

void TForm1::TabSheetInfoResize() {
  // Integer halving truncates toward zero: a difference of -5 gives -2.
  const int width = ui->TabSheetInfo->width();
  const int height = ui->TabSheetInfo->height();
  QWidget* front = ui->LabelFront;
  QWidget* image = ui->ImageFront;
  QWidget* caption = ui->LabelCaption;
  front->move((width - front->width()) / 2, front->y());
  image->move((width - image->width()) / 2, image->y());
  image->move(image->x(), (height - image->height()) / 2);
  caption->move((width - caption->width()) / 2, caption->y());
}

void TForm1::PageControl1Change() {
  if (ui->PageControl1->currentWidget() != ui->TabSheetPlot) return;
  ui->EditMaxPrice->setText(
      QString::fromStdString(FloatToText(2 * static_cast<Extended>(FInputs.StrikePrice))));
}

void TForm1::RadioGroupKindClick() {
  FInputs.Kind = FKindGroup->checkedId();
}

void TForm1::ExportPrices1Click() {}

void TForm1::ReadInputs() {
  TInputTexts texts{
      Text(ui->EditStockPrice),   Text(ui->EditStrikePrice), Text(ui->EditMaturityTime),
      Text(ui->EditInterestRate), Text(ui->EditVolatility),  Text(ui->EditDividend),
      Text(ui->EditPeriods),      FTimeGroup->checkedId(),   Text(ui->EditMaxPrice)};
  // The maximum price may be filled in before a later field fails.
  const TOnExit writeBack([&] { SetText(ui->EditMaxPrice, texts.EditMaxPrice); });
  korvel::ReadInputs(texts, FInputs);
}

void TForm1::ShowInputs() {
  TInputTexts texts;
  texts.RadioGroupTime = FTimeGroup->checkedId();
  korvel::ShowInputs(FInputs, texts);
  SetText(ui->EditStockPrice, texts.EditStockPrice);
  SetText(ui->EditStrikePrice, texts.EditStrikePrice);
  SetText(ui->EditVolatility, texts.EditVolatility);
  SetText(ui->EditInterestRate, texts.EditInterestRate);
  SetText(ui->EditMaturityTime, texts.EditMaturityTime);
  SetText(ui->EditDividend, texts.EditDividend);
  SetText(ui->EditPeriods, texts.EditPeriods);
}

void TForm1::ButtonCalcClick() {
  ReadInputs();
  ShowInputs();

  // The pricer goes to the worker with a copy of the record and comes back
  // with the prices it reached, which are stored in order, also when a later
  // one fails.
  struct TCalcWork {
    std::unique_ptr<TBinomial> Pricer;
    TPricingInputs Inputs;
    TFourPrices Prices;
  };
  TOutcome<TCalcWork> outcome = FRunner->Run<TCalcWork>(
      tr("Calculating the prices..."), FourPricesSteps(FInputs.Periods),
      {std::move(FPricer), FInputs, {}}, [](TWorkControl& control, TCalcWork& work) {
        work.Pricer->SetWorkControl(&control);
        const TOnExit detach([&] { work.Pricer->SetWorkControl(nullptr); });
        PriceFour(*work.Pricer, work.Inputs, work.Inputs.StockPrice, work.Prices);
      });
  FPricer = std::move(outcome.Value.Pricer);
  double* const fields[4] = {&FCallE, &FPutE, &FCallA, &FPutA};
  for (int i = 0; i < outcome.Value.Prices.Done; ++i) *fields[i] = outcome.Value.Prices.Prices[i];
  if (outcome.Failure) std::rethrow_exception(outcome.Failure);

  SetText(ui->EditCall, FloatToText(FCallE));
  SetText(ui->EditPut, FloatToText(FPutE));
  SetText(ui->EditCallA, FloatToText(FCallA));
  SetText(ui->EditPutA, FloatToText(FPutA));
  ui->PageControl1->setTabVisible(ui->PageControl1->indexOf(ui->TabSheetPlot), true);
  FPlotPage->Install();
}

void TForm1::ButtonReplotClick() {
  FPlotPage->Replot();
}

void TForm1::About1Click() {
  if (!FAboutBox) FAboutBox = new TAboutBox(this);
  FAboutBox->Execute();
}

void TForm1::Help2Click() {
  ShowMessage(tr("No help available"));
}

void TForm1::CreatePlot() {
  TPlotPageSources sources{[this] { return ui->EditMaxPrice->text(); }, [this] { return FInputs; }};
  FPlotPage = std::make_unique<TPlotPage>(*ui->PanelBox, std::move(sources), *FRunner);
}

}  // namespace korvel
