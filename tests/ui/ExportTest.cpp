// What leaves the program: Export Prices as CSV, and the chart as a picture.

#include <sys/resource.h>
#include <unistd.h>
#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRadioButton>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QtTest>
#include <bit>
#include <csignal>
#include <cstdlib>

#include "WindowFixture.h"
#include "ui/PlotBoxWidget.h"
#include "ui/PlotPage.h"
#include "ui/SaveFile.h"

using korvel::test::TAnswerSaveDialog;
using korvel::test::TWindowFixture;

namespace korvel {
namespace {

QStringList ReadLines(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll()).split('\n');
}

// The value of "name,value" among the first lines.
QString Field(const QStringList& lines, const QString& name) {
  for (const QString& line : lines)
    if (line.startsWith(name + ',')) return line.section(',', 1);
  return {};
}

// Bit for bit, as strtod reads the text back.
bool ReadsBackAs(const QString& text, double value) {
  char* end = nullptr;
  const QByteArray bytes = text.toLatin1();
  const double read = std::strtod(bytes.constData(), &end);
  return end && *end == '\0' && std::bit_cast<uint64_t>(read) == std::bit_cast<uint64_t>(value);
}

}  // namespace

class ExportTest : public QObject {
  Q_OBJECT

 private slots:
  void exportIsDisabledUntilTheFirstCalculate() {
    TWindowFixture f;
    auto* action = f.Form->findChild<QAction*>("ExportPrices1");
    QVERIFY(!action->isEnabled());
    f.SetText("EditPeriods", "-1");
    f.ClickCalculate();
    QVERIFY(!action->isEnabled());
    f.SetText("EditPeriods", "32");
    f.ClickCalculate();
    QVERIFY(action->isEnabled());
  }

  void theFileHoldsTheInputsAndPrices_data() {
    QTest::addColumn<QString>("maturity");
    QTest::addColumn<bool>("days");
    QTest::addColumn<bool>("half");
    QTest::addColumn<QString>("periods");
    QTest::newRow("years, u = 1/d") << "0.25" << false << false << "32";
    QTest::newRow("days, p = 1/2") << "90" << true << true << "101";
    QTest::newRow("one period") << "1" << false << false << "1";
  }
  void theFileHoldsTheInputsAndPrices() {
    QFETCH(QString, maturity);
    QFETCH(bool, days);
    QFETCH(bool, half);
    QFETCH(QString, periods);
    TWindowFixture f;
    f.SetText("EditMaturityTime", maturity);
    f.SetText("EditPeriods", periods);
    f.SetText("EditVolatility", "33.3");
    f.Find<QRadioButton>(days ? "RadioButtonDays" : "RadioButtonYears")->setChecked(true);
    f.Find<QRadioButton>(half ? "RadioButtonPHalf" : "RadioButtonUD")->setChecked(true);
    f.Form->ButtonCalcClick();
    QTemporaryDir dir;
    const QString path = dir.filePath("prices.csv");
    f.Form->ExportPricesTo(path);

    const QStringList lines = ReadLines(path);
    QCOMPARE(lines.first(), QString("quantity,value"));
    const TPricingInputs& in = f.Form->Inputs();
    QVERIFY(ReadsBackAs(Field(lines, "stock_price"), in.StockPrice));
    QVERIFY(ReadsBackAs(Field(lines, "maturity_years"), in.MaturityTime));
    QVERIFY(ReadsBackAs(Field(lines, "volatility"), in.Volatility));
    QVERIFY(ReadsBackAs(Field(lines, "interest_rate"), in.InterestRate));
    QVERIFY(ReadsBackAs(Field(lines, "dividend_yield"), in.DividendYield));
    QCOMPARE(Field(lines, "periods"), periods);
    QCOMPARE(Field(lines, "approximation"), QString(half ? "p = 1/2" : "u = 1/d"));
    QVERIFY(ReadsBackAs(Field(lines, "european_call"), f.Form->CallE()));
    QVERIFY(ReadsBackAs(Field(lines, "european_put"), f.Form->PutE()));
    QVERIFY(ReadsBackAs(Field(lines, "american_call"), f.Form->CallA()));
    QVERIFY(ReadsBackAs(Field(lines, "american_put"), f.Form->PutA()));
    // No curves before the Plot page has computed them.
    QVERIFY(!lines.contains("stock_price,european_call,european_put,american_call,american_put"));
  }

