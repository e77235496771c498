// The Qt canvas at the pixel level and the widget that hosts a plot box.

#include <QElapsedTimer>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QTest>
#include <QVBoxLayout>
#include <climits>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/Exceptions.h"
#include "plot/uGraph2D.h"
#include "ui/PlotBoxWidget.h"
#include "ui/QtCanvas.h"

using namespace korvel;

namespace {

using TPixel = std::pair<int, int>;  // x, y
using TPixels = std::set<TPixel>;

// What the canvas never writes: every pixel of this colour is untouched.
const QRgb kUntouched = qRgb(1, 2, 3);
// Small enough that pixel sets can be compared whole. Valid x runs from 0 to 39 and valid y from 0
// to 29, and the unequal sides make swapped axes show up.
constexpr int kW = 40;
constexpr int kH = 30;

// qRgb sets the alpha to 255, as QImage::pixel does for an RGB32 image, so the two values can be
// compared with ==.
QRgb ToRgb(TColor c) {
  return qRgb(c.Red, c.Green, c.Blue);
}

// Runs draw on a canvas over a kW x kH image of the untouched colour.
QImage Draw(const std::function<void(TQtCanvas&)>& draw, QFont font = QFont()) {
  QImage image(kW, kH, QImage::Format_RGB32);
  image.fill(kUntouched);
  QPainter painter(&image);
  // Each call builds a new canvas, so pen, brush and dash settings do not carry over from one
  // drawing to the next. It is declared after the painter and so destroyed before it.
  TQtCanvas canvas(painter, font);
  draw(canvas);
  return image;
}

// Matches the colour exactly. A blended pixel is therefore in Touched but in no set of a pure
// colour, which is how the tests detect antialiasing.
TPixels PixelsOf(const QImage& image, QRgb color) {
  TPixels found;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) == color) found.insert({x, y});
  return found;
}

// A pixel drawn in the untouched colour itself would not be found, so a test must draw in some
// other colour.
TPixels Touched(const QImage& image) {
  TPixels found;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != kUntouched) found.insert({x, y});
  return found;
}

// The textbook integer Bresenham walk, stopped before the end point.
TPixels ReferenceLine(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  // Equal end points give an empty set, since the loop is not entered. The walk takes one step per
  // pixel of the longer axis even outside the image, so lines billions of pixels long need a
  // hand-made expected set instead.
  TPixels pixels;
  const int64_t dx = std::abs(x1 - x0);
  const int64_t dy = -std::abs(y1 - y0);
  const int64_t sx = x0 < x1 ? 1 : -1;
  const int64_t sy = y0 < y1 ? 1 : -1;
  // Because dy is negative, err weighs one axis against the other. From (0, 0) to (4, 2), dx is 4,
  // dy is -2 and err starts at 2; the walk collects (0, 0), (1, 1), (2, 1), (3, 2) and stops at
  // (4, 2).
  int64_t err = dx + dy;
  while (x0 != x1 || y0 != y1) {
    // Clipping affects just what is stored. The walk goes on outside the image, so err is right
    // when the line comes into view.
    if (x0 >= 0 && x0 < kW && y0 >= 0 && y0 < kH) pixels.insert({int(x0), int(y0)});
    const int64_t e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    // Uses the e2 taken before the x step changed err. Both branches can run in one pass, which
    // makes a diagonal step; reading err again here would bend the line.
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
  return pixels;
}

// Right and bottom are exclusive, so Rect(0, 10, kW, 11) is the single row 10. Equal or reversed
// edges give an empty set.
TPixels Rect(int left, int top, int right, int bottom) {
  TPixels pixels;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) pixels.insert({x, y});
  return pixels;
}

// The pixels in one set and not in the other, for failure messages.
QString Difference(const TPixels& actual, const TPixels& expected) {
  // Pairs sort by x and then y, so the pixels are listed column by column. One stray pixel reads
  // "extra: (8,7); missing:".
  QString text = QStringLiteral("extra:");
  for (const TPixel& p : actual)
    if (!expected.contains(p)) text += QStringLiteral(" (%1,%2)").arg(p.first).arg(p.second);
  text += QStringLiteral("; missing:");
  for (const TPixel& p : expected)
    if (!actual.contains(p)) text += QStringLiteral(" (%1,%2)").arg(p.first).arg(p.second);
  return text;
}

}  // namespace

