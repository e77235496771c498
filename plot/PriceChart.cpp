/*
 * Configures a plot box and draws four curves in it on one shared y scale.
 */
#include "plot/PriceChart.h"

namespace korvel {

void SetUpPriceChart(TPlotBox2D& Box) {
  Box.SetFrameColor(kBlue);
  Box.SetBrushColor(kWhite);
  // The curves are drawn with this pen too, one pixel wide.
  Box.SetPenWidth(1);
  Box.SetShowXAxis(true);
  Box.SetShowYAxis(true);
  Box.SetXTicks(5);
  Box.SetYTicks(5);
  Box.SetXCaption("Stock Price");
  Box.SetYCaption("Option Price:  Call E - Red, Put E - Blue, Call A - Gray, Put A - Green");
}

void DrawPriceCurves(TPlotBox2D& Box, const TCurveVectors& V, double XMin, double XMax,
                     double& YMin, double& YMax) {
  // Only this call resets the range; the later ones widen it: 0..40 then 5..60 gives 0..60.
  MinMax(V.CallE, YMin, YMax, true);
  MinMax(V.PutE, YMin, YMax, false);
  MinMax(V.CallA, YMin, YMax, false);
  MinMax(V.PutA, YMin, YMax, false);
  Box.SetRange(XMin, XMax, YMin, YMax);
  // Fixes the size and margins PlotCurve maps with, so it precedes the curves.
  Box.DrawFrame();
  Box.PlotCurve(V.X, V.CallE, kRed);
  Box.PlotCurve(V.X, V.PutE, kBlue);
  Box.PlotCurve(V.X, V.CallA, kGray);
  Box.PlotCurve(V.X, V.PutA, kGreen);
}

}  // namespace korvel
