#pragma once
// The Plot page: the four price curves of the last Calculate's inputs up to
// the maximum price, their computation and their drawing in the plot box.
//
// The page owns its state: the stock-price vector and the four curves, the
// plot range, the curve engine, the last completed computation and the
// progress shown on the page. The window gives it the panel it lives on,
// where to read the maximum-price text and the inputs, and the command
// runner that Replot waits through.
//
// The page is in one of the states of TPlotState, about one key (the inputs
// and the maximum-price text). The changes that call for new curves start
// their computation in the background through Refresh: Calculate (and any
// change of the inputs it read), the window's own change of the
// maximum-price text, the page being selected, and the chart being shown or
// resized (which also takes up a text the user has typed meanwhile; typing
// alone starts nothing). A painting only draws the state: it starts nothing
// and returns at once. Until new curves are handed over, the page draws the
// ones it has. Work that takes longer than a moment shows its progress and a
// Cancel button on the page; a cancelled state is not started again until
// something changes or Replot asks. Replot computes at once, waiting behind
// the command runner's progress dialog.
//
// A failure of a computation or a drawing is reported once for the same
// state, and the page says in a line where the chart would be why there is
// none, until the next success.

#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "plot/CurveEngine.h"
#include "plot/CurveVectors.h"
#include "plot/uGraph2D.h"
#include "pricing/PricingInputs.h"
#include "ui/BackgroundTask.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QShortcut;
class QTimer;
class QWidget;

namespace korvel {

class TCommandRunner;
class TPlotBoxWidget;

// Where the page reads what the window holds.
struct TPlotPageSources {
  // The text of "Max Price".
  std::function<QString()> MaxPriceText;
  // The input record as the last Calculate read it, kind included.
  std::function<TPricingInputs()> Inputs;
};

// Where the page stands, about the key of its state.
enum class TPlotState {
  Idle,       // nothing asked for yet
  Computing,  // the key's curves in the background, or for Replot
  Shown,      // the key's curves are held and drawn
  Cancelled,  // the user cancelled the key's computation
  Failed,     // the key's computation failed
};

class TPlotPage {
 public:
  // Puts the plot box on Panel, set up with an empty range 0..100.
  TPlotPage(QWidget& Panel, TPlotPageSources Sources, TCommandRunner& Runner);
  // Cancels background work and waits for it.
  ~TPlotPage();
  TPlotPage(const TPlotPage&) = delete;
  TPlotPage& operator=(const TPlotPage&) = delete;

  // Makes the plot box paint the curves (once Calculate is done).
  void Install();

  // The inputs or the maximum-price text may have changed: starts the
  // computation of the new state when the chart is on the screen. Failures
  // of the computation are reported later, once.
  void Refresh();

  // "Replot": the curves for the current state now, then drawn at once.
  // A failure is thrown on to the caller.
  void Replot();

  // The chart as drawn now: to the clipboard, or into a PNG or (for a name
  // ending in .svg) an SVG file. A failure is thrown on to the caller.
  void CopyImage();
  void SaveImage(const QString& Path);
  // Asks for a file with the save dialog, then SaveImage.
  void SaveImageAs();

  // The kept curves and the range they are drawn over.
  const TCurveVectors& Curves() const { return FCurves; }
  // True when the kept curves are those of a computation that succeeded.
  bool HasCurves() const { return FCurvesKey.has_value(); }
  // The same, for exactly these inputs.
  bool HasCurvesFor(const TPricingInputs& Inputs) const;
  double XMin() const { return FXMin; }
  double XMax() const { return FXMax; }
  double YMin() const { return FYMin; }
  double YMax() const { return FYMax; }
  TPlotBox2D& PlotBox();
  TPlotBoxWidget& Widget() { return *FWidget; }