// A macro and not a function, because QVERIFY2 returns from the function it stands in: this way a
// mismatch ends the test itself and is reported at the caller's line. The local copies evaluate
// each argument once, though it is used twice.
#define COMPARE_PIXELS(actual, expected)                                        \
  do {                                                                          \
    const TPixels actual_ = (actual);                                           \
    const TPixels expected_ = (expected);                                       \
    QVERIFY2(actual_ == expected_, qPrintable(Difference(actual_, expected_))); \
  } while (false)

// Lets the type be a column for addColumn and QFETCH. The macro specialises a Qt template, so it
// has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(TPixels)
Q_DECLARE_METATYPE(korvel::TColor)

class QtCanvasTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test calls this before each test function and each data row. The setting lapses when a test
  // function ends, so it has to be made again here; a QPainter or QImage warning then fails the
  // test that caused it.
  void init() { QTest::failOnWarning(QRegularExpression(".*")); }

  // --- the canvas ---

  void lineLeavesOutItsEndPixel_data();
  // Qt Test finds the rows through the slot of the same name ending in _data. Renaming one without
  // the other would leave QFETCH with no data.
  void lineLeavesOutItsEndPixel();
  void randomLinesMatchTheReference();
  void polylineJoinsWithoutGapsAndKeepsThePen();
  void penWidthZeroDrawsOnePixelWide();
  void widePenDrawsAnAliasedStroke();
  void fillLeavesOutRightAndBottomEdges_data();
  void fillLeavesOutRightAndBottomEdges();
  void colorsAreWrittenExactly_data();
  void colorsAreWrittenExactly();
  void hugeCoordinatesAreClipped_data();
  void hugeCoordinatesAreClipped();
  void textMeasuresWithTheFont();
  void textStandsOnACellOfTheBrushColor();
  void dashedColorsDrawDashesAlongThePolyline();

  // --- the widget ---

  void widgetGivesTheBoxItsSize();
  void frameOfAPlotBoxLandsOnItsPixels();
  void paintEventReportsAFailureLater_data();
  void paintEventReportsAFailureLater();
  void failureOfAWidgetClosedMeanwhileIsDropped();
  void paintNowDrawsOnceAndShowsIt();
  void paintNowAndRenderThrowTheFailure();
};

// --- the canvas ---

void QtCanvasTest::lineLeavesOutItsEndPixel_data() {
  QTest::addColumn<int>("x0");
  QTest::addColumn<int>("y0");
  QTest::addColumn<int>("x1");
  QTest::addColumn<int>("y1");
  QTest::newRow("horizontal") << 5 << 10 << 20 << 10;
  QTest::newRow("horizontal reversed") << 20 << 10 << 5 << 10;
  QTest::newRow("vertical") << 7 << 2 << 7 << 25;
  QTest::newRow("vertical reversed") << 7 << 25 << 7 << 2;
  QTest::newRow("diagonal down right") << 3 << 3 << 20 << 20;
  QTest::newRow("diagonal up left") << 20 << 20 << 3 << 3;
  QTest::newRow("diagonal up right") << 3 << 20 << 20 << 3;
  QTest::newRow("diagonal down left") << 20 << 3 << 3 << 20;
  QTest::newRow("shallow") << 3 << 4 << 30 << 11;
  QTest::newRow("shallow reversed") << 30 << 11 << 3 << 4;
  QTest::newRow("steep") << 4 << 3 << 11 << 25;
  QTest::newRow("steep reversed") << 11 << 25 << 4 << 3;
  // The line passes exactly between two rows at x = 1 and x = 3. The reference rounds such ties in
  // the direction of travel: this way it takes (1, 1) and (3, 2), while the reversed row below
  // takes (3, 1) and (1, 0). The two directions therefore need separate rows.
  QTest::newRow("half-pixel ties") << 0 << 0 << 4 << 2;
  QTest::newRow("half-pixel ties reversed") << 4 << 2 << 0 << 0;
  QTest::newRow("single pixel across") << 7 << 7 << 8 << 7;
  QTest::newRow("single pixel up") << 7 << 7 << 7 << 6;
  QTest::newRow("single pixel diagonal") << 7 << 7 << 8 << 8;
  QTest::newRow("zero length") << 7 << 7 << 7 << 7;
  QTest::newRow("ends outside") << -10 << -5 << 50 << 40;
  // The end point (39, 29) is inside the image and still has to stay empty.
  QTest::newRow("ends on the last pixel") << 0 << 0 << kW - 1 << kH - 1;
  // The canvas starts its walk at the visible part: these check that it
  // picks the walk up at the right point.
  QTest::newRow("long shallow across") << -100003 << 3 << 100019 << 20;
  // Stays in column 18 through the whole image. At row 29 it has done 69972 of its 160008 steps
  // up, so it has moved 12.68 of 29 columns left, which rounds to 13, and 31 - 13 = 18.
  QTest::newRow("long steep from below") << 31 << 70001 << 2 << -90007;
  // Comes into view at (12, 0) and leaves at (39, 27). It is 120014 wide but 120010 high, so about
  // two of the four missing row steps lie before the visible part.
  QTest::newRow("long diagonal-ish") << -60001 << -60011 << 60013 << 59999;
}

