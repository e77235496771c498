// A long random session with the main window, as a careless user would have
// it: numbers, blanks, garbage, huge and tiny values and counts typed into the
// Calc page, both time units and both approximations, each followed by
// Calculate, a visit of the Plot page, another "Max Price" and Replot, an
// export, and now and then a Cancel or a close of the window while work runs.
//
// Every outcome is checked against the same steps done directly on the core:
// the four prices or the failure's message, the curves or the failure of
// their first point, the exported file. Every text that reaches the error box
// must be one of the program's own messages. Run under AddressSanitizer and
// UBSan (make test-asan), the process's exit also checks that nothing leaked.
//
// Repeatable: the seed is printed; KORVEL_SOAK_SEED repeats a run,
// KORVEL_SOAK_INPUTS sets the number of input sets and KORVEL_SOAK_LOG=1
// prints what each did.

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <array>
#include <bit>
#include <cinttypes>
#include <cstdlib>
#include <optional>
#include <random>

#include "WindowFixture.h"
#include "platform/Convert.h"
#include "platform/FailureMessage.h"
#include "platform/Float.h"
#include "pricing/FourPrices.h"
#include "pricing/PricingInputs.h"
#include "ui/Application.h"
#include "ui/CommandRunner.h"
#include "ui/PlotBoxWidget.h"
#include "ui/PlotPage.h"
#include "ui/PriceExport.h"
#include "ui/fMain.h"

namespace korvel {
namespace {

constexpr uint64_t kDefaultSeed = 20240611;
// The soak is meant for the sanitizer build (make test-asan), where a few
// thousand input sets take a few minutes; the plain build runs a short one.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kDefaultInputs = 2000;
#else
constexpr int kDefaultInputs = 400;
#endif
constexpr int kSessions = 4;  // the inputs are split over this many test rows
constexpr int kPoints = 100;

uint64_t EnvNumber(const char* name, uint64_t fallback) {
  const char* text = std::getenv(name);
  if (!text || !*text) return fallback;
  return std::strtoull(text, nullptr, 0);
}

using fp::SameBits;

QString Txt(const std::string& s) {
  return QString::fromStdString(s);
}

// The texts the program may put in its error box (after the full stop the
// box appends). A failed consistency check ("... (file, line N)") is one of
// its texts too, but no session of a user may meet one: left out, it counts
// as a fault.
bool IsProgramMessage(const QString& text) {
  static const QRegularExpression known(
      QStringLiteral("^(?:(?:Floating point division by zero|Invalid floating point operation|"
                     "Floating point overflow|Range check error|Out of memory)\\.|"
                     "'.*' is not a valid floating point value\\.|"
                     "Max Price must be above 0, not .*\\.|"
                     "Unknown kind:-?\\d+\\.|"
                     "The p = 1/2 lattice (?:needs at least \\d+ periods|has no positive down "
                     "factor) for this volatility and maturity\\.|"
                     "Cannot save .+)$"),
      QRegularExpression::DotMatchesEverythingOption);
  return known.match(text).hasMatch();
}

// What a command should give: its values, or the message of its failure.
struct TExpected {
  std::optional<QString> Failure;  // as the error box shows it
  TPricingInputs Inputs;
  std::array<double, 4> Prices{};
};

QString BoxText(const std::exception_ptr& failure) {
  return ErrorBoxText(FailureMessage(failure).value_or("(cancel)"));
}

// Calculate done directly on the core: the texts read into a copy of the
// record, then the four prices on a pricer of its own.
TExpected ExpectCalculate(TInputTexts texts, const TPricingInputs& before) {
  TExpected e;
  e.Inputs = before;
  try {
    ReadInputs(texts, e.Inputs);
    TBinomial pricer;
    TFourPrices four;
    PriceFour(pricer, e.Inputs, e.Inputs.StockPrice, four);
    std::copy(std::begin(four.Prices), std::end(four.Prices), e.Prices.begin());
  } catch (...) {
    e.Failure = BoxText(std::current_exception());
  }
  return e;
}

// The Plot page's curves done by the plain loop: the failure of the first
// point that fails, else every point.
struct TExpectedCurves {
  std::optional<QString> Failure;
  double MaxPrice = 0;
  std::array<std::array<double, 5>, kPoints> Points{};  // x and the four prices
};

TExpectedCurves ExpectCurves(const TPricingInputs& in, const QString& maxText) {
  TExpectedCurves e;
  try {
    e.MaxPrice = fp::ToDouble(TextToFloat(maxText.toStdString()));
    // Stock prices of 0 or below are refused before anything is computed.
    if (!(e.MaxPrice > 0)) {
      e.Failure = "Max Price must be above 0, not " + maxText.trimmed() + '.';
      return e;
    }
    TBinomial pricer;
    for (int i = 1; i <= kPoints; ++i) {
      auto& p = e.Points[i - 1];
      p[0] = fp::ToDouble(fp::Div(fp::Mul(static_cast<Extended>(i), e.MaxPrice), 100));
      TFourPrices four;
      PriceFour(pricer, in, p[0], four);
      std::copy(std::begin(four.Prices), std::end(four.Prices), p.begin() + 1);
    }
  } catch (...) {
    e.Failure = BoxText(std::current_exception());
  }
  return e;
}

// What the soak does with one input set besides the ordinary steps.
enum class TTwist {
  None,
  CancelCalculate,       // Cancel in Calculate's progress dialog
  CloseDuringCalculate,  // the close box while Calculate runs
  CancelPlotPage,        // the Plot page's own Cancel button
  CloseDuringPlotPage,   // the close box while the Plot page computes
  CancelReplot,          // Cancel in Replot's progress dialog
};

const char* TwistName(TTwist t) {
  switch (t) {
    case TTwist::None:
      return "none";
    case TTwist::CancelCalculate:
      return "cancel Calculate";
    case TTwist::CloseDuringCalculate:
      return "close during Calculate";
    case TTwist::CancelPlotPage:
      return "cancel the Plot page";
    case TTwist::CloseDuringPlotPage:
      return "close during the Plot page";
    case TTwist::CancelReplot:
      return "cancel Replot";
  }
  return "?";
}

enum class TField { Price, Maturity, Percent };

class TSoak {
 public:
  explicit TSoak(uint64_t seed) : FRandom(seed) {
    FOldHook = SetProgressHook([this](QProgressDialog& d) { OnProgress(d); });
    ShowWindow();
  }
  ~TSoak() {
    F.Form.reset();
    SetProgressHook(FOldHook);
  }
  TSoak(const TSoak&) = delete;
  TSoak& operator=(const TSoak&) = delete;

