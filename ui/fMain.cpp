#include "ui/fMain.h"

#include <QAccessible>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QScreen>
#include <QStatusBar>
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
#include "ui/ToolTip.h"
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

// What an input box holds, for its tooltip and its width.
enum class TInputKind { Price, Maturity, Percent, Count };

// The seven input boxes, in the order they stand on screen (the first
// column top down, then Periods): the text field they fill, the box and the
// label that names it.
struct TInputBox {
  std::string TInputTexts::*Text;
  QLineEdit* Ui::TForm1::*Edit;
  QLabel* Ui::TForm1::*Label;
  TInputKind Kind;
};
using U = Ui::TForm1;
using K = TInputKind;
const TInputBox kInputBoxes[] = {
    {&TInputTexts::EditStockPrice, &U::EditStockPrice, &U::Label1, K::Price},
    {&TInputTexts::EditStrikePrice, &U::EditStrikePrice, &U::Label2, K::Price},
    {&TInputTexts::EditMaturityTime, &U::EditMaturityTime, &U::Label3, K::Maturity},
    {&TInputTexts::EditInterestRate, &U::EditInterestRate, &U::Label4, K::Percent},
    {&TInputTexts::EditVolatility, &U::EditVolatility, &U::Label5, K::Percent},
    {&TInputTexts::EditDividend, &U::EditDividend, &U::Label11, K::Percent},
    {&TInputTexts::EditPeriods, &U::EditPeriods, &U::Label19, K::Count},
};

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
  // As the close box: a running command is cancelled first.
  connect(ui->Quit1, &QAction::triggered, this, &QWidget::close);
  connect(ui->About1, &QAction::triggered, this, on(&TForm1::About1Click));
  connect(ui->Help2, &QAction::triggered, this, on(&TForm1::Help2Click));
  // Enter in an input box runs its page's command; on a focused button it
  // presses it (autoDefault in the form).
  for (const TInputBox& box : kInputBoxes)
    connect((*ui).*box.Edit, &QLineEdit::returnPressed, this, on(&TForm1::ButtonCalcClick));
  connect(ui->EditMaxPrice, &QLineEdit::returnPressed, this, on(&TForm1::ButtonReplotClick));
  // The window's own changes of "Max Price" (the Plot page opened, Calculate
  // filling it in) redraw the chart. Typing waits for Enter or Replot, so
  // that a number half typed is neither computed nor reported.
  connect(ui->EditMaxPrice, &QLineEdit::textChanged, this, [this] {
    if (!ui->EditMaxPrice->isModified()) RunHandler([this] { FPlotPage->Refresh(); });
  });
  // The prices shown are marked as soon as the inputs differ from theirs.
  for (const TInputBox& box : kInputBoxes)
    connect((*ui).*box.Edit, &QLineEdit::textChanged, this, [this] { UpdateResultNotes(); });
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
  if (event->type() == QEvent::PaletteChange) {
    ApplyPaletteColours();
    // The stale colour is made from the palette.
    FMarkedStale.reset();
    UpdateResultNotes();
  }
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
  const QString mark(QChar::fromLatin1(DecimalSeparator()));
  const auto tip = [&](TInputKind kind) {
    switch (kind) {
      case TInputKind::Price:
        return tr("A price, with the decimal mark \"%1\".").arg(mark);
      case TInputKind::Maturity:
        return tr("Time to expiry in years, or in trading days when Days is selected (a year "
                  "has %1 trading days), with the decimal mark \"%2\".")
            .arg(QString::fromStdString(FloatToText(kTradingDaysPerYear)), mark);
      case TInputKind::Percent:
        return tr("Percent per year, with the decimal mark \"%1\".").arg(mark);
      case TInputKind::Count:
        break;
    }
    return tr("The number of lattice periods, a whole number.");
  };
  for (const TInputBox& box : kInputBoxes) {
    QLineEdit* edit = (*ui).*box.Edit;
    if (box.Kind != TInputKind::Count) SetText(edit, FloatToText(NumberFromText(Text(edit), '.')));
    edit->setToolTip(WrappedToolTip(tip(box.Kind)));
    ((*ui).*box.Label)->setBuddy(edit);
  }
  ui->EditMaxPrice->setToolTip(WrappedToolTip(
      tr("The largest stock price of the curves, with the decimal mark \"%1\".").arg(mark)));
  // The form's plain tooltip, wrapped like every other tooltip of the page.
  ui->CheckBoxInterpol->setToolTip(WrappedToolTip(ui->CheckBoxInterpol->toolTip()));

  // Each label names its box, for screen readers and for Alt+letter.
  const std::pair<QLabel*, QWidget*> buddies[] = {
      {ui->LabelCall, ui->EditCall},   {ui->Label6, ui->EditCallA},   {ui->Label7, ui->EditDeltaC},
      {ui->Label8, ui->EditGamma},     {ui->Label9, ui->EditVega},    {ui->Label10, ui->EditThetaC},
      {ui->Label14, ui->EditRhoC},     {ui->Label1Put, ui->EditPut},  {ui->Label13, ui->EditPutA},
      {ui->Label15, ui->EditDeltaP},   {ui->Label16, ui->EditThetaP}, {ui->Label17, ui->EditRhoP},
      {ui->Label18, ui->EditMaxPrice}, {ui->Label20, ui->SpinEdit1},  {ui->Label21, ui->SpinEdit2}};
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
  for (const TInputBox& box : kInputBoxes) {
    QLineEdit* edit = (*ui).*box.Edit;
    const bool count = box.Kind == TInputKind::Count;
    // Periods up to 9 digits, the largest count a lattice may have.
    const QString digits(count ? 9 : 8, QChar('0'));
    SetFixedEditWidth(edit, std::max(count ? kPeriodsWidth : kInputWidth,
                                     EditWidthFor(*edit, metrics.horizontalAdvance(digits))));
  }

  // Smaller than this, the chart's labels collide and the Plot page's bottom
  // row is cut; the layouts may need more with a larger font.
  constexpr QSize kLeast(560, 400);
  setMinimumSize(0, 0);
  ui->ClientArea->layout()->invalidate();
  setMinimumSize(kLeast.expandedTo(minimumSizeHint()));
  GrowForCalcPage();
}

