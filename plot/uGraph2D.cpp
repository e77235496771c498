#include "plot/uGraph2D.h"

#include <algorithm>
#include <limits>

#include "platform/Float.h"
#include "plot/AxisFormat.h"

namespace korvel {

namespace {

// The i-th of N ticks from Min to Max, both limits included. N = 1 divides
// zero by zero.
double TickValue(double Min, double Max, int32_t i, int32_t N) {
  const Extended step = fp::Div(fp::Mul(fp::Sub(Max, Min), i), N - 1);
  return fp::ToDouble(fp::Add(step, Min));
}

// A rounded pixel position as a 32-bit coordinate; far-off points stay far
// off instead of wrapping round to the other side.
int32_t ToPixel(Extended position) {
  const int64_t pixel = fp::Round(position);
  return static_cast<int32_t>(std::clamp<int64_t>(pixel, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

}  // namespace

void TPlotBox2D::SetRange(double XMin, double XMax, double YMin, double YMax) {
  FXMin = XMin;
  FXMax = XMax;
  FYMin = YMin;
  FYMax = YMax;
  FXDigits = SignificantDigits(XMin, XMax);
  FYDigits = SignificantDigits(YMin, YMax);
}

void TPlotBox2D::DrawFrame() {
  TCanvas& canvas = Canvas();
  const int32_t W = Width();
  const int32_t H = Height();

  // On a failure the pen keeps the frame's colour and width: only a drawing
  // that finishes gives the pen back.
  const TColor savedColor = canvas.PenColor();
  const int32_t savedWidth = canvas.PenWidth();
  canvas.SetPenColor(FFrameColor);
  canvas.SetPenWidth(FFrameWidth);

  canvas.SetBrushColor(kWhite);
  canvas.FillRect({0, 0, W - 1, H - 1});
  FMapHeight = H;
  FMapWidth = W;

  const int32_t th = canvas.TextHeight("H");
  const int32_t tw = canvas.TextWidth("H");
  const int32_t halfTh = th / 2;

  // Room below the frame: tick, gap, labels, gap, caption, gap; a label
  // half wider than one gap also pushes the side margins out.
  int32_t bottom = 2 * tw;
  int32_t hx = 0;
  if (FShowXAxis) {
    for (int32_t i = 0; i < FXTicks; ++i) {
      const std::string label = FormatAxisNumber(FXDigits, TickValue(XMin(), XMax(), i, FXTicks));
      hx = std::max(hx, canvas.TextWidth(label) / 2);
    }
    bottom = bottom + 2 * th + 3 * tw;
  }

  int32_t top = 2 * tw;
  int32_t left = 2 * tw;
  int32_t wy = 0;
  if (FShowYAxis) {
    for (int32_t i = 0; i < FYTicks; ++i) {
      const std::string label = FormatAxisNumber(FYDigits, TickValue(YMin(), YMax(), i, FYTicks));
      wy = std::max(wy, canvas.TextWidth(label));
    }
    top = top + th + tw;
    left = left + wy + 2 * tw;
  }

  int32_t right = std::max(2 * tw, hx + tw);
  left = std::max(left, hx + tw);

  if (FAspectRatio > 0) {
    // Shrinks the freer scale to the other and centres the data area by
    // giving both sides the same half of the surplus.
    const int32_t Wp = W - left - right;
    double sx = fp::ToDouble(fp::Div(Wp, fp::Sub(XMax(), XMin())));
    const int32_t Hp = H - top - bottom;
    double sy = fp::ToDouble(fp::Div(Hp, fp::Sub(YMax(), YMin())));
    if (fp::Less(fp::Mul(sy, FAspectRatio), sx)) {
      sx = fp::ToDouble(fp::Mul(sy, FAspectRatio));
      const int64_t d = (Wp - fp::Round(fp::Mul(fp::Sub(XMax(), XMin()), sx))) / 2;
      left = static_cast<int32_t>(left + d);
      right = static_cast<int32_t>(right + d);
    } else {
      sy = fp::ToDouble(fp::Div(sx, FAspectRatio));
      const int64_t d = (Hp - fp::Round(fp::Mul(fp::Sub(YMax(), YMin()), sy))) / 2;
      top = static_cast<int32_t>(top + d);
      bottom = static_cast<int32_t>(bottom + d);
    }
  }

  FMarginTop = top;
  FMarginBottom = bottom;
  FMarginLeft = left;
  FMarginRight = right;
  FMapTop = top;
  FMapBottom = bottom;
  FMapLeft = left;
  FMapRight = right;

  // The frame stands one gap outside the data area.
  canvas.MoveTo(left - tw, top - tw);
  canvas.LineTo(W - right + tw, top - tw);
  canvas.LineTo(W - right + tw, H - bottom + tw);
  canvas.LineTo(left - tw, H - bottom + tw);
  canvas.LineTo(left - tw, top - tw);

  if (FShowYAxis) {
    // Centred on the frame's left edge above it, but never closer than one
    // gap to the box's edges.
    const int32_t cy = canvas.TextWidth(FYCaption);
    canvas.TextOut(std::max(tw, left - tw - cy / 2), std::max(tw, top - 2 * tw - th), FYCaption);
    for (int32_t i = 0; i < FYTicks; ++i) {
      const double value = TickValue(YMin(), YMax(), i, FYTicks);
      const int32_t row = YToPixel(value);
      canvas.TextOut(left - 3 * tw - wy, row - halfTh, FormatAxisNumber(FYDigits, value));
    }
    for (int32_t i = 0; i < FYTicks; ++i) {
      const int32_t row = YToPixel(TickValue(YMin(), YMax(), i, FYTicks));
      canvas.MoveTo(left - tw, row);
      canvas.LineTo(left - 2 * tw, row);
    }
  }

  if (FShowXAxis) {
    // Centred on the frame's right edge below the labels unless it would
    // then end past column W - th; never closer than one gap to the left.
    const int32_t hc = canvas.TextWidth(FXCaption) / 2;
    const int32_t o = std::min(W - right + tw + hc, W - th);
    canvas.TextOut(std::max(o - 2 * hc, tw), H - bottom + 4 * tw + th, FXCaption);
    for (int32_t i = 0; i < FXTicks; ++i) {
      const double value = TickValue(XMin(), XMax(), i, FXTicks);
      const int32_t column = XToPixel(value);
      const std::string label = FormatAxisNumber(FXDigits, value);
      canvas.TextOut(column - canvas.TextWidth(label) / 2, H - bottom + 3 * tw, label);
      canvas.MoveTo(column, H - bottom + tw);
      canvas.LineTo(column, H - bottom + 2 * tw);
    }
  }

  canvas.SetPenColor(savedColor);
  canvas.SetPenWidth(savedWidth);
}

// Both mappings evaluate their numerator term by term, left to right, in
// extended precision before the one division: a value on a half pixel
// rounds by that sum, not by an algebraically equal form.
int32_t TPlotBox2D::XToPixel(double X) const {
  Extended sum = fp::Mul(XMax(), FMapLeft);
  sum = fp::Add(sum, fp::Mul(Extended{FMapWidth} - FMapLeft - FMapRight, X));
  sum = fp::Add(sum, fp::Mul(XMin(), FMapRight));
  sum = fp::Sub(sum, fp::Mul(XMin(), FMapWidth));
  return ToPixel(fp::Div(sum, fp::Sub(XMax(), XMin())));
}

int32_t TPlotBox2D::YToPixel(double Y) const {
  Extended sum = fp::Mul(YMax(), FMapHeight);
  sum = fp::Add(sum, fp::Mul(Extended{FMapTop} + FMapBottom - FMapHeight, Y));
  sum = fp::Sub(sum, fp::Mul(YMax(), FMapBottom));
  sum = fp::Sub(sum, fp::Mul(YMin(), FMapTop));
  return ToPixel(fp::Div(sum, fp::Sub(YMax(), YMin())));
}

void TPlotBox2D::MoveToXY(double X, double Y) {
  const int32_t row = YToPixel(Y);
  const int32_t column = XToPixel(X);
  Canvas().MoveTo(column, row);
}

void TPlotBox2D::LineToXY(double X, double Y) {
  const int32_t row = YToPixel(Y);
  const int32_t column = XToPixel(X);
  Canvas().LineTo(column, row);
}

void TPlotBox2D::PlotCurve(const FArr1DRef& XValues, const FArr1DRef& YValues, TColor Colour) {
  // The pen width stays the client's; a failure leaves the curve colour on.
  TCanvas& canvas = Canvas();
  const TColor savedColor = canvas.PenColor();
  canvas.SetPenColor(Colour);

  // The start index is the x vector's, the loop bounds the y vector's; a
  // missing index fails in GetItem.
  const int32_t k = XValues->Low();
  const double x0 = XValues->GetItem(k);
  const double y0 = YValues->GetItem(k);
  MoveToXY(x0, y0);
  for (int64_t i = int64_t{YValues->Low()} + 1; i <= YValues->High(); ++i) {
    const double x = XValues->GetItem(static_cast<int32_t>(i));
    const double y = YValues->GetItem(static_cast<int32_t>(i));
    LineToXY(x, y);
  }

  canvas.SetPenColor(savedColor);
}

void MinMax(const FArr1DRef& Values, double& Min, double& Max, bool Init) {
  if (Init) {
    Min = 1.7e308;
    Max = -1.7e308;
  }
  for (int64_t i = Values->Low(); i <= Values->High(); ++i) {
    // One read per comparison: a descendant's GetItem sees both.
    const int32_t index = static_cast<int32_t>(i);
    const double forMax = Values->GetItem(index);
    if (fp::Greater(forMax, Max)) Max = forMax;
    const double forMin = Values->GetItem(index);
    if (fp::Less(forMin, Min)) Min = forMin;
  }
}

}  // namespace korvel
