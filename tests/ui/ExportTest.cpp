// What leaves the program: Export Prices as CSV, and the chart as a picture.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRadioButton>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>
#include <algorithm>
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

// Splits at each line feed, so a file ending in one yields a last, empty entry. A file that cannot
// be opened yields a list with no entries, while an empty file yields one empty string.
QStringList ReadLines(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll()).split('\n');
}

// The value of "name,value" among the first lines.
QString Field(const QStringList& lines, const QString& name) {
  // The first match wins, and that matters for stock_price: the heading of the curves also begins
  // with "stock_price,", but it comes after the inputs. The comma added to the name keeps a longer
  // name with the same beginning from matching.
  for (const QString& line : lines)
    if (line.startsWith(name + ',')) return line.section(',', 1);
  return {};
}

// Bit for bit, as strtod reads the text back.
// What is at path itself (a link is not followed): a regular file's content,
// or the kind of node.
QString Node(const QString& path) {
  // The order of the questions matters. Links, FIFOs and devices are told apart before anything is
  // opened, because opening a FIFO for reading would wait for a writer and a device such as
  // /dev/full delivers bytes without end. A folder passes the three questions and then fails to
  // open, hence "unreadable" in its row of the table.
  struct stat st {};
  if (lstat(QFile::encodeName(path).constData(), &st) != 0) return "missing";
  if (S_ISLNK(st.st_mode)) return "link";
  if (S_ISFIFO(st.st_mode)) return "fifo";
  if (S_ISCHR(st.st_mode)) return "device";
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return "unreadable";
  return QString::fromLatin1(file.readAll());
}

// Empties a file that already exists. The bytes are on their way to the system once the QFile goes
// out of scope at the end, so the caller can change permissions or read the path straight
// afterwards.
void WriteFile(const QString& path, const QByteArray& content) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(content);
}

// Answers the question whether to replace a file while it lives, and keeps
// the names it was asked about.
struct TAnswerReplace {
  // The asker is installed while Old is being initialised, and Old receives the one it replaces.
  // The lambda holds this, so the object must stay where it was built for as long as the asker is
  // in place.
  explicit TAnswerReplace(bool replace)
      : Old(SetReplaceAsker([this, replace](const QString& path) {
          Asked << QFileInfo(path).fileName();
          return replace;
        })) {}
  // Puts the former asker back, so that objects nested in one another unwind in the right order
  // and no call reaches a lambda whose object is gone.
  ~TAnswerReplace() { SetReplaceAsker(Old); }
  // A copy would restore the same asker a second time, and the installed lambda would still write
  // to the first object's list.
  TAnswerReplace(const TAnswerReplace&) = delete;
  TAnswerReplace& operator=(const TAnswerReplace&) = delete;
  // Declared before Old because members are built in this order: the list must exist before the
  // lambda that fills it is installed.
  QStringList Asked;
  TReplaceAsker Old;
};

// The whole text must be a number, so "20x" fails on the character left over. Comparing the bits
// rather than the values tells 0 from -0 and notices a difference in the last digit that a
// tolerant comparison would let through.
bool ReadsBackAs(const QString& text, double value) {
  char* end = nullptr;
  const QByteArray bytes = text.toLatin1();
  const double read = std::strtod(bytes.constData(), &end);
  return end && *end == '\0' && std::bit_cast<uint64_t>(read) == std::bit_cast<uint64_t>(value);
}

}  // namespace

// Qt Test runs each private slot as a test; a slot ending in _data fills the table for the one
// named like it without the ending, which then runs once per row. The tests of the window build a
// fixture of their own, so typed texts and reported errors do not carry over from one to the next.
class ExportTest : public QObject {
  Q_OBJECT

