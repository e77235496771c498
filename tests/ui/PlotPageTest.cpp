// The Plot page: the painter's curves, its failures and how often they are
// reported, the kept curves, background computation, Replot and cancel.

#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QProgressDialog>
#include <QRadioButton>
#include <QSet>
#include <QtTest>
#include <functional>

#include "WindowFixture.h"
#include "plot/CurveVectors.h"
#include "pricing/Binomial.h"
#include "ui/CommandRunner.h"
#include "ui/PlotBoxWidget.h"
#include "ui/PlotPage.h"

using korvel::test::TWindowFixture;

namespace korvel {
namespace {

struct TPoint {
  double X, CallE, PutE, CallA, PutA;
};

// The painter's loop written out plainly, on one pricer.
std::vector<TPoint> SequentialCurve(const TPricingInputs& in, long double maxPrice) {
  std::vector<TPoint> points;
  TBinomial pricer;
  for (int i = 1; i <= 100; ++i) {
    TPoint p{};
    p.X = static_cast<double>(i * maxPrice / 100);
    pricer.SetParams(in, p.X);
    pricer.EuropeanPrice(CallPayoff, p.CallE);
    pricer.EuropeanPrice(PutPayoff, p.PutE);
    pricer.AmericanPrice(CallPayoff, p.CallA);
    pricer.AmericanPrice(PutPayoff, p.PutA);
    points.push_back(p);
  }
  return points;
}

// A window after Calculate, shown on its Plot page.
struct TPlotFixture : TWindowFixture {
  explicit TPlotFixture(const char* periods = "32") {
    SetText("EditPeriods", periods);
    Form->ButtonCalcClick();
    Form->show();
    Pages()->setCurrentWidget(Find("TabSheetPlot"));
    if (!QTest::qWaitForWindowExposed(Form.get())) qFatal("window not exposed");
  }
  TPlotBoxWidget& Box() { return Form->PlotPage().Widget(); }
  TPlotPage& Page() { return Form->PlotPage(); }
  // A paint event now; a computation it starts given the time a progress
  // display would wait; then the failure it may queue delivered and the
  // curves handed over drawn.
  void Repaint() {
    Box().repaint();
    Page().WaitForBackground(kProgressDelayMs);
    QCoreApplication::processEvents();
  }
  double X(int i) const { return Form->PlotPage().Curves().X->GetItem(i); }
};

QSet<QRgb> ColoursIn(const QImage& image, const QRect& area) {
  QSet<QRgb> colours;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      colours.insert(image.pixel(x, y) | 0xff000000u);
  return colours;
}

}  // namespace

class PlotPageTest : public QObject {
  Q_OBJECT

 private slots:
  void thePageShowsTheFourCurvesOfTheLastCalculate() {
    TPlotFixture f;
    QCOMPARE(f.Text("EditMaxPrice"), QString("40"));
    f.Repaint();
    QVERIFY(f.Errors.isEmpty());
    const auto expected = SequentialCurve(f.Form->Inputs(), 40);
    const TCurveVectors& v = f.Form->PlotPage().Curves();
    for (int i = 1; i <= 100; ++i) {
      const TPoint& p = expected[i - 1];
      QCOMPARE(v.X->GetItem(i), p.X);
      QCOMPARE(v.CallE->GetItem(i), p.CallE);
      QCOMPARE(v.PutE->GetItem(i), p.PutE);
      QCOMPARE(v.CallA->GetItem(i), p.CallA);
      QCOMPARE(v.PutA->GetItem(i), p.PutA);
    }
    QCOMPARE(f.X(1), 0.4);
    QCOMPARE(f.X(100), 40.0);
    QCOMPARE(f.Form->PlotPage().XMin(), 0.0);
    QCOMPARE(f.Form->PlotPage().XMax(), 40.0);

    // The picture: the blue frame, and all four curve colours inside it.
    const QImage image = f.Box().Picture().convertToFormat(QImage::Format_RGB32);
    TPlotBox2D& box = f.Form->PlotPage().PlotBox();
    // The frame stands a little outside the data area: find it from there.
    const int midX = (box.MarginLeft() + box.Width() - box.MarginRight()) / 2;
    const int midY = (box.MarginTop() + box.Height() - box.MarginBottom()) / 2;
    const QRgb blue = qRgb(0, 0, 255);
    const auto find = [&](QPoint from, QPoint step) {
      for (QPoint p = from; image.rect().contains(p); p += step)
        if ((image.pixel(p) | 0xff000000u) == blue) return p;
      return QPoint(-1, -1);
    };
    const QRect frame(QPoint(find({box.MarginLeft(), midY}, {-1, 0}).x(),
                             find({midX, box.MarginTop()}, {0, -1}).y()),
                      QPoint(find({box.Width() - box.MarginRight(), midY}, {1, 0}).x(),
                             find({midX, box.Height() - box.MarginBottom()}, {0, 1}).y()));
    QVERIFY(frame.left() >= 0 && frame.top() >= 0);
    QVERIFY(frame.right() > frame.left() + 100 && frame.bottom() > frame.top() + 100);
    const QSet<QRgb> inside = ColoursIn(image, frame.adjusted(1, 1, -1, -1));
    for (const QRgb c : {qRgb(255, 0, 0), qRgb(0, 0, 255), qRgb(128, 128, 128), qRgb(0, 128, 0),
                         qRgb(255, 255, 255)})
      QVERIFY2(inside.contains(c), qPrintable(QString::number(c, 16)));
  }