  // One input set; false with Failure() set when a check fails.
  bool Step(int index);
  // Default inputs once more: the prices and the curves must be right.
  bool FinalCheck();

  const QString& Failure() const { return FFailure; }
  const QString& Log() const { return FLog; }
  QString Summary() const;

 private:
  template <class T = QWidget>
  T* Find(const char* name) const {
    return F.Find<T>(name);
  }
  QLineEdit* Edit(const char* name) const { return F.Edit(name); }
  QStringList ResultTexts() const {
    return {Edit("EditCall")->text(), Edit("EditPut")->text(), Edit("EditCallA")->text(),
            Edit("EditPutA")->text()};
  }
  TPlotPage& Page() const { return F.Form->PlotPage(); }
  QTabWidget* Pages() const { return F.Pages(); }
  bool PlotTabShown() const { return F.TabShown("TabSheetPlot"); }

  uint64_t Below(uint64_t n) { return FRandom() % n; }
  bool Chance(int percent) { return Below(100) < static_cast<uint64_t>(percent); }
  double Uniform(double lo, double hi) {
    return lo + (hi - lo) * static_cast<double>(FRandom() >> 11) * 0x1.0p-53;
  }
  QString NumberText(double value);
  QString RandomNumber(TField field, bool ordinary);
  QString RandomCount(TTwist twist);
  QString RandomMaxPrice(double strike);
  QString Garbage();
  TTwist RandomTwist();

  void ShowWindow();
  bool CloseAndRenew();
  // Types Text into Edit: key by key now and then, else as a paste would.
  void Type(QLineEdit* edit, const QString& text);
  void Settle();
  bool CheckAfter(const QString& what);

  bool Calculate(TTwist twist);
  bool VisitPlotPage(TTwist twist);
  bool Replot(TTwist twist);
  bool Export();
  bool CurvesMatch(const TExpectedCurves& e);

  void OnProgress(QProgressDialog& dialog);
  bool Fail(const QString& what);

  std::mt19937_64 FRandom;
  // The window and the texts reported; a closed window is replaced.
  test::TWindowFixture F;
  QStringList& FErrors = F.Errors;
  qsizetype FChecked = 0;  // reported texts checked so far
  QTemporaryDir FDir;
  QString FLog;  // what the current input set did, for a failure's report
  QString FFailure;

  // What the progress dialog does when it shows: close the window, cancel,
  // or (for work meant to end soon) nothing.
  enum class TOnProgress { Wait, Cancel, Close } FOnProgress = TOnProgress::Cancel;
  int FDialogs = 0;
  // How the last Calculate ended.
  enum class TOutcome { Done, Failed, Cancelled, Closed } FOutcome = TOutcome::Done;

  // The last Calculate that completed on this window, for the export.
  std::optional<TExpected> FLastDone;

  // Counts for the summary.
  int FSteps = 0, FCalcOk = 0, FCalcFailed = 0, FCancels = 0, FCloses = 0, FReplotsOk = 0,
      FReplotsFailed = 0, FExports = 0, FWindows = 0;

