#include "rows/ImpliedVolatility.h"

#include <algorithm>
#include <boost/math/tools/roots.hpp>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "platform/Exceptions.h"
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

// The step either side of an answer at which the price must differ from
// the one asked beyond its rounding: 1e-6 points of volatility. Where it does
// not, the price does not tell the answer from its neighbours.
constexpr double kNeighbour = 1e-8;

// The most a price of the lattice can give for any volatility: the stock
// less its dividends or the discounted strike for a European option, the
// stock or the strike for an American one.
double UpperBound(const TPricingInputs& in, size_t option) {
  const bool call = option % 2 == 0;
  if (option >= 2) return call ? in.StockPrice : in.StrikePrice;
  const long double t = in.MaturityTime;
  return call ? static_cast<double>(in.StockPrice * std::exp(-in.DividendYield * t))
              : static_cast<double>(in.StrikePrice * std::exp(-in.InterestRate * t));
}

}  // namespace

double PriceRounding(double Price) {
  const double magnitude = std::fabs(Price);
  return std::max(kPriceTolerance * magnitude,
                  2 * (std::nextafter(magnitude, HUGE_VAL) - magnitude));
}

namespace {
TImplied Solve(TBinomial& Pricer, const TPricingInputs& Inputs, size_t Option, double Price);
}  // namespace

TImplied SolveImplied(TBinomial& Pricer, const TPricingInputs& Inputs, size_t Option,
                      double Price) {
  // No volatility reaches the bound; the p = 1/2 lattice would otherwise ask
  // for ever more periods in search of one.
  if (Inputs.Kind == kKindEqualProbability) {
    if (const double bound = UpperBound(Inputs, Option); Price >= bound) {
      TImplied beyond;
      beyond.Bound = bound;
      return beyond;
    }
  }
  TImplied result = Solve(Pricer, Inputs, Option, Price);
  if (!result.Volatility) return result;
  const bool american = Option >= 2;
  const TPayoffFunc payoff = Option % 2 == 0 ? CallPayoff : PutPayoff;
  const double rounding = PriceRounding(Price);
  // Whether the lattice gives Price at a volatility, to its rounding.
  const auto gives = [&](double vol) {
    ++result.Valuations;
    SetUpAt(Pricer, Inputs, vol);
    double value = 0;
    if (american)
      Pricer.AmericanPrice(payoff, value);
    else
      Pricer.EuropeanPrice(payoff, value);
    return std::fabs(fp::ToDouble(fp::Sub(value, Price))) <= rounding;
  };
  const double found = *result.Volatility;
  const double below = std::max(found - kNeighbour, kLowestVol);
  const double above = std::min(found + kNeighbour, kHighestVol);
  const bool flatBelow = below < found && gives(below);
  const bool flatAbove = above > found && gives(above);
  if (!flatBelow && !flatAbove) return result;

  // The ends of the stretch that gives the price: steps outward, each twice
  // the last, until one does not give it or the range ends; then halving
  // between the last that gives it and the first that does not.
  const auto end = [&](double inside, double limit) {
    double step = 2 * kNeighbour, outside = inside;
    for (;;) {
      const double next =
          inside < limit ? std::min(inside + step, limit) : std::max(inside - step, limit);
      if (!gives(next)) {
        outside = next;
        break;
      }
      inside = next;
      if (next == limit) return limit;
      step *= 2;
    }
    for (int i = 0; i < 80 && std::fabs(outside - inside) > 1e-9 * inside; ++i) {
      const double middle = inside + (outside - inside) / 2;
      (gives(middle) ? inside : outside) = middle;
    }
    return inside;
  };
  const double low = flatBelow ? end(below, kLowestVol) : found;
  const double high = flatAbove ? end(above, kHighestVol) : found;
  result.Volatility.reset();
  result.PriceThere.reset();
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

  // The p = 1/2 lattice takes volatilities only up to a bound that grows
  // with its periods: the search stays below it, and a price beyond what
  // the lattice gives there asks for the periods of the volatility that
  // would give it.
  const auto takes = [&](double vol) {
    try {
      SetUpAt(Pricer, Inputs, vol);
      return true;
    } catch (const EMathError& e) {
      if (!std::string_view(e.what()).starts_with(kHalfLatticeNeeds)) throw;
      return false;
    }
  };
  double top = kHighestVol;
  if (Inputs.Kind == kKindEqualProbability && !takes(top)) {
    double low = kLowestVol;
    if (!takes(low)) SetUpAt(Pricer, Inputs, low);  // its refusal
    for (int i = 0; i < 200 && std::nextafter(low, top) < top; ++i) {
      const double middle = low + (top - low) / 2;
      (takes(middle) ? low : top) = middle;
    }
    top = low;
  }

  const TClosedForm closed{Inputs.StockPrice,   Inputs.StrikePrice,   Inputs.MaturityTime,
                           Inputs.InterestRate, Inputs.DividendYield, Option % 2 == 0};
  const std::optional<double> guess = FirstGuess(closed, Price);
  double b = std::clamp(guess.value_or(0.3), kLowestVol, top);
  double fb = excess(b);
  // Walk towards the price until it is passed: the first step as the closed
  // form's vega says, the next ones as the lattice's own slope says, each a
  // little longer so that it passes the price rather than stops short.
  const bool down = fb > 0;
  const double limit = down ? kLowestVol : top;
  const double vega = closed.Usable() ? closed.Vega(b) : 0;
  double step = vega > 0 && std::isfinite(vega) ? std::fabs(fb) / vega : 0.1 * b;
  double a = b, fa = fb;
  while (fb != 0 && (fb > 0) == down) {
    if (b == limit) {
      if (!down && top < kHighestVol) {
        // Above what this lattice gives: the refusal names the periods of
        // the volatility the closed form says gives the price.
        SetUpAt(Pricer, Inputs, guess && *guess > top ? *guess : std::min(top * 1.25, kHighestVol));
        throw EMathError(HalfLatticeRefusal(Inputs.Periods + 1));  // not reached
      }
      // Nothing in range on this side: the price lies beyond what the
      // volatilities in range give, unless the other end passes it.
      const double atLimit = valued;
      a = down ? top : kLowestVol;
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
