#include "pricing/Greeks.h"

#include <optional>

#include "platform/Convert.h"
#include "platform/Float.h"
#include "pricing/GreekBumps.h"
#include "pricing/LatticeLanes.h"
#include "pricing/LatticeSum.h"

namespace korvel {

namespace {

constexpr TPayoffFunc kPayoffs[4] = {CallPayoff, PutPayoff, CallPayoff, PutPayoff};

using greek_bumps::CheckGreeksPeriods;
using greek_bumps::ForEachBump;

// Prices of the chosen options on the pricer's set-up, in the window's
// order; with Nodes, each valuation keeps its first rows.
void PriceChosen(TBinomial& pricer, TChoice choice, std::array<double, 4>& prices,
                 std::array<TFirstNodes, 4>* nodes) {
  // As the window does: a lattice that cannot fit fails before European
  // valuations that would take hours.
  if (choice.American) pricer.CheckSizes();
  for (size_t i = 0; i < 4; ++i) {
    if (!choice.Includes(i)) continue;
    if (i < 2) {
      if (nodes)
        pricer.EuropeanPrice(kPayoffs[i], prices[i], (*nodes)[i]);
      else
        pricer.EuropeanPrice(kPayoffs[i], prices[i]);
    } else {
      if (nodes)
        pricer.AmericanPrice(kPayoffs[i], prices[i], (*nodes)[i]);
      else
        pricer.AmericanPrice(kPayoffs[i], prices[i]);
    }
  }
}

}  // namespace

std::string GreeksDefinitions() {
  const auto points = [](double p) { return FloatToText(p, '.'); };
  return "  delta  per unit of stock price: the slope between the two nodes after one period\n"
         "  gamma  per unit of stock price squared: the change of the slopes between the three\n"
         "         nodes after two periods, over half their spread\n"
         "  theta  per year of time passing: the value two periods on at the spot (the middle\n"
         "         node with u = 1/d; with p = 1/2 the parabola through the three nodes, read\n"
         "         at the spot) less the value now, over two periods\n"
         "  vega   per percentage point of volatility: central difference of two revaluations\n"
         "         at the volatility +/- " +
         points(kVolBumpPoints) +
         " point (forward from the volatility itself where\n"
         "         it is " +
         points(kVolBumpPoints) +
         " % or below)\n"
         "  rho    per percentage point of the rate: central difference of two revaluations at\n"
         "         the rate +/- " +
         points(kRateBumpPoints) +
         " point\n"
         "  All with the same periods and approximation; they need at least 2 periods. A\n"
         "  European option's revaluation sums its payoffs over the lattice's last period,\n"
         "  weighted by their probabilities and discounted, which is the backward\n"
         "  induction's value in fewer steps (it may differ from it in the last digits).\n";
}

TGreeks FromFirstNodes(const TBinomialEuropean& Pricer, const TFirstNodes& Nodes) {
  using fp::Add;
  using fp::Div;
  using fp::Mul;
  using fp::Sub;
  const Extended S = Pricer.StockPrice();
  const Extended u = Pricer.UpFactor();
  const Extended d = Pricer.DownFactor();
  // The lattice's stock prices, formed as the pricer forms them.
  const double s10 = fp::ToDouble(Mul(d, S));
  const double s11 = fp::ToDouble(Mul(u, S));
  const double s20 = fp::ToDouble(Mul(d, s10));
  const double s21 = fp::ToDouble(Mul(u, s10));
  const double s22 = fp::ToDouble(Mul(u, s11));
  const double* v2 = Nodes.Row2;

  TGreeks g;
  g.Delta = fp::ToDouble(Div(Sub(Nodes.Row1[1], Nodes.Row1[0]), Sub(s11, s10)));
  const Extended lowSlope = Div(Sub(v2[1], v2[0]), Sub(s21, s20));
  const Extended highSlope = Div(Sub(v2[2], v2[1]), Sub(s22, s21));
  const Extended curvature = Div(Sub(highSlope, lowSlope), Sub(s22, s20));
  g.Gamma = fp::ToDouble(Mul(curvature, 2));
  // The parabola through row 2, anchored at the middle node, so that it
  // gives that node's value itself when the node is at the spot.
  const Extended offset = Sub(S, s21);
  const Extended later =
      Add(Add(v2[1], Mul(lowSlope, offset)), Mul(Mul(curvature, offset), Sub(S, s20)));
  g.Theta = fp::ToDouble(Div(Sub(later, Nodes.Row0), Mul(2, Pricer.TimeStep())));
  return g;
}

std::array<TGreeks, 2> EuropeanGreeks(const TBinomialEuropean& Pricer, const TPricingInputs& Inputs,
                                      const std::array<TFirstNodes, 2>& Nodes) {
  CheckGreeksPeriods(Inputs);
  std::array<TGreeks, 2> greeks{FromFirstNodes(Pricer, Nodes[0]), FromFirstNodes(Pricer, Nodes[1])};
  // The revaluations on a set-up of their own: Pricer stays on Inputs.
  TBinomialEuropean scratch;
  scratch.SetWorkControl(Pricer.WorkControl());
  const auto value = [&](const TPricingInputs& in) {
    scratch.SetParams(in);
    if (const auto sums = EuropeanLatticeSum(scratch)) return *sums;
    std::array<double, 2> values{};
    scratch.EuropeanPrice(CallPayoff, values[0]);
    scratch.EuropeanPrice(PutPayoff, values[1]);
    return values;
  };
  std::array<std::array<double, 2>, 4> values{};
  ForEachBump<false>(
      Inputs, [&](size_t k, const TPricingInputs& in) { values[k] = value(in); }, [] {},
      [&](size_t k) { return values[k]; },
      [&](double TGreeks::*greek, size_t option, Extended perPoint) {
        greeks[option].*greek = fp::ToDouble(perPoint);
      });
  return greeks;
}

TOptionResults ValueOptions(TBinomial& Pricer, const TPricingInputs& Inputs, TChoice Choice,
                            bool Greeks) {
  std::array<double, 4> prices{};
  std::array<TFirstNodes, 4> nodes{};
  // The set-up's own failures first (0 periods: a division by zero).
  Pricer.SetParams(Inputs);
  if (Greeks) CheckGreeksPeriods(Inputs);
  PriceChosen(Pricer, Choice, prices, Greeks ? &nodes : nullptr);

  TOptionResults results;
  for (size_t i = 0; i < 4; ++i)
    if (Choice.Includes(i)) results[i] = TOptionResult{prices[i], std::nullopt};
  if (!Greeks) return results;

  if (Choice.European) {
    const std::array<TGreeks, 2> european = EuropeanGreeks(Pricer, Inputs, {nodes[0], nodes[1]});
    for (size_t i = 0; i < 2; ++i)
      if (results[i]) results[i]->Greeks = european[i];
  }
  if (!Choice.American) return results;
  // The eight revaluations are small lattices of one period count: most
  // share vector passes, each lane with its own set-up, and the others are
  // valued as they are set up, as before.
  TLatticeLanes lanes(Pricer.WorkControl());
  greek_bumps::TAmericanBumps slots{};
  const std::array<TGreeks, 2> american = greek_bumps::AmericanGreeks(
      Pricer, Inputs, nodes[2], nodes[3], lanes, slots,
      [&](size_t k, const TPricingInputs& in) {
        Pricer.SetParams(in);
        // As PriceChosen does before its valuations.
        Pricer.CheckSizes();
        greek_bumps::AddAmericanBump(lanes, Pricer, Choice, slots, k);
      },
      [&] { lanes.Run(); });
  for (size_t i = 2; i < 4; ++i)
    if (results[i]) results[i]->Greeks = american[i - 2];
  return results;
}

}  // namespace korvel
