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
// A painting draws what is there and returns at once. When the inputs or the
// maximum-price text differ from those of the last completed computation, it
// starts their computation in the background (unless the user cancelled that
// very state) and goes on drawing the curves it has; the new ones are drawn
// when they are handed over. Work that takes longer than a moment shows its
// progress and a Cancel button on the page. Replot computes at once, waiting
// behind the command runner's progress dialog.
//
// A failure of a computation or a drawing is reported once for the same
// state (inputs and maximum-price text), and the page says in a line where
// the chart would be why there is none, until the next success.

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
  bool HasCurves() const { return FDone && !FDoneFailure; }
  // The same, for exactly these inputs.
  bool HasCurvesFor(const TPricingInputs& Inputs) const;
  double XMin() const { return FXMin; }
  double XMax() const { return FXMax; }
  double YMin() const { return FYMin; }
  double YMax() const { return FYMax; }
  TPlotBox2D& PlotBox();
  TPlotBoxWidget& Widget() { return *FWidget; }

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

  TKey CurrentKey() const;
  bool Settled(const TKey& key) const;
  TCurveWork MakeWork(const TKey& key, double maxPrice);
  // The computation, on the worker's thread.
  static void ComputeCurves(TWorkControl& control, TCurveWork& work);
  uint64_t TotalSteps(const TKey& key) const;
  // The painting, in a paint event or for Replot.
  void Paint();
  void Start(const TKey& key);
  void OnJobEnded();
  void FinishJob();
  void StopBackground();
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
  bool FReplotting = false;
  uint64_t FComputations = 0;
  // The last completed computation: its state and failure (null: success).
  std::optional<TKey> FDone;
  std::exception_ptr FDoneFailure;
  // A state the user cancelled: not restarted until something changes.
  std::optional<TKey> FCancelled;
  // The state of the last painting and the last failing state reported.
  std::optional<TKey> FPainted;
  std::optional<TKey> FReported;
  // Why the last painting drew no chart, if it failed, and its state.
  std::optional<std::string> FDrawFailure;
  std::optional<TKey> FDrawFailedFor;

  std::unique_ptr<TJob> FJob;
  bool FJobShown = false;       // its progress is on the page
  QWidget* FOverlay = nullptr;  // owned by the panel
  QLabel* FOverlayText = nullptr;
  QProgressBar* FProgress = nullptr;
  QPushButton* FCancelButton = nullptr;
  QTimer* FGrace = nullptr;
  QTimer* FRefresh = nullptr;
};

}  // namespace korvel