void TForm1::GrowForCalcPage() {
  if (!isVisible()) return;
  const QWidget* stack = ui->TabSheetCalc->parentWidget();
  const QLayout* layout = ui->TabSheetCalc->layout();
  const int need = layout->hasHeightForWidth() ? layout->totalHeightForWidth(stack->width())
                                               : layout->totalSizeHint().height();
  const int lack = need - stack->height();
  if (lack <= 0) return;
  int height = this->height() + lack;
  if (const QScreen* screen = this->screen()) {
    const int frame = frameGeometry().height() - geometry().height();
    height = std::min(height, screen->availableGeometry().height() - frame);
  }
  if (height > this->height()) resize(width(), height);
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
  GrowForCalcPage();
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
  for (const TInputBox& box : kInputBoxes) state << ((*ui).*box.Edit)->text();
  state << QString::number(FTimeGroup->checkedId()) << QString::number(FKindGroup->checkedId());
  return state;
}

QStringList TForm1::ResultNotes(bool Stale) const {
  QStringList notes;
  for (size_t i = 0; i < std::size(kInputBoxes); ++i)
    for (const QString& note : {FUnreadable[i], FNegative[i]})
      if (!note.isEmpty()) notes << note;
  if (FLast) {
    const QString greeks = SensitivitiesNote(FLast->Inputs, FLast->Greeks);
    if (!greeks.isEmpty()) notes << greeks;
  }
  QString results;
  if (Stale) results = tr("Prices of the previous inputs.");
  if (!FFailureNote.isEmpty()) results += (results.isEmpty() ? "" : " ") + FFailureNote;
  if (!results.isEmpty()) notes << results;
  return notes;
}

void TForm1::UpdateResultNotes() {
  const bool stale = FLast && (!FFailureNote.isEmpty() || FLast->InputState != InputState());
  const QStringList notes = ResultNotes(stale);
  // At most three lines of notes, so that the page keeps its room; the line
  // about the results stays, the rest are listed in full in the tooltip.
  constexpr int kShownLines = 3;
  QStringList shown = notes;
  if (notes.size() > kShownLines) {
    const bool results = stale || !FFailureNote.isEmpty();
    const int room = kShownLines - (results ? 1 : 0);
    shown = notes.mid(0, room);
    shown << tr("\u2026 and %n more (all in this line's tooltip).", "",
                int(notes.size()) - room - (results ? 1 : 0));
    if (results) shown << notes.back();
  }
  ui->LabelStatus->setText(shown.join('\n'));
  ui->LabelStatus->setToolTip(notes.size() > kShownLines
                                  ? WrappedToolTip(notes.join('\n')).replace('\n', "<br>")
                                  : QString());
  ui->LabelStatus->setAccessibleDescription(notes.join('\n'));
  ui->LabelStatus->setVisible(!notes.isEmpty());
  GrowForCalcPage();

  if (FMarkedStale == stale) return;
  FMarkedStale = stale;
  for (QLineEdit* edit : {ui->EditCall, ui->EditPut, ui->EditCallA, ui->EditPutA}) {
    MarkStale(*edit, stale);
    edit->setAccessibleDescription(stale ? tr("Price of the previous inputs") : QString());
  }
  if (FSensitivities) FSensitivities->MarkStale(stale);
}

