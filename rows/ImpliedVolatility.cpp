#include "rows/ImpliedVolatility.h"

#include <algorithm>
#include <boost/math/tools/roots.hpp>
#include <cmath>
#include <cstdint>

#include "platform/Float.h"

namespace korvel::rows {

namespace {

constexpr double kVolTolerance = 1e-12;
constexpr double kPriceTolerance = 1e-12;

// The lattice of Inputs at another volatility.
void SetUpAt(TBinomial& pricer, TPricingInputs inputs, double volatility) {
  inputs.Volatility = volatility;
  pricer.SetParams(inputs);
}

// The Black-Scholes-Merton price and vega (per unit of volatility) of a
// European option: only a first guess, so plain arithmetic.
struct TClosedForm {
  double S, K, T, r, q;
  bool Call;
  static double Normal(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }
  double Price(double vol) const {
    const double w = vol * std::sqrt(T);
    const double d1 = (std::log(S / K) + (r - q) * T) / w + w / 2;
    const double d2 = d1 - w;
    const double fs = S * std::exp(-q * T), fk = K * std::exp(-r * T);
    return Call ? fs * Normal(d1) - fk * Normal(d2) : fk * Normal(-d2) - fs * Normal(-d1);
  }
  double Vega(double vol) const {
    const double w = vol * std::sqrt(T);
    const double d1 = (std::log(S / K) + (r - q) * T) / w + w / 2;
    return S * std::exp(-q * T) * std::sqrt(T) * std::exp(-d1 * d1 / 2) / std::sqrt(2 * M_PI);
  }
  bool Usable() const { return S > 0 && K > 0 && T > 0 && std::isfinite(S * K * T * r * q); }
};

// The closed form's implied volatility, where it has one in range.
std::optional<double> FirstGuess(const TClosedForm& f, double price) {
  if (!f.Usable()) return std::nullopt;
  const double low = f.Price(kLowestVol) - price, high = f.Price(kHighestVol) - price;
  if (!(low < 0 && high > 0)) return std::nullopt;
  boost::uintmax_t iterations = 100;
  const auto range = boost::math::tools::toms748_solve(
      [&](double vol) { return f.Price(vol) - price; }, kLowestVol, kHighestVol, low, high,
      [](double a, double b) { return b - a < 1e-6; }, iterations);
  return (range.first + range.second) / 2;
}

// The volatility's relative step that tells a price met at one volatility
// from a price met over a range: far beyond the search's tolerance, and
// still a change in the last bits of any price with a useful vega.
constexpr double kFlatProbe = 1e-6;

}  // namespace

namespace {
TImplied Solve(TBinomial& Pricer, const TPricingInputs& Inputs, size_t Option, double Price);
}  // namespace

TImplied SolveImplied(TBinomial& Pricer, const TPricingInputs& Inputs, size_t Option,
                      double Price) {
  TImplied result = Solve(Pricer, Inputs, Option, Price);
  // An answer between two volatilities is a change of sign: no flat stretch.
  if (!result.Volatility || !result.PriceThere) return result;
  // The lattice's price at a volatility; the same bits on both sides of the
  // answer mean a flat stretch that the price does not resolve.
  const bool american = Option >= 2;
  const TPayoffFunc payoff = Option % 2 == 0 ? CallPayoff : PutPayoff;
  const auto price = [&](double vol) {
    ++result.Valuations;
    SetUpAt(Pricer, Inputs, vol);
    double value = 0;
    if (american)
      Pricer.AmericanPrice(payoff, value);
    else
      Pricer.EuropeanPrice(payoff, value);
    return value;
  };
  const double found = *result.Volatility;
  const double at = *result.PriceThere;
  const double below = std::max(found * (1 - kFlatProbe), kLowestVol);
  const double above = std::min(found * (1 + kFlatProbe), kHighestVol);
  const bool flatBelow = below < found && price(below) == at;
  const bool flatAbove = above > found && price(above) == at;
  if (!flatBelow && !flatAbove) return result;

  // The ends of the flat stretch: each the range's end, or found by halving
  // between a volatility with the price and one without.
  const auto end = [&](double inside, double limit) {
    if (price(limit) == at) return limit;
    double outside = limit;
    for (int i = 0; i < 60 && std::fabs(outside - inside) > 1e-9 * inside; ++i) {
      const double middle = inside + (outside - inside) / 2;
      (price(middle) == at ? inside : outside) = middle;
    }
    return inside;
  };
  const double low = flatBelow ? end(below, kLowestVol) : found;
  const double high = flatAbove ? end(above, kHighestVol) : found;
  result.Volatility.reset();
  result.Range = std::make_pair(low, high);
  return result;
}

namespace {

TImplied Solve(TBinomial& Pricer, const TPricingInputs& Inputs, size_t Option, double Price) {
  TImplied result;
  const bool american = Option >= 2;
  const TPayoffFunc payoff = Option % 2 == 0 ? CallPayoff : PutPayoff;
  // The lattice price less Price; 0 where they agree to the tolerance, which
  // ends the search there.
  double valued = 0;
  std::pair<double, double> met{-1, 0};  // the last volatility that met it, and its price
  const auto excess = [&](double vol) {
    ++result.Valuations;
    SetUpAt(Pricer, Inputs, vol);
    if (american)
      Pricer.AmericanPrice(payoff, valued);
    else
      Pricer.EuropeanPrice(payoff, valued);
    const double gap = fp::ToDouble(fp::Sub(valued, Price));
    if (std::fabs(gap) > kPriceTolerance * std::fabs(Price)) return gap;
    met = {vol, valued};
    return 0.0;
  };
  // Where the search ends on a volatility that met the price, that price.
  const auto priceThere = [&](double vol) {
    return met.first == vol ? std::optional<double>(met.second) : std::nullopt;
  };

  const TClosedForm closed{Inputs.StockPrice,   Inputs.StrikePrice,   Inputs.MaturityTime,
                           Inputs.InterestRate, Inputs.DividendYield, Option % 2 == 0};
  double b = std::clamp(FirstGuess(closed, Price).value_or(0.3), kLowestVol, kHighestVol);
  double fb = excess(b);
  // Walk towards the price until it is passed: the first step as the closed
  // form's vega says, the next ones as the lattice's own slope says, each a
  // little longer so that it passes the price rather than stops short.
  const bool down = fb > 0;
  const double limit = down ? kLowestVol : kHighestVol;
  const double vega = closed.Usable() ? closed.Vega(b) : 0;
  double step = vega > 0 && std::isfinite(vega) ? std::fabs(fb) / vega : 0.1 * b;
  double a = b, fa = fb;
  while (fb != 0 && (fb > 0) == down) {
    if (b == limit) {
      // Nothing in range on this side: the price lies beyond what the
      // volatilities in range give, unless the other end passes it.
      const double atLimit = valued;
      a = down ? kHighestVol : kLowestVol;
      fa = excess(a);
      if (fa != 0 && (fa > 0) == down) {
        result.Lowest = down ? atLimit : valued;
        result.Highest = down ? valued : atLimit;
        return result;
      }
      break;
    }
    a = b;
    fa = fb;
    b = down ? std::max(a - 1.05 * step - 1e-9, limit) : std::min(a + 1.05 * step + 1e-9, limit);
    fb = excess(b);
    const double slope = (fb - fa) / (b - a);
    const double ahead = std::fabs(fb / slope);
    step = std::isfinite(ahead) && slope > 0 ? std::max(ahead, 0.5 * step) : 2 * step;
  }
  if (fb == 0 || fa == 0) {
    result.Volatility = fb == 0 ? b : a;
    result.PriceThere = priceThere(*result.Volatility);
    return result;
  }
  if (a > b) {
    std::swap(a, b);
    std::swap(fa, fb);
  }
  boost::uintmax_t iterations = 200;
  const auto range = boost::math::tools::toms748_solve(
      excess, a, b, fa, fb, [](double lo, double hi) { return hi - lo <= 2 * kVolTolerance; },
      iterations);
  result.Volatility = range.first + (range.second - range.first) / 2;
  result.PriceThere = priceThere(*result.Volatility);
  return result;
}

}  // namespace

}  // namespace korvel::rows
