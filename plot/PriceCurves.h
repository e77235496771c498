#pragma once
// The Plot page's computation: the four option prices at 100 stock prices up
// to a maximum, and their drawing in a plot box.
//
// The points are independent, so they are priced on several workers, each
// with its own pricer, and committed in index order: every result, every
// partial state left by a failure and every message is the one the plain
// sequential loop (one pricer, i = Low..High) gives.

#include <cstdint>
#include <memory>
#include <vector>

#include "numeric/uDynArrays.h"
#include "platform/WorkControl.h"
#include "plot/uGraph2D.h"
#include "pricing/Binomial.h"
#include "pricing/PricingInputs.h"

namespace korvel {

// The stock-price vector and the four curves; all share one index range.
struct TCurveVectors {
  FArr1DRef X;
  FArr1DRef CallE;
  FArr1DRef PutE;
  FArr1DRef CallA;
  FArr1DRef PutA;
};

class TCurveEngine {
 public:
  // Threads workers (at least 1); 0 means one per core.
  explicit TCurveEngine(unsigned Threads = 0);
  ~TCurveEngine();
  TCurveEngine(const TCurveEngine&) = delete;
  TCurveEngine& operator=(const TCurveEngine&) = delete;

  // For i = Low..High of V.X: X[i] := i × MaxPrice / 100 (product, then
  // quotient, in extended precision, stored as the nearest double); then
  // SetParams with X[i] in place of Inputs.StockPrice and the other fields
  // of Inputs, and EuropeanPrice(Call), EuropeanPrice(Put),
  // AmericanPrice(Call), AmericanPrice(Put) stored at index i of CallE, PutE,
  // CallA, PutA. When point k fails, X holds the points up to and including
  // k, the curves those before k, and the failure of point k is rethrown.
  // Control (may be null) is shared by all workers: a cancel stops them and
  // throws ECancelled with a completed prefix of the points stored; its Steps
  // advance by 4 × Periods per point.
  void Compute(const TPricingInputs& Inputs, double MaxPrice, const TCurveVectors& V,
               TWorkControl* Control = nullptr);

  unsigned Threads() const;
  // SetParams calls made so far by all workers (tests count repricings).
  uint64_t SetUps() const;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

// The Plot page's chart settings: a blue frame, white brush, one-pixel pen,
// both axes with five ticks each, and the captions naming the curves.
void SetUpPriceChart(TPlotBox2D& Box);

// The rest of a painting: the joint y range of the four curves by MinMax
// into YMin and YMax, SetRange(XMin, XMax, YMin, YMax), DrawFrame, then the
// curves in red, blue, gray and green with V.X as x.
void DrawPriceCurves(TPlotBox2D& Box, const TCurveVectors& V, double XMin, double XMax,
                     double& YMin, double& YMax);

}  // namespace korvel
