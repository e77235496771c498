/*
 * Turns the form's current inputs into drawn curves, keyed by a snapshot of the input record and
 * the maximum-price text. Paint reuses the result stored under that key or starts a worker thread,
 * while Replot runs the same engine through the form's command work. Both routes end in Finish,
 * which files the outcome under its key as done, failed or cancelled. The engine is shared, so
 * StopBackground joins a running job before another computation begins.
 */
#include "ui/PlotPainter.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <bit>
#include <chrono>

#include "platform/Convert.h"
#include "platform/Float.h"
#include "pricing/FourPrices.h"
#include "ui/Application.h"
#include "ui/OnExit.h"
#include "ui/PlotBoxWidget.h"
#include "ui/WorkRunner.h"
#include "ui/fMain.h"
#include "ui_fMain.h"

namespace korvel {

namespace {

constexpr int kPollMs = 50;

// Unlike ==, this lets a NaN match a NaN of the same bits, so a key holding one still equals
// itself and its stored result is found again.
bool SameBits(double a, double b) {
  return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

// An exception_ptr shows its type only when rethrown, hence the throw and catch here. Null stands
// for success and so is no cancel.
bool IsCancel(const std::exception_ptr& failure) {
  if (!failure) return false;
  try {
    std::rethrow_exception(failure);
  } catch (const ECancelled&) {
    return true;
  } catch (...) {
    return false;
  }
}

uint64_t TotalSteps(const TPricingInputs& inputs, const TCurveVectors& curves) {
  const auto points = static_cast<uint64_t>(curves.X->High() - curves.X->Low() + 1);
  // Both bounds are inclusive: Low 0 and High 50 make 51 points, each costing the steps of one
  // four-price calculation.
  return points * FourPricesSteps(inputs.Periods);
}

}  // namespace

bool TPlotPainter::TKey::operator==(const TKey& other) const {
  const TPricingInputs& a = Inputs;
  const TPricingInputs& b = other.Inputs;
  // Bit for bit: the curves of -0 and +0 inputs need not be the same.
  return SameBits(a.StockPrice, b.StockPrice) && SameBits(a.StrikePrice, b.StrikePrice) &&
         SameBits(a.Volatility, b.Volatility) && SameBits(a.InterestRate, b.InterestRate) &&
         SameBits(a.MaturityTime, b.MaturityTime) && SameBits(a.DividendYield, b.DividendYield) &&
         a.Periods == b.Periods && a.Kind == b.Kind && MaxText == other.MaxText;
}

TPlotPainter::TPlotPainter(TForm1& form) : FForm(form) {
  QWidget* panel = form.ui->PanelBox;
  auto* overlay = new QFrame(panel);
  overlay->setObjectName("PlotProgress");
  overlay->setFrameShape(QFrame::StyledPanel);
  overlay->setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(overlay);
  FOverlayText = new QLabel(overlay);
  FOverlayText->setAlignment(Qt::AlignCenter);
  FProgress = new QProgressBar(overlay);
  FProgress->setRange(0, kProgressRange);
  FProgress->setMinimumWidth(240);
  FCancelButton = new QPushButton(QObject::tr("Cancel"), overlay);
  FCancelButton->setObjectName("PlotCancel");
  layout->addWidget(FOverlayText);
  layout->addWidget(FProgress);
  layout->addWidget(FCancelButton, 0, Qt::AlignHCenter);
  overlay->hide();
  FOverlay = overlay;
  // The overlay is the context of both connections, so deleting it in the destructor also ends the
  // callbacks that hold this.
  QObject::connect(FCancelButton, &QPushButton::clicked, overlay,
                   [this] { RunHandler([this] { CancelBackground(); }); });

  FPoll = new QTimer(overlay);
  FPoll->setInterval(kPollMs);
  QObject::connect(FPoll, &QTimer::timeout, overlay, [this] {
    if (!FBackground) return;
    FProgress->setValue(
        ProgressValue(FBackground->Control, TotalSteps(FBackground->Key.Inputs, FForm.FCurves)));
    // Centred again at each tick, since the panel may have been resized while the job runs.
    PlaceOverlay();
  });
}

TPlotPainter::~TPlotPainter() {
  TPlotBoxWidget& widget = FForm.PlotBoxWidget();
  // The callbacks go first, so that no painting can start a new job once the old one is stopped.
  widget.Box().SetOnPaint(nullptr);
  widget.SetOnPaintFailure(nullptr);
  StopBackground();
  // Takes a completion already posted by the worker with it.
  delete FOverlay;
}

void TPlotPainter::Install() {
  if (FInstalled) return;
  FInstalled = true;
  TPlotBoxWidget& widget = FForm.PlotBoxWidget();
  widget.Box().SetOnPaint([this](TPaintBox&) { Paint(); });
  widget.SetOnPaintFailure([this](std::exception_ptr failure) { OnPaintFailure(failure); });
}

TPlotPainter::TKey TPlotPainter::CurrentKey() const {
  return {FForm.FInputs, FForm.ui->EditMaxPrice->text()};
}

double TPlotPainter::ReadRange(const TKey& key) {
  // Strict: a maximum price that is not a number fails before anything changes.
  const double maxPrice = fp::ToDouble(TextToFloat(key.MaxText.toStdString()));
  FForm.FXMax = maxPrice;
  FForm.FXMin = 0;
  return maxPrice;
}

void TPlotPainter::Paint() {
  if (FReplotting) return;  // drawn when Replot's curves are done
  const TKey key = CurrentKey();
  // Recorded before ReadRange can throw, because OnPaintFailure identifies the failing state by
  // it.
  FPainted = key;
  const double maxPrice = ReadRange(key);

  if (!(FDone && *FDone == key)) {
    if (FBackground && FBackground->Key == key) return;  // its progress shows
    if (FCancelled && *FCancelled == key) return;        // until the user asks again
    StartBackground(key, maxPrice);
    // Short work is drawn in this painting, without a flash of progress.
    if (FBackground->EndedFuture.wait_for(std::chrono::milliseconds(kProgressDelayMs)) !=
        std::future_status::ready) {
      // Widgets are shown after the paint event, not from inside it.
      QTimer::singleShot(0, FOverlay, [this] {
        // The job may have been finished or stopped before the event loop gets here; showing
        // progress then would leave an overlay with nothing to end it.
        if (FBackground) ShowProgress(true);
      });
      return;
    }
    // Takes the result now; the completion this job has posted finds no job later and only asks
    // for a repaint.
    FinishBackground();
    if (!(FDone && *FDone == key)) return;
  }
  // A stored failure is thrown at each painting of its state, and OnPaintFailure drops the
  // repeats.
  if (FDoneFailure) std::rethrow_exception(FDoneFailure);
  DrawPriceCurves(FForm.PlotBox(), FForm.FCurves, FForm.FXMin, FForm.FXMax, FForm.FYMin,
                  FForm.FYMax);
  FReported.reset();
}

void TPlotPainter::OnPaintFailure(std::exception_ptr failure) {
  if (FPainted && FReported && *FPainted == *FReported) return;
  FReported = FPainted;
  ReportFailure(failure);
}

void TPlotPainter::Replot() {
  // Comes before anything that can throw, so a bad maximum price still ends the running job.
  StopBackground();
  const TKey key = CurrentKey();
  // Replot reports its own failure; the repaints that follow stay silent.
  FPainted = key;
  FReported = key;
  const double maxPrice = ReadRange(key);

  if (!(FDone && *FDone == key)) {
    // The computation may leave the curves half written, so the old key must stop vouching for
    // them before it starts.
    FDone.reset();
    FCancelled.reset();
    ++FComputations;
    std::exception_ptr failure;
    {
      // Paintings meanwhile leave the engine to this computation.
      FReplotting = true;
      // Cleared on leaving the block even by an exception; left set, it would make every later
      // Paint return at once.
      const TOnExit done([this] { FReplotting = false; });
      FForm.RunCommandWork(QObject::tr("Computing the price curves..."),
                           TotalSteps(key.Inputs, FForm.FCurves), [&](TWorkControl& work) {
                             try {
                               FEngine.Compute(key.Inputs, maxPrice, FForm.FCurves, &work);
                             } catch (...) {
                               // Held back so that Finish can file the outcome before the caller
                               // sees the exception.
                               failure = std::current_exception();
                             }
                           });
    }
    Finish(key, failure);
    if (failure) std::rethrow_exception(failure);
  }
  if (FDoneFailure) std::rethrow_exception(FDoneFailure);
  // FDone now matches the key, so this painting draws the stored curves instead of starting a job.
  FForm.PlotBoxWidget().PaintNow();
  FReported.reset();
}

void TPlotPainter::Finish(const TKey& key, std::exception_ptr failure) {
  if (IsCancel(failure)) {
    // Not restarted by paintings until something changes or Replot asks.
    FCancelled = key;
    ShowCancelled();
    FForm.PlotBoxWidget().update();
    return;
  }
  FDone = key;
  FDoneFailure = failure;
}

void TPlotPainter::StartBackground(const TKey& key, double maxPrice) {
  StopBackground();
  FDone.reset();
  ++FComputations;
  // Built in place and never moved, because the worker holds a reference to it until joined.
  TJob& job = FBackground.emplace();
  job.Key = key;
  const TPricingInputs inputs = key.Inputs;
  const TCurveVectors curves = FForm.FCurves;
  QObject* const context = FOverlay;
  job.Thread = std::jthread([this, &job, inputs, maxPrice, curves, context] {
    try {
      FEngine.Compute(inputs, maxPrice, curves, &job.Control);
    } catch (...) {
      // Stored before Ended is set, so whoever sees the future ready can read it. An exception
      // leaving the thread function would terminate the program.
      job.Failure = std::current_exception();
    }
    // Signalled before the completion is posted: in the other order FinishBackground could run too
    // early, find the future not ready and leave the job unfinished.
    job.Ended.set_value();
    QMetaObject::invokeMethod(
        context,
        [this] {
          FinishBackground();
          FForm.PlotBoxWidget().update();
        },
        Qt::QueuedConnection);
  });
}

void TPlotPainter::FinishBackground() {
  if (!FBackground) return;
  if (FBackground->EndedFuture.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
    return;  // a completion posted by a job that has since been replaced
  FBackground->Thread.join();
  // Copied out because the reset below destroys the job that holds them.
  const TKey key = FBackground->Key;
  const std::exception_ptr failure = FBackground->Failure;
  FBackground.reset();
  // Must precede Finish: for a cancelled job Finish shows the overlay with its message, which this
  // call would hide again.
  ShowProgress(false);
  Finish(key, failure);
}

void TPlotPainter::ShowCancelled() {
  FOverlayText->setText(QObject::tr("Cancelled. Press Replot to compute the curves."));
  FProgress->hide();
  FCancelButton->hide();
  FOverlay->show();
  FOverlay->raise();
  PlaceOverlay();
}

void TPlotPainter::WaitForBackground() {
  if (!FBackground) return;
  FBackground->EndedFuture.wait();
  FinishBackground();
}

void TPlotPainter::CancelBackground() {
  if (!FBackground) return;
  // The outcome still goes through Finish, so a job that completes before it notices the request
  // counts as done, not cancelled.
  FBackground->Control.RequestCancel();
  WaitForBackground();
}

// Discards the outcome, unlike CancelBackground: no key is filed as done or cancelled, so a later
// painting may compute the same state again.
void TPlotPainter::StopBackground() {
  if (!FBackground) return;
  FBackground->Control.RequestCancel();
  FBackground->Thread.join();
  FBackground.reset();
  ShowProgress(false);
}

void TPlotPainter::ShowProgress(bool visible) {
  TPlotBoxWidget& widget = FForm.PlotBoxWidget();
  if (!visible) {
    FPoll->stop();
    FOverlay->hide();
    widget.unsetCursor();
    return;
  }
  FOverlayText->setText(QObject::tr("Computing the price curves..."));
  FProgress->setValue(0);
  FProgress->show();
  FCancelButton->show();
  widget.setCursor(Qt::BusyCursor);
  FOverlay->show();
  FOverlay->raise();
  PlaceOverlay();
  FPoll->start();
}

void TPlotPainter::PlaceOverlay() {
  const QWidget* panel = FOverlay->parentWidget();
  // Sized first, as the text and the hidden children change the size; a 300-pixel overlay in an
  // 800-pixel panel then lands at x = 250.
  FOverlay->adjustSize();
  FOverlay->move((panel->width() - FOverlay->width()) / 2,
                 (panel->height() - FOverlay->height()) / 2);
}

}  // namespace korvel