 private slots:
  void exportIsDisabledUntilTheFirstCalculate() {
    TWindowFixture f;
    auto* action = f.Form->findChild<QAction*>("ExportPrices1");
    QVERIFY(!action->isEnabled());
    // A Calculate that fails must not enable the export, since there would be no prices to write.
    // ClickCalculate hands the failure to the reporter, where a direct call of ButtonCalcClick
    // would let the exception end the test.
    f.SetText("EditPeriods", "-1");
    f.ClickCalculate();
    QVERIFY(!action->isEnabled());
    f.SetText("EditPeriods", "32");
    f.ClickCalculate();
    QVERIFY(action->isEnabled());
  }

  // The rows cover both units of maturity and both approximations, plus the smallest lattice of
  // one period. The texts are typed into the edits as they stand.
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
    // Neither 33.3 nor a hundredth of it has an exact binary form, so a file written with too few
    // digits would fail the bitwise comparison below.
    f.SetText("EditVolatility", "33.3");
    f.Find<QRadioButton>(days ? "RadioButtonDays" : "RadioButtonYears")->setChecked(true);
    f.Find<QRadioButton>(half ? "RadioButtonPHalf" : "RadioButtonUD")->setChecked(true);
    f.Form->ButtonCalcClick();
    QTemporaryDir dir;
    const QString path = dir.filePath("prices.csv");
    f.Form->ExportPricesTo(path);

