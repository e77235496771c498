#include "ui/fMain.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QTabBar>
#include <QTimer>

#include "platform/Convert.h"
#include "platform/Exceptions.h"
#include "pricing/FourPrices.h"
#include "ui/Application.h"
#include "ui/CommandRunner.h"
#include "ui/DetailsPage.h"
#include "ui/OnExit.h"
#include "ui/Pictures.h"
#include "ui/PlotPage.h"
#include "ui/SaveFile.h"
#include "ui/SensitivitiesView.h"
#include "ui/fAbout.h"
#include "ui/fHelp.h"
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
  DrawInfoPicture();
  ui->ImageFront->adjustSize();
  ui->LabelFront->adjustSize();
  ui->LabelCaption->adjustSize();
  // A form file cannot hold a text of blanks only.
  ui->EditRhoC->setText(" ");
  ui->EditRhoP->setText(" ");
  ui->ButtonCalc->setAutoDefault(true);
  // Smaller, the chart's labels collide and the Plot page's bottom row is cut.
  setMinimumSize(560, 400);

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
  // Enter in an input box runs its page's command; on a focused button it
  // presses it (autoDefault in the form).
  for (QLineEdit* edit :
       {ui->EditStockPrice, ui->EditStrikePrice, ui->EditMaturityTime, ui->EditInterestRate,
        ui->EditVolatility, ui->EditDividend, ui->EditPeriods})
    connect(edit, &QLineEdit::returnPressed, this, on(&TForm1::ButtonCalcClick));
  connect(ui->EditMaxPrice, &QLineEdit::returnPressed, this, on(&TForm1::ButtonReplotClick));
  ui->TabSheetInfo->installEventFilter(this);
  ui->PageControl1->installEventFilter(this);
}

void TForm1::FormCreate() {
  FPricer = std::make_unique<TBinomial>();
  FInputs.Kind = FKindGroup->checkedId();
  ui->PageControl1->setTabVisible(ui->PageControl1->indexOf(ui->TabSheetPlot), false);
  ui->PageControl1->setTabVisible(ui->PageControl1->indexOf(ui->TabSheetDetails), false);
  CreatePlot();
  FSensitivities = std::make_unique<TSensitivitiesView>(*ui);
  FDetailsPage = std::make_unique<TDetailsPage>(*ui, *FRunner);
}