void QtCanvasTest::lineLeavesOutItsEndPixel() {
  QFETCH(int, x0);
  QFETCH(int, y0);
  QFETCH(int, x1);
  QFETCH(int, y1);
  const QImage image = Draw([&](TQtCanvas& c) {
    c.SetPenColor(kRed);
    c.MoveTo(x0, y0);
    c.LineTo(x1, y1);
  });
  COMPARE_PIXELS(Touched(image), ReferenceLine(x0, y0, x1, y1));
  COMPARE_PIXELS(PixelsOf(image, ToRgb(kRed)), Touched(image));
  // The bounds check comes first because QImage::pixel warns about a point outside the image, and
  // init turns warnings into failures.
  if (x1 >= 0 && x1 < kW && y1 >= 0 && y1 < kH) QCOMPARE(image.pixel(x1, y1), kUntouched);
}

void QtCanvasTest::randomLinesMatchTheReference() {
  // The fixed seed repeats the same lines on every run with a given standard library. The
  // distribution's algorithm may differ between libraries, so the failure message names the end
  // points rather than the round.
  std::mt19937 random(12345);
  // Reaches beyond all four sides of the 40 x 30 image, so the lines mix visible, clipped and
  // wholly outside cases.
  std::uniform_int_distribution<int> coordinate(-15, 55);
  for (int k = 0; k < 400; ++k) {
    const int x0 = coordinate(random), y0 = coordinate(random);
    const int x1 = coordinate(random), y1 = coordinate(random);
    const QImage image = Draw([&](TQtCanvas& c) {
      c.MoveTo(x0, y0);
      c.LineTo(x1, y1);
    });
    if (Touched(image) != ReferenceLine(x0, y0, x1, y1))
      QFAIL(
          qPrintable(QStringLiteral("line (%1, %2) to (%3, %4)").arg(x0).arg(y0).arg(x1).arg(y1)));
  }
}

void QtCanvasTest::polylineJoinsWithoutGapsAndKeepsThePen() {
  // Each line starts where the last one stopped, so the corners are drawn
  // by the next line and only the final point stays empty.
  const QImage image = Draw([](TQtCanvas& c) {
    c.MoveTo(2, 2);
    c.LineTo(20, 5);
    c.LineTo(8, 25);
    c.MoveTo(30, 2);
    c.LineTo(30, 10);
  });
  TPixels expected = ReferenceLine(2, 2, 20, 5);
  // This set supplies the corner (20, 5), which the first line leaves out. A pixel that is already
  // in the target stays behind in the temporary, so overlaps do no harm.
  expected.merge(ReferenceLine(20, 5, 8, 25));
  expected.merge(ReferenceLine(30, 2, 30, 10));
  COMPARE_PIXELS(Touched(image), expected);
  QVERIFY(expected.contains({20, 5}));
  QVERIFY(!expected.contains({8, 25}));
}

void QtCanvasTest::penWidthZeroDrawsOnePixelWide() {
  const QImage image = Draw([](TQtCanvas& c) {
    c.SetPenWidth(0);
    c.MoveTo(3, 4);
    c.LineTo(30, 11);
  });
  COMPARE_PIXELS(Touched(image), ReferenceLine(3, 4, 30, 11));
}