    const QStringList lines = ReadLines(path);
    QCOMPARE(lines.first(), QString("quantity,value"));
    // The file is held against what the form stored, not against the typed texts. With 90 days,
    // for instance, maturity_years must carry the converted 0.36 and not 90.
    const TPricingInputs& in = f.Form->Inputs();
    QVERIFY(ReadsBackAs(Field(lines, "stock_price"), in.StockPrice));
    QVERIFY(ReadsBackAs(Field(lines, "maturity_years"), in.MaturityTime));
    QVERIFY(ReadsBackAs(Field(lines, "volatility"), in.Volatility));
    QVERIFY(ReadsBackAs(Field(lines, "interest_rate"), in.InterestRate));
    QVERIFY(ReadsBackAs(Field(lines, "dividend_yield"), in.DividendYield));
    // A whole number is written as typed, so its text can be compared directly.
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
    // The Plot page is brought to the front before the replot because selecting it also sets "Max
    // Price", which fixes the range of the curves.
    f.Pages()->setCurrentWidget(f.Find("TabSheetPlot"));
    f.Form->ButtonReplotClick();
    QTemporaryDir dir;
    const QString path = dir.filePath("prices.csv");
    f.Form->ExportPricesTo(path);
    const QStringList lines = ReadLines(path);
    // The place of the heading serves as the base for the rows: row i of the curves stands i lines
    // below it, which fits the vectors' numbering from 1 to 100.
    const qsizetype header =
        lines.indexOf("stock_price,european_call,european_put,american_call,american_put");
    QVERIFY(header > 0);
    const TCurveVectors& v = f.Form->PlotPage().Curves();
    for (int i = 1; i <= 100; ++i) {
      // Five cells hold the price and the four curves. The first, the second and the last are
      // compared, which pins both ends of the row and so the order of the columns around them.
      const QStringList cells = lines[header + i].split(',');
      QCOMPARE(cells.size(), 5);
      QVERIFY(ReadsBackAs(cells[0], v.X->GetItem(i)));
      QVERIFY(ReadsBackAs(cells[1], v.CallE->GetItem(i)));
      QVERIFY(ReadsBackAs(cells[4], v.PutA->GetItem(i)));
    }
    // A Calculate that fails after reading its inputs leaves the export to
    // the last good one, and the page's curves of the new inputs stay out.
    f.SetText("EditStockPrice", "21");
    // The stock price is valid and is read, then the negative number of periods makes Calculate
    // fail. Replot fails for the same reason, which accounts for the two errors expected below.
    f.SetText("EditPeriods", "-1");
    f.ClickCalculate();
    f.ClickReplot();
    QCOMPARE(f.Errors.size(), 2);
    f.Form->ExportPricesTo(path);
    // The inputs exported are those of the successful Calculate, 20, although the edit now reads
    // 21.
    QCOMPARE(Field(ReadLines(path), "stock_price"), QString("20"));
    QCOMPARE(ReadLines(path).indexOf(
                 "stock_price,european_call,european_put,american_call,american_put"),
             -1);
  }

  void theMenuAsksForTheFileAndWritesIt() {
    TWindowFixture f;
    f.Form->ButtonCalcClick();
    QTemporaryDir dir;
    // Stands in for the user: the dialog is answered with this path, and the name the program
    // proposed is kept in Asked.
    TAnswerSaveDialog answer(dir.filePath("out.csv"));
    f.Form->findChild<QAction*>("ExportPrices1")->trigger();
    QCOMPARE(answer.Asked, QStringList({"korvel-prices.csv"}));
    QVERIFY(QFile::exists(dir.filePath("out.csv")));
    QVERIFY(f.Errors.isEmpty());
  }

  // A failed write reaches the reporter with the system's message and leaves
  // the old file as it was.
  void aFailedWriteLeavesTheOldFile_data() {
    // Three ways to make a write fail at different moments: no new file can be created in the
    // folder, the data runs out of room part of the way, or the folder does not exist.
    QTest::addColumn<QString>("how");
    QTest::newRow("read-only folder") << "read-only";
    QTest::newRow("file size limit") << "size limit";
    QTest::newRow("missing folder") << "missing";
  }
  void aFailedWriteLeavesTheOldFile() {
    QFETCH(QString, how);
    // Root is not held back by the permission bits, so the write would succeed and the row would
    // prove nothing.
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
    // Only the path given to the dialog changes. The old file stays in the temporary folder and is
    // still checked at the end.
    if (how == "missing") path = dir.filePath("no/such/folder/prices.csv");
    if (how == "read-only")
      QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
    rlimit oldLimit{};
    getrlimit(RLIMIT_FSIZE, &oldLimit);
    // Going over the file size limit raises SIGXFSZ, which by default ends the process. Ignored,
    // it lets the write fail with an error code that the program can report.
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    if (how == "size limit") {
      rlimit tiny = oldLimit;
      // Eight bytes hold less than the heading "quantity,value", so the export cannot fit. The
      // soft limit alone is lowered, which lets the process raise it again afterwards.
      tiny.rlim_cur = 8;
      setrlimit(RLIMIT_FSIZE, &tiny);
    }
    {
      TAnswerSaveDialog answer(path);
      f.Form->findChild<QAction*>("ExportPrices1")->trigger();
    }
    // Limit, signal and permissions are restored before the first comparison, because a failed
    // QCOMPARE returns at once and would leave the whole process under the tiny limit. The folder
    // must also be writable again for QTemporaryDir to remove it.
    setrlimit(RLIMIT_FSIZE, &oldLimit);
    std::signal(SIGXFSZ, oldSignal);
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(f.Errors.size(), 1);
    QVERIFY2(f.Errors[0].startsWith("Cannot save "), qPrintable(f.Errors[0]));
    // What follows the first ": " is the system's reason; the name of the file alone would not
    // tell the user why the save failed.
    QVERIFY2(f.Errors[0].section(": ", 1).size() > 1, qPrintable(f.Errors[0]));
    QCOMPARE(ReadLines(dir.filePath("prices.csv")), QStringList({"old"}));
    // The folder holds the old file and nothing else, so a failed save has also cleared away
    // whatever it had begun to write.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList({"prices.csv"}));
  }

  // Where a save lands for each kind of thing already at the path: a link
  // is replaced itself and its target left alone, a FIFO or a device is
  // written into and stays what it is, and a failure names the file.
  void aSaveLandsWhereTheUserChose_data() {
    // This word selects the preparation in the test's body. The next two columns use the answers
    // of Node, so "missing" or "fifo" there is a result and not content.
    QTest::addColumn<QString>("existing");
    QTest::addColumn<QString>("node");    // at the path afterwards
    QTest::addColumn<QString>("target");  // the link's target afterwards
    QTest::addColumn<QString>("error");   // the end of the message, or empty
    QTest::newRow("nothing") << "none"
                             << "new"
                             << ""
                             << "";
    QTest::newRow("regular file") << "file"
                                  << "new"
                                  << ""
                                  << "";
    QTest::newRow("link to a file elsewhere") << "link"
                                              << "new"
                                              << "old"
                                              << "";
    QTest::newRow("link to nowhere") << "dangling"
                                     << "new"
                                     << "missing"
                                     << "";
    QTest::newRow("FIFO with a reader") << "fifo"
                                        << "fifo"
                                        << ""
                                        << "";
    QTest::newRow("FIFO nobody reads") << "lonely fifo"
                                       << "fifo"
                                       << ""
                                       << "no program is reading from it";
    // The expected reason is asked of strerror, so the row holds whatever language the system's
    // messages are in.
    QTest::newRow("full device") << "full"
                                 << "device"
                                 << "" << QString::fromLocal8Bit(strerror(ENOSPC));
    // The old file remains although its folder is writable: replacing it by a rename would be
    // possible there, yet the save must respect the file's own permissions.
    QTest::newRow("read-only file") << "read-only"
                                    << "old"
                                    << "" << QString::fromLocal8Bit(strerror(EACCES));
    QTest::newRow("folder") << "folder"
                            << "unreadable"
                            << "" << QString::fromLocal8Bit(strerror(EISDIR));
  }
  void aSaveLandsWhereTheUserChose() {
    QFETCH(QString, existing);
    QFETCH(QString, node);
    QFETCH(QString, target);
    QFETCH(QString, error);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("elsewhere"));
    const QString elsewhere = dir.filePath("elsewhere/target");
    QString path = dir.filePath("chart.png");
    const QByteArray native = QFile::encodeName(path);
    // Stays -1 except in the row of the FIFO with a reader, and so decides below whether there is
    // a pipe to read. That end is opened with O_NONBLOCK, as a plain open would wait for a writer
    // that comes later in this same thread.
    int reader = -1;
    // The content is written first, since the read-only row takes the write permission away in the
    // next step.
    if (existing == "file" || existing == "read-only") WriteFile(path, "old");
    if (existing == "read-only") {
      if (geteuid() == 0) QSKIP("root may write any file");
      QVERIFY(QFile::setPermissions(path, QFile::ReadOwner));
    }
    if (existing == "link") {
      WriteFile(elsewhere, "old");
      QVERIFY(QFile::link(elsewhere, path));
    }
    // The link is made without its target, and a save that followed it would create that file. The
    // row therefore expects "missing" there.
    if (existing == "dangling") QVERIFY(QFile::link(elsewhere, path));
    // Matches both "fifo" and "lonely fifo"; the second gets no reader.
    if (existing.endsWith("fifo")) QCOMPARE(mkfifo(native.constData(), 0600), 0);
    // Opened before the write, so that the bytes wait in the pipe.
    if (existing == "fifo")
      QVERIFY((reader = open(native.constData(), O_RDONLY | O_NONBLOCK)) >= 0);
    if (existing == "folder") QVERIFY(QDir(dir.path()).mkdir("chart.png"));
    if (existing == "full") {
      // A copy of /dev/full where the system allows one; else the device
      // itself, which a user other than root cannot replace anyway.
      if (mknod(native.constData(), S_IFCHR | 0600, makedev(1, 7)) != 0) {
        // The real device is used by ordinary users alone. Root could replace /dev/full for the
        // entire system if the save went wrong, so the row is skipped instead.
        if (geteuid() == 0 || !QFile::exists("/dev/full")) QSKIP("no full device to write to");
        path = "/dev/full";
      }
    }

    // Stays empty when nothing is thrown, which is how success is told from failure below.
    QString message;
    try {
      SaveUserFile(path, QByteArray("new"));
    } catch (const std::exception& e) {
      message = QString::fromStdString(e.what());
    }
    if (error.isEmpty()) {
      QVERIFY2(message.isEmpty(), qPrintable(message));
    } else {
      // The complete text is compared, for example "Cannot save", the path, then ": no program is
      // reading from it". Both values go into one call of arg, so a percent sign in the path is
      // not taken for a place marker.
      QCOMPARE(message, QString("Cannot save %1: %2").arg(path, error));
    }
    if (path != "/dev/full") QCOMPARE(Node(path), node);
    // An empty target marks the rows without a link. For a link to an existing file the target
    // must still read "old".
    if (!target.isEmpty()) QCOMPARE(Node(elsewhere), target);
    if (reader >= 0) {
      char buffer[16] = {};
      // The three bytes of "new" have waited in the pipe since the save. The buffer starts as
      // zeros, so the text made from it ends right after them.
      QCOMPARE(read(reader, buffer, sizeof buffer), ssize_t{3});
      QCOMPARE(QByteArray(buffer), QByteArray("new"));
      close(reader);
    }
    // No temporary file is left behind.
    QCOMPARE(
        QDir(dir.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
        path == "/dev/full" ? QStringList({"elsewhere"}) : QStringList({"chart.png", "elsewhere"}));
  }

  // The dialog asked about the name typed; the file written is that name
  // with the file type's extension added. When that one exists, the user
  // is asked, and a No writes nothing. Both commands that save.
  void aNameWithTheExtensionAddedIsAskedAbout_data() {
    // In the rows without an existing file the answer has no effect, because the question must not
    // be asked at all.
    QTest::addColumn<bool>("image");
    QTest::addColumn<bool>("existing");
    QTest::addColumn<bool>("replace");
    QTest::newRow("image, no file yet") << true << false << true;
    QTest::newRow("image, replaced") << true << true << true;
    QTest::newRow("image, kept") << true << true << false;
    QTest::newRow("prices, no file yet") << false << false << true;
    QTest::newRow("prices, replaced") << false << true << true;
    QTest::newRow("prices, kept") << false << true << false;
  }
  void aNameWithTheExtensionAddedIsAskedAbout() {
    QFETCH(bool, image);
    QFETCH(bool, existing);
    QFETCH(bool, replace);
    TWindowFixture f;
    f.Form->ButtonCalcClick();
    f.Form->ButtonReplotClick();  // a picture to save
    QTemporaryDir dir;
    const QString written = dir.filePath(image ? "out.png" : "out.csv");
    if (existing) WriteFile(written, "old");
    // A file of the typed name is not the one written: not asked about.
    WriteFile(dir.filePath("out"), "typed");
    // Installed before the command runs, so the question is answered here and no message box waits
    // for a user.
    TAnswerReplace question(replace);
    {
      TAnswerSaveDialog answer(dir.filePath("out"));
      if (image)
        f.Form->PlotPage().SaveImageAs();
      else
        f.Form->ExportPrices1Click();
    }
    // One entry at most: the user is asked once, and about the name with its extension rather than
    // the one typed.
    QCOMPARE(question.Asked,
             existing ? QStringList({QFileInfo(written).fileName()}) : QStringList());
    // The old content survives in exactly one combination, an existing file and a No. In the other
    // rows the file holds the new picture or prices.
    QCOMPARE(Node(written) == "old", existing && !replace);
    QCOMPARE(Node(dir.filePath("out")), QString("typed"));
    // Declining to replace a file is a choice of the user and must not be reported as an error.
    QVERIFY(f.Errors.isEmpty());
  }

  // The PNG compressed; the SVG of lines, text and one polyline for each
  // curve, not of pixels.
  void savedImagesAreSmallAndTheSvgIsDrawnInLines() {
    TWindowFixture f;
    f.Form->ButtonCalcClick();
    f.Form->show();
    f.Pages()->setCurrentWidget(f.Find("TabSheetPlot"));
    // The size of the chart is read below, so the window must first be on the screen with its
    // layout done.
    QVERIFY(QTest::qWaitForWindowExposed(f.Form.get()));
    f.Form->ButtonReplotClick();
    TPlotPage& page = f.Form->PlotPage();
    const QSize size = page.Widget().size();
    QTemporaryDir dir;

    page.SaveImage(dir.filePath("chart.png"));
    const qint64 pngBytes = QFileInfo(dir.filePath("chart.png")).size();
    // Allows a tenth of a byte per pixel: a chart of 600 x 300 must stay below 18000 bytes, where
    // four bytes per pixel would take 720000.
    QVERIFY2(pngBytes < qint64{size.width()} * size.height() / 10,
             qPrintable(QString::number(pngBytes)));

    page.SaveImage(dir.filePath("chart.svg"));
    QFile file(dir.filePath("chart.svg"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QXmlStreamReader svg(&file);
    int elements = 0;
    QMap<QString, int> curvePoints;  // the longest polyline of each colour
    QStringList texts;
    // atEnd is also true after a parse error, so a malformed file ends the loop too; hasError
    // below tells the two endings apart.
    while (!svg.atEnd()) {
      if (svg.readNext() != QXmlStreamReader::StartElement) continue;
      ++elements;
      if (svg.name() == QLatin1String("polyline")) {
        const QString stroke = svg.attributes().value("stroke").toString();
        // The points are pairs separated by blanks, so the pieces between blanks count the points.
        // Keeping the largest count per colour lets a short line of the same colour, such as one
        // in a legend, do no harm.
        const int points = int(svg.attributes().value("points").toString().split(' ').size());
        curvePoints[stroke] = std::max(curvePoints.value(stroke), points);
      } else if (svg.name() == QLatin1String("text")) {
        texts << svg.readElementText();
      }
    }
    QVERIFY(!svg.hasError());
    // A chart drawn pixel by pixel would need thousands of elements. The next check asks the
    // opposite: each of the four curve colours needs a line of 50 points or more, so the curves
    // are really there.
    QVERIFY2(elements <= 300, qPrintable(QString::number(elements)));
    for (const char* colour : {"#ff0000", "#0000ff", "#808080", "#008000"})
      QVERIFY2(curvePoints.value(colour) >= 50, colour);
    QVERIFY(texts.contains("Stock Price"));
    // The captions and the tick labels of both axes.
    QVERIFY2(texts.size() >= 12, qPrintable(texts.join("|")));
    QVERIFY(std::any_of(texts.begin(), texts.end(),
                        [](const QString& t) { return t.contains("Call E - Red, Put E - Blue"); }));
    QSvgRenderer renderer(dir.filePath("chart.svg"));
    QVERIFY(renderer.isValid());
    QCOMPARE(renderer.viewBox().size(), size);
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
    // PNG loses nothing, so the pixels must be equal one by one. Both sides are brought to one
    // format first, since the file may be read back in another than the widget uses.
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
    // The second action is the save, as the list just compared shows. Its path leads into a folder
    // that does not exist, so the failure must come through the reporter.
    page.Widget().actions()[1]->trigger();
    QCOMPARE(answer.Asked, QStringList({"korvel-chart.png"}));
    QCOMPARE(f.Errors.size(), 1);
    QVERIFY(f.Errors[0].startsWith("Cannot save "));
  }
};

}  // namespace korvel

// Supplies main with the application object that widgets need. The .moc file is included below it
// because the class with Q_OBJECT is defined in this source file.
QTEST_MAIN(korvel::ExportTest)
#include "ExportTest.moc"
