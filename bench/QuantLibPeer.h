// The options QuantLib's binomial engine prices on a Cox-Ross-Rubinstein tree,
// the peers the benchmarks time our pricer against: an American put, and the
// four options of a row. Only the benchmarks use QuantLib.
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

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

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

namespace korvel::bench {

// The four options of a row (European call and put, American call and put)
// on one process and one binomial engine, its stock price and volatility
// quotes moved per row. The options of each strike are made once, so that
// the peer's time is its valuations alone.
class TPeerFour {
 public:
  explicit TPeerFour(int32_t Steps) {
    namespace ql = QuantLib;
    FToday = ql::Date(17, ql::December, 2026);
    ql::Settings::instance().evaluationDate() = FToday;
    const ql::Actual360 basis;
    auto flat = [&](double rate) {
      return ql::Handle<ql::YieldTermStructure>(
          ql::ext::make_shared<ql::FlatForward>(FToday, rate, basis));
    };
    FSpot = ql::ext::make_shared<ql::SimpleQuote>(kStock);
    FVol = ql::ext::make_shared<ql::SimpleQuote>(kVolatility);
    const auto process = ql::ext::make_shared<ql::BlackScholesMertonProcess>(
        ql::Handle<ql::Quote>(FSpot), flat(kDividend), flat(kRate),
        ql::Handle<ql::BlackVolTermStructure>(ql::ext::make_shared<ql::BlackConstantVol>(
            FToday, ql::NullCalendar(), ql::Handle<ql::Quote>(FVol), basis)));
    FEngine =
        ql::ext::make_shared<ql::BinomialVanillaEngine<ql::CoxRossRubinstein>>(process, Steps);
  }

  // The sum of the four prices of a row.
  double Value(double Spot, double Strike, double Volatility) {
    FSpot->setValue(Spot);
    FVol->setValue(Volatility);
    double sum = 0;
    for (const auto& option : Options(Strike)) sum += option->NPV();
    return sum;
  }

 private:
  using TOptions = std::array<std::unique_ptr<QuantLib::VanillaOption>, 4>;
  TOptions& Options(double Strike) {
    namespace ql = QuantLib;
    for (auto& [strike, options] : FByStrike)
      if (strike == Strike) return options;
    TOptions options;
    const auto european = ql::ext::make_shared<ql::EuropeanExercise>(FToday + 90);
    const auto american = ql::ext::make_shared<ql::AmericanExercise>(FToday, FToday + 90);
    for (size_t i = 0; i < 4; ++i) {
      options[i] = std::make_unique<ql::VanillaOption>(
          ql::ext::make_shared<ql::PlainVanillaPayoff>(
              i % 2 == 0 ? ql::Option::Call : ql::Option::Put, Strike),
          i < 2 ? ql::ext::shared_ptr<ql::Exercise>(european)
                : ql::ext::shared_ptr<ql::Exercise>(american));
      options[i]->setPricingEngine(FEngine);
    }
    return FByStrike.emplace_back(Strike, std::move(options)).second;
  }

  QuantLib::Date FToday;
  QuantLib::ext::shared_ptr<QuantLib::SimpleQuote> FSpot, FVol;
  QuantLib::ext::shared_ptr<QuantLib::PricingEngine> FEngine;
  std::vector<std::pair<double, TOptions>> FByStrike;
};

}  // namespace korvel::bench
