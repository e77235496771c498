// A period count that needs more memory than the process may have: Calculate
// and Replot fail with "Out of memory" through the error box, at once, and
// the window then computes small lattices exactly as before.
//
// The limit is a real one, an address-space limit (setrlimit(RLIMIT_AS)), so
// the window runs in a child process: this test program started again with
// KORVEL_OOM_CHILD set, which sets the limit once its window is up.

#include <sys/resource.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>
#include <cstdio>
#include <fstream>

#include "platform/Convert.h"
#include "plot/CurveVectors.h"
#include "ui/Application.h"
#include "ui/PlotPage.h"
#include "ui/fMain.h"

namespace korvel {
namespace {

constexpr const char* kChildVariable = "KORVEL_OOM_CHILD";
// Room above what the window has mapped once it is up: plenty for its own
// work and threads, far less than the lattice below needs.
constexpr uint64_t kHeadroom = uint64_t{512} << 20;
// An American lattice of about 1.4 n sqrt(n) doubles, 1.8 GB: more than the
// limit allows, less than the machine has, so only the limit refuses it.
constexpr const char* kHugePeriods = "300000";
// Failing must not wait for the European valuations, which would take hours.
constexpr qint64 kFailFastMs = 5000;

uint64_t MappedBytes() {
  std::ifstream statm("/proc/self/statm");
  uint64_t pages = 0;
  statm >> pages;
  return pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

QStringList ResultTexts(const TForm1& form) {
  QStringList texts;
  for (const char* name : {"EditCall", "EditPut", "EditCallA", "EditPutA"})
    texts << form.findChild<QLineEdit*>(name)->text();
  return texts;
}

std::vector<double> CurveValues(TForm1& form) {
  const TCurveVectors& v = form.PlotPage().Curves();
  std::vector<double> values;
  for (const FArr1DRef& curve : {v.X, v.CallE, v.PutE, v.CallA, v.PutA})
    for (int32_t i = curve->Low(); i <= curve->High(); ++i) values.push_back(curve->GetItem(i));
  return values;
}

// The child: returns what went wrong, or nothing.
QString WindowUnderTheLimit() {
  QStringList errors;
  SetDecimalSeparator('.');
  SetReporter([&](const QString& text) { errors << text; });
  TForm1 form;
  auto* periods = form.findChild<QLineEdit*>("EditPeriods");
  auto* calculate = form.findChild<QPushButton*>("ButtonCalc");
  auto* replot = form.findChild<QPushButton*>("ButtonReplot");

  // What a small lattice gives before the limit.
  calculate->click();
  replot->click();
  const QStringList prices = ResultTexts(form);
  const std::vector<double> curves = CurveValues(form);
  if (!errors.isEmpty()) return "before the limit: " + errors.join(" | ");

  const uint64_t limit = MappedBytes() + kHeadroom;
  const rlimit rl{limit, limit};
  if (setrlimit(RLIMIT_AS, &rl) != 0) return "setrlimit failed";

  periods->setText(kHugePeriods);
  QElapsedTimer clock;
  clock.start();
  calculate->click();
  if (errors != QStringList{"Out of memory."}) return "Calculate: " + errors.join(" | ");
  if (clock.elapsed() > kFailFastMs)
    return QString("Calculate failed after %1 ms").arg(clock.elapsed());
  if (ResultTexts(form) != prices) return "the failed Calculate changed the prices shown";
  errors.clear();
  // The Plot page works from the record Calculate read, the huge count too.
  clock.restart();
  replot->click();
  if (errors != QStringList{"Out of memory."}) return "Replot: " + errors.join(" | ");
  if (clock.elapsed() > kFailFastMs)
    return QString("Replot failed after %1 ms").arg(clock.elapsed());
  errors.clear();

  periods->setText("32");
  calculate->click();
  replot->click();
  if (!errors.isEmpty()) return "after the failure: " + errors.join(" | ");
  if (ResultTexts(form) != prices) return "after the failure the prices differ";
  if (CurveValues(form) != curves) return "after the failure the curves differ";
  return {};
}

int RunChild(int argc, char** argv) {
  QApplication app(argc, argv);
  const QString failure = WindowUnderTheLimit();
  if (failure.isEmpty()) return 0;
  std::fprintf(stderr, "%s\n", qPrintable(failure));
  return 1;
}

}  // namespace

class OutOfMemoryTest : public QObject {
  Q_OBJECT

 private slots:
  void hugeCountsFailWithOutOfMemoryAndTheWindowGoesOn() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers reserve terabytes of shadow memory at start-up; their
    // runtimes cannot work under an address-space limit.
    QSKIP("an address-space limit breaks the sanitizer runtime");
#endif
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kChildVariable, "1");
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForFinished(120000));
    const QString output = QString::fromLocal8Bit(child.readAllStandardError());
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             qPrintable(output));
  }
};

}  // namespace korvel

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsSet(korvel::kChildVariable)) return korvel::RunChild(argc, argv);
  QApplication app(argc, argv);
  korvel::OutOfMemoryTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "OutOfMemoryTest.moc"
