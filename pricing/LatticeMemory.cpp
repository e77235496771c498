/*
 * Estimates a lattice's memory from its period count, and searches for the largest count that
 * passes a pricer's checks.
 */
#include "pricing/LatticeMemory.h"

#include <cmath>
#include <exception>

#include "pricing/Binomial.h"

namespace korvel {

double LatticeBytes(int32_t Periods) {
  const double n = Periods > 0 ? double(Periods) : 0.0;
  return 1.4 * n * std::sqrt(n) * sizeof(double);
}

int32_t MostPeriodsThatFit(int32_t High) {
  // The pricer's own check decides; set-ups allocate nothing.
  TBinomial probe;
  const auto fits = [&probe](int32_t periods) {
    try {
      probe.SetParams(20, 20, 0.3, 0.05, 0.25, 0.05, periods, 0);
      probe.CheckSizes();
      return true;
    } catch (const std::exception&) {
      return false;
    }
  };
  if (High <= 0) return 0;
  if (fits(High)) return High;
  int32_t low = 0;
  // High has failed and low has passed or is 0, which assumes larger counts fail too. If 6 is the
  // most, 0 and 10 narrow through 5, 7 and 6 to 6.
  while (High - low > 1) {
    const int32_t middle = low + (High - low) / 2;
    (fits(middle) ? low : High) = middle;
  }
  return low;
}

}  // namespace korvel
