// The Calc page's sensitivity boxes, the Details page's lattice listing and
// the help window, in the main window.

#include <QAccessible>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressDialog>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>
#include <cstring>
#include <map>

#include "WindowFixture.h"
#include "platform/FixedFormat.h"
#include "pricing/Greeks.h"
#include "ui/CommandRunner.h"
#include "ui/DetailsPage.h"
#include "ui/PriceExport.h"
#include "ui/fHelp.h"

using korvel::test::TWindowFixture;

namespace korvel {
namespace {

// The sensitivity boxes and what each shows: the European call's (0) or
// put's (1) Greek, the name of korvel-price's column, and the box's
// accessible name (the two columns' labels are the same).
struct TBoxCase {
  // Object names of the line edit and of its label, by which the fixture finds the widgets. They
  // also serve as the text of a failed check, so a failure names the box.
  const char* Edit;
  const char* Label;
  // Also the index into what ValueOptions returns: core[0] is the European call and core[1] the
  // put.
  int Option;
  // A pointer to member lets one loop read a different Greek per row: with Option 1 and
  // &TGreeks::Rho, (*core[1]->Greeks).*Greek is the put's rho.
  double TGreeks::*Greek;
  const char* Column;
  const char* Name;
};
// Gamma and vega have one box each, taken from the call; by put-call parity the European put's are
// the same.
const TBoxCase kBoxes[] = {
    {"EditDeltaC", "Label7", 0, &TGreeks::Delta, "european_call_delta", "Call delta"},
    {"EditGamma", "Label8", 0, &TGreeks::Gamma, "european_call_gamma", "Gamma"},
    {"EditVega", "Label9", 0, &TGreeks::Vega, "european_call_vega", "Vega"},
    {"EditThetaC", "Label10", 0, &TGreeks::Theta, "european_call_theta", "Call theta"},
    {"EditRhoC", "Label14", 0, &TGreeks::Rho, "european_call_rho", "Call rho"},
    {"EditDeltaP", "Label15", 1, &TGreeks::Delta, "european_put_delta", "Put delta"},
    {"EditThetaP", "Label16", 1, &TGreeks::Theta, "european_put_theta", "Put theta"},
    {"EditRhoP", "Label17", 1, &TGreeks::Rho, "european_put_rho", "Put rho"},
};

// korvel-price's CSV output of one row with Greeks, by column name.
std::map<QString, QString> CliGreeks(const QStringList& args) {
  QProcess process;
  process.start(KORVEL_PRICE, QStringList{"--greeks", "--format", "csv"} + args);
  // waitForFinished also returns false when the program could not be started. The helper returns a
  // value, so it cannot use QVERIFY, which returns nothing; qFatal ends the whole test program
  // instead.
  if (!process.waitForFinished(60000) || process.exitCode() != 0)
    qFatal("korvel-price failed: %s", process.readAllStandardError().constData());
  const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split('\n');
  // A plain split at commas, so it relies on cells without quoted commas. value() gives an empty
  // string where a line is absent, instead of an access out of range.
  const QStringList header = lines.value(0).split(','), row = lines.value(1).split(',');
  std::map<QString, QString> cells;
  for (int i = 0; i < header.size(); ++i) cells[header[i]] = row.value(i);
  return cells;
}

using fp::SameBits;

// The listing's lines under its heading.
QStringList MemoLines(const TWindowFixture& f) {
  QString text = f.Find<QPlainTextEdit>("Memo1")->toPlainText();
  // The last newline has to go before the split, or an empty line would be counted at the end:
  // "heading\nrow 0\n" would split into three parts, and the checks for 33 and 202 lines would be
  // off by one.
  if (text.endsWith('\n')) text.chop(1);
  return text.split('\n').mid(1);
}

QString MemoHeading(const TWindowFixture& f) {
  return f.Find<QPlainTextEdit>("Memo1")->toPlainText().section('\n', 0, 0);
}

// The handler has run when click() returns, so the memo can be read on the next line. click()
// needs an enabled button but not a visible one, so callers do not bring the Details page to the
// front first.
void ClickShow(const TWindowFixture& f) {
  f.Find<QPushButton>("ButtonRecalc")->click();
}

}  // namespace

// Each test makes its own TWindowFixture, so no window state passes from one to the next. A slot
// ending in _data supplies the rows for the slot of the same name, which Qt Test runs once per
// row.
class SensitivitiesDetailsTest : public QObject {
  Q_OBJECT

