#include "ui/PlotPage.h"

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/Convert.h"
#include "platform/Exceptions.h"
#include "platform/FailureMessage.h"
#include "platform/Float.h"
#include "plot/PriceChart.h"
#include "pricing/FourPrices.h"
#include "ui/Application.h"
#include "ui/ChartImage.h"
#include "ui/CommandRunner.h"
#include "ui/PlotBoxWidget.h"

namespace korvel {

namespace {

constexpr int kPlotPoints = 100;

bool IsCancel(const std::exception_ptr& failure) {
  return failure && !FailureMessage(failure);
}

// The maximum price, read strictly: a text that is not a number fails, and
// so does one that is no price: the curves run from a hundredth of it up to
// it, over stock prices above 0.
double ReadMaxPrice(const QString& text) {
  const double price = fp::ToDouble(TextToFloat(text.toStdString()));
  if (!(price > 0))
    throw Exception(
        QObject::tr("Max Price must be above 0, not %1").arg(text.trimmed()).toStdString());
  return price;
}

}  // namespace

struct TPlotPage::TJob {
  TJob(TKey key, double maxPrice, std::function<void()> onEnded)
      : Key(std::move(key)), MaxPrice(maxPrice), Task(std::move(onEnded)) {}
  TKey Key;
  double MaxPrice;
  TBackgroundTask<TCurveWork> Task;
};

bool TPlotPage::TKey::operator==(const TKey& other) const {
  return SameInputs(Inputs, other.Inputs) && MaxText == other.MaxText;
}

TPlotPage::TPlotPage(QWidget& Panel, TPlotPageSources Sources, TCommandRunner& Runner)
    : FSources(std::move(Sources)),
      FRunner(Runner),
      FEngine(std::make_unique<TCurveEngine>()),
      FCurves(MakeCurveVectors(kPlotPoints)) {
  FWidget = new TPlotBoxWidget(&Panel);
  FWidget->setObjectName("PlotBox");
  Panel.layout()->addWidget(FWidget);
  TPlotBox2D& box = FWidget->Box();
  SetUpPriceChart(box);
  // The American curves dashed: each pair stays apart where the curves
  // overlap, and without colour vision.
  FWidget->SetDashedColors({kGray, kGreen});
  FWidget->setFocusPolicy(Qt::StrongFocus);
  FWidget->setAccessibleName(QObject::tr("Price chart"));
  box.SetRange(FXMin, FXMax, FYMin, FYMax);
  box.DrawFrame();

  // The chart as a picture, from its context menu.
  FWidget->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* copy = new QAction(QObject::tr("Copy Image"), FWidget);
  copy->setObjectName("CopyImage");
  copy->setShortcut(QKeySequence::Copy);
  copy->setShortcutContext(Qt::WidgetShortcut);
  QObject::connect(copy, &QAction::triggered, FWidget,
                   [this] { RunHandler([this] { CopyImage(); }); });
  auto* save = new QAction(QObject::tr("Save Image..."), FWidget);
  save->setObjectName("SaveImage");
  QObject::connect(save, &QAction::triggered, FWidget,
                   [this] { RunHandler([this] { SaveImageAs(); }); });
  FWidget->addActions({copy, save});

  auto* overlay = new QFrame(&Panel);
  overlay->setObjectName("PlotProgress");
  overlay->setFrameShape(QFrame::StyledPanel);
  overlay->setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(overlay);
  FOverlayText = new QLabel(overlay);
  FOverlayText->setObjectName("PlotMessage");
  FOverlayText->setAlignment(Qt::AlignCenter);
  FOverlayText->setWordWrap(true);
  FProgress = new QProgressBar(overlay);
  FProgress->setRange(0, kProgressRange);
  FProgress->setMinimumWidth(240);
  FProgress->setAccessibleName(QObject::tr("Progress of the price curves"));
  FCancelButton = new QPushButton(QObject::tr("Cancel"), overlay);
  FCancelButton->setObjectName("PlotCancel");
  layout->addWidget(FOverlayText);
  layout->addWidget(FProgress);
  layout->addWidget(FCancelButton, 0, Qt::AlignHCenter);
  overlay->hide();
  FOverlay = overlay;
  Describe();
  QObject::connect(FCancelButton, &QPushButton::clicked, overlay,
                   [this] { RunHandler([this] { CancelBackground(); }); });
  // Escape cancels too, wherever the focus is on the page (while the
  // progress shows, and in the moment before).
  FEscape = new QShortcut(QKeySequence(Qt::Key_Escape), &Panel);
  FEscape->setContext(Qt::WindowShortcut);
  FEscape->setEnabled(false);
  QObject::connect(FEscape, &QShortcut::activated, overlay,
                   [this] { RunHandler([this] { CancelBackground(); }); });

  // The grace period of a background computation, then its progress.
  FGrace = new QTimer(overlay);
  FGrace->setSingleShot(true);
  QObject::connect(FGrace, &QTimer::timeout, overlay, [this] { UpdateOverlay(); });
  FProgressTick = new QTimer(overlay);
  FProgressTick->setInterval(kProgressRefreshMs);
  QObject::connect(FProgressTick, &QTimer::timeout, overlay, [this] {
    if (FJob) FProgress->setValue(ProgressValue(FJob->Task.Control(), TotalSteps(FJob->Key)));
    PlaceOverlay();
  });

  // Shown or resized, the chart takes up what changed meanwhile (a text
  // typed into the maximum price, say). After the event: a page selected is
  // shown before the window sets its maximum price.
  FWidget->SetOnShape(
      [this] { QTimer::singleShot(0, FOverlay, [this] { RunHandler([this] { Refresh(); }); }); });
}

TPlotPage::~TPlotPage() {
  FWidget->Box().SetOnPaint(nullptr);
  FWidget->SetOnPaintFailure(nullptr);
  FWidget->SetOnShape(nullptr);
  FJob.reset();  // cancels and waits
  // Takes a completion already posted for the job with it.
  delete FOverlay;
}

void TPlotPage::Install() {
  if (FInstalled) return;
  FInstalled = true;
  FWidget->Box().SetOnPaint([this](TPaintBox&) { Paint(); });
  FWidget->SetOnPaintFailure([this](std::exception_ptr failure) { OnPaintFailure(failure); });
  Refresh();
  FWidget->update();
}

bool TPlotPage::HasCurvesFor(const TPricingInputs& Inputs) const {
  return HasCurves() && SameInputs(FCurvesKey->Inputs, Inputs);
}

void TPlotPage::CopyImage() {
  CopyChartImage(*FWidget);
}

void TPlotPage::SaveImageAs() {
  SaveChartImageAs(*FWidget);
}

void TPlotPage::SaveImage(const QString& Path) {
  SaveChartImage(*FWidget, Path);
}

TPlotBox2D& TPlotPage::PlotBox() {
  return FWidget->Box();
}

TCurveEngine& TPlotPage::Engine() {
  KORVEL_ASSERT(FEngine != nullptr, "The curve engine is computing");
  return *FEngine;
}

TPlotPage::TKey TPlotPage::CurrentKey() const {
  return {FSources.Inputs(), FSources.MaxPriceText()};
}

bool TPlotPage::HasCurvesOf(const TKey& key) const {
  return FCurvesKey && *FCurvesKey == key;
}

uint64_t TPlotPage::TotalSteps(const TKey& key) const {
  return static_cast<uint64_t>(kPlotPoints) * FourPricesSteps(key.Inputs.Periods);
}

TPlotPage::TCurveWork TPlotPage::MakeWork(const TKey& key, double maxPrice) {
  return {std::move(FEngine), MakeCurveVectors(kPlotPoints), key.Inputs, maxPrice};
}

void TPlotPage::ComputeCurves(TWorkControl& control, TCurveWork& work) {
  work.Engine->Compute(work.Inputs, work.MaxPrice, work.Curves, &control);
}

void TPlotPage::Paint() {
  // The kept curves, unless they are not a success's, or they could not be
  // drawn and another state is under way.
  if (!FCurvesKey || (FDrawFailure && FState != TPlotState::Shown)) return;
  try {
    DrawPriceCurves(FWidget->Box(), FCurves, FXMin, FXMax, FYMin, FYMax);
  } catch (...) {
    // The failure reaches OnPaintFailure after the paint event, when the
    // state may have changed: it belongs to this one.
    FDrawFailure = TDrawFailure{FailureMessage(std::current_exception()).value_or(""), FKey};
    throw;
  }
  if (FState == TPlotState::Shown) FReports.Last.reset();
  if (FDrawFailure) {
    FDrawFailure.reset();
    // Widgets change after the paint event, not inside it.
    QTimer::singleShot(0, FOverlay, [this] { UpdateOverlay(); });
  }
}

void TPlotPage::Refresh() {
  // Nothing is computed for a chart nobody sees, and Replot settles the
  // state it computes itself.
  if (!FInstalled || !FWidget->isVisible()) return;
  if (FState == TPlotState::Computing && !FJob) return;
  const TKey key = CurrentKey();
  if (FState != TPlotState::Idle && FKey == key) return;
  if (HasCurvesOf(key)) {
    // Back to the state whose curves the page still has.
    StopBackground();
    Enter(TPlotState::Shown, key);
    UpdateOverlay();
    FWidget->update();
    return;
  }
  Start(key);
}

void TPlotPage::Enter(TPlotState state, const TKey& key) {
  FState = state;
  FKey = key;
  Describe();
}

void TPlotPage::Start(const TKey& key) {
  StopBackground();
  Enter(TPlotState::Computing, key);
  try {
    const double maxPrice = ReadMaxPrice(key.MaxText);
    ++FComputations;
    FJob = std::make_unique<TJob>(key, maxPrice, [this] { OnJobEnded(); });
    FJob->Task.Start(MakeWork(key, maxPrice), ComputeCurves);
  } catch (...) {
    FJob.reset();
    if (!FEngine) FEngine = std::make_unique<TCurveEngine>();
    Settle(key, std::current_exception());
    ReportOnce(key, FFailure);
    UpdateOverlay();
    FWidget->update();
    return;
  }
  FGrace->start(kProgressDelayMs);
  UpdateOverlay();
}

void TPlotPage::OnJobEnded() {
  if (FJob && FJob->Task.Ended()) FinishJob();
}

void TPlotPage::FinishJob() {
  const std::unique_ptr<TJob> job = std::move(FJob);
  FGrace->stop();
  TOutcome<TCurveWork> outcome = job->Task.Take();
  const std::exception_ptr failure = outcome.Failure;
  Take(job->Key, job->MaxPrice, std::move(outcome));
  if (failure && !IsCancel(failure)) ReportOnce(job->Key, failure);
  UpdateOverlay();
  FWidget->update();
}

bool TPlotPage::WaitForBackground(int Ms) {
  if (!FJob) return true;
  if (!FJob->Task.Wait(Ms)) return false;
  FinishJob();
  return true;
}

void TPlotPage::CancelBackground() {
  if (!FJob) return;
  FJob->Task.Cancel();
  WaitForBackground();
}

void TPlotPage::StopBackground() {
  if (!FJob) return;
  FJob->Task.Cancel();
  FJob->Task.Wait();
  // The engine comes back; what the computation made is dropped. The
  // caller enters the next state.
  FEngine = std::move(FJob->Task.Take().Value.Engine);
  FJob.reset();
  FGrace->stop();
}

void TPlotPage::Take(const TKey& key, double maxPrice, TOutcome<TCurveWork> outcome) {
  FEngine = std::move(outcome.Value.Engine);
  if (IsCancel(outcome.Failure)) {
    // Not started again until something changes or Replot asks; the curves
    // of the state before stay.
    Enter(TPlotState::Cancelled, key);
    return;
  }
  // The stock prices and curves as far as they got, also when a point failed.
  FCurves = std::move(outcome.Value.Curves);
  FXMin = 0;
  FXMax = maxPrice;
  Settle(key, outcome.Failure);
}

void TPlotPage::Describe() {
  const QString curves = QObject::tr(
      "Four curves of option prices against the stock price: European call red, European put "
      "blue, both solid lines; American call gray, American put green, both dashed lines.");
  QString range = QObject::tr("No curves yet.");
  if (HasCurves()) {
    double low = 0;
    double high = 0;
    try {
      MinMax(FCurves.CallE, low, high, true);
      MinMax(FCurves.PutE, low, high, false);
      MinMax(FCurves.CallA, low, high, false);
      MinMax(FCurves.PutA, low, high, false);
      range = QObject::tr("Stock prices from %1 to %2; prices from %3 to %4.")
                  .arg(QString::fromStdString(FloatToText(FCurves.X->GetItem(FCurves.X->Low()))),
                       QString::fromStdString(FloatToText(FXMax)),
                       QString::fromStdString(FloatToText(low)),
                       QString::fromStdString(FloatToText(high)));
    } catch (...) {
      range = QObject::tr("The curves could not be measured.");
    }
  } else if (FFailure) {
    range = QObject::tr("No curves: %1").arg(ErrorBoxText(FailureMessage(FFailure).value_or("")));
  }
  // Curves kept while another state is computed or was cancelled are not
  // those of the inputs and maximum price now.
  if (HasCurves() && !HasCurvesOf(FKey)) {
    range += ' ';
    range += FState == TPlotState::Cancelled
                 ? QObject::tr(
                       "These are the curves of the previous inputs: the computation "
                       "for the current ones was cancelled.")
                 : QObject::tr("These are the curves of the previous inputs.");
  } else if (!HasCurves() && FState == TPlotState::Cancelled) {
    range = QObject::tr("No curves: the computation was cancelled.");
  }
  FWidget->setAccessibleDescription(curves + ' ' + range);
}

void TPlotPage::Settle(const TKey& key, std::exception_ptr failure) {
  // A failure leaves curves as far as they got, not drawn; one that comes
  // before the computation leaves the old ones, not drawn either.
  Enter(failure ? TPlotState::Failed : TPlotState::Shown, key);
  FFailure = std::move(failure);
  if (FFailure)
    FCurvesKey.reset();
  else
    FCurvesKey = key;
  FDrawFailure.reset();
  Describe();
}

void TPlotPage::ReportOnce(const TKey& key, std::exception_ptr failure) {
  if (FReports.Reported(key)) return;
  FReports.Last = key;
  // Never from inside an event or a change of a control, nor on top of
  // another modal window. Dropped when the page has moved on to another
  // state meanwhile, or Replot has answered for this one.
  QTimer::singleShot(0, FOverlay, [this, key, failure, replots = FReports.Replots] {
    if (FKey == key && replots == FReports.Replots) ReportWhenNoModal(failure);
  });
}

void TPlotPage::OnPaintFailure(std::exception_ptr failure) {
  UpdateOverlay();
  // Dropped when a later painting of the page has succeeded.
  if (!FDrawFailure || FReports.Reported(FDrawFailure->Key)) return;
  FReports.Last = FDrawFailure->Key;
  ReportWhenNoModal(failure);
}

void TPlotPage::Replot() {
  StopBackground();
  const TKey key = CurrentKey();
  // Replot reports its own failure, also of a state whose report is still
  // on its way; the repaints that follow stay silent.
  FReports.Last = key;
  ++FReports.Replots;

  if (FState == TPlotState::Failed && FKey == key) std::rethrow_exception(FFailure);
  if (HasCurvesOf(key)) {
    Enter(TPlotState::Shown, key);  // also after a cancel of another state
    UpdateOverlay();
  } else {
    Enter(TPlotState::Computing, key);
    UpdateOverlay();  // one progress display at a time: the runner's
    double maxPrice = 0;
    try {
      maxPrice = ReadMaxPrice(key.MaxText);
    } catch (...) {
      Settle(key, std::current_exception());
      UpdateOverlay();
      FWidget->update();
      throw;
    }
    ++FComputations;
    // Computing without a background job: paintings and changes meanwhile
    // leave the state to this computation.
    TOutcome<TCurveWork> outcome =
        FRunner.Run<TCurveWork>(QObject::tr("Computing the price curves..."), TotalSteps(key),
                                MakeWork(key, maxPrice), ComputeCurves);
    const std::exception_ptr failure = outcome.Failure;
    Take(key, maxPrice, std::move(outcome));
    UpdateOverlay();
    if (failure) {
      FWidget->update();
      std::rethrow_exception(failure);
    }
  }
  try {
    FWidget->PaintNow();
  } catch (...) {
    UpdateOverlay();
    throw;
  }
  FReports.Last.reset();
}

void TPlotPage::UpdateOverlay() {
  // The line of the last outcome stays while the next state is computed,
  // until its progress shows.
  const bool progress = FJob && !FGrace->isActive();
  FEscape->setEnabled(FJob != nullptr);
  QString line;
  if (progress) {
    line = QObject::tr("Computing the price curves...");
  } else if (FState == TPlotState::Cancelled) {
    // Curves still drawn are not those of the inputs now: said on the page
    // as in the chart's description.
    line = HasCurves() ? QObject::tr(
                             "Cancelled: the curves shown are of the previous inputs. "
                             "Press Replot to compute the new ones.")
                       : QObject::tr("Cancelled. Press Replot to compute the curves.");
  } else if (FFailure) {
    line = ErrorBoxText(FailureMessage(FFailure).value_or(""));
  } else if (FDrawFailure) {
    line = ErrorBoxText(FDrawFailure->Message);
  }
  if (progress) {
    FProgress->setValue(ProgressValue(FJob->Task.Control(), TotalSteps(FJob->Key)));
    FProgressTick->start();
    FWidget->setCursor(Qt::BusyCursor);
  } else {
    FProgressTick->stop();
    FWidget->unsetCursor();
  }
  FProgress->setVisible(progress);
  FCancelButton->setVisible(progress);
  FOverlayText->setText(line);
  FOverlay->setVisible(!line.isEmpty());
  if (line.isEmpty()) return;
  FOverlay->raise();
  PlaceOverlay();
}

void TPlotPage::PlaceOverlay() {
  const QWidget* panel = FOverlay->parentWidget();
  FOverlay->setMaximumWidth(std::max(1, panel->width() - 20));
  FOverlay->adjustSize();
  FOverlay->move((panel->width() - FOverlay->width()) / 2,
                 (panel->height() - FOverlay->height()) / 2);
}

}  // namespace korvel
