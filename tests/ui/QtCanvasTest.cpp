#include <QTest>

class QtCanvasTest : public QObject {
  Q_OBJECT
};

QTEST_MAIN(QtCanvasTest)
#include "QtCanvasTest.moc"
