// Start-up: the application object, the main window, the About and help
// windows (hidden), then the event loop until the main window closes.

#include <cstdio>
#include <cstring>

#include "korvel/Version.h"
#include "ui/Application.h"
#include "ui/fAbout.h"
#include "ui/fHelp.h"
#include "ui/fMain.h"

namespace {

// --help and --version are answered before any window system is needed, so
// that they work without a display (the manual page is made from them).
bool AnsweredOnTheCommandLine(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::fputs("korvel " KORVEL_VERSION "\n", stdout);
      return true;
    }
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(
          "Usage: korvel [--help] [--version]\n"
          "Prices stock options on a binomial lattice, in a window: the European and American\n"
          "call and put of one set of inputs, under either of two lattice approximations, and\n"
          "a chart of all four prices against the stock price.\n"
          "\n"
          "Options:\n"
          "  --help     Print this help and exit\n"
          "  --version  Print the version and exit\n"
          "\n"
          "korvel-price prices the same options from the command line and from CSV files.\n",
          stdout);
      return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (AnsweredOnTheCommandLine(argc, argv)) return std::fflush(stdout) == 0 ? 0 : 1;
  korvel::TApplication application(argc, argv);
  // Lets the desktop match the window to its launcher (on Wayland too).
  QGuiApplication::setDesktopFileName(QStringLiteral(KORVEL_APP_ID));
  korvel::TForm1 Form1;
  korvel::TAboutBox AboutBox(&Form1);
  korvel::TFormHelp FormHelp;
  Form1.SetAboutBox(&AboutBox);
  Form1.SetHelpWindow(&FormHelp);
  Form1.show();
  return application.exec();
}
