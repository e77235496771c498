#include "ui/fMain.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QTabBar>
#include <QTimer>
#include <QWindow>

#include "platform/Convert.h"
#include "platform/Exceptions.h"
#include "platform/FailureMessage.h"
#include "pricing/FourPrices.h"
#include "ui/Application.h"
#include "ui/CalcNotes.h"
#include "ui/CommandRunner.h"
#include "ui/Contrast.h"
#include "ui/DetailsPage.h"
#include "ui/OnExit.h"
#include "ui/PageRow.h"
#include "ui/Pictures.h"
#include "ui/PlotBoxWidget.h"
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
  // A text wider than its box shows its start.
  edit->setCursorPosition(0);
}

// The title red of the Info page and the About box.
const QColor kTitleRed(255, 0, 0);

// Width of a line edit that shows TextWidth pixels of text: Qt's margins
// inside the frame, the frame, and the cursor.
int EditWidthFor(const QLineEdit& edit, int textWidth) {
  constexpr int kInnerMargin = 2;
  const int frame = edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &edit);
  const QMargins text = edit.textMargins();
  return textWidth + 2 * (kInnerMargin + frame) + text.left() + text.right() + 2;
}

void SetFixedEditWidth(QLineEdit* edit, int width) {
  edit->setMinimumWidth(width);
  edit->setMaximumWidth(width);
}

// The label's text as a screen reader or a message names it.
QString PlainLabel(const QLabel* label) {
  QString text = label->text();
  text.remove(QRegularExpression("&(?!&)"));
  text.replace("&&", "&");
  if (text.endsWith(':')) text.chop(1);
  return text.trimmed();
}

}  // namespace

TForm1::TForm1(QWidget* parent)
    : QMainWindow(parent),
      ui(std::make_unique<Ui::TForm1>()),
      FRunner(std::make_unique<TCommandRunner>(*this)) {
  ui->setupUi(this);
  move(359, 129);
  FPageRow = std::make_unique<TPageRow>(*ui->PageControl1);
  setWindowIcon(ProgramIcon());
  DrawInfoPicture();
  ui->ImageFront->adjustSize();
  ui->LabelFront->adjustSize();
  ui->LabelCaption->adjustSize();
  // A form file cannot hold a text of blanks only.
  ui->EditRhoC->setText(" ");
  ui->EditRhoP->setText(" ");
  ui->ButtonCalc->setAutoDefault(true);
  ui->ImageFront->setAccessibleName(tr("Binomial tree"));
  ui->ImageFront->setAccessibleDescription(
      tr("A two-step binomial tree: the stock price S moves up to uS with probability p or "
         "down to dS with probability 1 - p, then on to u\u00b2S, udS and d\u00b2S."));
  PrepareInputs();
  ApplyPaletteColours();

  FTimeGroup = new QButtonGroup(ui->RadioGroupTime);
  FTimeGroup->addButton(ui->RadioButtonYears, kTimeYears);
  FTimeGroup->addButton(ui->RadioButtonDays, kTimeDays);
  FKindGroup = new QButtonGroup(ui->RadioGroupKind);
  FKindGroup->addButton(ui->RadioButtonUD, kKindUpTimesDownIsOne);
  FKindGroup->addButton(ui->RadioButtonPHalf, kKindEqualProbability);

  FormCreate();
  ConnectHandlers();
  FitToFont();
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
  // The window's own changes of "Max Price" (the Plot page opened, Calculate
  // filling it in) redraw the chart. Typing waits for Enter or Replot, so
  // that a number half typed is neither computed nor reported.
  connect(ui->EditMaxPrice, &QLineEdit::textChanged, this, [this] {
    if (!ui->EditMaxPrice->isModified()) RunHandler([this] { FPlotPage->Refresh(); });
  });
  // The prices shown are marked as soon as the inputs differ from theirs.
  for (QLineEdit* edit :
       {ui->EditStockPrice, ui->EditStrikePrice, ui->EditMaturityTime, ui->EditInterestRate,
        ui->EditVolatility, ui->EditDividend, ui->EditPeriods})
    connect(edit, &QLineEdit::textChanged, this, [this] { UpdateResultNotes(); });
  connect(FTimeGroup, &QButtonGroup::idToggled, this, [this] { UpdateResultNotes(); });
  connect(FKindGroup, &QButtonGroup::idToggled, this, [this] { UpdateResultNotes(); });
  ui->TabSheetInfo->installEventFilter(this);
  ui->PageControl1->installEventFilter(this);
}

void TForm1::FormCreate() {
  FPricer = std::make_unique<TBinomial>();
  FInputs.Kind = FKindGroup->checkedId();
  SetPageShown(ui->TabSheetPlot, false);
  SetPageShown(ui->TabSheetDetails, false);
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
  const bool handled = QMainWindow::event(event);
  if (event->type() == QEvent::FontChange) FitToFont();
  if (event->type() == QEvent::PaletteChange) ApplyPaletteColours();
  return handled;
}

