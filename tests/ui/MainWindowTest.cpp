// The main window: start-up state, Calculate, the approximation, the Info
// page, the menu commands and failures reported through the application.

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>

#include <QMenu>
#include "WindowFixture.h"
#include "platform/Convert.h"
#include "platform/WorkControl.h"
#include "plot/uGraph2D.h"
#include "pricing/Binomial.h"
#include "ui/CommandRunner.h"
#include "ui/Pictures.h"
#include "ui/PlotPage.h"
#include "ui/fAbout.h"
#include "ui/fHelp.h"

using korvel::test::TWindowFixture;

namespace korvel {
namespace {

// The four prices of a pricer set up directly, as texts.
QStringList ExpectedTexts(double stock, double strike, double vol, double rate, double t,
                          double div, int32_t n, int32_t kind) {
  // Takes the values as the pricer wants them, not as typed: a volatility of 30 in the edit is 0.3
  // here, and the maturity is in years. A test that compares with these texts therefore also
  // checks the form's conversions.
  TBinomial pricer;
  pricer.SetParams(stock, strike, vol, rate, t, div, n, kind);
  double ce = 0, pe = 0, ca = 0, pa = 0;
  pricer.EuropeanPrice(CallPayoff, ce);
  pricer.EuropeanPrice(PutPayoff, pe);
  pricer.AmericanPrice(CallPayoff, ca);
  pricer.AmericanPrice(PutPayoff, pa);
  QStringList texts;
  // The order, European call and put and then American call and put, is that of ResultTexts, so
  // the two lists can be compared as wholes. The same FloatToText makes both sides agree to the
  // last digit.
  for (const double p : {ce, pe, ca, pa}) texts << QString::fromStdString(FloatToText(p));
  return texts;
}

// Empty strings stand for results not yet calculated, as the boxes start out empty.
QStringList ResultTexts(const TWindowFixture& f) {
  return {f.Text("EditCall"), f.Text("EditPut"), f.Text("EditCallA"), f.Text("EditPutA")};
}

// The message of what leaves a direct call of a handler.
template <class F>
QString FailureOf(F&& handler) {
  // A handler called directly lets its exception out, so the text here is the bare message.
  // Through ClickCalculate the same failure would arrive in Errors with its full stop added. An
  // empty result means that nothing was thrown.
  try {
    handler();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  }
  return {};
}

}  // namespace

// Two ways of starting a command are used on purpose: the handlers called directly, where a
// failure reaches the test as an exception, and the clicks, where the application reports it and
// the fixture records it in Errors.
class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void startsWithInfoAndCalcPagesOnly() {
    TWindowFixture f;
    QCOMPARE(f.Form->windowTitle(), QString("Korvel Binomial Option Pricing"));
    // The layouts fit the designed outer size with Qt's own font, but for
    // the nine digits of Periods and the status bar below the pages.
    const QSize designed(672, 478);
    // Width and height are taken separately, each the larger of the designed and the minimum, so a
    // platform with wider fonts may enlarge one without the other.
    QCOMPARE(f.Form->size(), designed.expandedTo(f.Form->minimumSize()));
    QVERIFY(f.Form->minimumSizeHint().width() <= designed.width() + 16);
    QVERIFY(f.Form->minimumSizeHint().height() <=
            designed.height() + f.Find("StatusBar1")->sizeHint().height());
    QVERIFY(f.TabShown("TabSheetInfo"));
    QVERIFY(f.TabShown("TabSheetCalc"));
    QVERIFY(!f.TabShown("TabSheetPlot"));
    QVERIFY(!f.TabShown("TabSheetDetails"));
    QCOMPARE(f.Pages()->currentWidget(), f.Find("TabSheetInfo"));
    // Zero is the approximation u = 1/d, whose radio button is checked at the start.
    QCOMPARE(f.Form->Inputs().Kind, 0);
    // The hidden pages are out of the tab row; shown, they take their place.
    const auto captions = [&] {
      QStringList texts;
      for (int i = 0; i < f.Pages()->count(); ++i) texts << f.Pages()->tabText(i);
      return texts;
    };
    QCOMPARE(captions(), QStringList({" Info ", " Calc "}));
    // Details is shown first, yet Plot must come before it in the row: a page returns to its own
    // place and is not added at the end.
    f.Form->SetPageShown(f.Find("TabSheetDetails"), true);
    f.Form->SetPageShown(f.Find("TabSheetPlot"), true);
    QCOMPARE(captions(), QStringList({" Info ", " Calc ", " Plot ", "Details"}));
  }

