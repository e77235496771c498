// Takes the README's pictures of the main window:
//   korvel_screenshots <folder>
// writes <folder>/calc.png (the Calc page after Calculate) and
// <folder>/plot.png (the Plot page with its curves). It drives the window
// only as a user would see it: controls found by their object names, and
// the public handlers of the buttons.

#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QPixmap>
#include <QTabWidget>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>

#include "platform/Convert.h"
#include "ui/Application.h"
#include "ui/fMain.h"

namespace {

template <class T = QWidget>
T& Control(const korvel::TForm1& form, const char* name) {
  T* control = form.findChild<T*>(name);
  if (!control) throw std::runtime_error(std::string("the window has no control ") + name);
  return *control;
}

// Lets the window lay out and paint what the last step changed.
void Settle() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

void Save(korvel::TForm1& form, const QDir& folder, const char* name) {
  Settle();
  const QString path = folder.filePath(name);
  if (!form.grab().save(path, "PNG"))
    throw std::runtime_error("cannot write " + path.toStdString());
  std::printf("%s\n", qPrintable(path));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  // The pictures must not depend on the desktop they are taken on.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  korvel::TApplication application(argc, argv);
  // Nor on the locale of the one who takes them.
  korvel::SetDecimalSeparator('.');
  const QDir folder(QString::fromLocal8Bit(argv[1]));
  if (!folder.mkpath(".")) {
    std::fprintf(stderr, "%s: cannot create %s\n", argv[0], argv[1]);
    return 1;
  }
  try {
    korvel::TForm1 form;
    form.show();

    // A call a little in the money, a year out, with a dividend yield high
    // enough that early exercise parts all four curves.
    const struct {
      const char* control;
      const char* text;
    } inputs[] = {{"EditStockPrice", "42"},  {"EditStrikePrice", "40"}, {"EditMaturityTime", "1"},
                  {"EditInterestRate", "4"}, {"EditVolatility", "25"},  {"EditDividend", "8"},
                  {"EditPeriods", "200"}};
    for (const auto& input : inputs) Control<QLineEdit>(form, input.control).setText(input.text);

    auto& pages = Control<QTabWidget>(form, "PageControl1");
    pages.setCurrentWidget(&Control(form, "TabSheetCalc"));
    form.ButtonCalcClick();
    Save(form, folder, "calc.png");

    pages.setCurrentWidget(&Control(form, "TabSheetPlot"));
    form.ButtonReplotClick();
    Save(form, folder, "plot.png");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
    return 1;
  }
  return 0;
}
