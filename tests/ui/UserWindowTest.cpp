// The window as different users meet it: their decimal mark, their font,
// their screen, their keyboard, their screen reader and their palette; and
// what the window tells them about the inputs it read.

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QProgressDialog>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <bit>
#include <functional>
#include <optional>

#include "WindowFixture.h"
#include "platform/Exceptions.h"
#include "pricing/Binomial.h"
#include "pricing/LatticeMemory.h"
#include "pricing/LatticeStorage.h"
#include "ui/CalcNotes.h"
#include "ui/CommandRunner.h"
#include "ui/Contrast.h"
#include "ui/PlotBoxWidget.h"
#include "ui/PlotPage.h"
#include "ui/SaveFile.h"
#include "ui/fAbout.h"
#include "ui/fHelp.h"

using korvel::test::DarkPalette;
using korvel::test::TAnswerSaveDialog;
using korvel::test::TAppFont;
using korvel::test::TAppPalette;
using korvel::test::TWindowFixture;

namespace korvel {
namespace {

using fp::SameBits;

// The label's text without its mnemonic, as a screen reader reads it.
QString Spoken(const QLabel* label) {
  // The copy is needed because remove() edits in place. It takes out each ampersand, so "&Calc"
  // would be compared as "Calc".
  return QString(label->text()).remove('&');
}

// Each box with the label that names it.
const std::pair<const char*, const char*> kBuddies[] = {
    {"EditStockPrice", "Label1"},   {"EditStrikePrice", "Label2"}, {"EditMaturityTime", "Label3"},
    {"EditInterestRate", "Label4"}, {"EditVolatility", "Label5"},  {"EditPeriods", "Label19"},
    {"EditCall", "LabelCall"},      {"EditCallA", "Label6"},       {"EditPut", "Label1Put"},
    {"EditPutA", "Label13"},        {"EditMaxPrice", "Label18"}};

// The short list holds the four prices, the long one adds the eight sensitivities. Width and
// copying are checked on the prices; the stale mark is checked on all twelve, because one changed
// input outdates them together.
const char* const kResults[] = {"EditCall", "EditPut", "EditCallA", "EditPutA"};
const char* const kAllResults[] = {"EditCall",   "EditPut",    "EditCallA",  "EditPutA",
                                   "EditDeltaC", "EditGamma",  "EditVega",   "EditThetaC",
                                   "EditRhoC",   "EditDeltaP", "EditThetaP", "EditRhoP"};

// The room for text inside a line edit.
int TextRoom(const QLineEdit* edit) {
  // Two pixels beyond the style's frame are taken off on both sides, for the margin a line edit
  // keeps around its text. With a frame of 2, a box 76 wide leaves 76 - 2 * (2 + 2) = 68 pixels.
  const int frame = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit);
  return edit->width() - 2 * (frame + 2);
}

// A file that cannot be opened gives an empty array, so a missing file fails the comparison with
// its expected first bytes just as a wrong format does. A file shorter than the count gives what
// it has.
QByteArray Head(const QString& path, int bytes) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.read(bytes);
}

}  // namespace