void QtCanvasTest::widePenDrawsAnAliasedStroke() {
  const QImage image = Draw([](TQtCanvas& c) {
    c.SetPenColor(kGreen);
    c.SetPenWidth(3);
    c.MoveTo(5, 10);
    c.LineTo(30, 10);
    c.MoveTo(10, 15);
    c.LineTo(10, 25);
    c.MoveTo(20, 20);
    c.LineTo(20, 20);  // nothing for a zero-length line
  });
  COMPARE_PIXELS(PixelsOf(image, ToRgb(kGreen)), Touched(image));  // no blended pixels
  // Three rows centred on the line, three columns centred on the column.
  for (int x = 7; x <= 28; ++x) {
    QCOMPARE(image.pixel(x, 8), kUntouched);
    for (int y = 9; y <= 11; ++y) QCOMPARE(image.pixel(x, y), ToRgb(kGreen));
    QCOMPARE(image.pixel(x, 12), kUntouched);
  }
  // Rows 17 to 23 keep two pixels away from the stroke's ends at 15 and 25, as columns 7 to 28 do
  // for the horizontal one. The shape of the ends is left open by these loops.
  for (int y = 17; y <= 23; ++y) {
    QCOMPARE(image.pixel(8, y), kUntouched);
    for (int x = 9; x <= 11; ++x) QCOMPARE(image.pixel(x, y), ToRgb(kGreen));
    QCOMPARE(image.pixel(12, y), kUntouched);
  }
  QCOMPARE(image.pixel(20, 20), kUntouched);
}

void QtCanvasTest::fillLeavesOutRightAndBottomEdges_data() {
  QTest::addColumn<int>("left");
  QTest::addColumn<int>("top");
  QTest::addColumn<int>("right");
  QTest::addColumn<int>("bottom");
  QTest::addColumn<TPixels>("expected");
  QTest::newRow("inside") << 2 << 3 << 10 << 8 << Rect(2, 3, 10, 8);
  QTest::newRow("one pixel") << 5 << 5 << 6 << 6 << TPixels{{5, 5}};
  QTest::newRow("empty") << 5 << 5 << 5 << 9 << TPixels{};
  // Reversed edges are not swapped into order: the fill draws nothing.
  QTest::newRow("reversed") << 10 << 8 << 2 << 3 << TPixels{};
  QTest::newRow("partly outside") << -5 << -5 << 4 << 3 << Rect(0, 0, 4, 3);
  QTest::newRow("whole image and more") << -1 << -1 << kW + 1 << kH + 1 << Rect(0, 0, kW, kH);
  // The width is 2^32 - 1, which does not fit an int, so a plain right - left would overflow. The
  // rectangle has to be clipped before such sums are made.
  QTest::newRow("the whole 32-bit range")
      << INT_MIN << INT_MIN << INT_MAX << INT_MAX << Rect(0, 0, kW, kH);
  QTest::newRow("far off") << -2000000000 << 5 << -1000000000 << 9 << TPixels{};
}

void QtCanvasTest::fillLeavesOutRightAndBottomEdges() {
  QFETCH(int, left);
  QFETCH(int, top);
  QFETCH(int, right);
  QFETCH(int, bottom);
  QFETCH(TPixels, expected);
  const QImage image = Draw([&](TQtCanvas& c) {
    c.SetBrushColor(kBlue);
    c.FillRect({left, top, right, bottom});
  });
  COMPARE_PIXELS(Touched(image), expected);
  COMPARE_PIXELS(PixelsOf(image, ToRgb(kBlue)), expected);
}

void QtCanvasTest::colorsAreWrittenExactly_data() {
  QTest::addColumn<TColor>("color");
  QTest::newRow("black") << kBlack;
  QTest::newRow("white") << kWhite;
  QTest::newRow("red") << kRed;
  QTest::newRow("blue") << kBlue;
  QTest::newRow("gray") << kGray;
  QTest::newRow("green") << kGreen;
}

void QtCanvasTest::colorsAreWrittenExactly() {
  QFETCH(TColor, color);
  // The square ends at column 9 and the line starts at column 15, so fill and line cannot hide
  // each other's errors.
  const QImage image = Draw([&](TQtCanvas& c) {
    c.SetBrushColor(color);
    c.FillRect({0, 0, 10, 10});
    c.SetPenColor(color);
    c.MoveTo(15, 3);
    c.LineTo(35, 20);
  });
  TPixels expected = Rect(0, 0, 10, 10);
  expected.merge(ReferenceLine(15, 3, 35, 20));
  COMPARE_PIXELS(PixelsOf(image, ToRgb(color)), expected);
  COMPARE_PIXELS(Touched(image), expected);
}