void TForm1::SetPageShown(QWidget* Page, bool Shown) {
  FPageRow->SetPageShown(Page, Shown);
}

bool TForm1::PageShown(QWidget* Page) const {
  return FPageRow->PageShown(Page);
}

void TForm1::PrepareInputs() {
  // The designed texts are written with a full stop; each shows its value
  // as ShowInputs would, so that it reads back as designed in any locale.
  for (QLineEdit* edit : {ui->EditStockPrice, ui->EditStrikePrice, ui->EditMaturityTime,
                          ui->EditInterestRate, ui->EditVolatility, ui->EditDividend})
    SetText(edit, FloatToText(NumberFromText(Text(edit), '.')));

  const QString mark(QChar::fromLatin1(DecimalSeparator()));
  const QString price = tr("A price, with the decimal mark \"%1\".").arg(mark);
  const QString percent = tr("Percent per year, with the decimal mark \"%1\".").arg(mark);
  ui->EditStockPrice->setToolTip(price);
  ui->EditStrikePrice->setToolTip(price);
  ui->EditMaturityTime->setToolTip(
      tr("Time to expiry in years, or in trading days when Days is selected (a year has %1 "
         "trading days), with the decimal mark \"%2\".")
          .arg(QString::fromStdString(FloatToText(kTradingDaysPerYear)), mark));
  ui->EditInterestRate->setToolTip(percent);
  ui->EditVolatility->setToolTip(percent);
  ui->EditDividend->setToolTip(percent);
  ui->EditPeriods->setToolTip(tr("The number of lattice periods, a whole number."));
  ui->EditMaxPrice->setToolTip(
      tr("The largest stock price of the curves, with the decimal mark \"%1\".").arg(mark));

  // Each label names its box, for screen readers and for Alt+letter.
  const std::pair<QLabel*, QWidget*> buddies[] = {
      {ui->Label1, ui->EditStockPrice},   {ui->Label2, ui->EditStrikePrice},
      {ui->Label3, ui->EditMaturityTime}, {ui->Label4, ui->EditInterestRate},
      {ui->Label5, ui->EditVolatility},   {ui->Label11, ui->EditDividend},
      {ui->Label19, ui->EditPeriods},     {ui->LabelCall, ui->EditCall},
      {ui->Label6, ui->EditCallA},        {ui->Label7, ui->EditDeltaC},
      {ui->Label8, ui->EditGamma},        {ui->Label9, ui->EditVega},
      {ui->Label10, ui->EditThetaC},      {ui->Label14, ui->EditRhoC},
      {ui->Label1Put, ui->EditPut},       {ui->Label13, ui->EditPutA},
      {ui->Label15, ui->EditDeltaP},      {ui->Label16, ui->EditThetaP},
      {ui->Label17, ui->EditRhoP},        {ui->Label18, ui->EditMaxPrice},
      {ui->Label20, ui->SpinEdit1},       {ui->Label21, ui->SpinEdit2}};
  for (const auto& [label, box] : buddies) label->setBuddy(box);
  // The dividend's label goes on in a second one beside the box.
  ui->EditDividend->setAccessibleName(PlainLabel(ui->Label11) + ' ' + PlainLabel(ui->Label12));
  ui->RadioGroupTime->setAccessibleName(tr("Maturity unit"));
  // Qt would name the group by the group around it (" Input ").
  ui->RadioGroupKind->setAccessibleName(tr("Approximation"));
  ui->LabelStatus->setTextFormat(Qt::PlainText);
}

void TForm1::ApplyPaletteColours() {
  QPalette title;
  title.setColor(QPalette::WindowText,
                 ReadableOn(kTitleRed, ui->TabSheetInfo->palette().color(QPalette::Window)));
  ui->LabelFront->setPalette(title);
}