  void startsWithTheInitialTexts_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("enabled");
    // The blank in the two Rho boxes is intended and differs from the empty text of the others.
    // The boxes of the four prices are enabled from the start, those of the sensitivities are not.
    const struct {
      const char* name;
      const char* text;
      bool enabled;
    } cases[] = {
        {"EditStockPrice", "20", true},
        {"EditStrikePrice", "20", true},
        {"EditMaturityTime", "0.25", true},
        {"EditInterestRate", "5", true},
        {"EditVolatility", "30", true},
        {"EditDividend", "5", true},
        {"EditPeriods", "32", true},
        {"EditCall", "", true},
        {"EditPut", "", true},
        {"EditCallA", "", true},
        {"EditPutA", "", true},
        {"EditDeltaC", "", false},
        {"EditGamma", "", false},
        {"EditVega", "", false},
        {"EditThetaC", "", false},
        {"EditRhoC", " ", false},
        {"EditDeltaP", "", false},
        {"EditThetaP", "", false},
        {"EditRhoP", " ", false},
        // On the Plot page, out of reach until the first Calculate shows it.
        {"EditMaxPrice", "", false},
    };
    for (const auto& c : cases) QTest::newRow(c.name) << c.name << c.text << c.enabled;
  }
  void startsWithTheInitialTexts() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(bool, enabled);
    TWindowFixture f;
    // The bytes made from the name live until the end of this statement, which is long enough for
    // the lookup.
    QLineEdit* edit = f.Edit(name.toUtf8().constData());
    QCOMPARE(edit->text(), text);
    QCOMPARE(edit->isEnabled(), enabled);
  }

  void startsWithTheChoicesAndDisabledExtras() {
    TWindowFixture f;
    QVERIFY(f.Find<QRadioButton>("RadioButtonYears")->isChecked());
    QVERIFY(f.Find<QRadioButton>("RadioButtonUD")->isChecked());
    // Checked as disabled and as unchecked separately, because a disabled box could still carry a
    // mark.
    QVERIFY(!f.Find<QCheckBox>("CheckBoxInterpol")->isEnabled());
    QVERIFY(!f.Find<QCheckBox>("CheckBoxInterpol")->isChecked());
    for (const char* label :
         {"Label7", "Label8", "Label9", "Label10", "Label14", "Label15", "Label16", "Label17"})
      QVERIFY2(!f.Find(label)->isEnabled(), label);
    // The radio groups hold their items in order.
    const auto kinds = f.Find("RadioGroupKind")->findChildren<QRadioButton*>();
    // The children are listed in the order they were added to the group, so the index of a button
    // is also the number of its approximation: 0 for u = 1/d and 1 for p = 1/2.
    QCOMPARE(kinds.size(), 2);
    QCOMPARE(kinds[0]->text(), QString("u = 1/d"));
    QCOMPARE(kinds[1]->text(), QString("p = 1/2"));
  }

  // The inputs in screen order (the first column, then Periods and the
  // approximation), then Calculate, then the results column by column.
  void tabOrderFollowsTheForm() {
    TWindowFixture f;
    const QStringList expected = {
        "EditStockPrice",  "EditStrikePrice",  "EditMaturityTime", "RadioButtonYears",
        "RadioButtonDays", "EditInterestRate", "EditVolatility",   "EditDividend",
        "EditPeriods",     "CheckBoxInterpol", "RadioButtonUD",    "RadioButtonPHalf",
        "ButtonCalc",      "EditCall",         "EditCallA",        "EditDeltaC",
        "EditGamma",       "EditVega",         "EditThetaC",       "EditRhoC",
        "EditPut",         "EditPutA",         "EditDeltaP",       "EditThetaP",
        "EditRhoP",        "EditMaxPrice",     "ButtonReplot"};
    QStringList chain;
    QWidget* w = f.Find("EditStockPrice");
    // The focus chain is a ring that also holds hidden, disabled and internal widgets. Names
    // outside the list are passed over and repeated ones ignored, and the limit of 400 steps ends
    // the walk if an expected widget is not in the ring.
    for (int i = 0; i < 400 && chain.size() < expected.size(); ++i, w = w->nextInFocusChain())
      if (expected.contains(w->objectName()) && !chain.contains(w->objectName()))
        chain << w->objectName();
    QCOMPARE(chain, expected);
  }

  // What Tab itself visits after a Calculate: one radio button per group,
  // not the disabled check box, and every result box in reading order.
  void tabWalksTheCalcPageInReadingOrder() {
    TWindowFixture f;
    // Keyboard focus exists in an active window alone, so the window must be active before a key
    // is sent.
    QVERIFY(f.ShowActive());
    f.Pages()->setCurrentWidget(f.Find("TabSheetCalc"));
    // Comes before the walk because the sensitivity boxes start disabled, and Tab would skip them.
    f.ClickCalculate();
    f.Edit("EditStockPrice")->setFocus();
    QStringList visited{"EditStockPrice"};
    // 21 presses after the starting box give the 22 names expected. The focus is asked for anew
    // each time, so each key goes to the widget the last one reached.
    for (int i = 0; i < 21; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      visited << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(
        visited,
        QStringList({"EditStockPrice",   "EditStrikePrice", "EditMaturityTime", "RadioButtonYears",
                     "EditInterestRate", "EditVolatility",  "EditDividend",     "EditPeriods",
                     "RadioButtonUD",    "ButtonCalc",      "EditCall",         "EditCallA",
                     "EditDeltaC",       "EditGamma",       "EditVega",         "EditThetaC",
                     "EditRhoC",         "EditPut",         "EditPutA",         "EditDeltaP",
                     "EditThetaP",       "EditRhoP"}));
  }

  void menuHoldsItsCommandsWithoutShortcuts() {
    TWindowFixture f;
    auto* bar = f.Find<QMenuBar>("MainMenu1");
    QStringList titles;
    for (QAction* a : bar->actions()) titles << a->text();
    // Alt+F and Alt+H open them; the captions read "File" and "Help".
    QCOMPARE(titles, QStringList({"&File", "&Help"}));
    // Export and About have no shortcut, while Help and Quit keep the customary F1 and Ctrl+Q
    // checked next.
    for (const char* name : {"ExportPrices1", "About1"})
      QVERIFY(f.Form->findChild<QAction*>(name)->shortcut().isEmpty());
    QCOMPARE(f.Form->findChild<QAction*>("Help2")->shortcut(), QKeySequence(Qt::Key_F1));
    QCOMPARE(f.Form->findChild<QAction*>("Quit1")->shortcut(), QKeySequence("Ctrl+Q"));
    // Real separators, not items that read "-".
    const auto items = [&](const char* menu) {
      QStringList names;
      // Separators are written as "|", which lets one comparison cover the commands, their order
      // and the divisions between them. The File menu begins with one.
      for (QAction* a : f.Find<QMenu>(menu)->actions())
        names << (a->isSeparator() ? QString("|") : a->objectName());
      return names;
    };
    QCOMPARE(items("File1"), QStringList({"|", "ExportPrices1", "|", "Quit1"}));
    QCOMPARE(items("Help1"), QStringList({"Help2", "|", "About1"}));
  }

  void altLettersOpenTheMenus_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("menu");
    QTest::newRow("Alt+F") << int(Qt::Key_F) << "File1";
    QTest::newRow("Alt+H") << int(Qt::Key_H) << "Help1";
  }
  void altLettersOpenTheMenus() {
    QFETCH(int, key);
    QFETCH(QString, menu);
    TWindowFixture f;
    QVERIFY(f.ShowActive());
    QTest::keyClick(f.Form.get(), Qt::Key(key), Qt::AltModifier);
    auto* popup = f.Find<QMenu>(qPrintable(menu));
    // The menu opens while events are processed, so its visibility is awaited. It is hidden again
    // before the window goes, since an open popup would hold on to the keyboard.
    QTRY_VERIFY(popup->isVisible());
    popup->hide();
  }

  // Ctrl+Tab and Ctrl+Shift+Tab pass over hidden pages.
  void ctrlTabVisitsTheShownPagesOnly_data() {
    QTest::addColumn<bool>("calculated");
    QTest::addColumn<bool>("back");
    QTest::addColumn<QStringList>("visited");
    // With two pages shown, forward and back visit the same sequence, since from Info either
    // direction leads to Calc. The difference shows in the rows with four pages.
    QTest::newRow("before Calculate")
        << false << false << QStringList({"TabSheetCalc", "TabSheetInfo"});
    QTest::newRow("before Calculate, back")
        << false << true << QStringList({"TabSheetCalc", "TabSheetInfo"});
    QTest::newRow("after Calculate")
        << true << false
        << QStringList({"TabSheetCalc", "TabSheetPlot", "TabSheetDetails", "TabSheetInfo"});
    QTest::newRow("after Calculate, back")
        << true << true
        << QStringList({"TabSheetDetails", "TabSheetPlot", "TabSheetCalc", "TabSheetInfo"});
  }
  void ctrlTabVisitsTheShownPagesOnly() {
    QFETCH(bool, calculated);
    QFETCH(bool, back);
    QFETCH(QStringList, visited);
    TWindowFixture f;
    // Runs before the window is shown; a successful Calculate is what puts Plot and Details into
    // the row.
    if (calculated) f.Form->ButtonCalcClick();
    QVERIFY(f.ShowActive());
    f.Pages()->setCurrentWidget(f.Find("TabSheetInfo"));
    QStringList seen;
    // One press per expected page, and the last one leads back to Info, so the wrap around the end
    // of the row is covered as well.
    for (int i = 0; i < visited.size(); ++i) {
      // A page may hold nothing that takes the focus; the key then goes to the page control
      // itself.
      QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : f.Pages();
      QTest::keyClick(focus, Qt::Key_Tab,
                      back ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ControlModifier);
      seen << f.Pages()->currentWidget()->objectName();
    }
    QCOMPARE(seen, visited);
    QVERIFY(f.Errors.isEmpty());
  }

  // Enter runs the command of the page: in any input box of the Calc page,
  // on the focused Calculate button, and in "Max Price".
  void enterRunsThePagesCommand_data() {
    QTest::addColumn<QString>("control");
    // The names serve both as row titles and as the controls to look up. The last is the button,
    // which must react to Enter when it has the focus and not just to Space or the mouse.
    for (const char* name :
         {"EditStockPrice", "EditStrikePrice", "EditMaturityTime", "EditInterestRate",
          "EditVolatility", "EditDividend", "EditPeriods", "ButtonCalc"})
      QTest::newRow(name) << name;
  }
  void enterRunsThePagesCommand() {
    QFETCH(QString, control);
    TWindowFixture f;
    QVERIFY(f.ShowActive());
    f.Pages()->setCurrentWidget(f.Find("TabSheetCalc"));
    QWidget* target = f.Find(qPrintable(control));
    target->setFocus();
    QTest::keyClick(target, Qt::Key_Return);
    // The boxes start empty, so the right prices in them prove that the key ran Calculate.
    QCOMPARE(ResultTexts(f), ExpectedTexts(20, 20, 0.3, 0.05, 0.25, 0.05, 32, 0));
    QVERIFY(f.Errors.isEmpty());
  }
  void enterInMaxPriceReplots() {
    TWindowFixture f;
    f.Form->ButtonCalcClick();
    f.Form->show();
    // Must precede the typing: selecting this page writes twice the strike into "Max Price" and
    // would overwrite the 250.
    f.Pages()->setCurrentWidget(f.Find("TabSheetPlot"));
    f.SetText("EditMaxPrice", "250");
    // Key_Enter is the key of the number pad, where the Calc page is tested with Key_Return; both
    // have to work.
    QTest::keyClick(f.Edit("EditMaxPrice"), Qt::Key_Enter);
    QCOMPARE(f.Form->PlotPage().XMax(), 250.0);
    // The hundredth point is the right end of the curves, so it shows that they were computed anew
    // and not just that the limit was stored.
    QCOMPARE(f.Form->PlotPage().Curves().X->GetItem(100), 250.0);
  }

  void escapeAndEnterCloseTheAboutWindow_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Escape") << int(Qt::Key_Escape);
    QTest::newRow("Enter") << int(Qt::Key_Return);
  }
  void escapeAndEnterCloseTheAboutWindow() {
    QFETCH(int, key);
    TAboutBox box;
    box.show();
    // Without an active window the key might reach no widget.
    QVERIFY(QTest::qWaitForWindowActive(&box));
    QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : &box;
    QTest::keyClick(focus, Qt::Key(key));
    // Closing may take effect after the key event has returned, so the test waits for it.
    QTRY_VERIFY(!box.isVisible());
  }

  // A tall page moves the picture down: the credit line stays below it.
  void theCreditLineStaysBelowThePicture() {
    TWindowFixture f;
    QWidget* image = f.Find("ImageFront");
    QWidget* caption = f.Find("LabelCaption");
    for (const int height : {392, 600, 1200}) {
      // The page is resized and the handler called directly because the window is not shown here,
      // and Qt holds back resize events for hidden widgets.
      f.Find("TabSheetInfo")->resize(900, height);
      f.Form->TabSheetInfoResize();
      QVERIFY(caption->y() >= image->y() + image->height());
      // At height 392 the picture spans 61 to 331, and the line may stay at its designed 352. At
      // 600 the picture ends at 435, so the line must lie between 435 and 453.
      QVERIFY(caption->y() <= std::max(352, image->y() + image->height() + 18));
    }
  }

  // On a scaled screen the picture is drawn with more pixels, not enlarged;
  // its place on the page stays 242 x 270.
  void theInfoPictureIsDrawnForTheScreensScale() {
    for (const qreal ratio : {1.0, 1.5, 2.0}) {
      const QImage picture = BinomialTreePicture(ratio);
      QCOMPARE(picture.deviceIndependentSize(), QSizeF(242, 270));
      // At a ratio of 1.5 the picture has 363 x 405 pixels, and divided by the ratio that is again
      // 242 x 270.
      QCOMPARE(picture.size(), QSize(qCeil(242 * ratio), qCeil(270 * ratio)));
    }
    // Drawn twice as fine, it is the same picture.
    const QImage fine =
        BinomialTreePicture(2).scaled(242, 270, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage plain = BinomialTreePicture(1);
    int far = 0;
    // Counts the pixels whose grey differs by more than 96 of 255 levels. Smoothing shifts many
    // edges a little, so fewer than 653 of the 65340 pixels, one in a hundred, may differ that
    // much.
    for (int y = 0; y < 270; ++y)
      for (int x = 0; x < 242; ++x)
        far += std::abs(qGray(fine.pixel(x, y)) - qGray(plain.pixel(x, y))) > 96;
    QVERIFY2(far < 242 * 270 / 100, qPrintable(QString::number(far)));

    TWindowFixture f;
    auto* image = qobject_cast<QLabel*>(f.Find("ImageFront"));
    QCOMPARE(image->size(), QSize(242, 270));
    // The label takes the scale of the screen the form is on, so the test also holds on a scaled
    // display.
    QCOMPARE(image->pixmap().devicePixelRatio(), f.Form->devicePixelRatioF());
  }

  // Below its minimum size the window would cut "Max Price".
  void theWindowKeepsASensibleMinimumSize() {
    TWindowFixture f;
    f.Form->ButtonCalcClick();
    f.Form->show();
    f.Pages()->setCurrentWidget(f.Find("TabSheetPlot"));
    f.Form->resize(100, 100);
    // The request for 100 x 100 is far too small and must be stopped at the minimum. The window
    // system may answer late, hence the wait.
    QTRY_VERIFY(f.Form->width() >= 560 && f.Form->height() >= 400);
    QWidget* bottom = f.Find("PanelBottom");
    for (const char* name : {"Label18", "EditMaxPrice", "ButtonReplot"}) {
      QWidget* w = f.Find(name);
      // Position and size are combined in the panel's own coordinates, so any part cut off at an
      // edge makes the check fail.
      QVERIFY2(bottom->rect().contains(QRect(w->pos(), w->size())), name);
      QVERIFY2(w->width() >= w->minimumSizeHint().width(), name);
    }
  }

  void infoPageIsCentredAndHalvesTowardZero_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    // Negative widths are offsets that the test adds to the width of the title label, which
    // depends on the font and is not known here.
    QTest::newRow("designed") << 648 << 392;
    QTest::newRow("odd") << 651 << 393;
    QTest::newRow("narrower by 5") << -5 << 300;  // relative to the title label
    QTest::newRow("narrower by 6") << -6 << 200;
  }
  void infoPageIsCentredAndHalvesTowardZero() {
    QFETCH(int, width);
    QFETCH(int, height);
    TWindowFixture f;
    QWidget* page = f.Find("TabSheetInfo");
    QWidget* front = f.Find("LabelFront");
    QWidget* image = f.Find("ImageFront");
    QWidget* caption = f.Find("LabelCaption");
    if (width < 0) width += front->width();
    // Sets exact sizes on a window that is not shown, so no layout changes them before the handler
    // does its work.
    page->resize(width, height);
    f.Form->TabSheetInfoResize();
    QCOMPARE(front->x(), (width - front->width()) / 2);
    QCOMPARE(image->x(), (width - image->width()) / 2);
    // For the designed height this is (392 - 270) / 2 = 61. At height 200 the result is -35: the
    // picture is centred even when it sticks out above and below.
    QCOMPARE(image->y(), (height - image->height()) / 2);
    QCOMPARE(caption->x(), (width - caption->width()) / 2);
    QCOMPARE(front->y(), 8);
    QCOMPARE(caption->y(), 352);
    // Integer division cuts toward zero, so -5 / 2 is -2, where rounding down would give -3. The
    // row with 6 divides evenly and cannot show the difference.
    if (width == front->width() - 5) QCOMPARE(front->x(), -2);
  }

  void infoPageFollowsTheWindow() {
    TWindowFixture f;
    f.Form->show();
    f.Form->resize(900, 600);
    QWidget* page = f.Find("TabSheetInfo");
    QWidget* image = f.Find("ImageFront");
    // Showing and resizing are settled through events, so the first comparison waits. By then the
    // height has been applied too, and the next one need not.
    QTRY_COMPARE(image->x(), (page->width() - image->width()) / 2);
    QCOMPARE(image->y(), (page->height() - image->height()) / 2);
  }

  void calculateShowsThePricesOfTheInputs() {
    TWindowFixture f;
    f.Form->ButtonCalcClick();
    const QStringList expected = ExpectedTexts(20, 20, 0.3, 0.05, 0.25, 0.05, 32, 0);
    QCOMPARE(ResultTexts(f), expected);
    // Pressed again, the same texts.
    f.Form->ButtonCalcClick();
    // A second run starts from the texts echoed by the first, so equal results show that the echo
    // loses nothing.
    QCOMPARE(ResultTexts(f), expected);
    QCOMPARE(QString::fromStdString(FloatToText(f.Form->PutA())), expected[3]);
    // The Calc page stays in front, with the Plot and Details tabs beside it.
    QVERIFY(f.TabShown("TabSheetPlot"));
    QVERIFY(f.TabShown("TabSheetDetails"));
    // The handler was called while Info was in front, and a Calculate does not change pages by
    // itself.
    QCOMPARE(f.Pages()->currentWidget(), f.Find("TabSheetInfo"));
    QVERIFY(f.Errors.isEmpty());
    // The sensitivity boxes show the Greeks (SensitivitiesDetailsTest.cpp).
    QVERIFY(!f.Text("EditDeltaC").isEmpty());
  }

  // The echo shows what the program understood. Text that is no number becomes 1 and does not stop
  // the calculation.
  void calculateEchoesNormalisedInputs_data() {
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("blanks around a price") << "EditStockPrice"
                                           << " 25 "
                                           << "25";
    QTest::newRow("volatility not a number") << "EditVolatility"
                                             << "abc"
                                             << "1";
    QTest::newRow("empty strike") << "EditStrikePrice"
                                  << ""
                                  << "1";
    // Prices may have blanks around them, whole numbers may not have one behind them: "12 " counts
    // as unreadable and gives 1.
    QTest::newRow("periods with a trailing blank") << "EditPeriods"
                                                   << "12 "
                                                   << "1";
    // The dollar sign marks hexadecimal, so $1A is 1 * 16 + 10 = 26.
    QTest::newRow("periods in hexadecimal") << "EditPeriods"
                                            << "$1A"
                                            << "26";
    QTest::newRow("rate with an exponent") << "EditInterestRate"
                                           << "5e0"
                                           << "5";
  }
  void calculateEchoesNormalisedInputs() {
    QFETCH(QString, edit);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    TWindowFixture f;
    f.SetText(edit.toUtf8().constData(), typed);
    f.Form->ButtonCalcClick();
    QCOMPARE(f.Text(edit.toUtf8().constData()), shown);
  }

  void maturityInDaysIsReadAndShownInDays() {
    TWindowFixture f;
    f.Find<QRadioButton>("RadioButtonDays")->setChecked(true);
    f.SetText("EditMaturityTime", "90");
    f.Form->ButtonCalcClick();
    // The year has 250 days here: 90 / 250 = 0.36. The box still shows days after the echo, so a
    // second Calculate would not convert the value twice.
    QCOMPARE(f.Form->Inputs().MaturityTime, 0.36);
    QCOMPARE(f.Text("EditMaturityTime"), QString("90"));
  }

  // Fixes the order of steps in Calculate: the inputs are read and echoed, "Max Price" is filled,
  // and then the pricing fails with the result boxes untouched.
  void zeroPeriodsFailAfterTheEcho() {
    TWindowFixture f;
    f.SetText("EditPeriods", "0");
    f.SetText("EditStockPrice", " 21 ");
    QCOMPARE(FailureOf([&] { f.Form->ButtonCalcClick(); }),
             QString("Floating point division by zero"));
    QCOMPARE(f.Text("EditStockPrice"), QString("21"));
    QCOMPARE(ResultTexts(f), QStringList({"", "", "", ""}));
    // The Plot page appears after a Calculate that succeeds, so a failed first one must leave it
    // hidden.
    QVERIFY(!f.TabShown("TabSheetPlot"));
    QCOMPARE(f.Text("EditMaxPrice"), QString("40"));  // filled before the failure
  }

  void aFailureKeepsTheFormerResults() {
    TWindowFixture f;
    f.Form->ButtonCalcClick();
    const QStringList before = ResultTexts(f);
    // Any message will do here; what counts is that the former prices and pages outlive the
    // failure.
    f.SetText("EditPeriods", "-5");
    QVERIFY(!FailureOf([&] { f.Form->ButtonCalcClick(); }).isEmpty());
    QCOMPARE(ResultTexts(f), before);
    QVERIFY(f.TabShown("TabSheetPlot"));
  }

  void theReporterShowsTheMessageWithItsFullStop_data() {
    QTest::addColumn<QString>("periods");
    QTest::addColumn<QString>("stock");
    QTest::addColumn<QString>("message");
    // Each row fails at another stage. The periods of 0 lead to a division, 1e400 is beyond the
    // largest double of about 1.8e308, and the last two ask for lattices too large, the bigger of
    // which is refused by a range check and not by the allocation.
    QTest::newRow("division by zero") << "0"
                                      << "20"
                                      << "Floating point division by zero.";
    QTest::newRow("overflowing input") << "32"
                                       << "1e400"
                                       << "Floating point overflow.";
    QTest::newRow("lattice beyond memory") << "100000000"
                                           << "20"
                                           << "Out of memory.";
    QTest::newRow("lattice beyond the size rule") << "2000000000"
                                                  << "20"
                                                  << "Range check error.";
  }
  void theReporterShowsTheMessageWithItsFullStop() {
    QFETCH(QString, periods);
    QFETCH(QString, stock);
    QFETCH(QString, message);
    TWindowFixture f;
    f.SetText("EditPeriods", periods);
    f.SetText("EditStockPrice", stock);
    f.ClickCalculate();
    QCOMPARE(f.Errors, QStringList({message}));
    // Both boxes are set back because each row has spoilt one of them. The error count must then
    // stay at one, which shows that no state of the failure is left behind.
    f.SetText("EditPeriods", "32");
    f.SetText("EditStockPrice", "20");
    f.ClickCalculate();  // the window goes on
    QCOMPARE(f.Errors.size(), 1);
    QVERIFY(!f.Text("EditCall").isEmpty());
  }

  // The rows define the rule by the last character. Letters get a full stop, and so does the digit
  // in "Unknown kind:7"; a closing parenthesis or an existing full stop stays as it is, and an
  // empty message remains empty.
  void errorTextsGetAFullStopOnlyAfterALetter_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << "Out of memory"
                            << "Out of memory.";
    QTest::newRow("closing parenthesis") << "Index out of range (numeric/uDynArrays.cpp, line 142)"
                                         << "Index out of range (numeric/uDynArrays.cpp, line 142)";
    QTest::newRow("full stop") << "Done."
                               << "Done.";
    QTest::newRow("quote") << "'abc' is not a valid floating point value"
                           << "'abc' is not a valid floating point value.";
    QTest::newRow("digit") << "Unknown kind:7"
                           << "Unknown kind:7.";
    QTest::newRow("empty") << ""
                           << "";
  }
  void errorTextsGetAFullStopOnlyAfterALetter() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(ErrorBoxText(message.toStdString()), shown);
  }

  void aCancelledCommandIsNotReported() {
    TWindowFixture f;
    // The exception is caught and the handler's result is false, so the caller can still tell that
    // the command did not finish, though the user sees no message.
    QVERIFY(!RunHandler([] { throw ECancelled(); }));
    QVERIFY(f.Errors.isEmpty());
  }

  void theApproximationChangesThePricesAtTheNextCalculate() {
    TWindowFixture f;
    f.Form->ButtonCalcClick();
    const QStringList first = ResultTexts(f);
    f.Find<QRadioButton>("RadioButtonPHalf")->setChecked(true);
    // The choice is stored at once, but the prices on the page belong to the last Calculate and
    // stay until the next.
    QCOMPARE(f.Form->Inputs().Kind, 1);
    QCOMPARE(ResultTexts(f), first);
    f.Form->ButtonCalcClick();
    QCOMPARE(ResultTexts(f), ExpectedTexts(20, 20, 0.3, 0.05, 0.25, 0.05, 32, 1));
    // Guards the test itself: if both approximations gave the same texts, the comparison before
    // would prove nothing.
    QVERIFY(ResultTexts(f) != first);
  }

  void maxPriceIsFilledOnlyWhenEmpty() {
    TWindowFixture f;
    f.Form->ButtonCalcClick();
    QCOMPARE(f.Text("EditMaxPrice"), QString("40"));
    // A single blank is not empty, so it counts as the user's text. With a strike of 30 a refill
    // would have written 60.
    f.SetText("EditMaxPrice", " ");
    f.SetText("EditStrikePrice", "30");
    f.Form->ButtonCalcClick();
    QCOMPARE(f.Text("EditMaxPrice"), QString(" "));
  }

  void selectingThePlotPageSetsTwiceTheLastStrike() {
    TWindowFixture f;
    f.SetText("EditStrikePrice", "12.5");
    f.Form->ButtonCalcClick();
    // Separates the two candidates: twice the calculated strike is 25, twice the typed one would
    // be 198.
    f.SetText("EditStrikePrice", "99");  // typed, not calculated
    f.SetText("EditMaxPrice", "7");
    f.Pages()->setCurrentWidget(f.Find("TabSheetPlot"));
    QCOMPARE(f.Text("EditMaxPrice"), QString("25"));
    // Any other page leaves it alone.
    f.SetText("EditMaxPrice", "8");
    f.Pages()->setCurrentWidget(f.Find("TabSheetCalc"));
    QCOMPARE(f.Text("EditMaxPrice"), QString("8"));
  }

  void theUsersDecimalSeparatorIsRead() {
    // A default-constructed QLocale is a copy of the current default, kept here to be restored at
    // the end.
    const QLocale old;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    UseLocaleDecimalSeparator();
    QCOMPARE(DecimalSeparator(), ',');
    {
      TWindowFixture f;
      SetDecimalSeparator(',');  // the fixture starts from '.'
      f.SetText("EditStockPrice", "1,5");
      f.SetText("EditMaturityTime", "0,25");
      f.Form->ButtonCalcClick();
      // Had the comma not been understood, the text would have counted as unreadable and given 1.
      QCOMPARE(f.Form->Inputs().StockPrice, 1.5);
      QCOMPARE(f.Text("EditMaturityTime"), QString("0,25"));
    }
    // Locale and separator belong to the whole process, and the tests that follow type their
    // numbers with a point.
    QLocale::setDefault(old);
    SetDecimalSeparator('.');
  }

  // Help opens the help window (SensitivitiesDetailsTest.cpp), no message.
  void helpShowsNoMessage() {
    TWindowFixture f;
    f.Form->findChild<QAction*>("Help2")->trigger();
    // Before the first Calculate this action is disabled, so triggering it does nothing and no
    // save dialog opens.
    f.Form->findChild<QAction*>("ExportPrices1")->trigger();
    QVERIFY(f.Messages.isEmpty());
    QVERIFY(f.Errors.isEmpty());
  }

  void aboutOpensWithItsTextsAgainAndAgain() {
    TWindowFixture f;
    QList<QUrl> opened;
    // The opener collects the address in a list, so no browser is started. It refers to a local
    // variable and must be taken out again before the test returns.
    const auto oldOpener = TAboutBox::SetUrlOpener([&](const QUrl& url) { opened << url; });
    QPoint firstPlace;
    for (int showing = 0; showing < 2; ++showing) {
      // About1Click does not return while the window is open, so the checks are queued beforehand
      // and run inside the window's own event loop. The locals they refer to are still alive then.
      QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<TAboutBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), QString("About"));
        QCOMPARE(box->findChild<QLabel*>("ProductName")->text(), QString("Product Name: "));
        QCOMPARE(box->findChild<QLabel*>("Label2")->text(),
                 QString("Korvel Binomial Option Pricing"));
        QCOMPARE(box->findChild<QLabel*>("Version")->text(), QString("Version: 0.9"));
        box->Label5Click();
        QVERIFY(box->isVisible());  // the link leaves the window open
        // The first showing moves the window by 30 and 20 pixels, and the second must open there:
        // the place is remembered between showings.
        if (showing == 0) {
          firstPlace = box->pos();
          box->move(firstPlace + QPoint(30, 20));
        } else {
          QCOMPARE(box->pos(), firstPlace + QPoint(30, 20));
        }
        // Ends the modal loop, which lets About1Click return and the next showing begin.
        box->findChild<QPushButton*>("OKButton")->click();
      });
      f.Form->About1Click();
    }
    // One address for each showing, so a click on the link opens it once.
    QCOMPARE(opened.size(), 2);
    QCOMPARE(opened[0].toString(), QString("http://korvel.example.org"));
    TAboutBox::SetUrlOpener(oldOpener);
  }

  void theHelpWindowHoldsItsNotesHidden() {
    TFormHelp help;
    QVERIFY(!help.isVisible());
    QCOMPARE(help.windowTitle(), QString("Help"));
    const QPlainTextEdit* memo = help.findChild<QPlainTextEdit*>("MemoHelp");
    QVERIFY(memo);
    // The designed 36 lines (the last one empty), then the Calc page's own.
    const QStringList lines = memo->toPlainText().split('\n');
    QCOMPARE(lines.first(), QString("The Greeks"));
    // Counting from 0, this is the 36th line, the empty one that closes the designed text; the
    // added section starts right after it.
    QCOMPARE(lines[35], QString());
    QCOMPARE(lines[36], QString("How the Calc page computes its sensitivities"));
    // The search respects case, so "volga" is listed in small letters as the text has it.
    for (const char* greek : {"Delta", "Gamma", "Vega", "Speed", "Theta", "Rho", "Lambda", "volga",
                              "Vanna", "Charm", "Color"})
      QVERIFY2(memo->toPlainText().contains(greek), greek);
  }

  // --- long work ---

  void aHugeLatticeFailsBeforeTheEuropeanValuations() {
    TWindowFixture f;
    f.Form->ButtonCalcClick();
    const double callBefore = f.Form->CallE();
    // Large enough that the American lattice cannot be allocated. The European prices come out
    // unchanged, so the failure has to occur before they are stored.
    f.SetText("EditPeriods", "100000000");
    QCOMPARE(FailureOf([&] { f.Form->ButtonCalcClick(); }), QString("Out of memory"));
    QCOMPARE(f.Form->CallE(), callBefore);
    // The echo has already happened by then, and the user still sees the number that was too
    // large.
    QCOMPARE(f.Text("EditPeriods"), QString("100000000"));
  }

  void cancelEndsCalculateSilently() {
    TWindowFixture f;
    f.Form->ButtonCalcClick();
    const QStringList before = ResultTexts(f);
    // Enough periods for the work to last until the progress window appears, on which the rest of
    // the test depends.
    f.SetText("EditPeriods", "40000");
    f.SetText("EditStockPrice", " 22 ");
    int dialogs = 0;
    // The hook receives the progress window as it appears and gives the test a moment to act in
    // the middle of the work. It stays installed for the whole process until the former one is put
    // back.
    const auto old = SetProgressHook([&](QProgressDialog& dialog) {
      ++dialogs;
      emit dialog.canceled();  // as its Cancel button does
    });
    f.ClickCalculate();
    SetProgressHook(old);
    // Shows that the hook really ran; without a progress window the calculation would simply have
    // finished.
    QCOMPARE(dialogs, 1);
    QVERIFY(f.Errors.isEmpty());
    // Inputs are echoed before the long work begins, so cancelling keeps the echo while the
    // results stay those of the former run.
    QCOMPARE(f.Text("EditStockPrice"), QString("22"));
    QCOMPARE(ResultTexts(f), before);
    // The waiting cursor has to go on this way out as well, or it would remain over the whole
    // application.
    QCOMPARE(QApplication::overrideCursor(), nullptr);
  }

  void ctrlQClosesTheWindowLikeItsCloseBox() {
    TWindowFixture f;
    QVERIFY(f.ShowActive());
    QTest::keyClick(f.Form.get(), Qt::Key_Q, Qt::ControlModifier);
    // The close is handled through events, so the test waits for the window to disappear.
    QTRY_VERIFY(!f.Form->isVisible());
    QVERIFY(f.Errors.isEmpty());
  }

  void closingDuringCalculateCancelsAndCloses() {
    TWindowFixture f;
    f.Form->show();
    f.SetText("EditPeriods", "40000");
    const auto old = SetProgressHook([&](QProgressDialog& dialog) {
      // The close comes 50 milliseconds later, when the calculation is under way and handles
      // events between its steps. The timer belongs to the dialog and is dropped if that goes
      // first.
      QTimer::singleShot(50, &dialog, [&] { f.Form->close(); });
    });
    // Called directly, the cancellation reaches the test as an exception; through the application
    // it would pass in silence.
    QCOMPARE(FailureOf([&] { f.Form->ButtonCalcClick(); }), QString("Operation cancelled"));
    SetProgressHook(old);
    QTRY_VERIFY(!f.Form->isVisible());
  }

  // The window system drops a close request for a window that a modal window
  // blocks: the progress is not modal, the pages and the menu are disabled
  // instead, and come back with the focus when the work ends.
  void theProgressLeavesTheCloseBoxWorking() {
    TWindowFixture f;
    f.Form->show();
    f.Edit("EditPeriods")->setFocus();
    f.SetText("EditPeriods", "40000");
    // The checks in the hook count for nothing if it is not called, so the flag is verified after
    // the run.
    bool checked = false;
    const auto old = SetProgressHook([&](QProgressDialog& dialog) {
      checked = true;
      QCOMPARE(QGuiApplication::modalWindow(), nullptr);
      QVERIFY(dialog.isVisible());
      QVERIFY(!f.Form->centralWidget()->isEnabled());
      QVERIFY(!f.Form->menuBar()->isEnabled());
      // Sent after the checks, so that the long calculation ends here and not after all its
      // periods.
      emit dialog.canceled();
    });
    f.ClickCalculate();
    SetProgressHook(old);
    QVERIFY(checked);
    QVERIFY(f.Form->centralWidget()->isEnabled());
    QVERIFY(f.Form->menuBar()->isEnabled());
    // Cancelling ends the work and leaves the window open, unlike a press of its close box during
    // the work.
    QVERIFY(f.Form->isVisible());
  }
};

}  // namespace korvel

// Supplies main and the application object for the widgets; the .moc file below completes the
// class, which is defined in this source file.
QTEST_MAIN(korvel::MainWindowTest)
#include "MainWindowTest.moc"