  void theCurvesFollowTheApproximationAtTheNextPainting() {
    TPlotFixture f;
    f.Repaint();
    f.Find<QRadioButton>("RadioButtonPHalf")->setChecked(true);
    f.Repaint();
    TPricingInputs in = f.Form->Inputs();
    QCOMPARE(in.Kind, 1);
    QCOMPARE(f.Form->PlotPage().Curves().PutA->GetItem(50), SequentialCurve(in, 40)[49].PutA);
  }

  void replotDrawsTheTypedMaximumAtOnce() {
    TPlotFixture f;
    f.SetText("EditMaxPrice", "250");
    f.Form->ButtonReplotClick();
    QCOMPARE(f.X(1), 2.5);
    QCOMPARE(f.X(2), 5.0);
    QCOMPARE(f.X(100), 250.0);
    QCOMPARE(f.Form->PlotPage().XMax(), 250.0);
    QCOMPARE(f.Form->PlotPage().PlotBox().XMax(), 250.0);
  }

  void aMaximumThatIsNoNumberChangesNothing() {
    TPlotFixture f;
    f.Repaint();
    const double x50 = f.X(50);
    f.SetText("EditMaxPrice", "abc");
    try {
      f.Form->ButtonReplotClick();
      QFAIL("no failure");
    } catch (const std::exception& e) {
      QCOMPARE(QString(e.what()), QString("'abc' is not a valid floating point value"));
    }
    QCOMPARE(f.X(50), x50);
    QCOMPARE(f.Form->PlotPage().XMax(), 40.0);
  }

  // A maximum that is not above 0 would draw stock prices of 0 or below:
  // refused with the box named, before anything is computed or changed.
  void aMaximumThatIsNoPriceIsRefused_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << "0";
    QTest::newRow("minus zero") << "-0";
    QTest::newRow("negative") << "-30";
    QTest::newRow("tiny negative, blanks") << " -1e-300 ";
  }
  void aMaximumThatIsNoPriceIsRefused() {
    QFETCH(QString, text);
    TPlotFixture f;
    f.Repaint();
    const double x50 = f.X(50);
    const uint64_t computations = f.Page().Computations();
    f.SetText("EditMaxPrice", text);
    try {
      f.Form->ButtonReplotClick();
      QFAIL("no failure");
    } catch (const std::exception& e) {
      QCOMPARE(QString(e.what()), "Max Price must be above 0, not " + text.trimmed());
    }
    QCOMPARE(f.Page().Computations(), computations);
    QCOMPARE(f.X(50), x50);
    QCOMPARE(f.Form->PlotPage().XMax(), 40.0);
  }

  void aPricerFailureStopsAtItsPoint() {
    TPlotFixture f;
    f.SetText("EditPeriods", "-5");  // read by the failing Calculate, used by the painter
    f.ClickCalculate();
    for (int i = 0; i < 3; ++i) f.Repaint();
    // Calculate's own error, then the painter's, once.
    QCOMPARE(f.Errors, QStringList({"Invalid floating point operation.",
                                    "Invalid floating point operation."}));
    QCOMPARE(f.X(1), 0.4);  // point 1 is stored before its pricing fails
  }

