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

// A pixel position as a 32-bit coordinate; far-off points stay far off
// instead of wrapping round to the other side.
int32_t Px(int64_t position) {
  return static_cast<int32_t>(std::clamp<int64_t>(position, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

int32_t ToPixel(Extended position) {
  return Px(fp::Round(position));
}

// (a - b) div 2 in 64-bit integers, which wrap on the way as the machine's
// do rather than overflow.
int64_t HalfDifference(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b)) / 2;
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

// The layout is worked out in 64-bit integers: a huge aspect ratio can take
// the margins to the ends of the 32-bit range, and the positions beyond them
// are then held there (Px) instead of overflowing.
void TPlotBox2D::DrawFrame() {
  TCanvas& canvas = Canvas();
  const int64_t W = Width();
  const int64_t H = Height();

  // On a failure the pen keeps the frame's colour and width: only a drawing
  // that finishes gives the pen back.
  const TColor savedColor = canvas.PenColor();
  const int32_t savedWidth = canvas.PenWidth();
  canvas.SetPenColor(FFrameColor);
  canvas.SetPenWidth(FFrameWidth);

  canvas.SetBrushColor(kWhite);
  canvas.FillRect({0, 0, Px(W - 1), Px(H - 1)});
  FMapHeight = H;
  FMapWidth = W;

  const int64_t th = canvas.TextHeight("H");
  const int64_t tw = canvas.TextWidth("H");
  const int64_t halfTh = th / 2;

  // Room below the frame: tick, gap, labels, gap, caption, gap; a label
  // half wider than one gap also pushes the side margins out.
  int64_t bottom = 2 * tw;
  int64_t hx = 0;
  if (FShowXAxis) {
    for (int32_t i = 0; i < FXTicks; ++i) {
      const std::string label = FormatAxisNumber(FXDigits, TickValue(XMin(), XMax(), i, FXTicks));
      hx = std::max<int64_t>(hx, canvas.TextWidth(label) / 2);
    }
    bottom = bottom + 2 * th + 3 * tw;
  }

  int64_t top = 2 * tw;
  int64_t left = 2 * tw;
  int64_t wy = 0;
  if (FShowYAxis) {
    for (int32_t i = 0; i < FYTicks; ++i) {
      const std::string label = FormatAxisNumber(FYDigits, TickValue(YMin(), YMax(), i, FYTicks));
      wy = std::max<int64_t>(wy, canvas.TextWidth(label));
    }
    top = top + th + tw;
    left = left + wy + 2 * tw;
  }

  int64_t right = std::max(2 * tw, hx + tw);
  left = std::max(left, hx + tw);

  if (FAspectRatio > 0) {
    // Shrinks the freer scale to the other and centres the data area by
    // giving both sides the same half of the surplus.
    const int64_t Wp = W - left - right;
    double sx = fp::ToDouble(fp::Div(Wp, fp::Sub(XMax(), XMin())));
    const int64_t Hp = H - top - bottom;
    double sy = fp::ToDouble(fp::Div(Hp, fp::Sub(YMax(), YMin())));
    if (fp::Less(fp::Mul(sy, FAspectRatio), sx)) {
      sx = fp::ToDouble(fp::Mul(sy, FAspectRatio));
      const int64_t d = HalfDifference(Wp, fp::Round(fp::Mul(fp::Sub(XMax(), XMin()), sx)));
      left += d;
      right += d;
    } else {
      sy = fp::ToDouble(fp::Div(sx, FAspectRatio));
      const int64_t d = HalfDifference(Hp, fp::Round(fp::Mul(fp::Sub(YMax(), YMin()), sy)));
      top += d;
      bottom += d;
    }
  }

  // The margins are 32-bit and wrap there; the drawing uses them as stored.
  FMarginTop = static_cast<int32_t>(top);
  FMarginBottom = static_cast<int32_t>(bottom);
  FMarginLeft = static_cast<int32_t>(left);
  FMarginRight = static_cast<int32_t>(right);
  FMapTop = FMarginTop;
  FMapBottom = FMarginBottom;
  FMapLeft = FMarginLeft;
  FMapRight = FMarginRight;
  top = FMarginTop;
  bottom = FMarginBottom;
  left = FMarginLeft;
  right = FMarginRight;

  // The frame stands one gap outside the data area.
  canvas.MoveTo(Px(left - tw), Px(top - tw));
  canvas.LineTo(Px(W - right + tw), Px(top - tw));
  canvas.LineTo(Px(W - right + tw), Px(H - bottom + tw));
  canvas.LineTo(Px(left - tw), Px(H - bottom + tw));
  canvas.LineTo(Px(left - tw), Px(top - tw));

  if (FShowYAxis) {
    // Centred on the frame's left edge above it, but never closer than one
    // gap to the box's edges.
    const int64_t cy = canvas.TextWidth(FYCaption);
    canvas.TextOut(Px(std::max(tw, left - tw - cy / 2)), Px(std::max(tw, top - 2 * tw - th)),
                   FYCaption);
    for (int32_t i = 0; i < FYTicks; ++i) {
      const double value = TickValue(YMin(), YMax(), i, FYTicks);
      const int64_t row = YToPixel(value);
      canvas.TextOut(Px(left - 3 * tw - wy), Px(row - halfTh), FormatAxisNumber(FYDigits, value));
    }
    for (int32_t i = 0; i < FYTicks; ++i) {
      const int32_t row = YToPixel(TickValue(YMin(), YMax(), i, FYTicks));
      canvas.MoveTo(Px(left - tw), row);
      canvas.LineTo(Px(left - 2 * tw), row);
    }
  }

  if (FShowXAxis) {
    // Centred on the frame's right edge below the labels unless it would
    // then end past column W - th; never closer than one gap to the left.
    const int64_t hc = canvas.TextWidth(FXCaption) / 2;
    const int64_t o = std::min(W - right + tw + hc, W - th);
    canvas.TextOut(Px(std::max(o - 2 * hc, tw)), Px(H - bottom + 4 * tw + th), FXCaption);
    for (int32_t i = 0; i < FXTicks; ++i) {
      const double value = TickValue(XMin(), XMax(), i, FXTicks);
      const int64_t column = XToPixel(value);
      const std::string label = FormatAxisNumber(FXDigits, value);
      canvas.TextOut(Px(column - canvas.TextWidth(label) / 2), Px(H - bottom + 3 * tw), label);
      canvas.MoveTo(Px(column), Px(H - bottom + tw));
      canvas.LineTo(Px(column), Px(H - bottom + 2 * tw));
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