 private slots:
  // --- the sensitivity boxes ---

  void boxesShowTheCoresAndKorvelPricesGreeks_data() {
    QTest::addColumn<QStringList>("texts");  // strike, maturity, vol, periods
    // days and half set the radio buttons in the window as well as --days and --approx for
    // korvel-price, so both sides compute the same case. With days set, the maturity "60" counts
    // days.
    QTest::addColumn<bool>("days");
    QTest::addColumn<bool>("half");
    QTest::newRow("defaults u = 1/d") << QStringList{"20", "0.25", "30", "32"} << false << false;
    QTest::newRow("defaults p = 1/2") << QStringList{"20", "0.25", "30", "32"} << false << true;
    QTest::newRow("days, in the money") << QStringList{"18", "60", "25", "50"} << true << false;
    // Two periods are the fewest that give sensitivities. The strike of 23 is above the default
    // stock price of 20, so here the put is in the money.
    QTest::newRow("days, p = 1/2") << QStringList{"23", "90", "40", "2"} << true << true;
    // Below the volatility bump vega is a forward difference.
    QTest::newRow("low volatility") << QStringList{"21", "0.5", "0.5", "64"} << false << true;
    // At the bump itself (the rate equals the yield): vega is forward too.
    QTest::newRow("volatility 1, r = q") << QStringList{"20", "0.25", "1", "32"} << false << false;
  }
  void boxesShowTheCoresAndKorvelPricesGreeks() {
    QFETCH(QStringList, texts);
    QFETCH(bool, days);
    QFETCH(bool, half);
    TWindowFixture f;
    f.SetText("EditStrikePrice", texts[0]);
    f.SetText("EditMaturityTime", texts[1]);
    f.SetText("EditVolatility", texts[2]);
    f.SetText("EditPeriods", texts[3]);
    f.Find<QRadioButton>(days ? "RadioButtonDays" : "RadioButtonYears")->click();
    f.Find<QRadioButton>(half ? "RadioButtonPHalf" : "RadioButtonUD")->click();
    f.ClickCalculate();
    QVERIFY(f.Errors.isEmpty());

    TBinomial pricer;
    TChoice european;
    european.American = false;
    // Inputs() holds what the last Calculate read, so this has to come after ClickCalculate. A
    // misread text would pass this comparison, as the window and the core share the record;
    // korvel-price, which gets the texts themselves, covers that gap.
    const TOptionResults core = ValueOptions(pricer, f.Form->Inputs(), european, true);
    // Stock price, interest rate and dividend yield are not passed: the comparison relies on
    // korvel-price's defaults being those of the window.
    QStringList args{"--strike", texts[0],    "--maturity", texts[1],   "--vol",
                     texts[2],   "--periods", texts[3],     "--approx", half ? "half" : "ud"};
    if (days) args << "--days";
    const auto cli = CliGreeks(args);
    for (const TBoxCase& box : kBoxes) {
      const double value = (*core[box.Option]->Greeks).*box.Greek;
      QLineEdit* edit = f.Edit(box.Edit);
      QVERIFY2(edit->isEnabled() && edit->isReadOnly(), box.Edit);
      QVERIFY2(f.Find(box.Label)->isEnabled(), box.Label);
      QCOMPARE(edit->text(), QString::fromStdString(FloatToText(value)));
      // The box is compared as formatted text, the CSV cell as a number and without a tolerance:
      // its digits must read back to the same double.
      QVERIFY2(SameBits(cli.at(box.Column).toDouble(), value), box.Column);
    }
  }