  void aFailingStateIsReportedOnceUntilItChanges() {
    TPlotFixture f;
    f.Repaint();
    f.SetText("EditMaxPrice", "abc");
    for (int i = 0; i < 4; ++i) f.Repaint();
    QCOMPARE(f.Errors, QStringList({"'abc' is not a valid floating point value."}));
    f.SetText("EditMaxPrice", "abd");
    f.Repaint();
    f.Repaint();
    QCOMPARE(f.Errors.size(), 2);
    // A good state in between: the old failure is news again.
    f.SetText("EditMaxPrice", "40");
    f.Repaint();
    f.SetText("EditMaxPrice", "abd");
    f.Repaint();
    QCOMPARE(f.Errors.size(), 3);
    // Replot reports its own failure, and the repaints after it stay silent.
    f.ClickReplot();
    f.Repaint();
    QCOMPARE(f.Errors.size(), 4);
  }

  void anUnchangedStateIsDrawnWithoutRepricing() {
    TPlotFixture f;
    f.Repaint();
    const uint64_t setUps = f.Page().Engine().SetUps();
    QCOMPARE(setUps, uint64_t{100});
    f.Form->resize(f.Form->width() + 40, f.Form->height() + 30);
    for (int i = 0; i < 3; ++i) f.Repaint();
    f.Form->ButtonReplotClick();
    QCOMPARE(f.Page().Engine().SetUps(), setUps);
    // A change of anything the painter reads prices again.
    f.SetText("EditMaxPrice", "41");
    f.Repaint();
    QCOMPARE(f.Page().Engine().SetUps(), 2 * setUps);
    f.Find<QRadioButton>("RadioButtonPHalf")->setChecked(true);
    f.Repaint();
    QCOMPARE(f.Page().Engine().SetUps(), 3 * setUps);
  }

  void longWorkRunsInTheBackgroundAndCanBeCancelled() {
    TPlotFixture f("4000");
    f.Repaint();
    QVERIFY(f.Page().Computing());
    QTRY_VERIFY(f.Find("PlotProgress")->isVisible());
    f.Find<QPushButton>("PlotCancel")->click();
    QVERIFY(!f.Page().Computing());
    QVERIFY(f.Errors.isEmpty());
    // Repaints of the cancelled state do not start it again; Replot does.
    const uint64_t computations = f.Page().Computations();
    f.Repaint();
    QCOMPARE(f.Page().Computations(), computations);
    const auto old = SetProgressHook([](QProgressDialog& d) { emit d.canceled(); });
    f.Form->findChild<QPushButton*>("ButtonReplot")->click();
    SetProgressHook(old);
    QCOMPARE(f.Page().Computations(), computations + 1);
    QVERIFY(f.Errors.isEmpty());
  }

  // Escape cancels the page's computation wherever the focus is on the
  // page, and the chart then says that its curves are the previous inputs'.
  void escapeCancelsAndTheChartSaysItsCurvesAreOld_data() {
    QTest::addColumn<QString>("focus");
    QTest::newRow("chart") << "PlotBox";
    QTest::newRow("max price") << "EditMaxPrice";
  }
  void escapeCancelsAndTheChartSaysItsCurvesAreOld() {
    QFETCH(QString, focus);
    TPlotFixture f;
    f.Repaint();
    QVERIFY(f.Page().HasCurves());
    f.SetText("EditPeriods", "4000");
    f.ClickCalculate();
    QVERIFY(f.Page().Computing());
    // Active again after Calculate's progress box, if one showed.
    QVERIFY(f.ShowActive());
    QWidget* target = f.Find(qPrintable(focus));
    target->setFocus();
    QTest::keyClick(target, Qt::Key_Escape);
    QVERIFY(!f.Page().Computing());
    QCOMPARE(f.Page().State(), TPlotState::Cancelled);
    QVERIFY(f.Errors.isEmpty());
    const QString said = f.Box().accessibleDescription();
    QVERIFY2(said.contains("curves of the previous inputs"), qPrintable(said));
    QVERIFY(f.Find<QLabel>("PlotMessage")->text().contains("previous inputs"));
    // Curves of the inputs now: the description no longer says so.
    f.SetText("EditPeriods", "32");
    f.ClickCalculate();
    f.Repaint();
    QVERIFY(f.Page().WaitForBackground(60000));
    QVERIFY(!f.Box().accessibleDescription().contains("previous"));
  }

