#pragma once
// Text colours that stay readable on the palette in use.

#include <QColor>

namespace korvel {

// The contrast ratio of two colours, from 1 (the same) to 21 (black on
// white), by their relative luminance in sRGB.
double ContrastRatio(const QColor& a, const QColor& b);

// Wanted as it is when it reaches MinRatio against Background, else the
// first mix of it towards black or white (whichever contrasts more with the
// background) that does: the hue stays recognisable.
QColor ReadableOn(const QColor& Wanted, const QColor& Background, double MinRatio = 4.5);

}  // namespace korvel
