#pragma once
// The last Calculate that completed: what it read, what it made, and the
// state of the boxes it read them from. Export Prices writes it, the Calc
// page marks its results stale by it, and the Details page lists its lattice.

#include <QStringList>
#include <array>

#include "pricing/PricingInputs.h"
#include "ui/PriceExport.h"
#include "ui/SensitivitiesView.h"

namespace korvel {

struct TLastCalculation {
  TPricingInputs Inputs;
  // European call, European put, American call, American put.
  std::array<double, 4> Prices{};
  TSensitivities Greeks;
  // The seven boxes' texts, the time unit and the approximation as they
  // stood when it completed: once they differ, its results are of the
  // previous inputs.
  QStringList InputState;

  TPriceExport Export() const { return {Inputs, Prices, std::nullopt, Greeks.Greeks}; }
};

}  // namespace korvel
