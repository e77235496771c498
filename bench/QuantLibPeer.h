// An American put priced by QuantLib's binomial engine on a Cox-Ross-Rubinstein
// tree, the peer the benchmarks time our pricer against. Only the benchmarks
// use QuantLib.
#pragma once

#include <ql/exercise.hpp>
#include <ql/instruments/payoffs.hpp>
#include <ql/instruments/vanillaoption.hpp>
#include <ql/methods/lattices/binomialtree.hpp>
#include <ql/pricingengines/vanilla/binomialengine.hpp>
#include <ql/processes/blackscholesprocess.hpp>
#include <ql/quotes/simplequote.hpp>
#include <ql/settings.hpp>
#include <ql/termstructures/volatility/equityfx/blackconstantvol.hpp>
#include <ql/termstructures/yield/flatforward.hpp>
#include <ql/time/calendars/nullcalendar.hpp>
#include <ql/time/daycounters/actual360.hpp>

#include <cstdint>
#include <memory>

#include "bench/BenchInputs.h"

namespace korvel::bench {

// The put, with a quote for its volatility so that a solver can move it.
class TPeerPut {
 public:
  explicit TPeerPut(int32_t Steps, double Strike = kStrike) {
    namespace ql = QuantLib;
    const ql::Date today(17, ql::December, 2026);
    ql::Settings::instance().evaluationDate() = today;
    const ql::Actual360 basis;
    auto flat = [&](double rate) {
      return ql::Handle<ql::YieldTermStructure>(
          ql::ext::make_shared<ql::FlatForward>(today, rate, basis));
    };
    FVol = ql::ext::make_shared<ql::SimpleQuote>(kVolatility);
    const auto process = ql::ext::make_shared<ql::BlackScholesMertonProcess>(
        ql::Handle<ql::Quote>(ql::ext::make_shared<ql::SimpleQuote>(kStock)), flat(kDividend),
        flat(kRate),
        ql::Handle<ql::BlackVolTermStructure>(ql::ext::make_shared<ql::BlackConstantVol>(
            today, ql::NullCalendar(), ql::Handle<ql::Quote>(FVol), basis)));
    FEngine =
        ql::ext::make_shared<ql::BinomialVanillaEngine<ql::CoxRossRubinstein>>(process, Steps);
    FOption = std::make_unique<ql::VanillaOption>(
        ql::ext::make_shared<ql::PlainVanillaPayoff>(ql::Option::Put, Strike),
        ql::ext::make_shared<ql::AmericanExercise>(today, today + 90));
    FOption->setPricingEngine(FEngine);
  }

  // Builds the tree and values the option again.
  double Value() {
    FOption->recalculate();
    return FOption->NPV();
  }
  double Value(double Volatility) {
    FVol->setValue(Volatility);
    return Value();
  }

  // Another option on the same process and engine.
  void SetStrike(double Strike) {
    namespace ql = QuantLib;
    FOption = std::make_unique<ql::VanillaOption>(
        ql::ext::make_shared<ql::PlainVanillaPayoff>(ql::Option::Put, Strike), FOption->exercise());
    FOption->setPricingEngine(FEngine);
  }

 private:
  QuantLib::ext::shared_ptr<QuantLib::SimpleQuote> FVol;
  QuantLib::ext::shared_ptr<QuantLib::PricingEngine> FEngine;
  std::unique_ptr<QuantLib::VanillaOption> FOption;
};

}  // namespace korvel::bench