  void paintingsDuringReplotLeaveItsComputationAlone() {
    TPlotFixture f("2500");
    f.Page().CancelBackground();
    f.SetText("EditMaxPrice", "45");
    bool sawDialog = false;
    const auto old = SetProgressHook([&](QProgressDialog&) {
      sawDialog = true;
      f.Repaint();
      QVERIFY(!f.Page().Computing());
    });
    f.Form->ButtonReplotClick();
    SetProgressHook(old);
    QVERIFY(sawDialog);
    QCOMPARE(f.X(100), 45.0);
    QCOMPARE(f.Form->PlotPage().Curves().PutA->GetItem(100),
             SequentialCurve(f.Form->Inputs(), 45)[99].PutA);
  }

  void closingDuringReplotCancelsAndCloses() {
    TPlotFixture f("4000");
    f.Page().CancelBackground();
    const auto old = SetProgressHook([&](QProgressDialog&) { f.Form->close(); });
    try {
      f.Form->ButtonReplotClick();
      QFAIL("not cancelled");
    } catch (const ECancelled&) {
    }
    SetProgressHook(old);
    QTRY_VERIFY(!f.Form->isVisible());
  }

  // Odd inputs end in an error box at worst: the window stays usable.
  void oddInputsNeverBreakTheWindow_data() {
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("text");
    const struct {
      const char* edit;
      const char* text;
    } cases[] = {
        {"EditMaxPrice", "1e-320"},     {"EditMaxPrice", "4.9e-324"}, {"EditMaxPrice", "1e308"},
        {"EditMaxPrice", "-1.7e308"},   {"EditMaxPrice", "1e400"},    {"EditMaxPrice", ""},
        {"EditVolatility", "0"},        {"EditVolatility", "1e300"},  {"EditMaturityTime", "0"},
        {"EditMaturityTime", "-1"},     {"EditInterestRate", "1e10"}, {"EditInterestRate", "-1e10"},
        {"EditDividend", "1e300"},      {"EditStrikePrice", "0"},     {"EditStrikePrice", "1e308"},
        {"EditStrikePrice", "-5"},      {"EditPeriods", "1"},         {"EditPeriods", "2147483647"},
        {"EditPeriods", "-2147483648"}, {"EditPeriods", "100000000"},
    };
    for (const auto& c : cases)
      QTest::newRow(qPrintable(QString("%1 %2").arg(c.edit, c.text))) << c.edit << c.text;
  }
  void oddInputsNeverBreakTheWindow() {
    QFETCH(QString, edit);
    QFETCH(QString, text);
    TPlotFixture f;
    f.SetText(qPrintable(edit), text);
    f.ClickCalculate();
    f.Repaint();
    f.Page().WaitForBackground();
    f.Repaint();
    f.ClickReplot();
    f.Repaint();
    // Each failing state was reported at most once by each command.
    QVERIFY2(f.Errors.size() <= 3, qPrintable(f.Errors.join(" | ")));
    // Back to sound inputs, everything works again.
    f.Errors.clear();
    f.SetText(qPrintable(edit), edit == "EditMaxPrice" ? "40" : "20");
    f.SetText("EditVolatility", "30");
    f.SetText("EditMaturityTime", "0.25");
    f.SetText("EditInterestRate", "5");
    f.SetText("EditDividend", "5");
    f.SetText("EditPeriods", "32");
    f.SetText("EditMaxPrice", "40");
    f.ClickCalculate();
    f.ClickReplot();
    QCOMPARE(f.Errors, QStringList());
    QCOMPARE(f.X(100), 40.0);
  }

  void aCompletedBackgroundComputationIsDrawn() {
    TPlotFixture f("1500");
    f.Repaint();
    f.Page().WaitForBackground();
    f.Repaint();
    QVERIFY(f.Errors.isEmpty());
    QCOMPARE(f.Form->PlotPage().Curves().CallA->GetItem(100),
             SequentialCurve(f.Form->Inputs(), 40)[99].CallA);
  }

