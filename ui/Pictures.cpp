/*
 * Draws the program's pictures in code: a two-period binomial tree for a given device pixel ratio,
 * and an icon at three sizes. The tree is built from Arrow, Node and Towards, which share one
 * painter and its current pen and font. Lines come first and nodes last, so the discs and labels
 * lie on top.
 */
#include "ui/Pictures.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QtMath>
#include <cmath>

namespace korvel {

namespace {

constexpr QColor kLine{0, 0, 128};
constexpr QColor kNodeFill{255, 255, 224};

// A line from a to b with an arrow head at b.
void Arrow(QPainter& p, QPointF a, QPointF b) {
  p.drawLine(a, b);
  const double angle = std::atan2(b.y() - a.y(), b.x() - a.x());
  constexpr double kHead = 7;
  constexpr double kSpread = 0.45;
  // The two back corners lie 7 units from the tip, 0.45 radians to either side of the line: for a
  // horizontal arrow, about 6.3 behind and 3 above or below.
  QPainterPath head(b);
  head.lineTo(b - QPointF(kHead * std::cos(angle - kSpread), kHead * std::sin(angle - kSpread)));
  head.lineTo(b - QPointF(kHead * std::cos(angle + kSpread), kHead * std::sin(angle + kSpread)));
  head.closeSubpath();
  p.fillPath(head, kLine);
}

void Node(QPainter& p, QPointF centre, const QString& label) {
  constexpr double kRadius = 17;
  p.setBrush(kNodeFill);
  p.drawEllipse(centre, kRadius, kRadius);
  p.drawText(QRectF(centre.x() - kRadius, centre.y() - kRadius, 2 * kRadius, 2 * kRadius),
             Qt::AlignCenter, label);
}

// The point at distance d from a towards b.
QPointF Towards(QPointF a, QPointF b, double d) {
  // The points must differ, or the length divided by is zero. From (34, 135) towards (114, 75) the
  // length is 100, so a distance of 19 gives (49.2, 123.6).
  const QPointF v = b - a;
  return a + v * (d / std::hypot(v.x(), v.y()));
}

}  // namespace

QImage BinomialTreePicture(qreal Ratio) {
  constexpr int kWidth = 242, kHeight = 270;
  // Rounded up to whole pixels: a ratio of 1.25 gives 303 by 338. With the ratio set on the image,
  // all drawing below stays in 242 by 270 units.
  QImage image(qCeil(kWidth * Ratio), qCeil(kHeight * Ratio), QImage::Format_RGB32);
  image.setDevicePixelRatio(Ratio);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QFont font = p.font();
  font.setPixelSize(13);
  font.setBold(true);
  p.setFont(font);
  p.setPen(QPen(kLine, 1.5));

  const QPointF s(34, 135);
  const QPointF up(114, 75), down(114, 195);
  const QPointF uu(194, 25), ud(194, 135), dd(194, 245);
  constexpr double kGap = 19;  // node radius and a little air
  const auto link = [&](QPointF a, QPointF b) {
    Arrow(p, Towards(a, b, kGap), Towards(b, a, kGap));
  };
  link(s, up);
  link(s, down);
  link(up, uu);
  link(up, ud);
  link(down, ud);
  link(down, dd);
  // Short arrows fanning out of the last column show that the tree goes on.
  for (const QPointF end : {uu, ud, dd}) {
    Arrow(p, end + QPointF(kGap, -8), end + QPointF(kGap + 20, -20));
    Arrow(p, end + QPointF(kGap, 8), end + QPointF(kGap + 20, 20));
  }

  QFont small = font;
  small.setBold(false);
  small.setItalic(true);
  p.setFont(small);
  p.drawText(QPointF(58, 95), "p");
  p.drawText(QPointF(50, 185), "1 - p");

  p.setFont(font);
  Node(p, s, "S");
  Node(p, up, "uS");
  Node(p, down, "dS");
  Node(p, uu, QString::fromUtf8("u\u00b2S"));
  Node(p, ud, "udS");
  Node(p, dd, QString::fromUtf8("d\u00b2S"));
  return image;
}

QIcon ProgramIcon() {
  QIcon icon;
  for (const int size : {16, 32, 64}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The points are laid out on a 32-unit grid; at size 16, k is 0.5 and (5, 16) lands on (2.5,
    // 8).
    const double k = size / 32.0;
    p.setPen(QPen(QColor(0, 0, 160), 2.2 * k));
    const QPointF a(5 * k, 16 * k), b(16 * k, 7 * k), c(16 * k, 25 * k);
    const QPointF d(27 * k, 3 * k), e(27 * k, 16 * k), f(27 * k, 29 * k);
    p.drawLine(a, b);
    p.drawLine(a, c);
    p.drawLine(b, d);
    p.drawLine(b, e);
    p.drawLine(c, e);
    p.drawLine(c, f);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(220, 0, 0));
    for (const QPointF n : {a, b, c, d, e, f}) p.drawEllipse(n, 3 * k, 3 * k);
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace korvel
