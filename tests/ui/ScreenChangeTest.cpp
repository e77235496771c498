// The window moved between two screens of different scale (the offscreen
// platform configured by two_screens.json): the Info page's picture follows
// the screen's pixel density.

#include <QLabel>
#include <QScreen>
#include <QtTest>

#include "WindowFixture.h"

using korvel::test::TWindowFixture;

namespace korvel {

class ScreenChangeTest : public QObject {
  Q_OBJECT

 private slots:
  void theInfoPictureFollowsTheScreensScale() {
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.size() != 2) QSKIP("needs the two screens of two_screens.json");
    TWindowFixture f;
    QVERIFY(f.ShowActive());
    const auto* picture = f.Find<QLabel>("ImageFront");
    for (QScreen* screen : {screens[0], screens[1], screens[0]}) {
      f.Form->move(screen->geometry().topLeft() + QPoint(40, 40));
      QTRY_COMPARE(f.Form->screen(), screen);
      QTRY_COMPARE(picture->pixmap().devicePixelRatio(), screen->devicePixelRatio());
    }
    QVERIFY(screens[0]->devicePixelRatio() != screens[1]->devicePixelRatio());
  }
};

}  // namespace korvel

QTEST_MAIN(korvel::ScreenChangeTest)
#include "ScreenChangeTest.moc"