void TForm1::Announce(const QString& Shown, const QString& Outcome) {
  QStatusBar* bar = ui->StatusBar1;
  // The bar would cut a long line, numbers too: it shows a short one, and
  // the boxes and the line below the results hold the rest.
  bar->showMessage(Shown);
  // The same outcome again is told again, still in one event.
  if (bar->accessibleName() != Outcome) {
    bar->setAccessibleName(Outcome);
  } else {
    QAccessibleEvent event(bar, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
  }
}

void TForm1::NoteNegativeInputs() {
  for (size_t i = 0; i < std::size(kInputBoxes); ++i) {
    const TInputBox& box = kInputBoxes[i];
    const QString text = ((*ui).*box.Edit)->text().trimmed();
    FNegative[i].clear();
    if (!text.startsWith('-')) continue;
    const QString label = PlainLabel((*ui).*box.Label);
    if (box.Edit == &U::EditStockPrice)
      FNegative[i] = tr("%1: %2 is below 0; no stock has this price.").arg(label, text);
    else if (box.Edit == &U::EditStrikePrice)
      FNegative[i] = tr("%1: %2 is below 0; no option has this strike.").arg(label, text);
    else if (box.Edit == &U::EditVolatility)
      FNegative[i] =
          tr("%1: %2 is priced as %3 (only its square enters).").arg(label, text, text.mid(1));
  }
}

void TForm1::NoteCalcFailure(std::exception_ptr failure) {
  FFailureNote = FailureNote(failure, FInputs.Periods);
  UpdateResultNotes();
  const bool cancelled = !FailureMessage(failure);
  Announce(cancelled ? tr("Calculate was cancelled.") : tr("Calculate failed."), FFailureNote);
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
  KORVEL_ASSERT(FLast.has_value(), "Nothing to export before the first Calculate");
  TPriceExport exported = FLast->Export();
  if (FPlotPage->HasCurvesFor(exported.Inputs)) exported.Curves = FPlotPage->Curves();
  const QByteArray text = QByteArray::fromStdString(PricesCsv(exported));
  SaveUserFile(Path, text);
}

void TForm1::ReadInputs() {
  TInputTexts texts;
  for (const TInputBox& box : kInputBoxes) texts.*box.Text = Text((*ui).*box.Edit);
  texts.RadioGroupTime = FTimeGroup->checkedId();
  texts.EditMaxPrice = Text(ui->EditMaxPrice);
  // The maximum price may be filled in before a later field fails.
  const TOnExit writeBack([&] { SetText(ui->EditMaxPrice, texts.EditMaxPrice); });
  // The boxes whose text becomes 1, said on the Calc page in the boxes'
  // order.
  const std::vector<TUnreadableInput> unreadable = UnreadableInputs(texts);
  for (size_t i = 0; i < std::size(kInputBoxes); ++i) {
    const TInputBox& box = kInputBoxes[i];
    FUnreadable[i].clear();
    FNegative[i].clear();
    for (const TUnreadableInput& input : unreadable)
      if (((*ui).*box.Edit)->objectName() == QLatin1String(input.Control))
        FUnreadable[i] =
            UnreadableNote(PlainLabel((*ui).*box.Label), QString::fromStdString(input.Text),
                           input.Count, DecimalSeparator());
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
  // A box whose text stays is not rewritten: no change for assistive
  // technology to report, and the cursor stays where it was.
  for (const TInputBox& box : kInputBoxes) {
    QLineEdit* edit = (*ui).*box.Edit;
    const QString text = QString::fromStdString(texts.*box.Text);
    if (edit->text() != text) SetText(edit, texts.*box.Text);
  }
}

void TForm1::ButtonCalcClick() {
  // The Plot page follows the record read here, also when Calculate fails
  // after reading some of it.
  const TOnExit followInputs([this] { RunHandler([this] { FPlotPage->Refresh(); }); });
  ReadInputs();
  ShowInputs();
  NoteNegativeInputs();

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
  if (outcome.Failure) {
    NoteCalcFailure(outcome.Failure);
    std::rethrow_exception(outcome.Failure);
  }
  const double* prices = outcome.Value.Prices.Prices;
  FLast = TLastCalculation{FInputs,
                           {prices[0], prices[1], prices[2], prices[3]},
                           std::move(outcome.Value.Greeks),
                           InputState()};
  ui->ExportPrices1->setEnabled(true);

  QLineEdit* const boxes[4] = {ui->EditCall, ui->EditPut, ui->EditCallA, ui->EditPutA};
  for (size_t i = 0; i < 4; ++i) SetText(boxes[i], FloatToText(FLast->Prices[i]));
  FSensitivities->Show(FLast->Greeks);
  FDetailsPage->SetInputs(FLast->Inputs);
  FFailureNote.clear();
  FMarkedStale.reset();
  UpdateResultNotes();
  const char* const names[4] = {QT_TR_NOOP("European call"), QT_TR_NOOP("European put"),
                                QT_TR_NOOP("American call"), QT_TR_NOOP("American put")};
  QStringList told;
  for (size_t i = 0; i < 4; ++i) told << tr(names[i]) + ' ' + boxes[i]->text();
  Announce(tr("Calculate completed."), told.join(", ") + '.');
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