void QtCanvasTest::hugeCoordinatesAreClipped_data() {
  QTest::addColumn<int>("x0");
  QTest::addColumn<int>("y0");
  QTest::addColumn<int>("x1");
  QTest::addColumn<int>("y1");
  QTest::addColumn<TPixels>("expected");
  TPixels diagonal;
  // The image is wider than high, so the diagonal leaves through the bottom edge after (29, 29).
  for (int i = 0; i < kH; ++i) diagonal.insert({i, i});
  QTest::newRow("row") << -2000000000 << 10 << 2000000000 << 10 << Rect(0, 10, kW, 11);
  QTest::newRow("row reversed") << INT_MAX << 10 << INT_MIN << 10 << Rect(0, 10, kW, 11);
  QTest::newRow("column") << 7 << INT_MIN << 7 << INT_MAX << Rect(7, 0, 8, kH);
  QTest::newRow("diagonal") << -2000000000 << -2000000000 << 2000000000 << 2000000000 << diagonal;
  QTest::newRow("diagonal reversed")
      << 2000000000 << 2000000000 << -2000000000 << -2000000000 << diagonal;
  // Half way along the 30 rows climbed over 4e9 columns: row 15 throughout.
  QTest::newRow("slight slope") << -2000000000 << 0 << 2000000000 << 30 << Rect(0, 15, kW, 16);
  // Crosses every column of the image, but y starts at -5 and falls from there, so the line passes
  // wholly above it.
  QTest::newRow("far off") << -2000000000 << -5 << 2000000000 << -2000000000 << TPixels{};
  QTest::newRow("from a point in view") << 5 << 5 << INT_MAX << 5 << Rect(5, 5, kW, 6);
}

void QtCanvasTest::hugeCoordinatesAreClipped() {
  QFETCH(int, x0);
  QFETCH(int, y0);
  QFETCH(int, x1);
  QFETCH(int, y1);
  QFETCH(TPixels, expected);
  QElapsedTimer timer;
  // One timer covers both widths. Stepping through billions of points off the image would break
  // the limit at the end, even if the pixels came out right.
  timer.start();
  for (const int width : {1, 4}) {
    const QImage image = Draw([&](TQtCanvas& c) {
      c.SetPenWidth(width);
      c.MoveTo(x0, y0);
      c.LineTo(x1, y1);
      // These three calls must leave no mark, which the exact comparison for width 1 checks along
      // with the line. With x at INT_MAX, adding the text width would overflow an int.
      c.TextOut(INT_MIN, INT_MIN, "far");
      c.TextOut(INT_MAX, 10, "far");
      c.TextOut(-2000000000, 10, "far");
    });
    if (width == 1) {
      COMPARE_PIXELS(Touched(image), expected);
    } else {
      // A wide stroke covers at least the one-pixel line's pixels.
      const TPixels touched = Touched(image);
      for (const TPixel& p : expected) QVERIFY(touched.contains(p));
    }
  }
  QVERIFY2(timer.elapsed() < 2000, "drawing far-off lines took too long");
}

void QtCanvasTest::textMeasuresWithTheFont() {
  QImage image(kW, kH, QImage::Format_RGB32);
  QFont font;
  font.setPointSize(15);
  // The metrics are made for the image because a point size turns into pixels through the
  // resolution of the paint device. Metrics for the screen could differ from what the painter
  // uses.
  const QFontMetrics metrics(font, &image);
  QPainter painter(&image);
  TQtCanvas canvas(painter, font);
  QCOMPARE(canvas.TextWidth("H"), metrics.horizontalAdvance(QStringLiteral("H")));
  QCOMPARE(canvas.TextWidth("Stock Price"),
           metrics.horizontalAdvance(QStringLiteral("Stock Price")));
  // The text is UTF-8: the euro sign is one character, not three.
  QCOMPARE(canvas.TextWidth("\xE2\x82\xAC 5"),
           metrics.horizontalAdvance(QString(QChar(0x20AC)) + QStringLiteral(" 5")));
  // An empty string has no width but keeps the full line height, as the last check shows.
  QCOMPARE(canvas.TextWidth(""), 0);
  QCOMPARE(canvas.TextHeight("H"), metrics.height());
  QCOMPARE(canvas.TextHeight(""), metrics.height());
}

void QtCanvasTest::textStandsOnACellOfTheBrushColor() {
  int width = 0;
  int height = 0;
  const QImage image = Draw([&](TQtCanvas& c) {
    c.SetBrushColor(kRed);
    c.SetPenColor(kBlue);  // the pen does not colour the text
    c.TextOut(5, 4, "Hg");
    c.TextOut(20, 20, "");  // draws nothing, not even a cell
    // Measured inside the callback because the canvas exists just for that call; the results leave
    // through the captured references.
    width = c.TextWidth("Hg");
    height = c.TextHeight("Hg");
  });
  QVERIFY(width > 0 && height > 0);
  // Touched sees nothing beyond the image while Rect is not clipped, so the text has to fit: at
  // most 35 pixels wide and 26 high in the default font.
  COMPARE_PIXELS(Touched(image), Rect(5, 4, 5 + width, 4 + height));
  const TPixels cell = PixelsOf(image, ToRgb(kRed));
  const TPixels ink = PixelsOf(image, ToRgb(kBlack));
  QVERIFY(!ink.empty());
  // The two sets cannot overlap, so their sizes add up to the touched count exactly when each
  // touched pixel is pure red or pure black.
  QCOMPARE(cell.size() + ink.size(), Touched(image).size());  // no blended pixels
  QVERIFY(PixelsOf(image, ToRgb(kBlue)).empty());
  // The top-left pixel is background: the glyphs start below and right of it.
  QCOMPARE(image.pixel(5, 4), ToRgb(kRed));
}

