#pragma once
// The Plot page's painter: computes the four price curves for the current
// input record and maximum price and draws them in the plot box.
//
// The curves are computed off the window's thread and kept: a painting whose
// input record (kind included) and maximum-price text are those of the last
// completed computation draws the stored curves, or meets the stored failure,
// without repricing. A painting that needs new curves starts their
// computation in the background, shows its progress on the page and draws
// when it is done; Replot computes at once behind a modal progress dialog.
//
// A failure while painting is reported once for the same state (maximum-price
// text and input record); a painting that changes nothing draws nothing and
// stays silent, so an error box covering the chart cannot bring up another.

#include <QString>
#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#include "platform/WorkControl.h"
#include "plot/PriceCurves.h"
#include "pricing/PricingInputs.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QWidget;

namespace korvel {

class TForm1;

class TPlotPainter {
 public:
  explicit TPlotPainter(TForm1& form);
  // Cancels background work and waits for it.
  ~TPlotPainter();
  TPlotPainter(const TPlotPainter&) = delete;
  TPlotPainter& operator=(const TPlotPainter&) = delete;

  // Makes the plot box paint through this painter (once Calculate is done).
  void Install();

  // "Replot": the curves for the current state now, then drawn at once.
  // A failure is thrown on to the caller.
  void Replot();

  // For tests: computations started so far, and whether one is running.
  uint64_t Computations() const { return FComputations; }
  bool Computing() const { return FBackground.has_value(); }
  // Waits for a background computation and takes its result.
  void WaitForBackground();
  // Cancels a background computation, as the page's Cancel button does.
  void CancelBackground();
  TCurveEngine& Engine() { return FEngine; }

 private:
  struct TKey {
    TPricingInputs Inputs;
    QString MaxText;
    bool operator==(const TKey& other) const;
  };
  struct TJob {
    TKey Key;
    TWorkControl Control;
    std::exception_ptr Failure;
    std::promise<void> Ended;
    std::future<void> EndedFuture = Ended.get_future();
    std::jthread Thread;
  };

  TKey CurrentKey() const;
  // Steps 1 and 2 of a painting: the maximum price read strictly from the
  // key's text into the range's highest x, and 0 as its lowest.
  double ReadRange(const TKey& key);
  // The painting: steps of the Plot page in a paint event or for Replot.
  void Paint();
  void StartBackground(const TKey& key, double maxPrice);
  void FinishBackground();
  void StopBackground();
  // Records how the computation for key ended: a cancel, or the curves'
  // state (failure null for success) that unchanged paintings draw.
  void Finish(const TKey& key, std::exception_ptr failure);
  void OnPaintFailure(std::exception_ptr failure);
  void ShowProgress(bool visible);
  void ShowCancelled();
  void PlaceOverlay();

  TForm1& FForm;
  TCurveEngine FEngine;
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

  std::optional<TJob> FBackground;
  QWidget* FOverlay = nullptr;  // owned by the plot panel
  QLabel* FOverlayText = nullptr;
  QProgressBar* FProgress = nullptr;
  QPushButton* FCancelButton = nullptr;
  QTimer* FPoll = nullptr;
};

}  // namespace korvel
