#pragma once
// The chart canvas over a QPainter, for one paint event.
//
// The box's drawing rules hold to the pixel: a pen of width 0 or 1 draws
// lines exactly one pixel wide (a Bresenham line that leaves out its end
// pixel, in every direction), wider pens draw aliased round-capped strokes
// of that width, a fill covers Left..Right-1 by Top..Bottom-1, and colours
// are written exactly (no antialiasing anywhere). Text is drawn in black in
// the given font with its top-left corner at the given point, on a cell of
// the brush colour as wide as the text's advance and as high as the font's
// line height (ascent plus descent).
//
// Coordinates may lie anywhere in the 32-bit range: drawing is cut down to
// the painter's visible area first, so far-off points cost nothing and never
// reach Qt's rasteriser.

#include <QFont>
#include <QFontMetrics>
#include <QRect>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/Canvas.h"

class QPainter;

namespace korvel {

class TQtCanvas final : public TCanvas {
 public:
  // painter must be active and outlive the canvas, and keep its transform
  // and clipping while the canvas draws. The canvas switches antialiasing
  // off on it; pen, brush and position start as black, 1, white and (0, 0).
  TQtCanvas(QPainter& painter, const QFont& font);

  TColor PenColor() const override { return FPenColor; }
  void SetPenColor(TColor color) override { FPenColor = color; }
  int32_t PenWidth() const override { return FPenWidth; }
  void SetPenWidth(int32_t width) override { FPenWidth = width; }
  void SetBrushColor(TColor color) override { FBrushColor = color; }

  // Lines one pixel wide in these pen colours are dashed: runs of
  // kDashOn pixels and gaps of kDashOff along the longer axis, the pattern
  // going on from one LineTo to the next and starting afresh at MoveTo, so
  // that a polyline starts with a drawn pixel.
  static constexpr int kDashOn = 6;
  static constexpr int kDashOff = 3;
  void SetDashedColors(std::vector<TColor> colors) { FDashed = std::move(colors); }

  void FillRect(const TRect& rect) override;
  void MoveTo(int32_t x, int32_t y) override;
  void LineTo(int32_t x, int32_t y) override;
  void TextOut(int32_t x, int32_t y, std::string_view text) override;
  int32_t TextWidth(std::string_view text) override;
  int32_t TextHeight(std::string_view text) override;

 private:
  void ThinLine(int64_t x0, int64_t y0, int64_t x1, int64_t y1);
  void WideLine(int64_t x0, int64_t y0, int64_t x1, int64_t y1);

  QPainter& FPainter;
  QFont FFont;
  QFontMetrics FMetrics;
  // The painter's visible area in its own coordinates, a little enlarged;
  // nothing outside it can show.
  QRect FBounds;
  TColor FPenColor = kBlack;
  int32_t FPenWidth = 1;
  TColor FBrushColor = kWhite;
  int32_t FPenX = 0;
  int32_t FPenY = 0;
  std::vector<TColor> FDashed;
  int64_t FDashPhase = 0;
};

}  // namespace korvel
