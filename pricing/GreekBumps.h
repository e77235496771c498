#pragma once
// The revaluations behind vega and rho, shared by the Greeks of one set-up
// and those of many valued together.

#include <array>
#include <cstddef>
#include <exception>
#include <optional>
#include <string>

#include "platform/Exceptions.h"
#include "platform/Float.h"
#include "pricing/Greeks.h"
#include "pricing/LatticeLanes.h"
#include "pricing/PricingInputs.h"

namespace korvel::greek_bumps {

inline void CheckGreeksPeriods(const TPricingInputs& Inputs) {
  if (Inputs.Periods < 2) throw EMathError(std::string(kGreeksNeedPeriods));
}

// The slope between two revaluations per percentage point of the input.
inline Extended PerPoint(double high, double low, double inputHigh, double inputLow) {
  return fp::Mul(fp::Div(fp::Sub(high, low), fp::Sub(inputHigh, inputLow)), 0.01L);
}

// Vega and rho of a call and a put (index 0, 1): revaluations at the
// volatility and the rate moved either side, each slope handed to Take per
// percentage point. Prepare(k, Bumped) sets up revaluation k (0 and 1 the
// volatility up and down, 2 and 3 the rate) and values it or has it wait;
// Flush values those waiting; Values(k) gives both options' values.
//
// kGather: all four wait for one Flush, so that they can share passes. A
// failure of the rate's revaluations then waits until the vega is taken,
// so that the failures come in the order of the revaluations one by one.
template <bool kGather, class TPrepare, class TFlush, class TValues, class TTake>
void ForEachBump(const TPricingInputs& Inputs, TPrepare Prepare, TFlush Flush, TValues Values,
                 TTake Take) {
  const auto revalue = [&](size_t k, double TPricingInputs::*input, Extended moved) {
    TPricingInputs bumped = Inputs;
    bumped.*input = fp::ToDouble(moved);
    Prepare(k, bumped);
    return bumped.*input;
  };
  // A volatility bumped down to zero has a lattice without spread (whose
  // set-up fails when the rate equals the yield), and one bumped below zero
  // would price as its absolute value: at a volatility of the bump or less
  // the difference is taken forward, from the set-up itself, valued the
  // same way as the bumped one.
  const Extended volBump = kVolBumpPoints * 0.01L;
  const double vol = Inputs.Volatility;
  const double volUp = revalue(0, &TPricingInputs::Volatility, fp::Add(vol, volBump));
  const double volDown = vol > fp::ToDouble(volBump)
                             ? revalue(1, &TPricingInputs::Volatility, fp::Sub(vol, volBump))
                             : revalue(1, &TPricingInputs::Volatility, vol);

  const Extended rateBump = kRateBumpPoints * 0.01L;
  const double rate = Inputs.InterestRate;
  double rateUp = 0, rateDown = 0;
  const auto rates = [&] {
    rateUp = revalue(2, &TPricingInputs::InterestRate, fp::Add(rate, rateBump));
    rateDown = revalue(3, &TPricingInputs::InterestRate, fp::Sub(rate, rateBump));
  };
  std::exception_ptr rateFailure;
  if constexpr (kGather) {
    try {
      rates();
    } catch (...) {
      rateFailure = std::current_exception();
    }
  }
  Flush();
  for (size_t i = 0; i < 2; ++i)
    Take(&TGreeks::Vega, i, PerPoint(Values(0)[i], Values(1)[i], volUp, volDown));
  if (rateFailure) std::rethrow_exception(rateFailure);
  if constexpr (!kGather) rates();
  for (size_t i = 0; i < 2; ++i)
    Take(&TGreeks::Rho, i, PerPoint(Values(2)[i], Values(3)[i], rateUp, rateDown));
}

// The slots in a TLatticeLanes of the American call's and put's
// revaluations (index 0, 1), by revaluation k of ForEachBump.
using TAmericanBumps = std::array<std::array<std::optional<size_t>, 2>, 4>;

// Has revaluation k of the American call and put, those Choice has, wait
// in Lanes on Pricer's current set-up (or valued now, as Add does).
inline void AddAmericanBump(TLatticeLanes& Lanes, TBinomial& Pricer, TChoice Choice,
                            TAmericanBumps& Slots, size_t k) {
  for (size_t i = 0; i < 2; ++i)
    if (Choice.Includes(2 + i)) Slots[k][i] = Lanes.Add(Pricer, i == 0 ? CallPayoff : PutPayoff);
}

// The American call's and put's Greeks on Pricer's set-up (Inputs): delta,
// gamma and theta from their first nodes, read first, vega and rho from
// their revaluations, which Prepare and Flush have valued in Lanes at Slots
// (ForEachBump<true>). An option not valued reads 0.
template <class TPrepare, class TFlush>
std::array<TGreeks, 2> AmericanGreeks(const TBinomialEuropean& Pricer, const TPricingInputs& Inputs,
                                      const TFirstNodes& Call, const TFirstNodes& Put,
                                      const TLatticeLanes& Lanes, const TAmericanBumps& Slots,
                                      TPrepare Prepare, TFlush Flush) {
  std::array<TGreeks, 2> greeks{FromFirstNodes(Pricer, Call), FromFirstNodes(Pricer, Put)};
  ForEachBump<true>(
      Inputs, Prepare, Flush,
      [&](size_t k) {
        std::array<double, 2> values{};
        for (size_t i = 0; i < 2; ++i)
          if (Slots[k][i]) values[i] = Lanes.Price(*Slots[k][i]);
        return values;
      },
      [&](double TGreeks::*greek, size_t option, Extended perPoint) {
        greeks[option].*greek = fp::ToDouble(perPoint);
      });
  return greeks;
}

}  // namespace korvel::greek_bumps