  void fewerThanTwoPeriodsEmptyTheBoxesAndKeepThePrices() {
    TWindowFixture f;
    // A Calculate that fills the boxes comes first, so that finding them empty later proves the
    // old values were removed.
    f.ClickCalculate();
    QVERIFY(!f.Text("EditDeltaC").isEmpty());
    f.SetText("EditPeriods", "1");
    f.ClickCalculate();
    QVERIFY(f.Errors.isEmpty());
    QCOMPARE(f.Text("EditCall"), QString::fromStdString(FloatToText(f.Form->CallE())));
    QCOMPARE(f.Form->Inputs().Periods, 1);
    for (const TBoxCase& box : kBoxes) {
      QCOMPARE(f.Text(box.Edit), QString());
      QVERIFY(f.Edit(box.Edit)->toolTip().contains("at least 2 periods"));
    }
  }

  // No volatility and a rate of 1 % over no dividend: the rate bumped down
  // leaves a lattice without spread, whose set-up fails, while the prices
  // of the inputs themselves are fine.
  void aFailureOfTheGreeksNeverHidesThePrices() {
    TWindowFixture f;
    f.SetText("EditVolatility", "0");
    // The bump of 1 point takes the rate from 1 % to 0, the same as the dividend yield set next,
    // so neither volatility nor a difference of rates is left.
    f.SetText("EditInterestRate", "1");
    f.SetText("EditDividend", "0");
    f.ClickCalculate();
    QVERIFY(f.Errors.isEmpty());
    QCOMPARE(f.Text("EditCall"), QString::fromStdString(FloatToText(f.Form->CallE())));
    QVERIFY(!f.Text("EditCall").isEmpty());
    for (const TBoxCase& box : kBoxes) QCOMPARE(f.Text(box.Edit), QString());
    QVERIFY(f.Edit("EditRhoP")->toolTip().contains("Invalid floating point operation"));
  }

  // Whenever the boxes stay empty after a completed Calculate, the line
  // below the results says why.
  void emptyBoxesAreExplainedBelowTheResults_data() {
    QTest::addColumn<QStringList>("texts");  // stock, volatility, rate, dividend, periods
    QTest::addColumn<QString>("line");
    QTest::newRow("one period") << QStringList{"20", "30", "5", "5", "1"}
                                << "Sensitivities: they need a lattice of at least 2 periods.";
    QTest::newRow("stock price 0")
        << QStringList{"0", "30", "5", "5", "32"}
        << "Sensitivities: the stock price is 0, where delta is undefined.";
    QTest::newRow("a revaluation fails")
        << QStringList{"20", "0", "1", "0", "32"}
        << "Sensitivities: a revaluation at the volatility or the rate moved by 1 point "
           "failed: Invalid floating point operation.";
  }
  void emptyBoxesAreExplainedBelowTheResults() {
    QFETCH(QStringList, texts);
    QFETCH(QString, line);
    TWindowFixture f;
    // In the order of the texts column: texts[i] is typed into boxes[i].
    const char* boxes[] = {"EditStockPrice", "EditVolatility", "EditInterestRate", "EditDividend",
                           "EditPeriods"};
    for (int i = 0; i < 5; ++i) f.SetText(boxes[i], texts[i]);
    f.ClickCalculate();
    QVERIFY(f.Errors.isEmpty());
    QCOMPARE(f.Text("EditDeltaC"), QString());
    auto* status = f.Find<QLabel>("LabelStatus");
    // isHidden() reads the label's own state. isVisible() would be of no use here: it is false for
    // any widget of a window that has not been shown, and this test does not show it.
    QVERIFY(!status->isHidden());
    QCOMPARE(status->text(), line);
    // Gone with Greeks of the next Calculate.
    f.SetText("EditStockPrice", "20");
    // Rate and dividend stay as the row set them; a positive stock price, some volatility and 32
    // periods are enough to bring the Greeks back in the three rows.
    f.SetText("EditVolatility", "30");
    f.SetText("EditPeriods", "32");
    f.ClickCalculate();
    QVERIFY(status->isHidden());
  }

