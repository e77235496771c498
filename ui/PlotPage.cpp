#include "ui/PlotPage.h"

#include <QAction>
#include <QBuffer>
#include <QClipboard>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QImageWriter>
#include <QLabel>
#include <QLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QSvgGenerator>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/Convert.h"
#include "platform/FailureMessage.h"
#include "platform/Float.h"
#include "plot/PriceChart.h"
#include "pricing/FourPrices.h"
#include "ui/Application.h"
#include "ui/CommandRunner.h"
#include "ui/OnExit.h"
#include "ui/PlotBoxWidget.h"
#include "ui/SaveFile.h"

namespace korvel {

namespace {

constexpr int kPlotPoints = 100;

bool IsCancel(const std::exception_ptr& failure) {
  return failure && !FailureMessage(failure);
}

// The image formats a file name may ask for.
QStringList ImageSuffixes() {
  QStringList suffixes{QStringLiteral("svg")};
  for (const QByteArray& format : QImageWriter::supportedImageFormats())
    suffixes << QString::fromLatin1(format).toLower();
  return suffixes;
}

// The maximum price, read strictly: a text that is not a number fails.
double ReadMaxPrice(const QString& text) {
  return fp::ToDouble(TextToFloat(text.toStdString()));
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

  // The grace period of a background computation, then its progress.
  FGrace = new QTimer(overlay);
  FGrace->setSingleShot(true);
  QObject::connect(FGrace, &QTimer::timeout, overlay, [this] {
    FJobShown = FJob != nullptr;
    UpdateOverlay();
  });
  FRefresh = new QTimer(overlay);
  FRefresh->setInterval(kProgressRefreshMs);
  QObject::connect(FRefresh, &QTimer::timeout, overlay, [this] {
    if (FJob) FProgress->setValue(ProgressValue(FJob->Task.Control(), TotalSteps(FJob->Key)));
    PlaceOverlay();
  });
}

TPlotPage::~TPlotPage() {
  FWidget->Box().SetOnPaint(nullptr);
  FWidget->SetOnPaintFailure(nullptr);
  FJob.reset();  // cancels and waits
  // Takes a completion already posted for the job with it.
  delete FOverlay;
}

void TPlotPage::Install() {
  if (FInstalled) return;
  FInstalled = true;
  FWidget->Box().SetOnPaint([this](TPaintBox&) { Paint(); });
  FWidget->SetOnPaintFailure([this](std::exception_ptr failure) { OnPaintFailure(failure); });
}

bool TPlotPage::HasCurvesFor(const TPricingInputs& Inputs) const {
  return HasCurves() && SameInputs(FDone->Inputs, Inputs);
}

void TPlotPage::CopyImage() {
  QGuiApplication::clipboard()->setImage(FWidget->Picture());
}

void TPlotPage::SaveImageAs() {
  QString filter;
  const QString path = AskSaveFileName(
      FWidget, QObject::tr("Save Image"), QStringLiteral("korvel-chart.png"),
      QObject::tr("PNG image (*.png);;JPEG image (*.jpg *.jpeg);;SVG image (*.svg)"), &filter);
  if (!path.isEmpty()) SaveImage(WithFilterExtension(path, filter, ImageSuffixes()));
}

void TPlotPage::SaveImage(const QString& Path) {
  const QString suffix = QFileInfo(Path).suffix().toLower();
  if (suffix != "svg") {
    // The format the name asks for when Qt writes it, else PNG.
    const QByteArray format = ImageSuffixes().contains(suffix) ? suffix.toLatin1() : "png";
    constexpr int kQuality = 95;  // lossy formats: lines and text stay clean
    const QImage picture = FWidget->Picture();
    SaveFileAtomically(
        Path, [&](QIODevice& file) { return picture.save(&file, format.constData(), kQuality); });
    return;
  }
  // Drawn again, as vectors, by the same painting as on the screen.
  QBuffer svg;
  {
    QSvgGenerator generator;
    generator.setOutputDevice(&svg);
    generator.setSize(FWidget->size());
    generator.setViewBox(QRect(QPoint(0, 0), FWidget->size()));
    generator.setTitle(QObject::tr("Option prices"));
    QPainter painter(&generator);
    painter.fillRect(QRect(QPoint(0, 0), FWidget->size()),
                     FWidget->palette().color(FWidget->backgroundRole()));
    FWidget->PaintOn(painter);
  }
  SaveFileAtomically(Path, [&](QIODevice& file) { return file.write(svg.data()) == svg.size(); });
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

bool TPlotPage::Settled(const TKey& key) const {
  return (FDone && *FDone == key) || (FJob && FJob->Key == key) ||
         (FCancelled && *FCancelled == key);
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
  const TKey key = CurrentKey();
  FPainted = key;
  if (!FReplotting && !Settled(key)) Start(key);
  // Until new curves are handed over, the page shows the ones it has, unless
  // they could not be drawn.
  if (!HasCurves() || (FDrawFailure && !(*FDone == key))) return;
  try {
    DrawPriceCurves(FWidget->Box(), FCurves, FXMin, FXMax, FYMin, FYMax);
  } catch (...) {
    // The failure reaches OnPaintFailure after the paint event, when the
    // state may have changed: it belongs to this one.
    FDrawFailure = FailureMessage(std::current_exception());
    FDrawFailedFor = key;
    throw;
  }
  if (*FDone == key) FReported.reset();
  if (FDrawFailure) {
    FDrawFailure.reset();
    FDrawFailedFor.reset();
    QTimer::singleShot(0, FOverlay, [this] { UpdateOverlay(); });
  }
}

void TPlotPage::Start(const TKey& key) {
  StopBackground();
  FCancelled.reset();
  // Widgets change after the paint event, not inside it.
  QTimer::singleShot(0, FOverlay, [this] { UpdateOverlay(); });
  double maxPrice = 0;
  try {
    maxPrice = ReadMaxPrice(key.MaxText);
  } catch (...) {
    Settle(key, std::current_exception());
    ReportOnce(key, FDoneFailure);
    return;
  }
  ++FComputations;
  FJob = std::make_unique<TJob>(key, maxPrice, [this] { OnJobEnded(); });
  FJob->Task.Start(MakeWork(key, maxPrice), ComputeCurves);
  FJobShown = false;
  FGrace->start(kProgressDelayMs);
}

void TPlotPage::OnJobEnded() {
  if (FJob && FJob->Task.Ended()) FinishJob();
}

void TPlotPage::FinishJob() {
  const std::unique_ptr<TJob> job = std::move(FJob);
  FGrace->stop();
  FJobShown = false;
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
  // The engine comes back; what the computation made is dropped.
  FEngine = std::move(FJob->Task.Take().Value.Engine);
  FJob.reset();
  FGrace->stop();
  FJobShown = false;
}

void TPlotPage::Take(const TKey& key, double maxPrice, TOutcome<TCurveWork> outcome) {
  FEngine = std::move(outcome.Value.Engine);
  if (IsCancel(outcome.Failure)) {
    // Not restarted by paintings until something changes or Replot asks.
    FCancelled = key;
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
  } else if (FDone && FDoneFailure) {
    range =
        QObject::tr("No curves: %1").arg(ErrorBoxText(FailureMessage(FDoneFailure).value_or("")));
  }
  FWidget->setAccessibleDescription(curves + ' ' + range);
}

void TPlotPage::Settle(const TKey& key, std::exception_ptr failure) {
  FDone = key;
  FDoneFailure = std::move(failure);
  FDrawFailure.reset();
  FDrawFailedFor.reset();
  Describe();
}

void TPlotPage::ReportOnce(const TKey& key, std::exception_ptr failure) {
  if (FReported && *FReported == key) return;
  FReported = key;
  // Never from inside a paint event, nor on top of another modal window.
  QTimer::singleShot(0, FOverlay, [failure] { ReportWhenNoModal(failure); });
}

void TPlotPage::OnPaintFailure(std::exception_ptr failure) {
  UpdateOverlay();
  // Dropped when a later painting of the page has succeeded.
  if (!FDrawFailedFor || (FReported && *FDrawFailedFor == *FReported)) return;
  FReported = FDrawFailedFor;
  ReportWhenNoModal(failure);
}

void TPlotPage::Replot() {
  StopBackground();
  const TKey key = CurrentKey();
  // Replot reports its own failure; the repaints that follow stay silent.
  FPainted = key;
  FReported = key;
  FCancelled.reset();
  UpdateOverlay();  // one progress display at a time: the runner's

  if (!(FDone && *FDone == key)) {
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
    TOutcome<TCurveWork> outcome;
    {
      // Paintings meanwhile draw what the page has and start nothing.
      FReplotting = true;
      const TOnExit done([this] { FReplotting = false; });
      outcome = FRunner.Run<TCurveWork>(QObject::tr("Computing the price curves..."),
                                        TotalSteps(key), MakeWork(key, maxPrice), ComputeCurves);
    }
    const std::exception_ptr failure = outcome.Failure;
    Take(key, maxPrice, std::move(outcome));
    UpdateOverlay();
    if (failure) {
      FWidget->update();
      std::rethrow_exception(failure);
    }
  }
  if (FDoneFailure) std::rethrow_exception(FDoneFailure);
  try {
    FWidget->PaintNow();
  } catch (...) {
    UpdateOverlay();
    throw;
  }
  FReported.reset();
}

void TPlotPage::UpdateOverlay() {
  QString line;
  const bool progress = FJob && FJobShown;
  if (progress) {
    line = QObject::tr("Computing the price curves...");
  } else if (FCancelled) {
    line = QObject::tr("Cancelled. Press Replot to compute the curves.");
  } else if (FDone && FDoneFailure) {
    line = ErrorBoxText(FailureMessage(FDoneFailure).value_or(""));
  } else if (FDrawFailure) {
    line = ErrorBoxText(*FDrawFailure);
  }
  if (progress) {
    FProgress->setValue(ProgressValue(FJob->Task.Control(), TotalSteps(FJob->Key)));
    FRefresh->start();
    FWidget->setCursor(Qt::BusyCursor);
  } else {
    FRefresh->stop();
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