void QtCanvasTest::dashedColorsDrawDashesAlongThePolyline() {
  constexpr int kPeriod = TQtCanvas::kDashOn + TQtCanvas::kDashOff;
  const auto polyline = [](TColor color) {
    return Draw([color](TQtCanvas& c) {
      // The list selects by pen colour: the gray run is dashed, and the red run goes through the
      // same calls as the solid control.
      c.SetDashedColors({kGray});
      c.SetPenColor(color);
      // Along x, then on along y from where it stopped (10 + 14 steps).
      c.MoveTo(2, 3);
      c.LineTo(12, 3);
      c.LineTo(12, 17);
    });
  };
  const QImage solid = polyline(kRed);
  const QImage dashed = polyline(kGray);
  // A colour not in the list keeps its solid line, pixel for pixel.
  QCOMPARE(Touched(solid).size(), size_t(24));
  TPixels expected;
  // Counts on through both lines without a reset, since the pattern must carry across the corner.
  // The horizontal line takes steps 0 to 9, and the corner (12, 3) is step 10, as the first pixel
  // of the vertical line.
  int step = 0;
  for (const TPixel& p : std::vector<TPixel>{
           {2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}, {7, 3}, {8, 3}, {9, 3}, {10, 3}, {11, 3}}) {
    if (step++ % kPeriod < TQtCanvas::kDashOn) expected.insert(p);
  }
  for (int y = 3; y < 17; ++y)
    if (step++ % kPeriod < TQtCanvas::kDashOn) expected.insert({12, y});
  QCOMPARE(PixelsOf(dashed, ToRgb(kGray)), expected);
  QCOMPARE(Touched(dashed), expected);
  // The dashes lie on the solid line, which starts with a drawn pixel.
  for (const TPixel& p : expected) QVERIFY(Touched(solid).count(p));
  QVERIFY(expected.count({2, 3}));

  // MoveTo starts the pattern afresh: two runs give the same dashes.
  const QImage twice = Draw([](TQtCanvas& c) {
    c.SetDashedColors({kGray});
    c.SetPenColor(kGray);
    c.MoveTo(0, 1);
    c.LineTo(20, 1);
    c.MoveTo(0, 2);
    c.LineTo(20, 2);
  });
  // Without a fresh start, the second line would begin 20 steps into the pattern.
  for (int x = 0; x < 20; ++x) QCOMPARE(twice.pixel(x, 1), twice.pixel(x, 2));
}

// --- the widget ---

void QtCanvasTest::widgetGivesTheBoxItsSize() {
  QWidget panel;
  auto* layout = new QVBoxLayout(&panel);
  layout->setContentsMargins(0, 0, 0, 0);
  // The panel owns the widget as its parent and deletes it, so nothing here does.
  auto* widget = new TPlotBoxWidget(&panel);
  layout->addWidget(widget);
  panel.resize(420, 310);
  panel.show();
  QVERIFY(QTest::qWaitForWindowExposed(&panel));
  QCOMPARE(widget->Box().Width(), 420);
  QCOMPARE(widget->Box().Height(), 310);
  panel.resize(300, 200);
  // A layout may pass on the new size by way of the event loop, so this waits for it. The height
  // comes with the same resize and can then be read directly.
  QTRY_COMPARE(widget->Box().Width(), 300);
  QCOMPARE(widget->Box().Height(), 200);
}