void TForm1::FitToFont() {
  const QFontMetrics metrics(ui->EditCall->font());
  // The longest text of the number format: a sign, 15 digits, the mark and
  // a three-digit negative exponent.
  const int result = EditWidthFor(
      *ui->EditCall, metrics.horizontalAdvance(QStringLiteral("-8.88888888888888E-308")));
  for (QLineEdit* edit :
       {ui->EditCall, ui->EditCallA, ui->EditDeltaC, ui->EditGamma, ui->EditVega, ui->EditThetaC,
        ui->EditRhoC, ui->EditPut, ui->EditPutA, ui->EditDeltaP, ui->EditThetaP, ui->EditRhoP})
    SetFixedEditWidth(edit, result);
  // The input boxes keep their designed width until the font needs more.
  constexpr int kInputWidth = 76;
  constexpr int kPeriodsWidth = 56;
  const int input = std::max(
      kInputWidth,
      EditWidthFor(*ui->EditStockPrice, metrics.horizontalAdvance(QStringLiteral("00000000"))));
  for (QLineEdit* edit : {ui->EditStockPrice, ui->EditStrikePrice, ui->EditMaturityTime,
                          ui->EditInterestRate, ui->EditVolatility, ui->EditDividend})
    SetFixedEditWidth(edit, input);
  SetFixedEditWidth(
      ui->EditPeriods,
      std::max(kPeriodsWidth, EditWidthFor(*ui->EditPeriods,
                                           metrics.horizontalAdvance(QStringLiteral("000000")))));

  // Smaller than this, the chart's labels collide and the Plot page's bottom
  // row is cut; the layouts may need more with a larger font.
  constexpr QSize kLeast(560, 400);
  setMinimumSize(0, 0);
  ui->ClientArea->layout()->invalidate();
  setMinimumSize(kLeast.expandedTo(minimumSizeHint()));
}

QRect TForm1::FitFrame(const QRect& Frame, const QRect& Area, const QSize& MinFrame) {
  if (Area.contains(Frame)) return Frame;
  const QSize size = Frame.size().boundedTo(Area.size()).expandedTo(MinFrame);
  const auto place = [](int at, int length, int low, int room) {
    if (length >= room) return low;
    return std::clamp(at, low, low + room - length);
  };
  return QRect(QPoint(place(Frame.x(), size.width(), Area.x(), Area.width()),
                      place(Frame.y(), size.height(), Area.y(), Area.height())),
               size);
}

void TForm1::PlaceOnScreen() {
  const QScreen* screen = this->screen();
  if (!screen) return;
  const QRect frame = frameGeometry();
  const QRect inner = geometry();
  const QMargins margins(inner.left() - frame.left(), inner.top() - frame.top(),
                         frame.right() - inner.right(), frame.bottom() - inner.bottom());
  const QSize least = minimumSize().grownBy(margins);
  const QRect area = screen->availableGeometry();
  if (area.contains(frame)) return;
  // Some window managers put the frame where the client was asked to go, one
  // title bar lower than meant: the frame's own size is left as slack.
  const QRect room =
      area.adjusted(0, 0, -(margins.left() + margins.right()), -(margins.top() + margins.bottom()));
  const QRect fitted = FitFrame(frame, room, least);
  if (fitted.size() != frame.size()) resize(fitted.size().shrunkBy(margins));
  move(fitted.topLeft());
}

void TForm1::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  WatchScreen();
  if (FPlaced) return;
  FPlaced = true;
  PlaceOnScreen();
  // A window manager adds its frame only once the window is mapped.
  QTimer::singleShot(250, this, [this] { PlaceOnScreen(); });
}

void TForm1::WatchScreen() {
  // The native window exists from the first show; one made anew is watched
  // anew.
  QWindow* window = windowHandle();
  if (!window || window == FWatchedWindow) return;
  FWatchedWindow = window;
  // Another screen may have another scale.
  connect(window, &QWindow::screenChanged, this,
          [this] { RunHandler([this] { DrawInfoPicture(); }); });
}

QStringList TForm1::InputState() const {
  QStringList state;
  for (const QLineEdit* edit :
       {ui->EditStockPrice, ui->EditStrikePrice, ui->EditMaturityTime, ui->EditInterestRate,
        ui->EditVolatility, ui->EditDividend, ui->EditPeriods})
    state << edit->text();
  state << QString::number(FTimeGroup->checkedId()) << QString::number(FKindGroup->checkedId());
  return state;
}

void TForm1::UpdateResultNotes() {
  const bool stale = FDoneState && (!FFailureNote.isEmpty() || *FDoneState != InputState());
  QStringList lines = FUnreadable;
  QString note;
  if (stale) note = tr("Prices of the previous inputs.");
  if (!FFailureNote.isEmpty()) note += (note.isEmpty() ? "" : " ") + FFailureNote;
  if (!note.isEmpty()) lines << note;
  ui->LabelStatus->setText(lines.join('\n'));
  ui->LabelStatus->setVisible(!lines.isEmpty());

  for (QLineEdit* edit : {ui->EditCall, ui->EditPut, ui->EditCallA, ui->EditPutA}) {
    QPalette grey;
    if (stale)
      grey.setColor(QPalette::Text, edit->palette().color(QPalette::Disabled, QPalette::Text));
    edit->setPalette(grey);
    edit->setAccessibleDescription(stale ? tr("Price of the previous inputs") : QString());
  }
}

void TForm1::NoteCalcFailure(std::exception_ptr failure) {
  FFailureNote = FailureNote(failure, FInputs.Periods);
  UpdateResultNotes();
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
  // Also when the text stays: the inputs may have changed while the page was
  // away.
  FPlotPage->Refresh();
}