  // Where the chart would be, the page says why there is none, until the
  // next success.
  void theLastFailureIsWrittenOnThePage_data() {
    QTest::addColumn<QString>("maxPrice");
    QTest::addColumn<QString>("line");
    QTest::newRow("not a number") << "abc"
                                  << "'abc' is not a valid floating point value.";
    QTest::newRow("no price") << "0"
                              << "Max Price must be above 0, not 0.";
  }
  void theLastFailureIsWrittenOnThePage() {
    QFETCH(QString, maxPrice);
    QFETCH(QString, line);
    TPlotFixture f;
    f.Repaint();
    QVERIFY(!f.Find("PlotMessage")->isVisible());
    f.SetText("EditMaxPrice", maxPrice);
    f.ClickReplot();
    f.Form->resize(f.Form->width() + 20, f.Form->height());
    f.Repaint();
    QCOMPARE(f.Errors.size(), 1);
    QVERIFY(f.Find("PlotMessage")->isVisible());
    QCOMPARE(f.Find<QLabel>("PlotMessage")->text(), line);
    // Not the old chart under it: nothing of the curves' colours is drawn.
    const QImage image = f.Box().Picture().convertToFormat(QImage::Format_RGB32);
    QVERIFY(!ColoursIn(image, image.rect()).contains(qRgb(255, 0, 0)));
    f.SetText("EditMaxPrice", "40");
    f.Repaint();
    QVERIFY(!f.Find("PlotMessage")->isVisible());
    QCOMPARE(f.Errors.size(), 1);
  }

  void aPricingFailureIsWrittenOnThePageWhenItIsVisitedAgain() {
    TPlotFixture f;
    f.SetText("EditVolatility", "1e300");
    f.ClickCalculate();
    f.Repaint();
    const QStringList reported = f.Errors;
    QVERIFY(!reported.isEmpty());
    f.Pages()->setCurrentWidget(f.Find("TabSheetCalc"));
    f.Pages()->setCurrentWidget(f.Find("TabSheetPlot"));
    f.Repaint();
    QCOMPARE(f.Errors, reported);
    QCOMPARE(f.Find<QLabel>("PlotMessage")->text(), reported.last());
    QVERIFY(f.Find("PlotMessage")->isVisible());
  }

  // A background failure waits for a modal window to go, so that its box
  // never stacks on another.
  void aBackgroundFailureWaitsForTheModalWindow() {
    TPlotFixture f;
    f.Repaint();
    QDialog modal(f.Form.get());
    modal.setWindowModality(Qt::ApplicationModal);
    modal.show();
    QTRY_COMPARE(QApplication::activeModalWidget(), &modal);
    f.SetText("EditMaxPrice", "1e308");  // overflows at the last points
    f.Repaint();
    QVERIFY(f.Page().WaitForBackground());
    QCoreApplication::processEvents();
    QVERIFY(f.Errors.isEmpty());
    modal.hide();
    QTRY_COMPARE(f.Errors.size(), 1);
    QVERIFY(f.Page().Computations() >= 2);
  }

  // One progress display at a time: Replot's dialog replaces the page's line.
  void replotAfterACancelShowsOneProgress() {
    TPlotFixture f("4000");
    f.Repaint();
    f.Page().CancelBackground();
    QVERIFY(f.Find("PlotMessage")->isVisible());
    bool lineShown = true;
    const auto old = SetProgressHook([&](QProgressDialog& d) {
      lineShown = f.Find("PlotProgress")->isVisible();
      emit d.canceled();
    });
    f.ClickReplot();
    SetProgressHook(old);
    QVERIFY(!lineShown);
  }

