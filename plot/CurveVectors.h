#pragma once
// The stock-price vector and the four price curves of the Plot page.

#include <cstdint>

#include "numeric/uDynArrays.h"

namespace korvel {

// All five share one index range.
struct TCurveVectors {
  FArr1DRef X;
  FArr1DRef CallE;
  FArr1DRef PutE;
  FArr1DRef CallA;
  FArr1DRef PutA;
};

// Five vectors of Points zeros each, indexed 1..Points.
TCurveVectors MakeCurveVectors(int32_t Points);

}  // namespace korvel
