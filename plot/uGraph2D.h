#pragma once
// A chart control for two-dimensional line plots: a framed data area with
// tick marks, numeric tick labels and axis captions, a mapping from world
// coordinates (y up) to pixels (y down) and polylines in world coordinates.
//
// The box draws nothing by itself: its client installs a paint handler that
// calls SetRange, DrawFrame and then the world drawing, in that order, on
// every paint.

#include <cstdint>
#include <string>

#include "numeric/uDynArrays.h"
#include "platform/PaintBox.h"

namespace korvel {

class TPlotBox2D : public TPaintBox {
 public:
  // The host that places the box on a window owns it, gives it its parent's
  // whole client area (SetSize on every resize, so it follows the parent)
  // and paints it through TPaintBox::Paint; the box's font is the parent's.
  TPlotBox2D() = default;
  ~TPlotBox2D() override = default;

  // Stores the limits, then the digit counts of the x and then the y labels.
  // An empty range fails in SignificantDigits after the limits are stored.
  void SetRange(double XMin, double XMax, double YMin, double YMax);

  // Clears the box (all but its last column and row), lays out the margins
  // from the box size, the font and the tick labels, and draws frame, ticks,
  // labels and captions. Takes the snapshot XToPixel and YToPixel map with.
  void DrawFrame();

  // The pixel column of world x and the pixel row of world y, over the
  // current range and the size and margins of the last DrawFrame. Results
  // beyond the 32-bit range are held at its ends.
  int32_t XToPixel(double X) const;
  int32_t YToPixel(double Y) const;

  // The canvas pen to a world point, without and with a line from where it
  // stood (the end pixel itself is not drawn).
  void MoveToXY(double X, double Y);
  void LineToXY(double X, double Y);
  // A polyline through (XValues[i], YValues[i]) in Colour with the current
  // pen width. Both vectors must share one index range.
  void PlotCurve(const FArr1DRef& XValues, const FArr1DRef& YValues, TColor Colour);

  double XMin() const { return FXMin; }
  double XMax() const { return FXMax; }
  double YMin() const { return FYMin; }
  double YMax() const { return FYMax; }

  // Read-only views of the layout, for clients that place things by it.
  int32_t XDigits() const { return FXDigits; }
  int32_t YDigits() const { return FYDigits; }
  int32_t MarginTop() const { return FMarginTop; }
  int32_t MarginBottom() const { return FMarginBottom; }
  int32_t MarginLeft() const { return FMarginLeft; }
  int32_t MarginRight() const { return FMarginRight; }

  // Settings; changing one does not repaint.
  bool ShowXAxis() const { return FShowXAxis; }
  void SetShowXAxis(bool value) { FShowXAxis = value; }
  bool ShowYAxis() const { return FShowYAxis; }
  void SetShowYAxis(bool value) { FShowYAxis = value; }
  const std::string& XCaption() const { return FXCaption; }
  void SetXCaption(std::string value) { FXCaption = std::move(value); }
  const std::string& YCaption() const { return FYCaption; }
  void SetYCaption(std::string value) { FYCaption = std::move(value); }
  int32_t XTicks() const { return FXTicks; }
  void SetXTicks(int32_t value) { FXTicks = value; }
  int32_t YTicks() const { return FYTicks; }
  void SetYTicks(int32_t value) { FYTicks = value; }
  // When above 0, one x unit spans this many times the pixels of one y unit.
  double AspectRatio() const { return FAspectRatio; }
  void SetAspectRatio(double value) { FAspectRatio = value; }
  TColor FrameColor() const { return FFrameColor; }
  void SetFrameColor(TColor value) { FFrameColor = value; }
  int32_t FrameWidth() const { return FFrameWidth; }
  void SetFrameWidth(int32_t value) { FFrameWidth = value; }

  // The canvas's pen and brush.
  TColor PenColor() { return Canvas().PenColor(); }
  void SetPenColor(TColor value) { Canvas().SetPenColor(value); }
  int32_t PenWidth() { return Canvas().PenWidth(); }
  void SetPenWidth(int32_t value) { Canvas().SetPenWidth(value); }
  void SetBrushColor(TColor value) { Canvas().SetBrushColor(value); }

 private:
  double FXMin = 0.0;
  double FXMax = 1.0;
  double FYMin = 0.0;
  double FYMax = 1.0;
  int32_t FMarginTop = 0;
  int32_t FMarginBottom = 0;
  int32_t FMarginLeft = 0;
  int32_t FMarginRight = 0;
  int32_t FXDigits = 0;
  int32_t FYDigits = 0;
  // The box size and margins of the last DrawFrame: the mapping keeps them
  // until the next one, even when the box is resized in between.
  double FMapHeight = 0.0;
  double FMapTop = 0.0;
  double FMapBottom = 0.0;
  double FMapWidth = 0.0;
  double FMapLeft = 0.0;
  double FMapRight = 0.0;
  bool FShowXAxis = true;
  bool FShowYAxis = true;
  std::string FXCaption = "X Axis";
  std::string FYCaption = "Y Axis";
  int32_t FYTicks = 3;
  int32_t FXTicks = 3;
  double FAspectRatio = -1.0;
  TColor FFrameColor = kBlack;
  int32_t FFrameWidth = 1;
};

// Widens Min..Max over the elements of Values; with Init the range starts
// from Min = 1.7e308 and Max = -1.7e308. A NaN element fails with
// EInvalidOp, leaving the range of the elements before it.
void MinMax(const FArr1DRef& Values, double& Min, double& Max, bool Init);

}  // namespace korvel
