#include "ui/QtCanvas.h"

#include <QColor>
#include <QLineF>
#include <QPaintDevice>
#include <QPainter>
#include <QPen>
#include <QString>
#include <QTransform>
#include <algorithm>
#include <cstdlib>

namespace korvel {

namespace {

QColor ToQColor(TColor c) {
  return QColor(c.Red, c.Green, c.Blue);
}

QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// What of the painter's coordinate space can reach the device. The device's
// width and height are taken as they come: an image with a pixel ratio
// reports device pixels, more than it shows, which only enlarges the area.
QRect VisibleBounds(const QPainter& painter) {
  const QPaintDevice* device = painter.device();
  QRectF area(0, 0, device->width(), device->height());
  bool invertible = false;
  const QTransform toLogical = painter.combinedTransform().inverted(&invertible);
  if (invertible) area = toLogical.mapRect(area);
  if (painter.hasClipping()) area &= painter.clipBoundingRect();
  // Keeps a strange transform from producing rectangles Qt cannot hold.
  area &= QRectF(-1e9, -1e9, 2e9, 2e9);
  return area.toAlignedRect().adjusted(-1, -1, 1, 1);
}

// Cuts the segment p0-p1 down to rect (Liang-Barsky); false if none of it
// lies inside.
bool ClipSegment(QPointF& p0, QPointF& p1, const QRectF& rect) {
  const double dx = p1.x() - p0.x();
  const double dy = p1.y() - p0.y();
  double t0 = 0.0;
  double t1 = 1.0;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {p0.x() - rect.left(), rect.right() - p0.x(), p0.y() - rect.top(),
                       rect.bottom() - p0.y()};
  for (int k = 0; k < 4; ++k) {
    if (p[k] == 0.0) {
      if (q[k] < 0.0) return false;
      continue;
    }
    const double t = q[k] / p[k];
    if (p[k] < 0.0) {
      t0 = std::max(t0, t);
    } else {
      t1 = std::min(t1, t);
    }
    if (t0 > t1) return false;
  }
  const QPointF start = p0;
  p0 = start + QPointF(dx, dy) * t0;
  p1 = start + QPointF(dx, dy) * t1;
  return true;
}

// Glyphs in plain black, like every other pixel of the chart in one of its
// exact colours: blended edges would put stray greys among the curves.
QFont Aliased(QFont font) {
  font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::NoAntialias));
  return font;
}

}  // namespace

TQtCanvas::TQtCanvas(QPainter& painter, const QFont& font)
    : FPainter(painter),
      FFont(Aliased(font)),
      FMetrics(FFont, painter.device()),
      FBounds(VisibleBounds(painter)) {
  FPainter.setRenderHint(QPainter::Antialiasing, false);
  FPainter.setRenderHint(QPainter::TextAntialiasing, false);
  FPainter.setFont(FFont);
}

void TQtCanvas::FillRect(const TRect& rect) {
  const int64_t left = std::max<int64_t>(rect.Left, FBounds.left());
  const int64_t top = std::max<int64_t>(rect.Top, FBounds.top());
  const int64_t right = std::min<int64_t>(rect.Right, int64_t{FBounds.right()} + 1);
  const int64_t bottom = std::min<int64_t>(rect.Bottom, int64_t{FBounds.bottom()} + 1);
  if (left >= right || top >= bottom) return;
  FPainter.fillRect(QRect(int(left), int(top), int(right - left), int(bottom - top)),
                    ToQColor(FBrushColor));
}

void TQtCanvas::MoveTo(int32_t x, int32_t y) {
  FPenX = x;
  FPenY = y;
  FDashPhase = 0;
}

void TQtCanvas::LineTo(int32_t x, int32_t y) {
  if (FPenWidth <= 1) {
    ThinLine(FPenX, FPenY, x, y);
  } else {
    WideLine(FPenX, FPenY, x, y);
  }
  FPenX = x;
  FPenY = y;
}

