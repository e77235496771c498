#include "pricing/PassPlan.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <optional>

#include "pricing/VectorKernels.h"

namespace korvel::passes {

namespace {

// The fast forms need a finite strike (a finite payoff of finite prices
// except by overflow) and one of the library's payoffs.
TFastPayoff FastPayoff(const TLattice& L, TPayoffFunc Payoff) {
  if (!(std::fabs(L.K) <= DBL_MAX)) return TFastPayoff::None;
  if (Payoff == &CallPayoff) return TFastPayoff::Call;
  if (Payoff == &PutPayoff) return TFastPayoff::Put;
  return TFastPayoff::None;
}

// True when no value of an induction (European or American) can overflow: every price is
// a product of S and n factors u or d, each rounded up by at most 2^-53, a
// hold value is a convex combination of values below it shrunk by disc <= 1
// (up to three roundings of 2^-64), so every value stays below the largest
// exercise value times 1.01.
// The test is |S| growth^n 2 < 2^998 and |K| < 2^998, the first in binary
// logarithms: a few operations in double whose rounding is far below the
// margin of one in the exponent, and much cheaper than the power itself,
// which matters for small lattices.
bool ValuesCannotOverflow(const TLattice& L) {
  if (!(L.p >= 0 && L.p <= 1 && L.disc <= 1 && std::fabs(L.K) < 0x1p998)) return false;
  if (L.S == 0) return true;
  const double growth = std::max({std::fabs(L.u), std::fabs(L.d), 1.0});
  return std::log2(std::fabs(L.S)) + L.n * std::log2(growth) + 1 < 997;
}

// True when a put needs only the low prices of the lattice: one whose
// prices rise along the rows, with d <= 1 <= u, valued by the vector forms,
// and whose prices cannot overflow anywhere, so that the prices left out
// could raise no fault either. Nor can its values overflow, so the fast
// pass never turns to the checked one, which would read the prices left
// out.
bool LowPricesSuffice(const TLattice& L, const TPassPlan& Plan) {
  return Plan.Payoff == TFastPayoff::Put && Plan.PricesInRange && Plan.ValuesBounded && L.d <= 1 &&
         L.u >= 1 && vec::EuropeanApplies(L);
}

TInduction American(const TLattice& L, const TAmericanLayout& Layout, const TPassPlan& Plan,
                    int32_t& TileWidth) {
  if (!Plan.ValuesBounded) return TInduction::Tested;
  if (!Plan.Unit || !vec::AmericanApplies(L)) return TInduction::Plain;
  if (!vec::TilesApply(L, Layout, TileWidth)) return TInduction::VectorRows;
  return TInduction::VectorTiles;
}

}  // namespace

TPassPlan PlanValuation(const TLattice& L, TPayoffFunc Payoff, const TAmericanLayout* Layout,
                        const TPlanSwitches& Switches) {
  TPassPlan plan;
  plan.Payoff = FastPayoff(L, Payoff);
  plan.Unit = Switches.Unit;
  // The cheap tests first: the others take logarithms.
  plan.PricesInRange = plan.Unit && vec::PricesInRange(L);
  if (plan.Payoff == TFastPayoff::None) return plan;
  plan.ValuesBounded = ValuesCannotOverflow(L);
  if (!Layout) {
    plan.Induction = plan.Unit && plan.ValuesBounded && vec::EuropeanApplies(L)
                         ? TInduction::VectorRows
                         : TInduction::Plain;
    plan.PutPrefix = LowPricesSuffice(L, plan);
    return plan;
  }
  int32_t width = vec::TileWidth(*Layout, Switches.TileWidthLimit);
  plan.Induction = American(L, *Layout, plan, width);
  if (plan.Induction == TInduction::VectorTiles) {
    plan.TileWidth = width;
    plan.PutPrefix = LowPricesSuffice(L, plan);
  }
  return plan;
}

namespace {

// The plan of a lanes pass, when Applies(L) and the common conditions hold.
std::optional<TPassPlan> LanesPlan(const TLattice& L, TPayoffFunc Payoff,
                                   const TPlanSwitches& Switches,
                                   bool (*Applies)(const TLattice&)) {
  if (L.n >= 1 && L.n <= kLanesPeriodLimit && Switches.Unit) {
    TPassPlan plan;
    plan.Payoff = FastPayoff(L, Payoff);
    plan.Unit = Switches.Unit;
    plan.PricesInRange = vec::PricesInRange(L);
    if (plan.Payoff != TFastPayoff::None && plan.PricesInRange && Applies(L) &&
        ValuesCannotOverflow(L)) {
      plan.ValuesBounded = true;
      plan.Induction = TInduction::VectorLanes;
      return plan;
    }
  }
  return std::nullopt;
}

}  // namespace

TPassPlan PlanLanes(const TLattice& L, TPayoffFunc Payoff, const TPlanSwitches& Switches) {
  if (const auto plan = LanesPlan(L, Payoff, Switches, vec::AmericanApplies)) return *plan;
  const TAmericanLayout layout = TAmericanLayout::For(L.n >= 0 ? L.n : 0);
  return PlanValuation(L, Payoff, &layout, Switches);
}

TPassPlan PlanEuropeanLanes(const TLattice& L, TPayoffFunc Payoff, const TPlanSwitches& Switches) {
  if (const auto plan = LanesPlan(L, Payoff, Switches, vec::EuropeanApplies)) return *plan;
  return PlanValuation(L, Payoff, nullptr, Switches);
}

std::string Describe(const TPassPlan& Plan) {
  static constexpr const char* kPayoff[] = {"own payoff", "call", "put"};
  static constexpr const char* kInduction[] = {"checked",     "tested",    "plain",
                                               "vector rows", "tiles of ", "lanes"};
  std::string text = kPayoff[static_cast<int>(Plan.Payoff)];
  text += Plan.Unit ? std::string(", ") + Plan.Unit->Name : std::string(", plain products");
  if (Plan.PricesInRange) text += " in range";
  text += ", ";
  text += kInduction[static_cast<int>(Plan.Induction)];
  if (Plan.Induction == TInduction::VectorTiles) text += std::to_string(Plan.TileWidth);
  if (Plan.PutPrefix) text += ", put prefix";
  return text;
}

}  // namespace korvel::passes
