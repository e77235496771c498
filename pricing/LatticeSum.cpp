#include "pricing/LatticeSum.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "platform/Float.h"
#include "pricing/BinomialPasses.h"

namespace korvel {

namespace {

// Prices and values stay below 2^997, as the induction's fast form asks,
// so that neither pass can meet an overflow here.
constexpr Extended kLogLimit = 997 * 0.693147180559945309417L;
constexpr int32_t kPollEvery = 4096;

// The payoffs summed with their weights, and the weights themselves.
struct TSums {
  Extended Call = 0, Put = 0, Weight = 0;
  void Add(Extended w, Extended leaf, Extended strike) {
    Weight += w;
    if (leaf > strike)
      Call += w * (leaf - strike);
    else
      Put += w * (strike - leaf);
  }
};

}  // namespace

std::optional<std::array<double, 2>> EuropeanLatticeSum(const TBinomialEuropean& Pricer) {
  const int32_t n = Pricer.Periods();
  if (n < 1 || !passes::EuropeanCountInRange(passes::NodeCount(n))) return std::nullopt;
  const Extended S = Pricer.StockPrice(), K = Pricer.StrikePrice();
  const Extended u = Pricer.UpFactor(), d = Pricer.DownFactor();
  const Extended p = Pricer.ProbUp(), disc = Pricer.Discount();
  // Comparisons with a NaN are false: such set-ups go to the induction too.
  if (!(p > 0 && p < 1 && S > 0 && d > 0 && u > d && K >= 0 && disc > 0)) return std::nullopt;
  const Extended logS = std::log(S), logU = std::log(u), logD = std::log(d);
  // The highest price of the lattice is S u^n or, with u below 1, S; a value
  // is at most that plus K, grown by the discount where it exceeds 1.
  const Extended logHigh = logS + n * std::max(logU, 0.0L);
  // The limit itself, formed once: the same bits at every call.
  static const Extended kHighLimit = std::exp(kLogLimit);
  if (!(logHigh < kLogLimit && K < kHighLimit)) return std::nullopt;
  const Extended logDisc = std::log(disc);
  if (!(n * std::max(logDisc, 0.0L) + std::log(std::exp(logHigh) + K) < kLogLimit))
    return std::nullopt;

  const Extended q = 1.0L - p;
  const Extended upOdds = p / q, downOdds = q / p;
  const Extended upRatio = u / d, downRatio = d / u;
  // The weights relative to the largest, at node m: they fall on both sides
  // of it, so none overflows and those that underflow are negligible.
  const auto m = std::min(static_cast<int32_t>(std::floor((n + 1.0L) * p)), n);
  Extended leafM =
      S * std::pow(u, static_cast<Extended>(m)) * std::pow(d, static_cast<Extended>(n - m));
  if (!(leafM >= LDBL_MIN && leafM < kHighLimit))
    leafM = std::exp(logS + m * logU + (n - m) * logD);

  TWorkControl* const control = Pricer.WorkControl();
  const auto poll = [control](int32_t count) {
    if (control && count % kPollEvery == 0) control->CheckCancel();
  };
  poll(0);
  TSums sums;
  sums.Add(1, leafM, K);
  Extended w = 1, leaf = leafM;
  for (int32_t j = m; j < n && w != 0; ++j) {
    poll(j - m + 1);
    w = w * upOdds * static_cast<Extended>(n - j) / static_cast<Extended>(j + 1);
    leaf *= upRatio;
    sums.Add(w, leaf, K);
  }
  w = 1;
  leaf = leafM;
  for (int32_t j = m; j > 0 && w != 0; --j) {
    poll(m - j + 1);
    w = w * downOdds * static_cast<Extended>(j) / static_cast<Extended>(n - j + 1);
    leaf *= downRatio;
    sums.Add(w, leaf, K);
  }
  const Extended scale = std::pow(disc, static_cast<Extended>(n)) / sums.Weight;
  return std::array<double, 2>{static_cast<double>(sums.Call * scale),
                               static_cast<double>(sums.Put * scale)};
}

}  // namespace korvel