  // A computation starts on a change of the state the chart is to show, and
  // on nothing else: not on a resize of the same state, a number half typed,
  // or a change made while the page is away.
  void onlyAChangeOfTheStateStartsAComputation() {
    const auto wait = [](TPlotFixture& f) {
      QVERIFY(f.Page().WaitForBackground());
      QCoreApplication::processEvents();
    };
    const auto resize = [](TPlotFixture& f) {
      f.Form->resize(f.Form->width() + 30, f.Form->height() + 20);
      QCoreApplication::processEvents();
    };
    const struct {
      const char* name;
      const char* periods;
      std::function<void(TPlotFixture&)> act;
      uint64_t computations;  // counting the one of the page's first showing
      TPlotState state;
    } cases[] = {
        {"a resize while computing", "4000", resize, 1, TPlotState::Computing},
        {"a resize after a cancel", "4000",
         [&](TPlotFixture& f) {
           f.Page().CancelBackground();
           resize(f);
         },
         1, TPlotState::Cancelled},
        {"a maximum half typed", "32",
         [&](TPlotFixture& f) {
           wait(f);
           QTest::keyClicks(f.Edit("EditMaxPrice"), "-");
         },
         1, TPlotState::Shown},
        {"a resize takes up the typed maximum", "4000",
         [&](TPlotFixture& f) {
           QTest::keyClicks(f.Edit("EditMaxPrice"), "5");
           resize(f);
         },
         2, TPlotState::Computing},
        {"another approximation while the page is away", "32",
         [&](TPlotFixture& f) {
           wait(f);
           f.Pages()->setCurrentWidget(f.Find("TabSheetCalc"));
           f.Find<QRadioButton>("RadioButtonPHalf")->setChecked(true);
         },
         1, TPlotState::Shown},
        {"the window's own maximum", "32",
         [&](TPlotFixture& f) {
           wait(f);
           f.SetText("EditMaxPrice", "41");
         },
         2, TPlotState::Computing},
        {"back to the curves shown while another state computes", "32",
         [&](TPlotFixture& f) {
           wait(f);
           f.SetText("EditMaxPrice", "41");
           f.SetText("EditMaxPrice", "40");
         },
         2, TPlotState::Shown},
    };
    for (const auto& c : cases) {
      TPlotFixture f(c.periods);
      c.act(f);
      QVERIFY2(f.Page().Computations() == c.computations, c.name);
      QVERIFY2(f.Page().State() == c.state, c.name);
      QVERIFY2(f.Page().Computing() == (c.state == TPlotState::Computing), c.name);
      QVERIFY2(f.Errors.isEmpty(), c.name);
    }
  }

  // A selected page is shown before the window sets its maximum price: the
  // visit computes the state with that price, not the one left from before.
  void aVisitComputesTheStateOfTheWindowsMaximumOnly() {
    TPlotFixture f;
    f.Repaint();
    f.SetText("EditMaxPrice", "60");
    f.Repaint();
    f.Pages()->setCurrentWidget(f.Find("TabSheetCalc"));
    f.SetText("EditStrikePrice", "25");
    f.ClickCalculate();
    const uint64_t computations = f.Page().Computations();
    f.Pages()->setCurrentWidget(f.Find("TabSheetPlot"));
    QCoreApplication::processEvents();
    QCOMPARE(f.Page().Computations(), computations + 1);
    f.Repaint();
    QCOMPARE(f.X(100), 50.0);
    QVERIFY(f.Errors.isEmpty());
  }

  void theChartOfAnotherApproximationIsComputedWhenThePageIsShown() {
    TPlotFixture f;
    QVERIFY(f.Page().WaitForBackground());
    f.Pages()->setCurrentWidget(f.Find("TabSheetCalc"));
    f.Find<QRadioButton>("RadioButtonPHalf")->setChecked(true);
    f.Pages()->setCurrentWidget(f.Find("TabSheetPlot"));
    QCOMPARE(f.Page().Computations(), uint64_t{2});
    QVERIFY(f.Page().WaitForBackground());
    QCOMPARE(f.Page().Curves().PutA->GetItem(50), SequentialCurve(f.Form->Inputs(), 40)[49].PutA);
  }

  // A failed state gives way to the next Calculate's: its curves drawn, the
  // line about the failure gone, and nothing reported again.
  void aFailedStateGivesWayToTheNextCalculate() {
    TPlotFixture f;
    f.SetText("EditPeriods", "-5");
    f.ClickCalculate();
    f.Repaint();
    QCOMPARE(f.Page().State(), TPlotState::Failed);
    QVERIFY(f.Find("PlotMessage")->isVisible());
    QCOMPARE(f.Errors.size(), 2);
    f.SetText("EditPeriods", "32");
    f.ClickCalculate();
    f.Repaint();
    QCOMPARE(f.Page().State(), TPlotState::Shown);
    QVERIFY(!f.Find("PlotMessage")->isVisible());
    QCOMPARE(f.Errors.size(), 2);
    QVERIFY(f.Page().HasCurvesFor(f.Form->Inputs()));
    const QImage image = f.Box().Picture().convertToFormat(QImage::Format_RGB32);
    QVERIFY(ColoursIn(image, image.rect()).contains(qRgb(255, 0, 0)));
  }

  void closingDuringBackgroundWorkEndsCleanly() {
    auto f = std::make_unique<TPlotFixture>("4000");
    f->Repaint();
    QVERIFY(f->Page().Computing());
    f->Form->close();
    f.reset();  // destroys the window while its curves are being computed
  }
};

}  // namespace korvel

QTEST_MAIN(korvel::PlotPageTest)
#include "PlotPageTest.moc"