  TPlotState State() const { return FState; }
  // Computations started so far, and whether one runs in the background.
  uint64_t Computations() const { return FComputations; }
  bool Computing() const { return FJob != nullptr; }
  // Waits up to Ms milliseconds (-1: for good) for a background computation
  // and takes its result; true when none is left running.
  bool WaitForBackground(int Ms = -1);
  // Cancels a background computation, as the page's Cancel button does.
  void CancelBackground();
  // The curve engine; not while a computation has it.
  TCurveEngine& Engine();

 private:
  struct TKey {
    TPricingInputs Inputs;
    QString MaxText;
    bool operator==(const TKey& other) const;
  };
  // What a computation works on: its own until it is handed over.
  struct TCurveWork {
    std::unique_ptr<TCurveEngine> Engine;
    TCurveVectors Curves;
    TPricingInputs Inputs;
    double MaxPrice = 0;
  };
  struct TJob;
  // Why the last drawing of the kept curves failed, in which state.
  struct TDrawFailure {
    std::string Message;
    TKey Key;
  };
  // What keeps a failure from being reported twice: a state's failure is
  // reported once, and a report queued for after the event that found it is
  // dropped when a Replot has answered meanwhile (Replot reports its own).
  struct TReports {
    std::optional<TKey> Last;  // the last failing state reported
    uint64_t Replots = 0;      // the Replots so far
    bool Reported(const TKey& key) const { return Last && *Last == key; }
  };

  TKey CurrentKey() const;
  // The kept curves are a success's for key.
  bool HasCurvesOf(const TKey& key) const;
  TCurveWork MakeWork(const TKey& key, double maxPrice);
  // The computation, on the worker's thread.
  static void ComputeCurves(TWorkControl& control, TCurveWork& work);
  uint64_t TotalSteps(const TKey& key) const;
  // The painting, in a paint event or for Replot: draws the state.
  void Paint();
  void Start(const TKey& key);
  void OnJobEnded();
  void FinishJob();
  void StopBackground();
  void Enter(TPlotState state, const TKey& key);
  // Takes the outcome of a computation for key: a cancel, or the curves and
  // the range with the failure (null: success).
  void Take(const TKey& key, double maxPrice, TOutcome<TCurveWork> outcome);
  void Settle(const TKey& key, std::exception_ptr failure);
  void ReportOnce(const TKey& key, std::exception_ptr failure);
  void OnPaintFailure(std::exception_ptr failure);
  // Shows on the page what its state calls for: the progress of a long
  // computation, or the line that says why there is no chart.
  void UpdateOverlay();
  // The chart's accessible description: its curves and their ranges.
  void Describe();
  void PlaceOverlay();

  TPlotPageSources FSources;
  TCommandRunner& FRunner;
  TPlotBoxWidget* FWidget = nullptr;  // owned by the panel
  std::unique_ptr<TCurveEngine> FEngine;
  TCurveVectors FCurves;
  double FXMin = 0;
  double FXMax = 100;
  double FYMin = 0;
  double FYMax = 100;

  bool FInstalled = false;
  uint64_t FComputations = 0;
  TPlotState FState = TPlotState::Idle;
  TKey FKey;
  // The key of the kept curves when they are a success's: drawn also while
  // the next state is computed or was cancelled.
  std::optional<TKey> FCurvesKey;
  // The failure of the last completed computation (null: it succeeded).
  std::exception_ptr FFailure;
  std::optional<TDrawFailure> FDrawFailure;
  TReports FReports;

  // The background computation; computing without one is Replot's.
  std::unique_ptr<TJob> FJob;
  QWidget* FOverlay = nullptr;  // owned by the panel
  QLabel* FOverlayText = nullptr;
  QProgressBar* FProgress = nullptr;
  QPushButton* FCancelButton = nullptr;
  QShortcut* FEscape = nullptr;  // Escape: Cancel, while computing
  // Runs for the grace period of a background computation: its progress
  // shows once it has run out.
  QTimer* FGrace = nullptr;
  QTimer* FProgressTick = nullptr;
};

}  // namespace korvel
