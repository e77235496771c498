// Start-up: the application object, the main window, the About and help
// windows (hidden), then the event loop until the main window closes.

#include "ui/Application.h"
#include "ui/fAbout.h"
#include "ui/fHelp.h"
#include "ui/fMain.h"

int main(int argc, char** argv) {
  korvel::TApplication application(argc, argv);
  // Lets the desktop match the window to its launcher (on Wayland too).
  QGuiApplication::setDesktopFileName("org.korvel.Korvel");
  korvel::TForm1 Form1;
  korvel::TAboutBox AboutBox(&Form1);
  korvel::TFormHelp FormHelp;
  Form1.SetAboutBox(&AboutBox);
  Form1.show();
  return application.exec();
}