// Qt Test runs each private slot as one test, and a slot ending in _data fills the table of the
// slot with the same name, one run per row. The tests build their own windows, but the decimal
// mark, the application font and palette, the clipboard and the installed hooks outlive a window,
// so a test that changes a hook puts the old one back.
class UserWindowTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test calls this after each test and each data row, also when a failed check made the test
  // return early. The decimal mark is shared by the whole process, so without the reset a row
  // under a comma would change how later tests read "0.25".
  void cleanup() { SetDecimalSeparator('.'); }

  // --- the user's locale ---

  void defaultsGiveTheDesignedPricesUnderADecimalComma() {
    // The fixture has already built a form under the old mark. The form is built again after the
    // mark changes, because the default texts are written while it is constructed: "0,25" is
    // expected, not "0.25".
    TWindowFixture f;
    SetDecimalSeparator(',');
    f.Form = std::make_unique<TForm1>();
    QCOMPARE(f.Text("EditMaturityTime"), QString("0,25"));
    f.ClickCalculate();
    QVERIFY(f.Errors.isEmpty());
    // The expected prices come from the pricer itself, given the inputs as fractions: a volatility
    // of 30 percent is 0.3 here. The maturity is 0.25 years and the lattice has 32 periods.
    TBinomial pricer;
    pricer.SetParams(20, 20, 0.3, 0.05, 0.25, 0.05, 32, 0);
    double call = 0, put = 0;
    pricer.EuropeanPrice(CallPayoff, call);
    pricer.EuropeanPrice(PutPayoff, put);
    // Compared bit for bit, without a tolerance. Had "0,25" not been read under the comma, a
    // maturity of 1 would have taken its place and the prices would differ.
    QVERIFY(SameBits(f.Form->CallE(), call));
    QVERIFY(SameBits(f.Form->PutE(), put));
    // Results use the user's mark too, here with 15 significant digits.
    QCOMPARE(f.Text("EditCall"), QString("1,17183583085418"));
    QCOMPARE(f.Text("EditMaturityTime"), QString("0,25"));
    // isHidden() reads the label's own state, so it means something even while the window or the
    // page is not shown; isVisible() would then be false in either case.
    QVERIFY(f.Find<QLabel>("LabelStatus")->isHidden());
    // The tooltips give the mark the conversion expects.
    QVERIFY(f.Edit("EditStockPrice")->toolTip().contains("\",\""));
    QVERIFY(f.Edit("EditMaturityTime")->toolTip().contains("250 trading days"));
  }

  void unreadableTextsAreNamedBelowTheResults_data() {
    QTest::addColumn<char>("mark");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("line");
    // The expected line is built from the box's caption, the rejected text in quotes, the mark in
    // force and the value used instead. The rows compare the whole label, so an extra note fails
    // them too.
    QTest::newRow("letters") << '.' << "EditStockPrice"
                             << "abc"
                             << "Stock Asset Price: \"abc\" is not a number (decimal mark \".\"); "
                                "1 was used.";
    QTest::newRow("empty") << '.' << "EditVolatility"
                           << ""
                           << "Volatility (Annual %): \"\" is not a number (decimal mark \".\"); "
                              "1 was used.";
    // This row and the next are mirror images: each gives a number written with the other locale's
    // mark. It must be rejected and named, not read as 20 or 205.
    QTest::newRow("comma under C") << '.' << "EditStrikePrice"
                                   << "20,5"
                                   << "Option Strike Price: \"20,5\" is not a number (decimal "
                                      "mark \".\"); 1 was used.";
    QTest::newRow("full stop under de_DE") << ',' << "EditDividend"
                                           << "20.5"
                                           << "Dividend Continuous Yield: \"20.5\" is not a "
                                              "number (decimal mark \",\"); 1 was used.";
    // The trailing blank alone makes the text unreadable as a whole number. One period is then
    // used, which is below the two the sensitivities need, so a single bad box produces two notes.
    QTest::newRow("periods") << '.' << "EditPeriods"
                             << "32 "
                             << "Periods: \"32 \" is not a whole number; 1 was used.\n"
                                "Sensitivities: they need a lattice of at least 2 periods.";
  }
  void unreadableTextsAreNamedBelowTheResults() {
    QFETCH(char, mark);
    QFETCH(QString, box);
    QFETCH(QString, text);
    QFETCH(QString, line);
    TWindowFixture f;
    // The mark is set before the form is rebuilt, so the default text kept in designed is written
    // with that mark and can be read again when it is put back below.
    SetDecimalSeparator(mark);
    f.Form = std::make_unique<TForm1>();
    const QByteArray name = box.toUtf8();
    const QString designed = f.Text(name.constData());
    f.SetText(name.constData(), text);
    f.ClickCalculate();
    auto* status = f.Find<QLabel>("LabelStatus");
    QVERIFY(!status->isHidden());
    QCOMPARE(status->text(), line);
    QCOMPARE(f.Text(name.constData()), QString("1"));  // the rule holds: 1 is used and shown
    // Gone at the next Calculate that reads every box.
    f.SetText(name.constData(), designed);
    f.ClickCalculate();
    QVERIFY(status->isHidden());
  }

  // Seven empty boxes: the notes keep the boxes' order on screen, three
  // lines and a "more" show, the tooltip and the description hold all, and
  // the window grows rather than squeeze a control.
  void manyNotesNeverCrushThePage() {
    // The font object is declared before the fixture, so the window is laid out under 13 points
    // from the start and is destroyed before the font object is. The tests with a palette keep the
    // same order.
    const TAppFont font(13);
    TWindowFixture f;
    f.Form->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.Form.get()));
    // The page must be the current one, since the heights checked below come from a layout that
    // has been carried out on screen.
    f.Pages()->setCurrentWidget(f.Find("TabSheetCalc"));
    for (const char* name : {"EditStockPrice", "EditStrikePrice", "EditMaturityTime",
                             "EditInterestRate", "EditVolatility", "EditDividend", "EditPeriods"})
      f.SetText(name, "");
    f.ClickCalculate();
    QApplication::processEvents();
    auto* status = f.Find<QLabel>("LabelStatus");
    const QStringList lines = status->text().split('\n');
    // Eight notes exist: seven for the boxes and one for the sensitivities, because an empty
    // Periods box counts as 1. Three are shown and the fourth line stands for the other 8 - 3 = 5.
    QCOMPARE(lines.size(), 4);
    QVERIFY(lines[0].startsWith("Stock Asset Price:"));
    QVERIFY(lines[1].startsWith("Option Strike Price:"));
    QVERIFY(lines[2].startsWith("Maturity (Time Until Expiration):"));
    QVERIFY2(lines[3].contains("5 more"), qPrintable(lines[3]));
    const QStringList all = status->accessibleDescription().split('\n');
    QCOMPARE(all.size(), 8);
    const char* order[] = {"Stock",      "Option",   "Maturity", "Risk-Free",
                           "Volatility", "Dividend", "Periods",  "Sensitivities"};
    for (int i = 0; i < 8; ++i) QVERIFY2(all[i].startsWith(order[i]), qPrintable(all[i]));
    // The tooltip is rich text, where a quotation mark may be written as an entity or as itself.
    // Both spellings are accepted.
    QVERIFY(status->toolTip().contains("Periods: &quot;&quot;") ||
            status->toolTip().contains("Periods: \"\""));
    // The label's height follows from its width because its text wraps, and the window grows
    // through later layout events. The macro therefore keeps processing events until the height is
    // enough or its timeout ends.
    QTRY_VERIFY(status->height() >= status->heightForWidth(status->width()));
    // The search goes through nested children as well. Widgets hidden on their own account are
    // skipped, since a layout gives them no room and their height says nothing.
    for (QWidget* w : f.Find("GroupBox1")->findChildren<QWidget*>()) {
      if (w->isHidden()) continue;
      QVERIFY2(w->height() >= w->minimumSizeHint().height(), qPrintable(w->objectName()));
    }
    QVERIFY(f.Find("GroupBox2")->height() >= f.Find("GroupBox2")->minimumSizeHint().height());
  }

  // Inputs no option has are priced as designed, and said so.
  void negativeInputsAreNamedBelowTheResults_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("line");
    QTest::newRow("stock") << "EditStockPrice"
                           << "-20"
                           << "Stock Asset Price: -20 is below 0; no stock has this price.";
    QTest::newRow("strike") << "EditStrikePrice"
                            << "-5"
                            << "Option Strike Price: -5 is below 0; no option has this strike.";
    // A negative volatility gives the same prices as its absolute value, since (-0.3) squared
    // equals 0.3 squared. The note therefore names the value priced and does not call the input
    // impossible.
    QTest::newRow("volatility")
        << "EditVolatility"
        << "-30"
        << "Volatility (Annual %): -30 is priced as 30 (only its square enters).";
  }
  void negativeInputsAreNamedBelowTheResults() {
    QFETCH(QString, box);
    QFETCH(QString, text);
    QFETCH(QString, line);
    TWindowFixture f;
    const QByteArray name = box.toUtf8();
    f.SetText(name.constData(), text);
    f.ClickCalculate();
    // These inputs convert to numbers, so nothing is replaced by 1 and no error is raised. The put
    // box must hold a price, and the note must be the only one in the label.
    QVERIFY(f.Errors.isEmpty());
    QVERIFY(!f.Text("EditPut").isEmpty());
    QCOMPARE(f.Find<QLabel>("LabelStatus")->text(), line);
  }

  void pricesOfPreviousInputsAreMarked() {
    TWindowFixture f;
    auto* status = f.Find<QLabel>("LabelStatus");
    auto* call = f.Edit("EditCall");
    f.ClickCalculate();
    // The colour is read after a completed Calculate, so it stands for an unmarked result under
    // whatever palette the test runs with.
    const QColor current = call->palette().color(QPalette::Text);
    QVERIFY(status->isHidden());

    // A changed input marks them, and changing it back clears the mark.
    f.SetText("EditStrikePrice", "25");
    // No Calculate lies between the edit and this check: changing the text alone sets the mark.
    // The two steps after it show that the inputs are compared with those of the prices shown, not
    // merely flagged as touched.
    QCOMPARE(status->text(), QString("Prices of the previous inputs."));
    QVERIFY(call->palette().color(QPalette::Text) != current);
    f.SetText("EditStrikePrice", "20");
    QVERIFY(status->isHidden());
    QCOMPARE(call->palette().color(QPalette::Text), current);
    // A radio button counts as an input as well. Choosing another one marks the prices, and the
    // click below returns to the choice they were computed with.
    f.Find<QRadioButton>("RadioButtonPHalf")->click();
    QVERIFY(!status->isHidden());
    f.Find<QRadioButton>("RadioButtonUD")->click();

    // A failed Calculate: the box keeps its text, the line adds the cause.
    f.SetText("EditMaturityTime", "-1");
    // A maturity of -1 is a readable number, so it is not replaced by 1 and reaches the pricer,
    // which raises the error. The list is compared whole: this is the first error of the window.
    f.ClickCalculate();
    QCOMPARE(f.Errors, QStringList({"Invalid floating point operation."}));
    QVERIFY(
        status->text().startsWith("Prices of the previous inputs. Calculate failed: Invalid "
                                  "floating point operation. "));
    QVERIFY(status->text().contains("zero or negative"));
    // Also with the inputs of the prices shown, until a Calculate completes.
    f.SetText("EditMaturityTime", "0.25");
    QVERIFY(!status->isHidden());
    f.ClickCalculate();
    QVERIFY(status->isHidden());

    // A cancelled one.
    f.SetText("EditPeriods", "40000");
    // The hook receives the progress dialog and emits its signal as a press on Cancel would. It is
    // shared by the process, so the former hook goes back before the result is checked, as a
    // failed check leaves the test at once.
    const auto old = SetProgressHook([](QProgressDialog& dialog) { emit dialog.canceled(); });
    f.ClickCalculate();
    SetProgressHook(old);
    QCOMPARE(status->text(), QString("Prices of the previous inputs. Calculate was cancelled."));
  }

  void failureNotesGiveTheUsualCause() {
    // The exception is wrapped without being thrown, so the note can be tested without making a
    // calculation fail. The auto parameter keeps the exception's own type, by which the cause is
    // chosen.
    const auto note = [](auto exception, int32_t periods) {
      return FailureNote(std::make_exception_ptr(exception), periods);
    };
    QCOMPARE(note(EInvalidOp(), 32),
             QString("Calculate failed: Invalid floating point operation. This usually means a "
                     "maturity, volatility or period count that is zero or negative."));
    // How much the lattice needs, and how many periods fit, on a machine of
    // 1 GiB free.
    const TMemoryQuery oldQuery = SetAvailableMemoryQuery([]() -> uint64_t { return 1 << 30; });
    // This must be asked while the query reports 1 GiB, as must the note on the next line: both
    // then work from the same figure and can be compared below. 1 << 30 is 1073741824, which still
    // fits an int.
    const int32_t fit = MostPeriodsThatFit();
    const QString memory = note(EOutOfMemory(), 100000000);
    SetAvailableMemoryQuery(oldQuery);
    QVERIFY(fit > 1000);
    // The helper only checks the sizes of a lattice and prices nothing, so it can be called with
    // period counts at the limit at little cost.
    const auto sizes = [](int32_t periods) {
      TBinomial pricer;
      pricer.SetParams(20, 20, 0.3, 0.05, 0.25, 0.05, periods, 0);
      pricer.CheckSizes();
    };
    SetAvailableMemoryQuery([]() -> uint64_t { return 1 << 30; });
    // The limit is tested from both sides: this many periods must pass and one more must throw, so
    // the number told to the user is the largest that fits, not just one that does.
    sizes(fit);
    QVERIFY_THROWS_EXCEPTION(EOutOfMemory, sizes(fit + 1));
    SetAvailableMemoryQuery(oldQuery);
    QVERIFY2(memory.startsWith("Calculate failed: Out of memory. The lattice of "),
             qPrintable(memory));
    // The number is formatted by the default locale here as in the note, so group separators such
    // as those in 12,345 do not break the match.
    QVERIFY2(memory.contains(QLocale().toString(fit) + " periods fit"), qPrintable(memory));
    // 0x1p40 is 2 to the power of 40, or 1 TiB. The lattice of the note above needs more than 1024
    // times the memory reported, so it is refused with a wide margin.
    QVERIFY(LatticeBytes(100000000) > 0x1p40);
  }

  // --- fonts and screens ---

  void largerFontsShowEveryResultAndLabelWhole_data() {
    QTest::addColumn<int>("points");
    // Zero points stands for the font the window was designed with. The last check of the test
    // relies on this, as the width of 76 pixels holds for that row only.
    QTest::newRow("designed") << 0;
    QTest::newRow("11 pt") << 11;
    QTest::newRow("13 pt") << 13;
  }
  void largerFontsShowEveryResultAndLabelWhole() {
    QFETCH(int, points);
    const TAppFont font(points);
    TWindowFixture f;
    f.Form->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.Form.get()));
    f.Form->ButtonCalcClick();
    f.Pages()->setCurrentWidget(f.Find("TabSheetCalc"));
    // Set after the Calculate, so this lattice is never priced; nine digits only have to fit their
    // box. The change also marks the results as outdated, so edit->font() below is the italic one
    // they are then drawn in.
    f.SetText("EditPeriods", "999999999");
    // The checks run at the size the window opens with and again at its smallest, where a layout
    // that is too tight would show first.
    for (const bool atMinimum : {false, true}) {
      if (atMinimum) f.Form->resize(f.Form->minimumSize());
      QApplication::processEvents();
      QVERIFY(f.Form->minimumWidth() >= f.Form->minimumSizeHint().width());
      for (const char* name : kResults) {
        const QLineEdit* edit = f.Edit(name);
        const QFontMetrics metrics(edit->font());
        // The sample has the longest shape a price can take: a sign, 15 digits and an exponent of
        // three digits. Measuring it is stricter than measuring the short results this run happens
        // to give.
        QVERIFY2(metrics.horizontalAdvance("-8.88888888888888E-308") <= TextRoom(edit), name);
        QCOMPARE(edit->cursorPosition(), 0);
      }
      const QLineEdit* periods = f.Edit("EditPeriods");
      QVERIFY(periods->fontMetrics().horizontalAdvance(periods->text()) <= TextRoom(periods));
      for (QLabel* label : f.Find("TabSheetCalc")->findChildren<QLabel*>()) {
        // A wrapping label may be narrower than its size hint and still show its whole text, so it
        // is left out along with hidden and empty ones.
        if (label->isHidden() || label->text().isEmpty() || label->wordWrap()) continue;
        QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->text()));
      }
    }
    if (!points) QCOMPARE(f.Edit("EditStockPrice")->width(), 76);
  }

  void aTextThatDoesNotFitShowsItsStart() {
    // Thirty digits at 20 points are wider than the box. Setting a line edit's text leaves the
    // cursor at the end, which scrolls the start out of view, so a cursor at 0 means the leading
    // digits are the ones seen.
    TAppFont font(20);
    TWindowFixture f;
    f.SetText("EditStockPrice", "123456789012345678901234567890");
    f.ClickCalculate();
    QCOMPARE(f.Edit("EditStockPrice")->cursorPosition(), 0);
  }

  void theWindowFitsTheScreen() {
    TWindowFixture f;
    // The available geometry leaves out panels and task bars. The frame, with title bar and
    // borders, must lie inside it, and it is read after the window is exposed because the borders
    // are added when it is shown.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    f.Form->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.Form.get()));
    QVERIFY2(area.contains(f.Form->frameGeometry()), qPrintable(QString("%1,%2 %3x%4")
                                                                    .arg(f.Form->x())
                                                                    .arg(f.Form->y())
                                                                    .arg(f.Form->width())
                                                                    .arg(f.Form->height())));
  }

  void theFrameKeepsItsPlaceWhenItFitsElseMoves_data() {
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QRect>("fitted");
    const QSize least(560, 400);
    QTest::newRow("fits") << QRect(359, 129, 672, 478) << QRect(0, 0, 1920, 1200)
                          << QRect(359, 129, 672, 478);
    // The right edge would be 359 + 672 = 1031 and the bottom 129 + 478 = 607. The size fits, so
    // only the place moves: x becomes 800 - 672 = 128 and y becomes 600 - 478 = 122.
    QTest::newRow("800 x 600") << QRect(359, 129, 672, 478) << QRect(0, 0, 800, 600)
                               << QRect(128, 122, 672, 478);
    // Here the frame is larger than the area both ways, so moving is not enough: it shrinks to 960
    // x 600 and starts at the area's corner.
    QTest::newRow("scale 2 on 1920 x 1200")
        << QRect(359, 129, 1344, 956) << QRect(0, 0, 960, 600) << QRect(0, 0, 960, 600);
    // The area starts at 32 but still ends at 32 + 568 = 600, so y is again 600 - 478 = 122. Using
    // the height alone as the bottom edge would give 90.
    QTest::newRow("panel on top") << QRect(359, 129, 672, 478) << QRect(0, 32, 800, 568)
                                  << QRect(128, 122, 672, 478);
    // The minimum size of 560 x 400 wins over the area. The frame starts at the corner and reaches
    // 60 pixels past the right edge and 50 past the bottom, which keeps the title bar on screen.
    QTest::newRow("never below its minimum")
        << QRect(10, 10, 672, 478) << QRect(0, 0, 500, 350) << QRect(0, 0, 560, 400);
    // The area does not start at 0, so x is raised from 359 to its left edge, 1920. The y of 129
    // already lies inside and is kept.
    QTest::newRow("second screen")
        << QRect(359, 129, 672, 478) << QRect(1920, 0, 1280, 1024) << QRect(1920, 129, 672, 478);
    Q_UNUSED(least);
  }
  void theFrameKeepsItsPlaceWhenItFitsElseMoves() {
    QFETCH(QRect, frame);
    QFETCH(QRect, area);
    QFETCH(QRect, fitted);
    QCOMPARE(TForm1::FitFrame(frame, area, QSize(560, 400)), fitted);
  }

  // --- the keyboard and screen readers ---

  void hiddenPagesCannotBeReached() {
    TWindowFixture f;
    QVERIFY(f.ShowActive());
    QTabBar* bar = f.Pages()->tabBar();
    const QWidget* plot = f.Find("TabSheetPlot");
    const QWidget* details = f.Find("TabSheetDetails");
    const auto hiddenReached = [&] {
      return f.Pages()->currentWidget() == plot || f.Pages()->currentWidget() == details;
    };
    bar->setFocus();
    // The arrows run past both ends of the two shown tabs, and End must stop at the last shown
    // one. A hidden page that could be selected would turn up at one of these steps.
    for (const auto key : {Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Left, Qt::Key_Left,
                           Qt::Key_Left, Qt::Key_End, Qt::Key_Home}) {
      QTest::keyClick(bar, key);
      QVERIFY(!hiddenReached());
    }
    for (int i = 0; i < 4; ++i) {
      QTest::keyClick(f.Pages(), Qt::Key_Tab, Qt::ControlModifier);
      QVERIFY(!hiddenReached());
    }
    // The accessibility interface lists the shown tabs only, and pressing
    // each reaches only them.
    QAccessibleInterface* row = QAccessible::queryAccessibleInterface(bar);
    QVERIFY(row);
    QStringList names;
    for (int i = 0; i < row->childCount(); ++i) {
      QAccessibleInterface* tab = row->child(i);
      // The row can have children that are not tabs, such as its scroll buttons. They are passed
      // over so that the names below are those of tabs alone.
      if (!tab || tab->role() != QAccessible::PageTab) continue;
      names << tab->text(QAccessible::Name);
      if (QAccessibleActionInterface* actions = tab->actionInterface())
        actions->doAction(QAccessibleActionInterface::pressAction());
      QVERIFY(!hiddenReached());
    }
    QCOMPARE(names, QStringList({" Info ", " Calc "}));

    // After Calculate the Plot and Details pages are in their places.
    f.Form->ButtonCalcClick();
    QCOMPARE(f.Pages()->indexOf(f.Find("TabSheetPlot")), 2);
    QCOMPARE(f.Pages()->indexOf(f.Find("TabSheetDetails")), 3);
    QCOMPARE(f.Pages()->count(), 4);
  }

  // Qt wraps rich text tooltips at a readable width; plain ones run on.
  void calcPageTooltipsWrap() {
    TWindowFixture f;
    f.SetText("EditPeriods", "1");
    f.ClickCalculate();  // the sensitivity boxes then say why they are empty
    int tips = 0;
    for (QWidget* w : f.Find("TabSheetCalc")->findChildren<QWidget*>()) {
      if (w->toolTip().isEmpty()) continue;
      ++tips;
      QVERIFY2(Qt::mightBeRichText(w->toolTip()), qPrintable(w->objectName()));
    }
    // Without this count the loop would also pass on a page that had lost its tooltips.
    QVERIFY(tips >= 15);
  }

  // The accessibility interface lists a hidden page's controls too; none of
  // them acts until its page is shown.
  void aHiddenPagesControlsDoNothingThroughAccessibility() {
    TWindowFixture f;
    QVERIFY(f.ShowActive());
    // The widget is addressed as a screen reader does it, through its accessibility interface,
    // which bypasses mouse, focus and visibility. The state told to the reader must agree with the
    // widget's own enabled state.
    const auto act = [&](const char* name, const QString& action) {
      QAccessibleInterface* a = QAccessible::queryAccessibleInterface(f.Find(name));
      QVERIFY(a && a->actionInterface());
      QVERIFY2(a->state().disabled == !f.Find(name)->isEnabled(), name);
      a->actionInterface()->doAction(action);
      // A press is an animated click, which lands a moment later.
      QTest::qWait(300);
    };
    const QString press = QAccessibleActionInterface::pressAction();
    const QString toggle = QAccessibleActionInterface::toggleAction();
    // The same four actions run twice. In the first round the pages are hidden, and no error,
    // choice or plot computation may result; the Calculate that ends it shows the pages, and in
    // the second round the actions take effect.
    for (int round = 0; round < 2; ++round) {
      act("ButtonRecalc", press);
      act("ButtonReplot", press);
      act("RadioButtonAm", toggle);
      act("RadioButtonAm", press);
      if (round == 0) {
        QVERIFY2(f.Errors.isEmpty(), qPrintable(f.Errors.join(" | ")));
        QVERIFY(!f.Find<QRadioButton>("RadioButtonAm")->isChecked());
        QCOMPARE(f.Form->PlotPage().Computations(), uint64_t{0});
        f.Form->ButtonCalcClick();
      }
    }
    // Shown, they act: the Am choice is taken, the lattice listed.
    QVERIFY(f.Find<QRadioButton>("RadioButtonAm")->isChecked());
    QTRY_VERIFY(!f.Find<QPlainTextEdit>("Memo1")->toPlainText().isEmpty());
    QVERIFY2(f.Errors.isEmpty(), qPrintable(f.Errors.join(" | ")));
  }

  // What a screen reader is told of the small windows and the disabled box.
  void theHelpTextAndTheAboutLinkSayWhatTheyAre() {
    TWindowFixture f;
    QList<QUrl> opened;
    // The opener is replaced so that no browser starts and the address is only recorded. The
    // dialog lives in its own block, and the former opener is put back after it is gone.
    const auto old = TAboutBox::SetUrlOpener([&](const QUrl& url) { opened << url; });
    {
      TAboutBox about(f.Form.get());
      QAccessibleInterface* link =
          QAccessible::queryAccessibleInterface(about.findChild<QLabel*>("Label5"));
      QCOMPARE(link->role(), QAccessible::Link);
      QVERIFY(link->text(QAccessible::Name).startsWith("Web page "));
      QVERIFY(link->actionInterface()->actionNames().contains(
          QAccessibleActionInterface::pressAction()));
      link->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    }
    TAboutBox::SetUrlOpener(old);
    QCOMPARE(opened.size(), 1);

    TFormHelp help;
    auto* memo = help.findChild<QPlainTextEdit*>("MemoHelp");
    QAccessibleInterface* text = QAccessible::queryAccessibleInterface(memo);
    QCOMPARE(text->role(), QAccessible::Document);
    QCOMPARE(text->text(QAccessible::Name), QString("Help text"));
    QAccessibleTextInterface* reading = text->textInterface();
    QVERIFY(reading);
    QCOMPARE(reading->characterCount(), int(memo->toPlainText().size()));
    QCOMPARE(reading->text(0, 10), QString("The Greeks"));
    int start = -1;
    int end = -1;
    // Offset 2 lies inside the first line, so the whole line comes back with its start at 0. It is
    // trimmed because a line may carry its line break.
    QCOMPARE(reading->textAtOffset(2, QAccessible::LineBoundary, &start, &end).trimmed(),
             QString("The Greeks"));
    QCOMPARE(start, 0);
    // The first number picks the selection, the others its start and the position after its end.
    // Characters 4 to 9 of "The Greeks" are "Greeks", and the memo's own cursor must show the same
    // selection.
    reading->setSelection(0, 4, 10);
    QCOMPARE(memo->textCursor().selectedText(), QString("Greeks"));
    QVERIFY(text->state().readOnly);

    auto* interpolation = f.Find("CheckBoxInterpol");
    QVERIFY(!interpolation->isEnabled());
    QVERIFY(interpolation->toolTip().contains("not available"));
  }

  void eachBoxIsNamedByItsLabel() {
    TWindowFixture f;
    for (const auto& [box, label] : kBuddies) {
      QAccessibleInterface* a = QAccessible::queryAccessibleInterface(f.Find(box));
      QVERIFY(a);
      QCOMPARE(a->text(QAccessible::Name), Spoken(f.Find<QLabel>(label)));
    }
    // This box is not in the table of labels, so its name is compared with a fixed text that
    // includes the unit.
    QCOMPARE(QAccessible::queryAccessibleInterface(f.Find("EditDividend"))->text(QAccessible::Name),
             QString("Dividend Continuous Yield (Annual %)"));
    QCOMPARE(
        QAccessible::queryAccessibleInterface(f.Find("RadioGroupKind"))->text(QAccessible::Name),
        QString("Approximation"));
    // The pictures, the chart and the progress bar have names.
    for (const char* name : {"ImageFront", "PlotBox"})
      QVERIFY2(
          !QAccessible::queryAccessibleInterface(f.Find(name))->text(QAccessible::Name).isEmpty(),
          name);
    for (QProgressBar* bar : f.Form->findChildren<QProgressBar*>())
      QVERIFY(!bar->accessibleName().isEmpty());
    TAboutBox about(f.Form.get());
    QVERIFY(!about.findChild<QLabel*>("ProgramIcon")->accessibleName().isEmpty());
  }

  // A Calculate that completes, fails or is cancelled is told in one event
  // (counted where the platform has accessibility; the offscreen one has
  // none), and the input boxes whose text stays are not rewritten.
  void calculateIsAnnouncedInOneEvent() {
    TWindowFixture f;
    QAccessible::setActive(true);
    // Qt takes a plain function pointer as its update handler, so the lambda cannot capture the
    // list. It reaches it through this static pointer instead.
    static QList<QObject*>* events = nullptr;
    QList<QObject*> seen;
    events = &seen;
    const auto old =
        QAccessible::installUpdateHandler([](QAccessibleEvent* e) { events->append(e->object()); });
    QWidget* bar = f.Find("StatusBar1");
    int rewritten = 0;
    // textChanged is emitted only when the text differs, so a count of 0 means that Calculate left
    // the input texts as they were, along with the cursor and what the user has typed.
    for (QLineEdit* edit : f.Find("GroupBox1")->findChildren<QLineEdit*>())
      connect(edit, &QLineEdit::textChanged, [&rewritten] { ++rewritten; });
    // Each call checks one Calculate and then empties the list, so the next count starts from
    // zero. The message itself is read from the status bar's accessible name.
    const auto check = [&](const QString& start) {
      if (QAccessible::isActive()) QCOMPARE(seen.count(bar), 1);
      QVERIFY2(bar->accessibleName().startsWith(start), qPrintable(bar->accessibleName()));
      QCOMPARE(rewritten, 0);
      seen.clear();
    };
    f.ClickCalculate();
    check("European call " + f.Text("EditCall") + ", European put " + f.Text("EditPut") +
          ", American call ");
    f.ClickCalculate();  // the same again is told again
    check("European call ");
    f.SetText("EditPeriods", "0");
    // SetText itself changes a box and may send events. Both counters are cleared after it, so
    // that only what Calculate does is counted.
    rewritten = 0;
    seen.clear();
    f.ClickCalculate();
    check("Calculate failed: Floating point division by zero.");
    f.SetText("EditPeriods", "40000");
    rewritten = 0;
    seen.clear();
    const auto oldHook = SetProgressHook([](QProgressDialog& dialog) { emit dialog.canceled(); });
    f.ClickCalculate();
    SetProgressHook(oldHook);
    check("Calculate was cancelled.");
    // The handler is removed before the pointer is cleared, because it uses the pointer on each
    // event. In the other order an event in between would go through a null pointer.
    QAccessible::installUpdateHandler(old);
    events = nullptr;
  }

  void mnemonicsFocusTheirBoxesWithoutCollisions() {
    TWindowFixture f;
    QVERIFY(f.ShowActive());
    // Every mnemonic of the window once, the menu's included.
    QString letters;
    // Takes the letter after the first ampersand in lower case, since Alt+S and Alt+s are the same
    // key. A text without a mnemonic adds nothing.
    const auto collect = [&](const QString& text) {
      const qsizetype at = text.indexOf('&');
      if (at >= 0 && at + 1 < text.size()) letters += text[at + 1].toLower();
    };
    for (const QLabel* l : f.Form->findChildren<QLabel*>()) collect(l->text());
    for (const QAbstractButton* b : f.Form->findChildren<QAbstractButton*>()) collect(b->text());
    for (const QGroupBox* g : f.Form->findChildren<QGroupBox*>()) collect(g->title());
    for (const QAction* a : f.Find<QMenuBar>("MainMenu1")->actions()) collect(a->text());
    for (const QChar c : letters) QVERIFY2(letters.count(c) == 1, qPrintable(letters));

    // A mnemonic acts only while its label is visible, so the Calc page must be in front before
    // the keys are sent.
    f.Pages()->setCurrentWidget(f.Find("TabSheetCalc"));
    const std::pair<Qt::Key, const char*> keys[] = {{Qt::Key_S, "EditStockPrice"},
                                                    {Qt::Key_K, "EditStrikePrice"},
                                                    {Qt::Key_M, "EditMaturityTime"},
                                                    {Qt::Key_P, "EditPeriods"},
                                                    {Qt::Key_E, "EditCall"}};
    for (const auto& [key, box] : keys) {
      QTest::keyClick(f.Form.get(), key, Qt::AltModifier);
      QCOMPARE(QApplication::focusWidget(), f.Find(box));
    }
  }

  // --- the chart and the About box by keyboard ---

  void theChartTakesFocusCopiesAndOpensItsMenu() {
    TWindowFixture f;
    QVERIFY(f.ShowActive());
    f.Form->ButtonCalcClick();
    f.Pages()->setCurrentWidget(f.Find("TabSheetPlot"));
    TPlotPage& page = f.Form->PlotPage();
    // The curves are computed in the background after the page is shown, so the test keeps
    // processing events for up to a minute.
    QTRY_VERIFY_WITH_TIMEOUT(page.HasCurves(), 60000);
    TPlotBoxWidget& chart = page.Widget();
    QCOMPARE(chart.focusPolicy(), Qt::StrongFocus);
    // Tab from the page's other controls reaches the chart.
    f.Edit("EditMaxPrice")->setFocus();
    bool reached = false;
    // Each Tab is sent to the widget that has the focus at that moment, as a real key would be.
    // The limit of four ends the loop if the chart is never reached.
    for (int i = 0; i < 4 && !reached; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      reached = QApplication::focusWidget() == &chart;
    }
    QVERIFY(reached);
    QVERIFY(chart.accessibleDescription().contains("dashed"));
    QVERIFY2(chart.accessibleDescription().contains("Stock prices from 0.4 to 40"),
             qPrintable(chart.accessibleDescription()));

    // The clipboard is emptied first, so that an image found below must come from this key press.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(&chart, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->image().size(), chart.Picture().size());

    for (const auto& [key, modifiers] :
         {std::pair{Qt::Key_Menu, Qt::NoModifier}, std::pair{Qt::Key_F10, Qt::ShiftModifier}}) {
      QStringList items;
      // The open menu runs its own event loop and keeps keyClick from returning. The timer is
      // queued beforehand and fires inside that loop, where it notes the items and closes the
      // menu. If no menu opens, the list stays empty and the comparison fails.
      QTimer::singleShot(0, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
          for (const QAction* a : menu->actions()) items << a->text();
          menu->close();
        }
      });
      QTest::keyClick(&chart, key, modifiers);
      QCOMPARE(items, QStringList({"Copy Image", "Save Image..."}));
    }
  }

  void theAboutLinkOpensByKeyboard() {
    TWindowFixture f;
    QList<QUrl> opened;
    const auto old = TAboutBox::SetUrlOpener([&](const QUrl& url) { opened << url; });
    TAboutBox about(f.Form.get());
    auto* link = about.findChild<QLabel*>("Label5");
    QVERIFY(link->focusPolicy() & Qt::TabFocus);
    QTest::keyClick(link, Qt::Key_Return);
    TAboutBox::SetUrlOpener(old);
    QCOMPARE(opened.size(), 1);
    // Return is also the key that accepts a dialog. The link must use it up, so that opening the
    // page does not close the box as well.
    QVERIFY(about.result() != QDialog::Accepted);
  }

  // --- the palette ---

  void titlesAndLinksStayReadableOnEveryPalette_data() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
  }
  void titlesAndLinksStayReadableOnEveryPalette() {
    QFETCH(bool, dark);
    // The optional stays empty for the light row, which leaves the application's palette alone.
    // For the dark row the palette is set before the window is built.
    std::optional<TAppPalette> palette;
    if (dark) palette.emplace(DarkPalette());
    TWindowFixture f;
    const auto* title = f.Find<QLabel>("LabelFront");
    const QColor red = title->palette().color(QPalette::WindowText);
    // 4.5 to 1 is the contrast WCAG asks of normal text at level AA. The background comes from the
    // same palette, so the check holds for whatever colours are in force.
    QVERIFY(ContrastRatio(red, title->palette().color(QPalette::Window)) >= 4.5);
    QVERIFY(red.red() > 2 * std::max(red.green(), red.blue()));  // still red
    TAboutBox about(f.Form.get());
    const auto* aboutTitle = about.findChild<QLabel*>("Label2");
    QVERIFY(ContrastRatio(aboutTitle->palette().color(QPalette::WindowText),
                          about.palette().color(QPalette::Window)) >= 4.5);
    // The expected colour is derived from the dialog's own palette and then looked up by its
    // #rrggbb name in the style sheet.
    const QColor link =
        ReadableOn(about.palette().color(QPalette::Link), about.palette().color(QPalette::Window));
    QVERIFY(about.findChild<QLabel*>("Label5")->styleSheet().contains(link.name()));
  }

  // Every result box of an earlier Calculate is marked, readably against
  // the background it is drawn on, and says so to a screen reader; the
  // mark goes with the next Calculate.
  void staleResultsAreMarkedReadablyOnEveryPalette_data() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
  }
  void staleResultsAreMarkedReadablyOnEveryPalette() {
    QFETCH(bool, dark);
    std::optional<TAppPalette> palette;
    if (dark) palette.emplace(DarkPalette());
    TWindowFixture f;
    f.Form->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.Form.get()));
    f.Pages()->setCurrentWidget(f.Find("TabSheetCalc"));
    f.ClickCalculate();
    // A box counts as marked when three things hold together: italic type, a readable colour on
    // the ground as drawn, and a description that mentions the previous inputs. The ground is read
    // from a picture of the box, since a style need not paint the palette's colour.
    const auto marked = [&](const char* name) {
      QLineEdit* edit = f.Edit(name);
      // Inside the frame, right of the text.
      const QColor ground =
          edit->grab().toImage().pixelColor(edit->width() - 6, edit->height() / 2);
      const QColor text = edit->palette().color(QPalette::Text);
      // The caller only learns true or false, so the colours are logged to tell a contrast failure
      // from a missing mark.
      if (ContrastRatio(text, ground) < 4.5)
        qWarning("%s: %s on %s", name, qPrintable(text.name()), qPrintable(ground.name()));
      return edit->font().italic() && ContrastRatio(text, ground) >= 4.5 &&
             edit->accessibleDescription().contains("previous inputs");
    };
    for (const char* name : kAllResults) QVERIFY2(!marked(name), name);

    // Results become outdated in two ways, by an edit and by a Calculate that fails. Both must
    // mark all twelve boxes, and the same restoring steps follow either one.
    for (const auto& change :
         std::vector<std::function<void()>>{[&] { f.SetText("EditVolatility", "31"); },
                                            [&] {  // a failed Calculate
                                              f.SetText("EditMaturityTime", "-1");
                                              f.ClickCalculate();
                                            }}) {
      change();
      for (const char* name : kAllResults) QVERIFY2(marked(name), name);
      f.SetText("EditVolatility", "30");
      f.SetText("EditMaturityTime", "0.25");
      f.ClickCalculate();
      for (const char* name : kAllResults) {
        QVERIFY2(!marked(name), name);
        // marked() is also false when just one of its three conditions fails, so a box left in
        // italics could slip through the line above. The font is therefore checked by itself.
        QVERIFY2(!f.Edit(name)->font().italic(), name);
      }
    }
  }

  void readableOnKeepsWhatIsReadableAndMendsTheRest() {
    // The ratio is (lighter + 0.05) / (darker + 0.05) in relative luminance. White on black gives
    // 1.05 / 0.05 = 21, the largest value, and equal colours give 1, the smallest.
    QCOMPARE(ContrastRatio(Qt::black, Qt::white), 21.0);
    QCOMPARE(ContrastRatio(Qt::white, Qt::white), 1.0);
    // Red on a dark grey falls short and becomes a lighter red.
    const QColor dark(0x2d, 0x2d, 0x2d);
    // Pure red has a luminance of 0.2126 and this grey about 0.026, so the ratio is about 0.263 /
    // 0.076, or 3.4.
    QVERIFY(ContrastRatio(QColor(255, 0, 0), dark) < 4.5);
    const QColor mended = ReadableOn(QColor(255, 0, 0), dark);
    QVERIFY(ContrastRatio(mended, dark) >= 4.5);
    // The colour must get lighter without turning white: red stays at its full 255 while green
    // remains below 200.
    QVERIFY(mended.red() == 255 && mended.green() < 200);
    // Black on white stays as it is.
    QCOMPARE(ReadableOn(Qt::black, Qt::white), QColor(Qt::black));
  }

  // --- results, files and long work ---

  void resultBoxesAreReadOnlyAndCopyable() {
    TWindowFixture f;
    f.ClickCalculate();
    for (const char* name : kResults) {
      QLineEdit* edit = f.Edit(name);
      const QString before = edit->text();
      QVERIFY(edit->isReadOnly());
      // A read-only line edit ignores typed characters but still allows selecting and copying, so
      // the clipboard must hold the full text shown.
      QTest::keyClicks(edit, "999");
      QCOMPARE(edit->text(), before);
      edit->selectAll();
      edit->copy();
      QCOMPARE(QGuiApplication::clipboard()->text(), before);
    }
  }

  void imagesAreWrittenInTheFormatTheNameAsksFor() {
    TWindowFixture f;
    f.Form->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.Form.get()));
    f.ClickCalculate();
    f.Pages()->setCurrentWidget(f.Find("TabSheetPlot"));
    TPlotPage& page = f.Form->PlotPage();
    // Two waits are needed: the background work has to finish first, and the picture made from it
    // appears only once further events have been processed.
    QVERIFY(page.WaitForBackground(60000));
    QTRY_VERIFY(!page.Widget().Picture().isNull());
    QTemporaryDir dir;
    page.SaveImage(dir.filePath("chart.jpg"));
    // JPEG files start with the bytes FF D8 FF and PNG files with 89 followed by "PNG". Reading
    // the content shows that the format follows the name, which the extension alone would not;
    // "chart.PNG" adds that its case does not matter.
    QCOMPARE(Head(dir.filePath("chart.jpg"), 3), QByteArray("\xff\xd8\xff"));
    page.SaveImage(dir.filePath("chart.PNG"));
    QCOMPARE(Head(dir.filePath("chart.PNG"), 4), QByteArray("\x89PNG"));
    page.SaveImage(dir.filePath("chart.svg"));
    QVERIFY(Head(dir.filePath("chart.svg"), 5).startsWith("<?xml"));
    // A name without an extension gets the chosen filter's.
    {
      TAnswerSaveDialog answer(dir.filePath("plain"));
      page.SaveImageAs();
    }
    QCOMPARE(Head(dir.filePath("plain.png"), 4), QByteArray("\x89PNG"));
    // The folder of the last save is remembered, and the image just saved was the first to go
    // through the dialog here.
    QCOMPARE(SaveFolder(), QFileInfo(dir.path()).absoluteFilePath());
    {
      TAnswerSaveDialog answer(dir.filePath("prices"));
      f.Form->ExportPrices1Click();
    }
    QVERIFY(QFile::exists(dir.filePath("prices.csv")));
  }

  void filterExtensionsAreAddedOnlyWhenMissing_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("result");
    QTest::newRow("none") << "a/chart"
                          << "PNG image (*.png)"
                          << "a/chart.png";
    // When a filter lists several patterns, the first one supplies the extension.
    QTest::newRow("first of two") << "chart"
                                  << "JPEG image (*.jpg *.jpeg)"
                                  << "chart.jpg";
    // An extension from the list of known ones is kept even if the filter names another format:
    // what the user typed wins.
    QTest::newRow("known") << "chart.svg"
                           << "PNG image (*.png)"
                           << "chart.svg";
    QTest::newRow("known, upper case") << "chart.JPEG"
                                       << "PNG image (*.png)"
                                       << "chart.JPEG";
    // "v2" is not a known extension, so it counts as part of the name, and the filter's extension
    // is added after it.
    QTest::newRow("unknown") << "chart.v2"
                             << "PNG image (*.png)"
                             << "chart.v2.png";
    // The pattern "*" names no extension, so there is nothing to add.
    QTest::newRow("all files") << "prices"
                               << "All files (*)"
                               << "prices";
  }
  void filterExtensionsAreAddedOnlyWhenMissing() {
    QFETCH(QString, path);
    QFETCH(QString, filter);
    QFETCH(QString, result);
    QCOMPARE(WithFilterExtension(path, filter, {"png", "jpg", "jpeg", "svg"}), result);
  }

  void menuItemsThatAskEndWithAnEllipsis() {
    TWindowFixture f;
    QCOMPARE(f.Form->findChild<QAction*>("ExportPrices1")->text(), QString("Export Prices..."));
  }

  void escapeCancelsAfterAClickOnTheDisabledWindow() {
    TWindowFixture f;
    QVERIFY(f.ShowActive());
    f.Form->ButtonCalcClick();
    // The price of a completed Calculate is kept, to show that the cancelled one leaves it
    // untouched.
    const double before = f.Form->CallE();
    f.SetText("EditPeriods", "40000");
    int dialogs = 0;
    QString title;
    const auto old = SetProgressHook([&](QProgressDialog& dialog) {
      ++dialogs;
      title = dialog.windowTitle();
      // The user clicked the window: the key goes to it, not to the dialog.
      QTimer::singleShot(20, f.Form.get(), [&] { QTest::keyClick(f.Form.get(), Qt::Key_Escape); });
    });
    f.ClickCalculate();
    SetProgressHook(old);
    // Exactly one dialog must have opened, which also proves that the hook ran and sent the key.
    // Cancelling is the user's wish and not a failure, so no error may be recorded.
    QCOMPARE(dialogs, 1);
    QVERIFY(f.Errors.isEmpty());
    QCOMPARE(f.Form->CallE(), before);
    // Titled with the program's name, not the executable's.
    QCOMPARE(title, QString("Korvel Binomial Option Pricing"));
  }
};

}  // namespace korvel

// This makes the main function with its QApplication and runs the slots above. The class is
// declared in a .cpp file with Q_OBJECT, so the code moc generates for it has to be included
// below.
QTEST_MAIN(korvel::UserWindowTest)
#include "UserWindowTest.moc"
