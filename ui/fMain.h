#pragma once
// The main window: the Info, Calc and Plot pages, the menu, and the state the
// commands work on (the input record, the four prices and the pricer); the
// Plot page keeps its own (PlotPage.h).
//
// Handlers catch nothing: a failure leaves the handler as an exception. The
// connections from the controls run them through RunHandler (Application.h),
// which reports the failure; a test that calls a handler directly sees it.

#include <QMainWindow>
#include <QPointer>
#include <QWindow>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "pricing/Binomial.h"
#include "pricing/PricingInputs.h"
#include "ui/LastCalculation.h"

class QButtonGroup;
class QLineEdit;

namespace Ui {
class TForm1;
}

namespace korvel {

class TAboutBox;
class TCommandRunner;
class TPageRow;
class TDetailsPage;
class TFormHelp;
class TPlotPage;
class TSensitivitiesView;

class TForm1 : public QMainWindow {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  // The About window that About1Click shows (not owned). Without one the
  // window makes its own the first time.
  void SetAboutBox(TAboutBox* box) { FAboutBox = box; }
  // The help window that Help2Click shows (not owned); the same fallback.
  void SetHelpWindow(TFormHelp* window) { FHelpWindow = window; }

  // What the last Calculate read (also when it failed later on).
  const TPricingInputs& Inputs() const { return FInputs; }
  // The last Calculate that completed, if any.
  const std::optional<TLastCalculation>& LastCalculation() const { return FLast; }
  // Its prices (0 before the first), for tests.
  double CallE() const { return LastPrice(0); }
  double PutE() const { return LastPrice(1); }
  double CallA() const { return LastPrice(2); }
  double PutA() const { return LastPrice(3); }
  TPlotPage& PlotPage() { return *FPlotPage; }
  TDetailsPage& DetailsPage() { return *FDetailsPage; }

  // Writes the last completed Calculate's inputs and prices, and the Plot
  // page's curves of the same inputs when it has them, as CSV to Path (see
  // PriceExport.h). Nothing to export, or a failed write, throws; a failed
  // write leaves an existing file as it was.
  void ExportPricesTo(const QString& Path);

  // Takes a page out of the tab row or puts it back in its place; a page
  // out of the row cannot be reached by mouse, keyboard or accessibility.
  void SetPageShown(QWidget* Page, bool Shown);
  bool PageShown(QWidget* Page) const;

  // The frame rectangle a window of Frame's size and designed place takes
  // in Area: the designed place when it fits, else moved (and if need be
  // shrunk, not below MinFrame) into it.
  static QRect FitFrame(const QRect& Frame, const QRect& Area, const QSize& MinFrame);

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
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void ConnectHandlers();
  // Ctrl+Tab and Ctrl+Shift+Tab: the next or previous shown page.
  void SelectNextShownPage(int step);
  void ReadInputs();
  void ShowInputs();
  void CreatePlot();
  // The Info page's picture at the pixel density of the window's screen.
  void DrawInfoPicture();
  // Initial texts in the user's decimal mark, tooltips, buddies' names.
  void PrepareInputs();
  // Box widths from the font, and the window's minimum size from the layouts.
  void FitToFont();
  // Keeps the window's frame on the screen's available area.
  void PlaceOnScreen();
  // Redraws the Info page's picture when the window moves to another screen.
  void WatchScreen();
  // Colours that depend on the palette in use.
  void ApplyPaletteColours();
  // The inputs as the boxes, the time unit and the kind now stand.
  QStringList InputState() const;
  // Marks the prices shown when they no longer belong to the inputs, and
  // writes the line below the results.
  void UpdateResultNotes();
  void NoteCalcFailure(std::exception_ptr failure);
  // The notes below the results, in the order of the boxes they are about,
  // then the one about the results themselves.
  QStringList ResultNotes(bool Stale) const;
  // Lets the window grow (within its screen) when the Calc page's contents
  // need more height than it has.
  void GrowForCalcPage();
  // Shows in the status bar how a Calculate ended, and tells assistive
  // technology in one event (Outcome in full).
  void Announce(const QString& Shown, const QString& Outcome);
  // The notes about negative prices and volatility, from the boxes' texts.
  void NoteNegativeInputs();
  double LastPrice(size_t index) const { return FLast ? FLast->Prices[index] : 0; }

  std::unique_ptr<Ui::TForm1> ui;
  QButtonGroup* FTimeGroup = nullptr;
  QButtonGroup* FKindGroup = nullptr;
  TAboutBox* FAboutBox = nullptr;
  TFormHelp* FHelpWindow = nullptr;

  TPricingInputs FInputs;
  std::optional<TLastCalculation> FLast;
  // Lent to Calculate's worker while it prices.
  std::unique_ptr<TBinomial> FPricer;
  std::unique_ptr<TCommandRunner> FRunner;
  std::unique_ptr<TPlotPage> FPlotPage;
  std::unique_ptr<TPageRow> FPageRow;

  // The line below the results: per input box, what the last Calculate
  // could not read or read as no option has it; and how it ended when it
  // did not complete.
  std::array<QString, 7> FUnreadable;
  std::array<QString, 7> FNegative;
  QString FFailureNote;
  // Whether the results are now marked stale (none: not yet marked).
  std::optional<bool> FMarkedStale;
  bool FPlaced = false;
  QPointer<QWindow> FWatchedWindow;
  std::unique_ptr<TSensitivitiesView> FSensitivities;
  std::unique_ptr<TDetailsPage> FDetailsPage;
};

}  // namespace korvel