  TProgressHook FOldHook;
};

void TSoak::OnProgress(QProgressDialog& dialog) {
  ++FDialogs;
  switch (FOnProgress) {
    case TOnProgress::Wait:
      break;
    case TOnProgress::Cancel:
      emit dialog.canceled();  // as its Cancel button does
      break;
    case TOnProgress::Close:
      F.Form->close();
      break;
  }
}

bool TSoak::Fail(const QString& what) {
  FFailure = QString("input set %1: %2\n%3").arg(FSteps).arg(what, FLog);
  return false;
}

#define SOAK_CHECK(condition, what)                                          \
  do {                                                                       \
    if (!(condition)) return Fail(QString("%1 [%2]").arg(what, #condition)); \
  } while (0)

void TSoak::ShowWindow() {
  F.Form->show();
  if (!QTest::qWaitForWindowExposed(F.Form.get())) qFatal("window not exposed");
  FLastDone.reset();
  ++FWindows;
}

bool TSoak::CloseAndRenew() {
  ++FCloses;
  // The close takes effect once the running command has ended.
  SOAK_CHECK(QTest::qWaitFor([this] { return !F.Form->isVisible(); }, 10000),
             "the window did not close");
  F.Form = std::make_unique<TForm1>();
  ShowWindow();
  return true;
}

// Delivers what is pending, also what that posts in turn (a painting that
// queues the report of its failure).
void TSoak::Settle() {
  for (int i = 0; i < 4; ++i) {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

void TSoak::Type(QLineEdit* edit, const QString& text) {
  bool ascii = true;
  for (const QChar c : text) ascii = ascii && c.unicode() >= 0x20 && c.unicode() < 0x7f;
  if (ascii && text.size() < 16 && Chance(20)) {
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
  } else {
    edit->setText(text);
  }
}

QString TSoak::NumberText(double value) {
  switch (Below(4)) {
    case 0:
      return QString::number(value, 'f', static_cast<int>(Below(5)));
    case 1:
      return QString::number(value, 'g', 1 + static_cast<int>(Below(17)));
    case 2:
      return QString::number(value, 'e', static_cast<int>(Below(8)));
    default:
      return QString::number(std::round(value));
  }
}

QString TSoak::Garbage() {
  static const char* const words[] = {"abc",
                                      "nan",
                                      "NaN",
                                      "inf",
                                      "-inf",
                                      "Infinity",
                                      "1e",
                                      "e5",
                                      "--1",
                                      "+-2",
                                      "1..2",
                                      "1.2.3",
                                      "0x1A",
                                      "$10",
                                      "1,5",
                                      "1 000",
                                      "1_000",
                                      "5%",
                                      "\t",
                                      ".",
                                      "-",
                                      "+",
                                      "E",
                                      "0e",
                                      "1e+",
                                      "\xc2\xbd",
                                      "\xd9\xa3",
                                      "\xef\xbc\x91",
                                      "12\xe2\x80\x8b",
                                      "\xf0\x9f\x92\xb0",
                                      "20\n"};
  if (Chance(50)) return QString::fromUtf8(words[Below(std::size(words))]);
  QString text;
  const int length = 1 + static_cast<int>(Below(12));
  for (int i = 0; i < length; ++i) text += QChar(static_cast<char16_t>(0x20 + Below(0x5f)));
  return text;
}

QString TSoak::RandomNumber(TField field, bool ordinary) {
  const int roll = ordinary ? 0 : static_cast<int>(Below(100));
  if (roll < 55) {
    switch (field) {
      case TField::Price:
        return NumberText(Uniform(0.5, 200));
      case TField::Maturity:
        return Find<QRadioButton>("RadioButtonDays")->isChecked() ? NumberText(Uniform(1, 750))
                                                                  : NumberText(Uniform(0.01, 3));
      case TField::Percent:
        return NumberText(Uniform(1, 60));
    }
  }
  if (roll < 60) return QString();
  if (roll < 63) return QString(" %1 ").arg(1 + Below(30));
  if (roll < 70) return Garbage();
  static const char* const huge[] = {"1e300",
                                     "-1e300",
                                     "1e308",
                                     "1.7976931348623157e308",
                                     "1.8e308",
                                     "1e309",
                                     "-1e309",
                                     "1e400",
                                     "1e4931",
                                     "1e4933",
                                     "1e5000",
                                     "-1e400",
                                     "123456789012345678901234567890"};
  if (roll < 78) return huge[Below(std::size(huge))];
  static const char* const tiny[] = {"1e-300", "4.9e-324",  "2e-324",  "1e-320",
                                     "1e-400", "1e-4950",   "-1e-310", "0",
                                     "-0",     "0.0000001", "1e-16"};
  if (roll < 86) return tiny[Below(std::size(tiny))];
  if (roll < 94) return "-" + NumberText(Uniform(0, 100));
  static const char* const plain[] = {"0", "1", "100", "250", "1000000", "0.5", "1E2", "2e1"};
  return plain[Below(std::size(plain))];
}

QString TSoak::RandomCount(TTwist twist) {
  switch (twist) {
    case TTwist::CancelCalculate:
    case TTwist::CloseDuringCalculate:
      return QString::number(20000 + Below(40000));
    case TTwist::CancelPlotPage:
    case TTwist::CloseDuringPlotPage:
    case TTwist::CancelReplot:
      return QString::number(500 + Below(500));
    case TTwist::None:
      break;
  }
  const int roll = static_cast<int>(Below(100));
  // Mostly small: the Plot page prices 100 points, three times an input set
  // with the checks.
  if (roll < 62) return QString::number(1 + Below(40));
  if (roll < 72) return QString::number(41 + Below(80));
  if (roll < 76) return "0";
  if (roll < 81) {
    static const char* const negative[] = {"-1", "-5", "-32", "-2147483648", "-0"};
    return negative[Below(std::size(negative))];
  }
  if (roll < 88) {
    // Counts whose lattice cannot fit: these fail before any long work.
    static const char* const huge[] = {"100000000",  "2147483647", "2147483646", "$7FFFFFFF",
                                       "0x10000000", "50000000",   "1000000000"};
    return huge[Below(std::size(huge))];
  }
  static const char* const odd[] = {"",    " 12", "12 ", "1.5",   "$1A",        "0x20",
                                    "abc", "1e3", "+7",  "00032", "2147483648", "-2147483649"};
  if (roll < 96) return odd[Below(std::size(odd))];
  return Garbage();
}

QString TSoak::RandomMaxPrice(double strike) {
  const int roll = static_cast<int>(Below(100));
  if (roll < 60)
    return NumberText(Uniform(0.5, 4) * (std::isfinite(strike) ? std::abs(strike) : 1));
  if (roll < 70) return NumberText(Uniform(1, 500));
  static const char* const odd[] = {"",        " ",     "abc",    "0",     "-0",
                                    "-50",     "1e308", "1e-300", "1e400", "1e-320",
                                    "1.8e308", "4e306", " 40 ",   "40,5",  "$40"};
  if (roll < 94) return odd[Below(std::size(odd))];
  return Garbage();
}

TTwist TSoak::RandomTwist() {
  const int roll = static_cast<int>(Below(1000));
  if (roll < 12) return TTwist::CancelCalculate;
  if (roll < 20) return TTwist::CloseDuringCalculate;
  if (roll < 30) return TTwist::CancelPlotPage;
  if (roll < 38) return TTwist::CloseDuringPlotPage;
  if (roll < 46) return TTwist::CancelReplot;
  return TTwist::None;
}

// What must hold after every command: no strange message, nothing left
// disabled or busy.
bool TSoak::CheckAfter(const QString& what) {
  for (; FChecked < FErrors.size(); ++FChecked)
    SOAK_CHECK(IsProgramMessage(FErrors[FChecked]),
               what + ": not a message of the program: " + FErrors[FChecked]);
  SOAK_CHECK(F.Form->centralWidget()->isEnabled(), what + ": the pages stayed disabled");
  SOAK_CHECK(F.Form->menuBar()->isEnabled(), what + ": the menu stayed disabled");
  SOAK_CHECK(QApplication::overrideCursor() == nullptr, what + ": the busy cursor stayed");
  return true;
}

bool TSoak::Calculate(TTwist twist) {
  const bool longWork = twist == TTwist::CancelCalculate || twist == TTwist::CloseDuringCalculate;
  const bool ordinary = twist != TTwist::None;
  Pages()->setCurrentWidget(Find("TabSheetCalc"));

  // Both radio groups as the user clicks them.
  if (Chance(30)) Find<QRadioButton>(Chance(50) ? "RadioButtonYears" : "RadioButtonDays")->click();
  if (Chance(30)) Find<QRadioButton>(Chance(50) ? "RadioButtonUD" : "RadioButtonPHalf")->click();

  const std::array<std::pair<const char*, TField>, 6> fields{
      {{"EditStockPrice", TField::Price},
       {"EditStrikePrice", TField::Price},
       {"EditMaturityTime", TField::Maturity},
       {"EditInterestRate", TField::Percent},
       {"EditVolatility", TField::Percent},
       {"EditDividend", TField::Percent}}};
  TInputTexts texts;
  std::string* const targets[6] = {&texts.EditStockPrice,   &texts.EditStrikePrice,
                                   &texts.EditMaturityTime, &texts.EditInterestRate,
                                   &texts.EditVolatility,   &texts.EditDividend};
  for (size_t i = 0; i < fields.size(); ++i) {
    // Often a field is left as the last Calculate wrote it back.
    if (ordinary || Chance(70))
      Type(Edit(fields[i].first), RandomNumber(fields[i].second, ordinary));
    *targets[i] = Edit(fields[i].first)->text().toStdString();
  }
  Type(Edit("EditPeriods"), RandomCount(twist));
  texts.EditPeriods = Edit("EditPeriods")->text().toStdString();
  texts.RadioGroupTime =
      Find<QRadioButton>("RadioButtonDays")->isChecked() ? kTimeDays : kTimeYears;
  texts.EditMaxPrice = Edit("EditMaxPrice")->text().toStdString();
  FLog +=
      QString(
          "Calculate (%1): stock '%2' strike '%3' maturity '%4' %5 rate '%6' vol '%7' "
          "dividend '%8' periods '%9' %10\n")
          .arg(TwistName(twist), Txt(texts.EditStockPrice), Txt(texts.EditStrikePrice),
               Txt(texts.EditMaturityTime), texts.RadioGroupTime == kTimeDays ? "days" : "years",
               Txt(texts.EditInterestRate), Txt(texts.EditVolatility), Txt(texts.EditDividend),
               Txt(texts.EditPeriods))
          .arg(Find<QRadioButton>("RadioButtonPHalf")->isChecked() ? "p = 1/2" : "u = 1/d");

  TPricingInputs before = F.Form->Inputs();
  before.Kind = Find<QRadioButton>("RadioButtonPHalf")->isChecked() ? 1 : 0;
  // Long work is cancelled, so only its reading of the inputs is foretold.
  TExpected expected;
  if (longWork) {
    expected.Inputs = before;
    TInputTexts copy = texts;
    ReadInputs(copy, expected.Inputs);
  } else {
    expected = ExpectCalculate(texts, before);
  }

  const QStringList shown = ResultTexts();
  Settle();
  const qsizetype errors = FErrors.size();
  FDialogs = 0;
  FOnProgress = twist == TTwist::CloseDuringCalculate ? TOnProgress::Close
                : longWork                            ? TOnProgress::Cancel
                                                      : TOnProgress::Wait;
  if (Chance(20)) {
    // Enter in one of the input boxes runs Calculate too.
    static const char* const edits[] = {"EditStockPrice", "EditVolatility", "EditPeriods"};
    QTest::keyClick(Edit(edits[Below(std::size(edits))]), Qt::Key_Return);
  } else {
    Find<QPushButton>("ButtonCalc")->click();
  }
  FOnProgress = TOnProgress::Cancel;
  Settle();
  const QStringList newErrors = FErrors.mid(errors);
  FLog += "  reported: " + newErrors.join(" | ") + "\n";

  const bool dialog = FDialogs > 0;
  if (twist == TTwist::CloseDuringCalculate && dialog) {
    SOAK_CHECK(newErrors.isEmpty(), "a close during Calculate reported a failure");
    FOutcome = TOutcome::Closed;
    return CloseAndRenew() && CheckAfter("Calculate closed");
  }
  SOAK_CHECK(SameInputs(F.Form->Inputs(), expected.Inputs), "Calculate read other inputs");
  if (longWork) {
    SOAK_CHECK(ResultTexts() == shown, "a cancelled Calculate changed the prices shown");
    // Work that failed before its progress showed was not cancelled.
    SOAK_CHECK(dialog ? newErrors.isEmpty() : newErrors.size() == 1, "the cancel of Calculate");
    FOutcome = dialog ? TOutcome::Cancelled : TOutcome::Failed;
    if (dialog) ++FCancels;
    return CheckAfter("Calculate cancelled");
  }
  if (expected.Failure) {
    SOAK_CHECK(newErrors == QStringList{*expected.Failure},
               "Calculate should fail with " + *expected.Failure);
    SOAK_CHECK(ResultTexts() == shown, "a failed Calculate changed the prices shown");
    FOutcome = TOutcome::Failed;
    ++FCalcFailed;
  } else {
    SOAK_CHECK(newErrors.isEmpty(), "Calculate should succeed");
    QStringList texts4;
    for (const double p : expected.Prices) texts4 << Txt(FloatToText(p));
    SOAK_CHECK(ResultTexts() == texts4, "Calculate showed other prices: " + texts4.join(' '));
    SOAK_CHECK(PlotTabShown(), "no Plot page after Calculate");
    FLastDone = expected;
    FOutcome = TOutcome::Done;
    ++FCalcOk;
  }
  return CheckAfter("Calculate");
}

bool TSoak::CurvesMatch(const TExpectedCurves& e) {
  const TCurveVectors& v = Page().Curves();
  for (int i = 1; i <= kPoints; ++i) {
    const auto& p = e.Points[i - 1];
    const double got[5] = {v.X->GetItem(i), v.CallE->GetItem(i), v.PutE->GetItem(i),
                           v.CallA->GetItem(i), v.PutA->GetItem(i)};
    for (int k = 0; k < 5; ++k)
      if (!SameBits(got[k], p[k])) {
        FLog += QString("  curve point %1, value %2: %3, expected %4\n")
                    .arg(i)
                    .arg(k)
                    .arg(got[k], 0, 'g', 17)
                    .arg(p[k], 0, 'g', 17);
        return false;
      }
  }
  return SameBits(Page().XMax(), e.MaxPrice);
}

bool TSoak::VisitPlotPage(TTwist twist) {
  if (!PlotTabShown()) return true;
  Settle();
  const qsizetype errors = FErrors.size();
  Pages()->setCurrentWidget(Find("TabSheetPlot"));
  // The page sets "Max Price" to twice the strike, then paints and computes.
  const QString maxText = Edit("EditMaxPrice")->text();
  SOAK_CHECK(maxText == Txt(FloatToText(2 * static_cast<Extended>(F.Form->Inputs().StrikePrice))),
             "the Plot page's Max Price is not twice the strike");
  FLog += "Plot page, Max Price '" + maxText + "'\n";
  Page().Widget().repaint();

  if (twist == TTwist::CancelPlotPage || twist == TTwist::CloseDuringPlotPage) {
    SOAK_CHECK(Page().Computing(), "the Plot page computes nothing");
    if (twist == TTwist::CloseDuringPlotPage) {
      QTest::qWait(static_cast<int>(Below(200)));
      F.Form->close();
      return CloseAndRenew() && CheckAfter("closed during the Plot page");
    }
    SOAK_CHECK(
        QTest::qWaitFor([this] { return Find("PlotCancel")->isVisible() || !Page().Computing(); },
                        10000),
        "the Plot page shows no progress");
    bool cancelled = false;
    if (Page().Computing()) {
      Find<QPushButton>("PlotCancel")->click();
      Settle();
      SOAK_CHECK(!Page().Computing(), "the Plot page's Cancel left it computing");
      // The computation may have ended between the last look and the click:
      // then the cancel changes nothing and the page shows its outcome.
      cancelled = Find<QLabel>("PlotMessage")->text().startsWith("Cancelled");
      SOAK_CHECK(cancelled || Page().HasCurves() || Find("PlotMessage")->isVisible(),
                 "the Plot page neither says it was cancelled nor shows an outcome");
      if (cancelled) ++FCancels;
    }
    SOAK_CHECK(!cancelled || FErrors.size() == errors, "the Plot page's cancel reported a failure");
    return CheckAfter("Plot page cancelled");
  }
  if (twist == TTwist::CancelReplot) {
    Page().CancelBackground();
    return CheckAfter("Plot page, before a cancelled Replot");
  }

  const TExpectedCurves expected = ExpectCurves(F.Form->Inputs(), maxText);
  if (!Page().WaitForBackground(60000)) return Fail("the Plot page's computation did not end");
  Settle();  // the new curves drawn
  if (expected.Failure) {
    // Reported once for the same state, so maybe earlier; always said on
    // the page.
    SOAK_CHECK(Find<QLabel>("PlotMessage")->text() == *expected.Failure,
               "the Plot page should say " + *expected.Failure + ", says " +
                   Find<QLabel>("PlotMessage")->text());
    SOAK_CHECK(FErrors.size() - errors <= 1, "the Plot page reported twice");
    SOAK_CHECK(FErrors.size() == errors || FErrors.last() == *expected.Failure,
               "the Plot page reported another failure");
  } else {
    SOAK_CHECK(Page().HasCurvesFor(F.Form->Inputs()), "the Plot page has no curves");
    SOAK_CHECK(CurvesMatch(expected), "the Plot page's curves differ from the plain loop's");
  }
  return CheckAfter("Plot page");
}

bool TSoak::Replot(TTwist twist) {
  if (Pages()->currentWidget() != Find("TabSheetPlot")) return true;
  QString maxText = Edit("EditMaxPrice")->text();
  if (twist == TTwist::None) {
    maxText = RandomMaxPrice(F.Form->Inputs().StrikePrice);
    Type(Edit("EditMaxPrice"), maxText);
  }
  FLog += "Replot, Max Price '" + maxText + "'\n";
  const bool cancel = twist == TTwist::CancelReplot;
  TExpectedCurves expected;
  if (!cancel) expected = ExpectCurves(F.Form->Inputs(), maxText);
  // A painting may have started a computation for the text as typed.
  Settle();
  const qsizetype errors = FErrors.size();
  FDialogs = 0;
  FOnProgress = cancel ? TOnProgress::Cancel : TOnProgress::Wait;
  if (Chance(20))
    QTest::keyClick(Edit("EditMaxPrice"), Qt::Key_Return);
  else
    Find<QPushButton>("ButtonReplot")->click();
  FOnProgress = TOnProgress::Cancel;
  Settle();
  const QStringList newErrors = FErrors.mid(errors);
  FLog += "  reported: " + newErrors.join(" | ") + "\n";

  if (cancel) {
    SOAK_CHECK(newErrors.isEmpty(), "a cancelled Replot reported a failure");
    if (FDialogs == 1) ++FCancels;
    return CheckAfter("Replot cancelled");
  }
  if (expected.Failure) {
    SOAK_CHECK(newErrors == QStringList{*expected.Failure},
               "Replot should fail with " + *expected.Failure);
    ++FReplotsFailed;
  } else if (newErrors.isEmpty()) {
    SOAK_CHECK(CurvesMatch(expected), "Replot's curves differ from the plain loop's");
    ++FReplotsOk;
  } else {
    // The curves are right but cannot be drawn (an empty or huge range).
    SOAK_CHECK(newErrors.size() == 1, "Replot reported twice");
    SOAK_CHECK(CurvesMatch(expected), "Replot's curves differ from the plain loop's");
    SOAK_CHECK(Find<QLabel>("PlotMessage")->text() == newErrors.first(),
               "the page does not say why there is no chart");
    ++FReplotsFailed;
  }
  return CheckAfter("Replot");
}

// Export Prices into a file, or now and then into a folder that is not there.
bool TSoak::Export() {
  auto* action = F.Form->findChild<QAction*>("ExportPrices1");
  SOAK_CHECK(action->isEnabled() == FLastDone.has_value(), "Export Prices enabled wrongly");
  if (!FLastDone) return true;
  Settle();
  const qsizetype errors = FErrors.size();
  if (Chance(5)) {
    const QString path = FDir.filePath("missing/prices.csv");
    FLog += "Export to " + path + "\n";
    RunHandler([&] { F.Form->ExportPricesTo(path); });
    SOAK_CHECK(FErrors.size() == errors + 1 && FErrors.last().startsWith("Cannot save"),
               "an export into a missing folder should fail");
    return CheckAfter("Export");
  }
  const QString path = FDir.filePath("prices.csv");
  FLog += "Export\n";
  RunHandler([&] { F.Form->ExportPricesTo(path); });
  SOAK_CHECK(FErrors.size() == errors, "the export failed");
  QFile file(path);
  SOAK_CHECK(file.open(QIODevice::ReadOnly), "no exported file");
  const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
  static const char* const names[] = {"european_call", "european_put", "american_call",
                                      "american_put"};
  for (int k = 0; k < 4; ++k) {
    QString value;
    for (const QString& line : lines)
      if (line.startsWith(QString(names[k]) + ',')) value = line.section(',', 1);
    SOAK_CHECK(SameBits(std::strtod(value.toLatin1().constData(), nullptr), FLastDone->Prices[k]),
               QString("the exported %1 is %2").arg(names[k], value));
  }
  const bool curves = Page().HasCurvesFor(FLastDone->Inputs);
  // The inputs, the prices and the Greeks, then the curves.
  SOAK_CHECK(lines.size() > (curves ? kPoints : 0) && lines.size() < (curves ? kPoints + 30 : 30),
             QString("the export has %1 lines").arg(lines.size()));
  ++FExports;
  return CheckAfter("Export");
}

bool TSoak::Step(int index) {
  FSteps = index;
  FLog.clear();
  const TTwist twist = RandomTwist();
  if (Chance(5)) {
    // The chart is laid out anew at every size; from the smallest the window
    // allows up to where a painting under the sanitizers gets slow.
    const QSize size(560 + static_cast<int>(Below(440)), 400 + static_cast<int>(Below(360)));
    FLog += QString("resized to %1 x %2\n").arg(size.width()).arg(size.height());
    F.Form->resize(size);
  }
  if (!Calculate(twist)) return false;
  if (FOutcome == TOutcome::Closed || FOutcome == TOutcome::Cancelled) return true;
  // The twists on the Plot page need a Calculate that worked.
  if (twist != TTwist::None && FOutcome != TOutcome::Done) return true;
  // A failed Calculate may leave the count of an earlier one, whose curves
  // take long: the Plot page only for counts that are quick or fail at once.
  const int32_t n = F.Form->Inputs().Periods;
  if (twist == TTwist::None && n > 200 && n < 100000000) {
    FLog += "(no Plot page: long curves)\n";
  } else {
    if (!VisitPlotPage(twist)) return false;
    if (twist == TTwist::CancelPlotPage || twist == TTwist::CloseDuringPlotPage) return true;
    if (!Replot(twist)) return false;
  }
  if (!Export()) return false;
  // Nothing left running into the next input set.
  Page().CancelBackground();
  Settle();
  return CheckAfter("the end of the input set");
}

bool TSoak::FinalCheck() {
  FLog = "final Calculate with the initial inputs\n";
  Pages()->setCurrentWidget(Find("TabSheetCalc"));
  const std::pair<const char*, const char*> initial[] = {
      {"EditStockPrice", "20"},  {"EditStrikePrice", "20"}, {"EditMaturityTime", "0.25"},
      {"EditInterestRate", "5"}, {"EditVolatility", "30"},  {"EditDividend", "5"},
      {"EditPeriods", "32"}};
  for (const auto& [name, text] : initial) Edit(name)->setText(text);
  Find<QRadioButton>("RadioButtonYears")->click();
  Find<QRadioButton>("RadioButtonUD")->click();
  Settle();
  const qsizetype errors = FErrors.size();
  Find<QPushButton>("ButtonCalc")->click();
  SOAK_CHECK(FErrors.size() == errors, "the final Calculate failed");
  const TExpected expected = ExpectCalculate(TInputTexts{}, TPricingInputs{});
  QStringList texts;
  for (const double p : expected.Prices) texts << Txt(FloatToText(p));
  SOAK_CHECK(ResultTexts() == texts, "the final Calculate showed other prices");
  // Against a fault the oracle would share: the closed form of this call is
  // 1.18097, which 32 periods reach within 0.02.
  SOAK_CHECK(std::abs(F.Form->CallE() - 1.18097) < 0.02, "the final European call is off");
  SOAK_CHECK(Pages()->isTabVisible(Pages()->indexOf(Find("TabSheetDetails"))),
             "the Details page is hidden");

  Pages()->setCurrentWidget(Find("TabSheetPlot"));
  Find<QPushButton>("ButtonReplot")->click();
  Settle();
  SOAK_CHECK(FErrors.size() == errors, "the final Replot failed");
  SOAK_CHECK(CurvesMatch(ExpectCurves(F.Form->Inputs(), "40")), "the final curves are wrong");
  return CheckAfter("the final check");
}

QString TSoak::Summary() const {
  QString s = QString(
                  "%1 input sets on %2 windows: Calculate %3 right, %4 failed as foretold; "
                  "Replot %5 right, %6 failed; %7 exports; %8 cancels, %9 closes during work")
                  .arg(FSteps + 1)
                  .arg(FWindows)
                  .arg(FCalcOk)
                  .arg(FCalcFailed)
                  .arg(FReplotsOk)
                  .arg(FReplotsFailed)
                  .arg(FExports)
                  .arg(FCancels)
                  .arg(FCloses);
  QMap<QString, int> messages;
  for (const QString& text : FErrors) ++messages[text.size() > 48 ? text.left(45) + "..." : text];
  s += "\nmessages reported:";
  for (auto it = messages.begin(); it != messages.end(); ++it)
    s += QString("\n  %1 x %2").arg(it.value(), 5).arg(it.key());
  return s;
}

}  // namespace

class SoakTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    FSeed = EnvNumber("KORVEL_SOAK_SEED", kDefaultSeed);
    FInputs = static_cast<int>(EnvNumber("KORVEL_SOAK_INPUTS", kDefaultInputs));
    qInfo("soak seed %" PRIu64
          ", %d input sets (KORVEL_SOAK_SEED and KORVEL_SOAK_INPUTS "
          "repeat or change them)",
          FSeed, FInputs);
  }

  void randomInputsKeepTheWindowUsable_data() {
    QTest::addColumn<int>("session");
    for (int s = 0; s < kSessions; ++s) QTest::addRow("session %d", s) << s;
  }

  // Each session on a window of its own, seeded from the run's seed.
  void randomInputsKeepTheWindowUsable() {
    QFETCH(int, session);
    const int count = FInputs / kSessions + (session < FInputs % kSessions ? 1 : 0);
    TSoak soak(FSeed + static_cast<uint64_t>(session));
    QElapsedTimer clock;
    clock.start();
    const bool verbose = EnvNumber("KORVEL_SOAK_LOG", 0) != 0;
    for (int i = 0; i < count; ++i) {
      const qint64 start = clock.elapsed();
      QVERIFY2(soak.Step(i), qPrintable(soak.Failure()));
      if (verbose) qInfo("%d: %lld ms\n%s", i, clock.elapsed() - start, qPrintable(soak.Log()));
    }
    QVERIFY2(soak.FinalCheck(), qPrintable(soak.Failure()));
    qInfo("session %d (seed %" PRIu64 "), %.1f s: %s", session, FSeed + session,
          clock.elapsed() / 1000.0, qPrintable(soak.Summary()));
  }

 private:
  uint64_t FSeed = kDefaultSeed;
  int FInputs = kDefaultInputs;
};

}  // namespace korvel

int main(int argc, char** argv) {
  // The soak's length is set by its number of inputs, and bounded by CTest's
  // timeout, not by QTest's watchdog of 5 minutes for one test function.
  if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
    qputenv("QTEST_FUNCTION_TIMEOUT", "86400000");
  QApplication app(argc, argv);
  korvel::SoakTest test;
  return QTest::qExec(&test, argc, argv);
}
#include "SoakTest.moc"