// Steps along the longer axis; at step i the shorter axis has moved by
// i * (its extent) / (longer extent), rounded with halves away from the
// start. Only the steps whose pixels can show are walked, and each run of
// pixels on one row or column goes out as one rectangle.
void TQtCanvas::ThinLine(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  const int64_t dx = x1 - x0;
  const int64_t dy = y1 - y0;
  const int64_t adx = std::abs(dx);
  const int64_t ady = std::abs(dy);
  const int64_t n = std::max(adx, ady);  // pixels drawn: steps 0 .. n-1
  if (n == 0) return;
  // The dash pattern counts every step, also those cut away below.
  const bool dashed = std::find(FDashed.begin(), FDashed.end(), FPenColor) != FDashed.end();
  const int64_t phase = FDashPhase;
  if (dashed) FDashPhase = (FDashPhase + n) % (kDashOn + kDashOff);
  const auto drawn = [&](int64_t i) {
    return !dashed || (phase + i) % (kDashOn + kDashOff) < kDashOn;
  };

  const bool xMajor = adx >= ady;
  const int64_t majStart = xMajor ? x0 : y0;
  const int64_t minStart = xMajor ? y0 : x0;
  const int64_t majStep = (xMajor ? dx : dy) < 0 ? -1 : 1;
  const int64_t minStep = (xMajor ? dy : dx) < 0 ? -1 : 1;
  const int64_t minExtent = xMajor ? ady : adx;
  const int64_t majLo = xMajor ? FBounds.left() : FBounds.top();
  const int64_t majHi = xMajor ? FBounds.right() : FBounds.bottom();
  const int64_t minLo = xMajor ? FBounds.top() : FBounds.left();
  const int64_t minHi = xMajor ? FBounds.bottom() : FBounds.right();

  const int64_t first = std::max<int64_t>(0, majStep > 0 ? majLo - majStart : majStart - majHi);
  const int64_t last = std::min<int64_t>(n - 1, majStep > 0 ? majHi - majStart : majStart - majLo);
  if (first > last) return;

  // offset(i) = floor((2 i minExtent + n) / 2n), kept as quotient and
  // remainder; the products pass 64 bits for lines across the whole range.
  const int64_t denominator = 2 * n;
  const __int128 numerator = __int128{2} * first * minExtent + n;
  int64_t offset = static_cast<int64_t>(numerator / denominator);
  int64_t remainder = static_cast<int64_t>(numerator % denominator);

  const QColor color = ToQColor(FPenColor);
  int64_t runStart = first;
  for (int64_t i = first; i <= last; ++i) {
    int64_t nextOffset = offset;
    int64_t nextRemainder = remainder + 2 * minExtent;
    if (nextRemainder >= denominator) {
      nextRemainder -= denominator;
      ++nextOffset;
    }
    // A run ends where the line steps on the shorter axis or a dash ends.
    if (i == last || nextOffset != offset || drawn(i) != drawn(i + 1)) {
      const int64_t minor = minStart + minStep * offset;
      if (drawn(i) && minor >= minLo && minor <= minHi) {
        const int64_t a = majStart + majStep * runStart;
        const int64_t b = majStart + majStep * i;
        const int lo = int(std::min(a, b));
        const int length = int(std::abs(b - a) + 1);
        FPainter.fillRect(
            xMajor ? QRect(lo, int(minor), length, 1) : QRect(int(minor), lo, 1, length), color);
      }
      runStart = i + 1;
    }
    offset = nextOffset;
    remainder = nextRemainder;
  }
}

// Wide pens have no single pixel to leave out at the end: the stroke is
// centred on the pixel centres with round ends, cut down first to the
// visible area widened by the pen so that the cut ends stay out of sight.
void TQtCanvas::WideLine(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  if (x0 == x1 && y0 == y1) return;
  QPointF from(x0 + 0.5, y0 + 0.5);
  QPointF to(x1 + 0.5, y1 + 0.5);
  const QRectF area = QRectF(FBounds).adjusted(-FPenWidth, -FPenWidth, FPenWidth, FPenWidth);
  if (!ClipSegment(from, to, area)) return;
  const bool dashed = std::find(FDashed.begin(), FDashed.end(), FPenColor) != FDashed.end();
  FPainter.setPen(QPen(ToQColor(FPenColor), FPenWidth, dashed ? Qt::DashLine : Qt::SolidLine,
                       Qt::RoundCap, Qt::RoundJoin));
  FPainter.setBrush(Qt::NoBrush);
  FPainter.drawLine(QLineF(from, to));
}

void TQtCanvas::TextOut(int32_t x, int32_t y, std::string_view text) {
  if (text.empty()) return;
  const QString s = FromUtf8(text);
  const int64_t width = FMetrics.horizontalAdvance(s);
  const int64_t height = FMetrics.height();
  if (x > FBounds.right() || y > FBounds.bottom() || x + width < FBounds.left() ||
      y + height < FBounds.top())
    return;
  FPainter.fillRect(QRect(x, y, int(width), int(height)), ToQColor(FBrushColor));
  FPainter.setPen(QPen(Qt::black));
  FPainter.drawText(QPoint(x, y + FMetrics.ascent()), s);
}

int32_t TQtCanvas::TextWidth(std::string_view text) {
  return FMetrics.horizontalAdvance(FromUtf8(text));
}

int32_t TQtCanvas::TextHeight(std::string_view) {
  return FMetrics.height();
}

}  // namespace korvel