void QtCanvasTest::frameOfAPlotBoxLandsOnItsPixels() {
  TPlotBoxWidget widget;
  widget.resize(300, 200);
  TPlotBox2D& box = widget.Box();
  box.SetFrameColor(kBlue);
  box.SetOnPaint([](TPaintBox& sender) {
    auto& plot = static_cast<TPlotBox2D&>(sender);
    plot.SetRange(0, 100, 0, 1);
    plot.DrawFrame();
  });
  // Runs the paint handler without the widget being shown. It has to come before the positions
  // below are read, since the handler sets the range that XToPixel works from.
  const QImage image = widget.Render();
  QCOMPARE(image.size(), QSize(300, 200));

  const int tw = QFontMetrics(widget.font(), &image).horizontalAdvance(QLatin1Char('H'));
  const int W = 300, H = 200;
  // The frame stands one "H" width outside the plot area on each side, so tw is taken off at the
  // left and top and added at the right and bottom.
  const int left = box.MarginLeft() - tw, top = box.MarginTop() - tw;
  const int right = W - box.MarginRight() + tw, bottom = H - box.MarginBottom() + tw;
  // Keeps the frame clear of the image edges, so that the pixel reads below stay in range and the
  // edge checks do not hit the frame.
  QVERIFY(left > 0 && top > 0 && right < W - 1 && bottom < H - 1);
  const QRgb blue = ToRgb(kBlue), white = ToRgb(kWhite);
  for (int x = left; x <= right; ++x) {
    QCOMPARE(image.pixel(x, top), blue);
    QCOMPARE(image.pixel(x, bottom), blue);
  }
  for (int y = top; y <= bottom; ++y) {
    QCOMPARE(image.pixel(left, y), blue);
    QCOMPARE(image.pixel(right, y), blue);
  }
  for (int y = top + 1; y < bottom; ++y)
    for (int x = left + 1; x < right; ++x) QCOMPARE(image.pixel(x, y), white);
  // The x tick of 0 runs tw pixels down from the frame, without its end.
  const int column = box.XToPixel(0);
  // The tick's first pixel is shared with the frame's bottom row, so tw pixels end at bottom + tw
  // - 1.
  for (int y = bottom; y < bottom + tw; ++y) QCOMPARE(image.pixel(column, y), blue);
  QCOMPARE(image.pixel(column, bottom + tw), white);
  // Cleared but for the last column and row, which show the background.
  QCOMPARE(image.pixel(0, 0), white);
  QCOMPARE(image.pixel(W - 2, H - 2), white);
  const QRgb background = widget.palette().color(widget.backgroundRole()).rgb();
  // If the background were white too, the next two checks would pass even with the last column and
  // row cleared.
  QVERIFY(background != white);
  QCOMPARE(image.pixel(W - 1, 5), background);
  QCOMPARE(image.pixel(5, H - 1), background);

  // What the screen shows is the same picture.
  widget.show();
  QVERIFY(QTest::qWaitForWindowExposed(&widget));
  // QImage compares unequal when the formats differ, so the grabbed picture is first converted to
  // the format of the rendered one.
  QCOMPARE(widget.grab().toImage().convertToFormat(QImage::Format_RGB32), image);
}

void QtCanvasTest::paintEventReportsAFailureLater_data() {
  QTest::addColumn<std::function<void()>>("fail");
  QTest::addColumn<QString>("message");
  QTest::newRow("program failure")
      << std::function<void()>([] { throw EInvalidOp(); }) << "Invalid floating point operation";
  QTest::newRow("standard exception")
      << std::function<void()>([] { throw std::runtime_error("no room"); }) << "no room";
  // An int does not derive from std::exception, so this row fails if the widget catches standard
  // exceptions alone.
  QTest::newRow("anything else") << std::function<void()>([] { throw 42; }) << "42";
}

void QtCanvasTest::paintEventReportsAFailureLater() {
  QFETCH(std::function<void()>, fail);
  QFETCH(QString, message);
  TPlotBoxWidget widget;
  widget.resize(200, 150);
  std::vector<QString> reports;
  widget.SetOnPaintFailure([&](std::exception_ptr failure) {
    try {
      // An exception_ptr cannot be inspected directly; throwing it again brings back the original
      // type for the handlers below.
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      reports.push_back(QString::fromUtf8(e.what()));
    } catch (int value) {
      reports.push_back(QString::number(value));
    }
  });
  bool failing = true;
  widget.Box().SetOnPaint([&](TPaintBox& sender) {
    sender.Canvas().SetBrushColor(kRed);
    sender.Canvas().FillRect({0, 0, 10, 10});
    if (failing) fail();
  });
  widget.show();
  QVERIFY(QTest::qWaitForWindowExposed(&widget));
  QTRY_COMPARE(reports.size(), size_t{1});
  QCOMPARE(reports.front(), message);

  // The report comes from the event loop, never from inside the paint.
  widget.repaint();
  // repaint runs the paint event before it returns, so an unchanged count here shows that the
  // report is still waiting. The next line runs the event loop until it arrives.
  QCOMPARE(reports.size(), size_t{1});
  QTRY_COMPARE(reports.size(), size_t{2});
  // What was drawn before the failure shows.
  QCOMPARE(widget.Picture().pixel(3, 3), ToRgb(kRed));

  // The painter was ended cleanly: the next paint works (and any Qt warning
  // about a painter left active fails the test).
  failing = false;
  widget.repaint();
  // Gives a wrongly queued report time to arrive before the count is checked.
  QTest::qWait(20);
  QCOMPARE(reports.size(), size_t{2});
  QCOMPARE(widget.grab().toImage().pixel(3, 3), ToRgb(kRed));
}

