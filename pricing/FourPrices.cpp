#include "pricing/FourPrices.h"

#include <exception>

#include "platform/WorkerPool.h"

namespace korvel {

namespace {

// Below this many periods (about 6 ms of work) the second thread gains
// little, and on a busy machine its wait for a core can cost more than the
// valuations it would overlap.
constexpr int32_t kSideBySideFrom = 2000;

// The call and then the put, by Value, stopping at the first failure: the
// prices made and that failure.
struct TPair {
  int Done = 0;
  double Prices[2] = {};
  std::exception_ptr Failure;

  template <class TValue>
  void Run(TValue Value) noexcept {
    try {
      for (const TPayoffFunc payoff : {CallPayoff, PutPayoff}) {
        Value(payoff, Prices[Done], Done);
        ++Done;
      }
    } catch (...) {
      Failure = std::current_exception();
    }
  }
};

// EuropeanNodes, when not null, keeps the first rows of the European pair.
void Price(TBinomial& Pricer, const TPricingInputs& Inputs, double StockPrice, TFourPrices& Result,
           std::array<TFirstNodes, 2>* EuropeanNodes) {
  Result.Done = 0;
  Pricer.SetParams(Inputs, StockPrice);
  Pricer.CheckSizes();
  const auto european = [&](TPayoffFunc payoff, double& price, int index) {
    if (EuropeanNodes)
      Pricer.EuropeanPrice(payoff, price, (*EuropeanNodes)[static_cast<size_t>(index)]);
    else
      Pricer.EuropeanPrice(payoff, price);
  };
  const auto american = [&](TPayoffFunc payoff, double& price, int) {
    Pricer.AmericanPrice(payoff, price);
  };
  TPair pairs[2];
  if (Inputs.Periods >= kSideBySideFrom) {
    // The European pair here and the American pair on another core: the
    // two share the pricer's parameters, which they only read, and nothing
    // else (each keeps its own storage; the work control is shared and
    // thread-safe). When every thread of the pool is busy (the curve
    // engine's points), the wait runs the American pair here too.
    TTaskGroup other;
    other.Run([&] { pairs[1].Run(american); });
    pairs[0].Run(european);
    other.Wait();
  } else {
    pairs[0].Run(european);
    if (!pairs[0].Failure) pairs[1].Run(american);
  }
  // The prices and the failure of one after the other: the valuations
  // before the first failure in their order, then that failure.
  for (const TPair& pair : pairs) {
    for (int i = 0; i < pair.Done; ++i) Result.Prices[Result.Done++] = pair.Prices[i];
    if (pair.Failure) std::rethrow_exception(pair.Failure);
  }
}

}  // namespace

void PriceFour(TBinomial& Pricer, const TPricingInputs& Inputs, double StockPrice,
               TFourPrices& Result) {
  Price(Pricer, Inputs, StockPrice, Result, nullptr);
}

void PriceFour(TBinomial& Pricer, const TPricingInputs& Inputs, double StockPrice,
               TFourPrices& Result, std::array<TFirstNodes, 2>& EuropeanNodes) {
  Price(Pricer, Inputs, StockPrice, Result, &EuropeanNodes);
}

}  // namespace korvel
