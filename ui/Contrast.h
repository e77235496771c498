#pragma once
// Text colours that stay readable on the palette in use.

#include <QColor>

class QPalette;
class QWidget;

namespace korvel {

// The contrast ratio of two colours, from 1 (the same) to 21 (black on
// white), by their relative luminance in sRGB.
double ContrastRatio(const QColor& a, const QColor& b);

// Wanted as it is when it reaches MinRatio against Background, else the
// first mix of it towards black or white (whichever contrasts more with the
// background) that does: the hue stays recognisable.
QColor ReadableOn(const QColor& Wanted, const QColor& Background, double MinRatio = 4.5);

// The text colour of results that belong to inputs no longer shown: the
// palette's placeholder colour, as drawn on its base, made readable there.
QColor StaleTextColour(const QPalette& Palette);

// Shows Box's text as stale (italic, in StaleTextColour of the palette it
// inherits) or as current again.
void MarkStale(QWidget& Box, bool Stale);

}  // namespace korvel