void TForm1::FormDestroy() {
  // Background work of the Plot page ends before what it uses goes.
  FPlotPage.reset();
  FPricer.reset();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui->TabSheetInfo && event->type() == QEvent::Resize)
    RunHandler([this] { TabSheetInfoResize(); });
  // The page control's own Ctrl+Tab would also open the hidden pages.
  if (watched == ui->PageControl1 && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() & Qt::ControlModifier &&
        (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)) {
      const bool back = key->key() == Qt::Key_Backtab || key->modifiers() & Qt::ShiftModifier;
      SelectNextShownPage(back ? -1 : 1);
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void TForm1::SelectNextShownPage(int step) {
  QTabWidget* pages = ui->PageControl1;
  const int count = pages->count();
  for (int i = 1; i < count; ++i) {
    const int index = ((pages->currentIndex() + step * i) % count + count) % count;
    if (pages->isTabVisible(index) && pages->isTabEnabled(index)) {
      pages->setCurrentIndex(index);
      return;
    }
  }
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

void TForm1::DrawInfoPicture() {
  const qreal ratio = devicePixelRatioF();
  const QPixmap now = ui->ImageFront->pixmap();
  if (!now.isNull() && now.devicePixelRatio() == ratio) return;
  ui->ImageFront->setPixmap(QPixmap::fromImage(BinomialTreePicture(ratio)));
}

bool TForm1::event(QEvent* event) {
  // Sent when the window moves to another screen, whose scale may differ.
  if (event->type() == QEvent::ScreenChangeInternal) DrawInfoPicture();
  return QMainWindow::event(event);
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
  // The credit line keeps its place, or goes just below the picture when a
  // tall page moves the picture down to it.
  constexpr int kCaptionTop = 352;
  constexpr int kCaptionGap = 18;
  const int below = image->y() + image->height() + kCaptionGap;
  caption->move((width - caption->width()) / 2, std::max(kCaptionTop, below));
}

void TForm1::PageControl1Change() {
  if (ui->PageControl1->currentWidget() != ui->TabSheetPlot) return;
  ui->EditMaxPrice->setText(
      QString::fromStdString(FloatToText(2 * static_cast<Extended>(FInputs.StrikePrice))));
}

void TForm1::RadioGroupKindClick() {
  FInputs.Kind = FKindGroup->checkedId();
}

void TForm1::ExportPrices1Click() {
  const QString path = AskSaveFileName(this, tr("Export Prices"), "korvel-prices.csv",
                                       tr("CSV files (*.csv);;All files (*)"));
  if (!path.isEmpty()) ExportPricesTo(path);
}

void TForm1::ExportPricesTo(const QString& Path) {
  KORVEL_ASSERT(FExport.has_value(), "Nothing to export before the first Calculate");
  TPriceExport data = *FExport;
  if (FPlotPage->HasCurvesFor(data.Inputs)) data.Curves = FPlotPage->Curves();
  const QByteArray text = QByteArray::fromStdString(PricesCsv(data));
  SaveFileAtomically(Path, [&](QIODevice& file) { return file.write(text) == text.size(); });
}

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
    TSensitivities Greeks;
  };
  TOutcome<TCalcWork> outcome = FRunner->Run<TCalcWork>(
      tr("Calculating the prices..."),
      FourPricesSteps(FInputs.Periods) + SensitivitiesSteps(FInputs.Periods),
      {std::move(FPricer), FInputs, {}, {}}, [](TWorkControl& control, TCalcWork& work) {
        work.Pricer->SetWorkControl(&control);
        const TOnExit detach([&] { work.Pricer->SetWorkControl(nullptr); });
        const TSensitivitiesTask greeks(control, work.Inputs, work.Greeks);
        PriceFour(*work.Pricer, work.Inputs, work.Inputs.StockPrice, work.Prices);
      });
  FPricer = std::move(outcome.Value.Pricer);
  double* const fields[4] = {&FCallE, &FPutE, &FCallA, &FPutA};
  for (int i = 0; i < outcome.Value.Prices.Done; ++i) *fields[i] = outcome.Value.Prices.Prices[i];
  if (outcome.Failure) std::rethrow_exception(outcome.Failure);
  FExport = TPriceExport{
      FInputs, {FCallE, FPutE, FCallA, FPutA}, std::nullopt, outcome.Value.Greeks.Greeks};
  ui->ExportPrices1->setEnabled(true);

  SetText(ui->EditCall, FloatToText(FCallE));
  SetText(ui->EditPut, FloatToText(FPutE));
  SetText(ui->EditCallA, FloatToText(FCallA));
  SetText(ui->EditPutA, FloatToText(FPutA));
  FSensitivities->Show(outcome.Value.Greeks);
  FDetailsPage->SetInputs(FInputs);
  ui->PageControl1->setTabVisible(ui->PageControl1->indexOf(ui->TabSheetPlot), true);
  ui->PageControl1->setTabVisible(ui->PageControl1->indexOf(ui->TabSheetDetails), true);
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
  if (!FHelpWindow) FHelpWindow = new TFormHelp(this);
  FHelpWindow->Execute();
}

void TForm1::CreatePlot() {
  TPlotPageSources sources{[this] { return ui->EditMaxPrice->text(); }, [this] { return FInputs; }};
  FPlotPage = std::make_unique<TPlotPage>(*ui->PanelBox, std::move(sources), *FRunner);
}

}  // namespace korvel