void QtCanvasTest::failureOfAWidgetClosedMeanwhileIsDropped() {
  int reports = 0;
  // Held by pointer so that the widget can be destroyed in the middle of the test, while the
  // counter its hook refers to lives on.
  auto widget = std::make_unique<TPlotBoxWidget>();
  widget->resize(100, 80);
  widget->SetOnPaintFailure([&](std::exception_ptr) { ++reports; });
  widget->Box().SetOnPaint([](TPaintBox&) { throw EInvalidOp(); });
  widget->show();
  QVERIFY(QTest::qWaitForWindowExposed(widget.get()));
  QTRY_COMPARE(reports, 1);
  widget->repaint();
  widget.reset();  // before the event loop delivers the report
  // Runs the event loop with the widget gone. A report that still reached the hook would raise the
  // count to 2.
  QTest::qWait(20);
  QCOMPARE(reports, 1);
}

void QtCanvasTest::paintNowDrawsOnceAndShowsIt() {
  TPlotBoxWidget widget;
  widget.resize(200, 150);
  int paints = 0;
  TColor color = kGreen;
  widget.Box().SetOnPaint([&](TPaintBox& sender) {
    ++paints;
    sender.Canvas().SetBrushColor(color);
    sender.Canvas().FillRect({0, 0, 50, 50});
  });
  // Hidden: drawn into the picture, nothing to show yet.
  widget.PaintNow();
  QCOMPARE(paints, 1);
  QCOMPARE(widget.Picture().pixel(10, 10), ToRgb(kGreen));

  widget.show();
  QVERIFY(QTest::qWaitForWindowExposed(&widget));
  // Showing the widget has already run the handler, so the count starts again from zero here.
  paints = 0;
  color = kGray;
  widget.PaintNow();
  QCOMPARE(paints, 1);  // the repaint shows the picture just drawn
  QCOMPARE(widget.Picture().pixel(10, 10), ToRgb(kGray));
  // A later paint event runs the handler again.
  color = kRed;
  widget.repaint();
  // Skipping the handler holds for just the one repaint that PaintNow causes. If it lasted longer,
  // the count would stay at 1 and the picture gray.
  QCOMPARE(paints, 2);
  QCOMPARE(widget.Picture().pixel(10, 10), ToRgb(kRed));
}

void QtCanvasTest::paintNowAndRenderThrowTheFailure() {
  TPlotBoxWidget widget;
  widget.resize(200, 150);
  int reports = 0;
  widget.SetOnPaintFailure([&](std::exception_ptr) { ++reports; });
  widget.show();
  QVERIFY(QTest::qWaitForWindowExposed(&widget));
  // Lets paint events left over from showing the window finish before the failing handler is set.
  // One that ran later would send a report and spoil the zero count at the end.
  QTest::qWait(20);

  widget.Box().SetOnPaint([](TPaintBox& sender) {
    sender.Canvas().SetBrushColor(kBlue);
    sender.Canvas().FillRect({0, 0, 10, 10});
    throw EZeroDivide();
  });
  try {
    widget.PaintNow();
    // QFAIL returns from the test and does not throw, so the catch below cannot swallow it.
    QFAIL("PaintNow did not throw");
  } catch (const EZeroDivide& e) {
    QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Floating point division by zero"));
  }
  // Shown as far as it got; the caller has the failure, the hook does not.
  QCOMPARE(widget.Picture().pixel(3, 3), ToRgb(kBlue));
  QVERIFY_THROWS_EXCEPTION(EZeroDivide, widget.Render());
  // Reports come through the event loop, so it has to run before a count of zero means anything.
  QTest::qWait(20);
  QCOMPARE(reports, 0);
}

// Creates the application object that fonts and widgets need, then runs the slots. The moc output
// is included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(QtCanvasTest)
#include "QtCanvasTest.moc"