void TForm1::RadioGroupKindClick() {
  FInputs.Kind = FKindGroup->checkedId();
  FPlotPage->Refresh();
}

void TForm1::ExportPrices1Click() {
  const QString path = AskSaveFilePath(this, tr("Export Prices"), "korvel-prices.csv",
                                       tr("CSV files (*.csv);;All files (*)"), {});
  if (!path.isEmpty()) ExportPricesTo(path);
}

void TForm1::ExportPricesTo(const QString& Path) {
  KORVEL_ASSERT(FExport.has_value(), "Nothing to export before the first Calculate");
  TPriceExport exported = *FExport;
  if (FPlotPage->HasCurvesFor(exported.Inputs)) exported.Curves = FPlotPage->Curves();
  const QByteArray text = QByteArray::fromStdString(PricesCsv(exported));
  SaveUserFile(Path, text);
}

void TForm1::ReadInputs() {
  TInputTexts texts{
      Text(ui->EditStockPrice),   Text(ui->EditStrikePrice), Text(ui->EditMaturityTime),
      Text(ui->EditInterestRate), Text(ui->EditVolatility),  Text(ui->EditDividend),
      Text(ui->EditPeriods),      FTimeGroup->checkedId(),   Text(ui->EditMaxPrice)};
  // The maximum price may be filled in before a later field fails.
  const TOnExit writeBack([&] { SetText(ui->EditMaxPrice, texts.EditMaxPrice); });
  // The boxes whose text becomes 1, said on the Calc page.
  FUnreadable.clear();
  for (const TUnreadableInput& input : UnreadableInputs(texts)) {
    const auto* edit = findChild<QLineEdit*>(input.Control);
    const QLabel* label = nullptr;
    for (const QLabel* l : findChildren<QLabel*>())
      if (l->buddy() == edit) label = l;
    FUnreadable << UnreadableNote(label ? PlainLabel(label) : QString(input.Control),
                                  QString::fromStdString(input.Text), input.Count,
                                  DecimalSeparator());
  }
  try {
    korvel::ReadInputs(texts, FInputs);
  } catch (...) {
    NoteCalcFailure(std::current_exception());
    throw;
  }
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
  // The Plot page follows the record read here, also when Calculate fails
  // after reading some of it.
  const TOnExit followInputs([this] { RunHandler([this] { FPlotPage->Refresh(); }); });
  ReadInputs();
  ShowInputs();

  // The pricer goes to the worker with a copy of the record and comes back
  // with the prices it reached, which are stored in order, also when a later
  // one fails.
  struct TCalcWork {
    std::unique_ptr<TBinomial> Pricer;
    TPricingInputs Inputs;
    TFourPrices Prices;
    std::array<TFirstNodes, 2> Nodes;
    TSensitivities Greeks;
  };
  TOutcome<TCalcWork> outcome = FRunner->Run<TCalcWork>(
      tr("Calculating the prices..."), FourPricesSteps(FInputs.Periods),
      {std::move(FPricer), FInputs, {}, {}, {}}, [](TWorkControl& control, TCalcWork& work) {
        work.Pricer->SetWorkControl(&control);
        const TOnExit detach([&] { work.Pricer->SetWorkControl(nullptr); });
        PriceFour(*work.Pricer, work.Inputs, work.Inputs.StockPrice, work.Prices, work.Nodes);
        work.Greeks = ComputeSensitivities(*work.Pricer, work.Inputs, work.Nodes);
      });
  FPricer = std::move(outcome.Value.Pricer);
  double* const fields[4] = {&FCallE, &FPutE, &FCallA, &FPutA};
  for (int i = 0; i < outcome.Value.Prices.Done; ++i) *fields[i] = outcome.Value.Prices.Prices[i];
  if (outcome.Failure) {
    NoteCalcFailure(outcome.Failure);
    std::rethrow_exception(outcome.Failure);
  }
  FExport = TPriceExport{
      FInputs, {FCallE, FPutE, FCallA, FPutA}, std::nullopt, outcome.Value.Greeks.Greeks};
  ui->ExportPrices1->setEnabled(true);

  SetText(ui->EditCall, FloatToText(FCallE));
  SetText(ui->EditPut, FloatToText(FPutE));
  SetText(ui->EditCallA, FloatToText(FCallA));
  SetText(ui->EditPutA, FloatToText(FPutA));
  FSensitivities->Show(outcome.Value.Greeks);
  FDetailsPage->SetInputs(FInputs);
  FDoneState = InputState();
  FFailureNote.clear();
  UpdateResultNotes();
  SetPageShown(ui->TabSheetPlot, true);
  SetPageShown(ui->TabSheetDetails, true);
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
  // The chart comes first after the tab row.
  setTabOrder(ui->PageControl1->findChild<QTabBar*>(), &FPlotPage->Widget());
}

}  // namespace korvel
