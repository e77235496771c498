#pragma once
// The Plot page's computation: the four option prices at each stock price of
// a range, up to a maximum.
//
// The points are independent, so they are priced on several workers (the
// calling thread and tasks on the shared worker pool), each with its own
// pricer, and committed in index order: every result, every
// partial state left by a failure and every message is the one the plain
// sequential loop (one pricer, i = Low..High) gives.

#include <cstdint>
#include <memory>

#include "platform/WorkControl.h"
#include "plot/CurveVectors.h"
#include "pricing/PricingInputs.h"

namespace korvel {

class TCurveEngine {
 public:
  // Threads workers (at least 1) including the calling thread; 0 means one
  // per core. The helpers run on the shared pool as far as its threads are
  // free, so more workers than cores add no threads.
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

}  // namespace korvel
