/*
 * Measures how far two colours stand apart in luminance and moves a text colour towards black or
 * white until it is readable. ReadableOn tests each mixing step with ContrastRatio. MarkStale
 * resets a widget, then takes its stale colour from the palette inherited, through
 * StaleTextColour.
 */
#include "ui/Contrast.h"

#include <QPalette>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace korvel {

namespace {

double Linear(double channel) {
  return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor& c) {
  const QColor rgb = c.toRgb();
  return 0.2126 * Linear(rgb.redF()) + 0.7152 * Linear(rgb.greenF()) + 0.0722 * Linear(rgb.blueF());
}

QColor Mix(const QColor& from, const QColor& to, double t) {
  const auto channel = [t](int a, int b) { return int(std::lround(a + (b - a) * t)); };
  return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()),
                channel(from.blue(), to.blue()));
}

}  // namespace

double ContrastRatio(const QColor& a, const QColor& b) {
  const double la = Luminance(a);
  const double lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableOn(const QColor& Wanted, const QColor& Background, double MinRatio) {
  const QColor wanted = Wanted.toRgb();
  if (ContrastRatio(wanted, Background) >= MinRatio) return wanted;
  const QColor black(0, 0, 0);
  const QColor white(255, 255, 255);
  // Black or white reaches at least about 4.58 on any background, so the default 4.5 is met by the
  // last step at the latest; a higher MinRatio may end at the target below it.
  const QColor target =
      ContrastRatio(black, Background) >= ContrastRatio(white, Background) ? black : white;
  constexpr int kSteps = 64;
  for (int i = 1; i <= kSteps; ++i) {
    const QColor mixed = Mix(wanted, target, double(i) / kSteps);
    if (ContrastRatio(mixed, Background) >= MinRatio) return mixed;
  }
  return target;
}

QColor StaleTextColour(const QPalette& Palette) {
  const QColor base = Palette.color(QPalette::Base).toRgb();
  const QColor placeholder = Palette.color(QPalette::PlaceholderText).toRgb();
  // Qt's placeholder colour is often the text colour half transparent.
  const QColor drawn = Mix(base, QColor(placeholder.rgb()), placeholder.alphaF());
  // Black at alpha 128 on white is drawn as grey 127, a ratio of about 4.0, so it gets darkened
  // here.
  return ReadableOn(drawn, base);
}

void MarkStale(QWidget& Box, bool Stale) {
  // Back to what the box inherits, which the stale colour is made from.
  Box.setPalette(QPalette());
  Box.setFont(QFont());
  if (!Stale) return;
  // Only the text role is set, so the other colours stay inherited.
  QPalette palette;
  palette.setColor(QPalette::Text, StaleTextColour(Box.palette()));
  Box.setPalette(palette);
  QFont italic;
  italic.setItalic(true);
  Box.setFont(italic);
}

}  // namespace korvel
