#pragma once
// The main window: the Info, Calc and Plot pages, the menu, and the state the
// commands work on (the input record, the four prices, the pricer, the curves
// of the Plot page, the plot range and the plot box).
//
// Handlers catch nothing: a failure leaves the handler as an exception. The
// connections from the controls run them through RunHandler (Application.h),
// which reports the failure; a test that calls a handler directly sees it.

#include <QMainWindow>
#include <functional>
#include <memory>

#include "numeric/uDynArrays.h"
#include "plot/PriceCurves.h"
#include "pricing/Binomial.h"
#include "pricing/PricingInputs.h"

class QButtonGroup;

namespace Ui {
class TForm1;
}

namespace korvel {

class TAboutBox;
class TPlotBoxWidget;
class TPlotPainter;

class TForm1 : public QMainWindow {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  // The About window that About1Click shows (not owned). Without one the
  // window makes its own the first time.
  void SetAboutBox(TAboutBox* box) { FAboutBox = box; }

  // The state, for the Plot page's painter and for tests.
  const TPricingInputs& Inputs() const { return FInputs; }
  double CallE() const { return FCallE; }
  double PutE() const { return FPutE; }
  double CallA() const { return FCallA; }
  double PutA() const { return FPutA; }
  const TCurveVectors& Curves() const { return FCurves; }
  double XMin() const { return FXMin; }
  double XMax() const { return FXMax; }
  double YMin() const { return FYMin; }
  double YMax() const { return FYMax; }
  TPlotBox2D& PlotBox();
  TPlotBoxWidget& PlotBoxWidget() { return *FPlotBox; }
  TPlotPainter& PlotPainter() { return *FPlotPainter; }

 public slots:
  void FormCreate();
  void FormDestroy();
  void TabSheetInfoResize();
  void PageControl1Change();
  void RadioGroupKindClick();
  void ExportPrices1Click();
  void ButtonCalcClick();
  void ButtonReplotClick();
  void About1Click();
  void Help2Click();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  friend class TPlotPainter;

  void ConnectHandlers();
  void ReadInputs();
  void ShowInputs();
  void CreatePlot();
  // Runs a command's computation off this thread behind a modal progress
  // dialog (WorkRunner.h); a close of the window meanwhile cancels it.
  void RunCommandWork(const QString& label, uint64_t totalSteps,
                      const std::function<void(TWorkControl&)>& work);

  std::unique_ptr<Ui::TForm1> ui;
  QButtonGroup* FTimeGroup = nullptr;
  QButtonGroup* FKindGroup = nullptr;
  TAboutBox* FAboutBox = nullptr;

  TPricingInputs FInputs;
  double FCallE = 0;
  double FPutE = 0;
  double FCallA = 0;
  double FPutA = 0;
  std::unique_ptr<TBinomial> FPricer;
  TCurveVectors FCurves;
  double FXMin = 0;
  double FXMax = 0;
  double FYMin = 0;
  double FYMax = 0;
  TPlotBoxWidget* FPlotBox = nullptr;  // owned by PanelBox
  std::unique_ptr<TPlotPainter> FPlotPainter;

  // A command is running (its progress dialog is up); a close waits for it.
  bool FCloseRequested = false;
  TWorkControl* FRunning = nullptr;
};

}  // namespace korvel
