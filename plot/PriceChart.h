#pragma once
// The Plot page's chart: its settings, and the four price curves drawn in it.

#include "plot/CurveVectors.h"
#include "plot/uGraph2D.h"

namespace korvel {

// The Plot page's chart settings: a blue frame, white brush, one-pixel pen,
// both axes with five ticks each, and the captions naming the curves.
void SetUpPriceChart(TPlotBox2D& Box);

// The chart of the curves: the joint y range of the four curves by MinMax
// into YMin and YMax, SetRange(XMin, XMax, YMin, YMax), DrawFrame, then the
// curves in red, blue, gray and green with V.X as x.
void DrawPriceCurves(TPlotBox2D& Box, const TCurveVectors& V, double XMin, double XMax,
                     double& YMin, double& YMax);

}  // namespace korvel