  void theCurvesFollowOnceThePlotPageHasThem() {
    TWindowFixture f;
    f.Form->ButtonCalcClick();
    f.Pages()->setCurrentWidget(f.Find("TabSheetPlot"));
    f.Form->ButtonReplotClick();
    QTemporaryDir dir;
    const QString path = dir.filePath("prices.csv");
    f.Form->ExportPricesTo(path);
    const QStringList lines = ReadLines(path);
    const qsizetype header =
        lines.indexOf("stock_price,european_call,european_put,american_call,american_put");
    QVERIFY(header > 0);
    const TCurveVectors& v = f.Form->PlotPage().Curves();
    for (int i = 1; i <= 100; ++i) {
      const QStringList cells = lines[header + i].split(',');
      QCOMPARE(cells.size(), 5);
      QVERIFY(ReadsBackAs(cells[0], v.X->GetItem(i)));
      QVERIFY(ReadsBackAs(cells[1], v.CallE->GetItem(i)));
      QVERIFY(ReadsBackAs(cells[4], v.PutA->GetItem(i)));
    }
    // A Calculate that fails after reading its inputs leaves the export to
    // the last good one, and the page's curves of the new inputs stay out.
    f.SetText("EditStockPrice", "21");
    f.SetText("EditPeriods", "-1");
    f.ClickCalculate();
    f.ClickReplot();
    QCOMPARE(f.Errors.size(), 2);
    f.Form->ExportPricesTo(path);
    QCOMPARE(Field(ReadLines(path), "stock_price"), QString("20"));
    QCOMPARE(ReadLines(path).indexOf(
                 "stock_price,european_call,european_put,american_call,american_put"),
             -1);
  }

  void theMenuAsksForTheFileAndWritesIt() {
    TWindowFixture f;
    f.Form->ButtonCalcClick();
    QTemporaryDir dir;
    TAnswerSaveDialog answer(dir.filePath("out.csv"));
    f.Form->findChild<QAction*>("ExportPrices1")->trigger();
    QCOMPARE(answer.Asked, QStringList({"korvel-prices.csv"}));
    QVERIFY(QFile::exists(dir.filePath("out.csv")));
    QVERIFY(f.Errors.isEmpty());
  }

  // A failed write reaches the reporter with the system's message and leaves
  // the old file as it was.
  void aFailedWriteLeavesTheOldFile_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("read-only folder") << "read-only";
    QTest::newRow("file size limit") << "size limit";
    QTest::newRow("missing folder") << "missing";
  }
  void aFailedWriteLeavesTheOldFile() {
    QFETCH(QString, how);
    if (how == "read-only" && geteuid() == 0) QSKIP("root writes into read-only folders");
    TWindowFixture f;
    f.Form->ButtonCalcClick();
    QTemporaryDir dir;
    QString path = dir.filePath("prices.csv");
    {
      QFile old(path);
      QVERIFY(old.open(QIODevice::WriteOnly));
      old.write("old");
    }
    if (how == "missing") path = dir.filePath("no/such/folder/prices.csv");
    if (how == "read-only")
      QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
    rlimit oldLimit{};
    getrlimit(RLIMIT_FSIZE, &oldLimit);
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    if (how == "size limit") {
      rlimit tiny = oldLimit;
      tiny.rlim_cur = 8;
      setrlimit(RLIMIT_FSIZE, &tiny);
    }
    {
      TAnswerSaveDialog answer(path);
      f.Form->findChild<QAction*>("ExportPrices1")->trigger();
    }
    setrlimit(RLIMIT_FSIZE, &oldLimit);
    std::signal(SIGXFSZ, oldSignal);
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(f.Errors.size(), 1);
    QVERIFY2(f.Errors[0].startsWith("Cannot save "), qPrintable(f.Errors[0]));
    QVERIFY2(f.Errors[0].section(": ", 1).size() > 1, qPrintable(f.Errors[0]));
    QCOMPARE(ReadLines(dir.filePath("prices.csv")), QStringList({"old"}));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList({"prices.csv"}));
  }

  // The chart exactly as drawn at its size: PNG, SVG and the clipboard.
  void theChartIsKeptAsAPicture() {
    TWindowFixture f;
    f.Form->ButtonCalcClick();
    f.Form->show();
    f.Pages()->setCurrentWidget(f.Find("TabSheetPlot"));
    QVERIFY(QTest::qWaitForWindowExposed(f.Form.get()));
    f.Form->ButtonReplotClick();
    TPlotPage& page = f.Form->PlotPage();
    const QSize size = page.Widget().size();
    QTemporaryDir dir;

    page.SaveImage(dir.filePath("chart.png"));
    const QImage png(dir.filePath("chart.png"));
    QCOMPARE(png.size(), size);
    QCOMPARE(png.convertToFormat(QImage::Format_RGB32),
             page.Widget().Picture().convertToFormat(QImage::Format_RGB32));

    page.SaveImage(dir.filePath("chart.svg"));
    QSvgRenderer svg(dir.filePath("chart.svg"));
    QVERIFY(svg.isValid());
    QCOMPARE(svg.viewBox().size(), size);

    page.CopyImage();
    QCOMPARE(QGuiApplication::clipboard()->image().size(), size);

    // The context menu holds both, and a failure is reported.
    QStringList actions;
    for (QAction* a : page.Widget().actions()) actions << a->text();
    QCOMPARE(actions, QStringList({"Copy Image", "Save Image..."}));
    TAnswerSaveDialog answer(dir.filePath("no/folder/chart.png"));
    page.Widget().actions()[1]->trigger();
    QCOMPARE(answer.Asked, QStringList({"korvel-chart.png"}));
    QCOMPARE(f.Errors.size(), 1);
    QVERIFY(f.Errors[0].startsWith("Cannot save "));
  }
};

}  // namespace korvel

QTEST_MAIN(korvel::ExportTest)
#include "ExportTest.moc"