  void tooltipsGiveTheUnitAndLabelsNameTheBoxes() {
    TWindowFixture f;
    for (const TBoxCase& box : kBoxes) {
      QLineEdit* edit = f.Edit(box.Edit);
      auto* label = f.Find<QLabel>(box.Label);
      QCOMPARE(label->buddy(), edit);
      QAccessibleInterface* access = QAccessible::queryAccessibleInterface(edit);
      QVERIFY(access);
      // Without a name of its own, the edit would be announced by its buddy label's text, which
      // cannot tell the call's delta from the put's.
      QCOMPARE(access->text(QAccessible::Name), QString(box.Name));
      QVERIFY(!access->text(QAccessible::Description).isEmpty());
      // Qt wraps the lines of a tooltip only if it is rich text; a long plain one would be a
      // single wide line.
      QVERIFY(Qt::mightBeRichText(edit->toolTip()));
      QVERIFY2(edit->toolTip().contains("per unit of the stock price") ||
                   edit->toolTip().contains("per year") ||
                   edit->toolTip().contains("per percentage point"),
               box.Edit);
      QVERIFY(edit->accessibleDescription().startsWith(box.Option == 0 ? "European call"
                                                                       : "European put"));
    }
  }

  void exportAddsTheGreeksAfterThePrices() {
    TWindowFixture f;
    f.ClickCalculate();
    QTemporaryDir dir;
    const QString path = dir.filePath("prices.csv");
    f.Form->ExportPricesTo(path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    // The comma ends the name, so a longer name that begins with american_put does not match. A
    // missing line gives -1, which the next check must stop: mid(put + 1, 10) would then start at
    // the top of the file.
    const int put = lines.indexOf(QRegularExpression("^american_put,.*"));
    QVERIFY(put > 0);
    TBinomial pricer;
    TChoice european;
    european.American = false;
    const TOptionResults core = ValueOptions(pricer, f.Form->Inputs(), european, true);
    QStringList expected;
    for (int option = 0; option < 2; ++option) {
      const TGreeks& g = *core[option]->Greeks;
      const char* name = option == 0 ? "european_call" : "european_put";
      // The file's order, which is not that of kBoxes: theta comes before vega. Five lines per
      // option put european_call_delta at put + 1 and european_put_delta at put + 6, ten lines in
      // all.
      for (const auto& [suffix, value] : {std::pair{"_delta", g.Delta},
                                          {"_gamma", g.Gamma},
                                          {"_theta", g.Theta},
                                          {"_vega", g.Vega},
                                          {"_rho", g.Rho}})
        expected << QString("%1%2,%3").arg(name, suffix,
                                           QString::fromStdString(ShortestText(value)));
    }
    QCOMPARE(lines.mid(put + 1, 10), expected);
  }

  // --- the Details page ---

  void detailsPageAppearsWithTheFirstCompletedCalculate() {
    TWindowFixture f;
    QVERIFY(!f.TabShown("TabSheetDetails"));
    f.SetText("EditPeriods", "0");
    f.ClickCalculate();
    QCOMPARE(f.Errors.size(), 1);
    QVERIFY(!f.TabShown("TabSheetDetails"));
    f.SetText("EditPeriods", "32");
    f.ClickCalculate();
    QVERIFY(f.TabShown("TabSheetDetails"));
    // The new tab only becomes available: Calculate leaves the user on the page that was in front.
    QCOMPARE(f.Pages()->currentWidget(), f.Find("TabSheetInfo"));
    // Ctrl+Tab reaches it from the Calc page, past the Plot page.
    f.Pages()->setCurrentWidget(f.Find("TabSheetCalc"));
    QTest::keyClick(f.Pages(), Qt::Key_Tab, Qt::ControlModifier);
    QTest::keyClick(f.Pages(), Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(f.Pages()->currentWidget(), f.Find("TabSheetDetails"));
    QCOMPARE(f.Find<QPushButton>("ButtonRecalc")->text(), QString("Show"));
    QCOMPARE(f.Find<QLabel>("Label20")->buddy(), f.Find("SpinEdit1"));
    QCOMPARE(f.Find<QLabel>("Label21")->buddy(), f.Find("SpinEdit2"));
  }

  void showListsTheLastCalculatesLattice() {
    TWindowFixture f;
    f.ClickCalculate();
    // Inputs typed since do not count: the lattice is the last Calculate's.
    f.SetText("EditStockPrice", "25");
    ClickShow(f);
    QVERIFY(f.Errors.isEmpty());
    auto* memo = f.Find<QPlainTextEdit>("Memo1");
    QVERIFY(memo->isReadOnly());
    const QFontMetrics metrics(memo->font());
    // Equal widths for digits and the decimal point show a fixed-pitch font, without which the
    // listing's columns would not line up.
    QCOMPARE(metrics.horizontalAdvance("1111"), metrics.horizontalAdvance("0.00"));
    QStringList lines = MemoLines(f);
    // A lattice of 32 periods has the rows 0 to 32, so 33 lines.
    QCOMPARE(lines.size(), 33);
    // 6 and 2 are the precision and decimals the spin boxes start with; further down 3 and 4 are
    // set and expected in the same places.
    const QString price = QString::fromStdString(FloatToFixed(f.Form->CallE(), 6, 2));
    QCOMPARE(lines[0], " 0:  20.00/" + price);
    QVERIFY(lines[32].startsWith("32:  "));
    // Row n has n + 1 nodes, each written as stock price/option price, so row 32 holds 33 slashes.
    QCOMPARE(lines[32].count('/'), 33);
    QVERIFY(!memo->toPlainText().contains('*'));

    // The American put marks its early exercise; its row 0 is its price.
    f.Find<QRadioButton>("RadioButtonPut")->click();
    f.Find<QRadioButton>("RadioButtonAm")->click();
    ClickShow(f);
    lines = MemoLines(f);
    QVERIFY(lines[0].contains(QString::fromStdString(FloatToFixed(f.Form->PutA(), 6, 2))));
    QVERIFY(memo->toPlainText().contains('*'));

    // Precision and decimals change the text at once.
    f.Find<QSpinBox>("SpinEdit1")->setValue(3);
    f.Find<QSpinBox>("SpinEdit2")->setValue(4);
    ClickShow(f);
    QVERIFY(MemoLines(f)[0].startsWith(" 0:  20.0000/" +
                                       QString::fromStdString(FloatToFixed(f.Form->PutA(), 3, 4))));
    // The spin boxes hold the listing's limits.
    QCOMPARE(f.Find<QSpinBox>("SpinEdit1")->minimum(), 1);
    QCOMPARE(f.Find<QSpinBox>("SpinEdit1")->maximum(), 15);
    QCOMPARE(f.Find<QSpinBox>("SpinEdit2")->minimum(), 0);
    QCOMPARE(f.Find<QSpinBox>("SpinEdit2")->maximum(), 15);
  }

  void beyond200PeriodsItSaysWhatItLeavesOut() {
    TWindowFixture f;
    f.SetText("EditPeriods", "300");
    f.ClickCalculate();
    ClickShow(f);
    const QStringList lines = MemoLines(f);
    // Rows 0 to 200 make 201 lines, and the note on the 100 periods left out is the last one.
    QCOMPARE(lines.size(), 202);
    QVERIFY(lines[200].startsWith("200:  "));
    QCOMPARE(lines[201], QString("100 periods not listed (201 to 300)"));
  }

  // A long listing shows its progress; Cancel leaves the memo as it was.
  void cancellingTheListingKeepsTheText() {
    TWindowFixture f;
    f.SetText("EditPeriods", "20000");
    // noDialog receives the hook that was in place before, to be put back at the end. The empty
    // hook set meanwhile lets Calculate's own progress dialog run on, so that there is a lattice
    // to list.
    const auto noDialog = SetProgressHook([](QProgressDialog&) {});
    f.ClickCalculate();
    int dialogs = 0;
    SetProgressHook([&](QProgressDialog& dialog) {
      ++dialogs;
      QVERIFY(dialog.labelText().contains("lattice"));
      emit dialog.canceled();
    });
    f.Find<QRadioButton>("RadioButtonAm")->click();
    ClickShow(f);
    // The hook refers to the local variable dialogs, so it has to be replaced before this function
    // returns. The checks, which return early when they fail, therefore come after it.
    SetProgressHook(noDialog);
    QCOMPARE(dialogs, 1);
    QVERIFY(f.Errors.isEmpty());
    QCOMPARE(f.Find<QPlainTextEdit>("Memo1")->toPlainText(), QString());
    QVERIFY(f.Form->centralWidget()->isEnabled());
  }

  // Before the first Calculate the page is out of reach; a direct call is
  // told what to do, without a source file and line.
  void showBeforeAnyCalculateAsksForOne() {
    TWindowFixture f;
    try {
      f.Form->DetailsPage().ButtonRecalcClick();
      QFAIL("no failure");
    } catch (const EAssertionFailed&) {
      QFAIL("a check that a user can reach");
    } catch (const std::exception& e) {
      QCOMPARE(QString(e.what()),
               QString("Press Calculate first: there is no lattice to list yet"));
    }
  }

  // The heading names the option and the inputs listed; the listing follows
  // the precision and decimals at once, and a Calculate of other inputs
  // marks it as the previous inputs' until Show lists them.
  void theListingSaysWhichCalculateItLists() {
    TWindowFixture f;
    f.SetText("EditVolatility", "33.5");
    f.ClickCalculate();
    f.Find<QRadioButton>("RadioButtonPut")->click();
    ClickShow(f);
    const QString heading =
        "European put, u = 1/d, 32 periods; stock price 20, strike price 20, maturity 0.25 "
        "years, interest rate 5 %, volatility 33.5 %, dividend yield 5 %";
    QCOMPARE(MemoHeading(f), heading);
    const QString price6 = QString::fromStdString(FloatToFixed(f.Form->PutE(), 6, 2));
    QCOMPARE(MemoLines(f)[0], " 0:  20.00/" + price6);

    // No ClickShow here: the spin box alone must rewrite the listing, and the heading must stay as
    // it is.
    f.Find<QSpinBox>("SpinEdit2")->setValue(3);
    QCOMPARE(MemoLines(f)[0],
             " 0:  20.000/" + QString::fromStdString(FloatToFixed(f.Form->PutE(), 6, 3)));
    QCOMPARE(MemoHeading(f), heading);

    // The same inputs again: still current.
    f.ClickCalculate();
    QCOMPARE(MemoHeading(f), heading);
    f.SetText("EditStockPrice", "21");
    f.ClickCalculate();
    QVERIFY(MemoHeading(f).startsWith("Previous inputs"));
    QVERIFY(MemoHeading(f).endsWith(heading));
    // The old lattice is still listed, with stock price 20 and the three decimals chosen above,
    // although the last Calculate used 21. Twelve characters reach up to and including the slash.
    QCOMPARE(MemoLines(f)[0].left(12), QString(" 0:  20.000/"));
    ClickShow(f);
    QVERIFY(MemoHeading(f).startsWith("European put, u = 1/d, 32 periods; stock price 21,"));
  }

  // --- help ---

  void helpOpensTheHelpWindowNotModal() {
    TWindowFixture f;
    f.Form->show();
    // F1 reaches its command as a shortcut, which Qt delivers only in the active window.
    QVERIFY(QTest::qWaitForWindowActive(f.Form.get()));
    QTest::keyClick(f.Form.get(), Qt::Key_F1);
    auto* help = f.Form->findChild<TFormHelp*>();
    QVERIFY(help);
    QTRY_VERIFY(help->isVisible());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QVERIFY(f.Messages.isEmpty());
    const QString text = help->findChild<QPlainTextEdit*>("MemoHelp")->toPlainText();
    QVERIFY(text.startsWith("The Greeks\n"));
    QVERIFY(text.contains("How the Calc page computes its sensitivities"));
    QVERIFY(text.contains(QString::fromStdString(GreeksDefinitions())));
    QVERIFY(QTest::qWaitForWindowActive(help));
    QTest::keyClick(help, Qt::Key_Escape);
    QTRY_VERIFY(!help->isVisible());
    // The menu command opens the same window again.
    f.Form->findChild<QAction*>("Help2")->trigger();
    QVERIFY(help->isVisible());
    // Escape only hid the window, and the menu command showed that same one. A second TFormHelp
    // among the children would mean that each call for help makes another.
    QCOMPARE(f.Form->findChildren<TFormHelp*>().size(), 1);
  }
};

}  // namespace korvel

// Creates the QApplication the widgets need and runs the test slots. The .moc file is included
// below because the Q_OBJECT class is declared in a .cpp file and not in a header.
QTEST_MAIN(korvel::SensitivitiesDetailsTest)
#include "SensitivitiesDetailsTest.moc"
