// The plan of a valuation: which path the planner picks for a lattice and
// the switches, and that every path a plan can name gives the same bits.

#include "hwy/targets.h"
#include "platform/Float.h"
#include "pricing/BinomialPasses.h"
#include "pricing/VectorKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace korvel {
namespace {

using passes::TFastPayoff;
using passes::TInduction;
using passes::TLattice;
using passes::TPassPlan;

// The emulated unit: every machine has it, and the planner treats all units
// alike.
const passes::vec::TKernels* Unit() {
  // The list is taken to run from the widest unit at the front to the emulated one at the back;
  // HighwaysChoiceIsTheDefault reads the other end of it.
  return passes::vec::Available().back();
}

// A lattice of n periods around S = K = 20, moving by 2^-7.
TLattice Near(int32_t n) {
  // With equal weights the expected factor of a period is 0.5 * (1 + 2^-7) + 0.5 * (1 - 2^-7) = 1,
  // so before discounting the expected price stays at 20. The factors are exact doubles, so no
  // rounding enters with the lattice itself.
  return {20, 20, 1 + 0x1p-7, 1 - 0x1p-7, 0.5, 1 - 0x1p-14, n};
}
// The lattice comes in by value, so the caller's copy is unchanged and calls can be nested to
// change two fields.
TLattice With(TLattice L, double TLattice::*Field, double Value) {
  L.*Field = Value;
  return L;
}

// Pays what a call pays, but is a different function. The planner has only the pointer to go by,
// so a payoff it does not know gets TInduction::Checked even when its values are ordinary.
double OwnPayoff(double Spot, double Strike) {
  return Spot > Strike ? Spot - Strike : 0;
}

// Name to TileLimit are what the planner is given, the rest is the plan expected of it. The range
// rules keep a margin: S = 2^996 grows over 300 up moves by about 2^3.4, to 2^999.4, still far
// below 2^1024, yet PricesInRange is expected false.
struct TPlanCase {
  const char* Name;
  TLattice L;
  TPayoffFunc Payoff;
  bool American;
  bool Vectors;  // the switches allow a unit
  // An upper bound on the width, not a request for tiles: a plan without tiles has TileWidth 0
  // whatever the limit.
  int32_t TileLimit;
  TInduction Induction;
  bool PricesInRange;
  bool PutPrefix;
  int32_t TileWidth;
};

// Without this, GoogleTest would print a failing parameter as raw bytes.
std::ostream& operator<<(std::ostream& os, const TPlanCase& c) {
  return os << c.Name;
}

// n = 2000 is several segments (tiles may apply); n = 300 is one.
const TPlanCase kPlans[] = {
    {"EuropeanCall", Near(300), CallPayoff, false, true, 256, TInduction::VectorRows, true, false,
     0},
    {"EuropeanPutTakesThePrefix", Near(300), PutPayoff, false, true, 256, TInduction::VectorRows,
     true, true, 0},
    {"EuropeanPutWithoutVectors", Near(300), PutPayoff, false, false, 256, TInduction::Plain, false,
     false, 0},
    {"OwnPayoffIsChecked", Near(300), OwnPayoff, false, true, 256, TInduction::Checked, true, false,
     0},
    {"InfiniteStrikeIsChecked", With(Near(300), &TLattice::K, HUGE_VAL), CallPayoff, true, true,
     256, TInduction::Checked, true, false, 0},
    {"TinyWeightIsPlain", With(Near(300), &TLattice::p, 0x1p-60), PutPayoff, false, true, 256,
     TInduction::Plain, true, false, 0},
    {"ValuesMayOverflowEuropean", With(Near(300), &TLattice::S, 0x1p996), CallPayoff, false, true,
     256, TInduction::Plain, false, false, 0},
    {"ValuesMayOverflowAmerican", With(Near(300), &TLattice::S, 0x1p996), CallPayoff, true, true,
     256, TInduction::Tested, false, false, 0},
    {"TinyPricesOutOfRange", With(Near(300), &TLattice::S, 0x1p-880), PutPayoff, false, true, 256,
     TInduction::VectorRows, false, false, 0},
    {"AmericanOneSegmentRows", Near(300), PutPayoff, true, true, 256, TInduction::VectorRows, true,
     false, 0},
    {"AmericanPutTiles", Near(2000), PutPayoff, true, true, 256, TInduction::VectorTiles, true,
     true, 256},
    {"AmericanCallTilesNoPrefix", Near(2000), CallPayoff, true, true, 256, TInduction::VectorTiles,
     true, false, 256},
    {"NarrowTiles", Near(2000), PutPayoff, true, true, 16, TInduction::VectorTiles, true, true, 16},
    {"AmericanWithoutVectors", Near(2000), PutPayoff, true, false, 256, TInduction::Plain, false,
     false, 0},
    {"FallingPricesNoTiles",
     With(With(Near(2000), &TLattice::u, 1 - 0x1p-7), &TLattice::d, 1 + 0x1p-7), PutPayoff, true,
     true, 256, TInduction::VectorRows, true, false, 0},
    {"TinyStrikeAmericanIsPlain", With(Near(300), &TLattice::K, 0x1p-950), PutPayoff, true, true,
     256, TInduction::Plain, true, false, 0},
};

class PassPlanTest : public testing::TestWithParam<TPlanCase> {};

TEST_P(PassPlanTest, PlanChosen) {
  const TPlanCase& c = GetParam();
  // The layout is built for both styles, but only an American case passes it on. A null layout is
  // how the planner is told that the option is European, so it must not be handed over for the
  // European cases.
  const passes::TAmericanLayout layout = passes::TAmericanLayout::For(c.L.n);
  const TPassPlan plan = passes::PlanValuation(c.L, c.Payoff, c.American ? &layout : nullptr,
                                               {c.Vectors ? Unit() : nullptr, c.TileLimit});
  // The checks below do not stop at the first failure; the trace puts the whole plan beside each
  // field that is wrong.
  SCOPED_TRACE(passes::Describe(plan));
  EXPECT_EQ(plan.Unit, c.Vectors ? Unit() : nullptr);
  EXPECT_EQ(plan.Induction, c.Induction);
  EXPECT_EQ(plan.PricesInRange, c.PricesInRange);
  EXPECT_EQ(plan.PutPrefix, c.PutPrefix);
  EXPECT_EQ(plan.TileWidth, c.TileWidth);
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Plans, PassPlanTest, testing::ValuesIn(kPlans),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// The process-wide switches reach the planner, and only through it.
TEST(PassPlan, SwitchesFeedThePlanner) {
  passes::vec::TSwitches switches;
  const TLattice L = Near(300);
  switches.Allow(false);
  // Called without the last argument, the planner takes its options from the switches; without a
  // layout it plans a European option.
  EXPECT_EQ(passes::PlanValuation(L, CallPayoff).Unit, nullptr);
  switches.Allow(true).Use(Unit());
  EXPECT_EQ(passes::PlanValuation(L, CallPayoff).Unit, Unit());
  // Needs 2000 periods: a lattice of 300 is a single segment and gets no tiles, so the limit would
  // not show in its plan.
  const passes::TAmericanLayout layout = passes::TAmericanLayout::For(2000);
  switches.LimitTileWidth(16);
  EXPECT_EQ(passes::PlanValuation(Near(2000), PutPayoff, &layout).TileWidth, 16);
}

// Without a choice of its own the planner takes the unit Highway's dispatch
// would call, so Highway's test switch narrows it too; the emulated unit
// alone means the plain passes.
TEST(PassPlan, HighwaysChoiceIsTheDefault) {
  // Highway's override holds for the whole process. The destructor lifts it (0 means no override)
  // even when the test leaves early, so later tests see the machine's real targets again.
  struct TRestore {
    ~TRestore() { hwy::SetSupportedTargetsForTest(0); }
  } restore;
  passes::vec::TSwitches switches;
  // Drops any unit chosen through the switches; otherwise that choice would hide what Highway's
  // dispatch reports.
  switches.Use(nullptr);
  hwy::SetSupportedTargetsForTest(HWY_EMU128);
  EXPECT_EQ(passes::PlanValuation(Near(300), CallPayoff).Unit, nullptr);
  const passes::vec::TKernels* widest = passes::vec::Available().front();
  // Targets are bits of one mask, so the emulated unit stays allowed beside the widest.
  hwy::SetSupportedTargetsForTest(widest->Target | HWY_EMU128);
  // On a machine whose widest unit is the emulated one this is the same situation as above, and
  // the plain passes are expected again.
  EXPECT_EQ(passes::PlanValuation(Near(300), CallPayoff).Unit,
            widest->Target == HWY_EMU128 ? nullptr : widest);
}

// Describe sees only the plan, so the kind of payoff has to be recorded there too. The texts are
// fixed exactly because the value test relies on them to tell which plan gave wrong bits.
TEST(PassPlan, DescribeNamesThePath) {
  const passes::TAmericanLayout layout = passes::TAmericanLayout::For(2000);
  const TPassPlan plan = passes::PlanValuation(Near(2000), PutPayoff, &layout, {Unit(), 256});
  EXPECT_EQ(passes::Describe(plan), "put, EMU128 in range, tiles of 256, put prefix");
  EXPECT_EQ(passes::Describe(passes::PlanValuation(Near(10), OwnPayoff, nullptr, {nullptr, 256})),
            "own payoff, plain products, checked");
}

// One valuation run with a given plan, as the pricers run it.
double Value(const TLattice& L, TPayoffFunc Payoff, bool American, const TPassPlan& Plan) {
  passes::TRowPoll poll(nullptr, L.n);
  // A row after n moves has n + 1 prices. The cast comes before the addition so that the sum is
  // not formed in 32 bits.
  const auto size = static_cast<size_t>(L.n) + 1;
  if (!American) {
    std::vector<double> expiry(size), work(size);
    bool whole = true;
    // The expiry prices must be built before the induction reads them, and with the same plan.
    passes::BuildExpiryRow(L, Plan, expiry.data(), poll, whole);
    return passes::European(L, Plan, Payoff, expiry.data(), work.data(), poll);
  }
  const passes::TAmericanLayout layout = passes::TAmericanLayout::For(L.n);
  std::vector<double> checkpoints(layout.Checkpoints()), buffer(layout.Buffer()),
      values(layout.ValueRows());
  bool whole = true;
  // The result of this pass goes to TAmericanRows together with the same checkpoints and buffer,
  // so the two steps must keep this order and share one layout and one plan. The vectors own the
  // storage and have to outlive the rows.
  const int32_t built =
      passes::BuildCheckpoints(L, layout, Plan, checkpoints.data(), buffer.data(), poll, whole);
  passes::TAmericanRows rows(L, layout, Plan, checkpoints.data(), buffer.data(), values.data(),
                             built);
  return passes::American(L, Plan, Payoff, rows, poll);
}

// The plans a valuation could be given in place of the planner's: each unit,
// and each step down from the planner's choice to the plain passes. A pass
// that misreads a field of the plan gives different bits here.
std::vector<TPassPlan> Alternatives(const TPassPlan& Planned) {
  // With k units available, a plan of tiles gives k + 4 alternatives, one of vector rows k + 3 and
  // a plain one k + 2; any other induction gives just the k units.
  std::vector<TPassPlan> plans;
  for (const passes::vec::TKernels* unit : passes::vec::Available()) {
    TPassPlan p = Planned;
    p.Unit = unit;
    plans.push_back(p);
  }
  // The conditions below are separate on purpose: each step changes p so that the next condition
  // holds, and a plan of tiles goes down through rows and plain to checked.
  TPassPlan p = Planned;
  if (p.Induction == TInduction::VectorTiles) {
    p.Induction = TInduction::VectorRows;
    // The width belongs to the tiles and has to go back to 0 with them.
    p.TileWidth = 0;
    p.PutPrefix = false;
    plans.push_back(p);
  }
  if (p.Induction == TInduction::VectorRows) {
    // The unit stays in the plan here: a plain induction can still be planned with a unit and
    // prices in range, as TinyWeightIsPlain shows.
    p.Induction = TInduction::Plain;
    p.PutPrefix = false;
    plans.push_back(p);
  }
  if (p.Induction == TInduction::Plain) {
    // These are the settings the planner itself gives when the switches allow no unit.
    p.Unit = nullptr;
    p.PricesInRange = false;
    plans.push_back(p);
    p.Induction = TInduction::Checked;
    plans.push_back(p);
  }
  return plans;
}

// Reference prices, the same bits from the plain passes and every unit.
struct TValueCase {
  const char* Name;
  TLattice L;
  bool Put, American;
  // Written in hexadecimal so that the literal fixes the exact bits.
  double Value;
};

class PlannedValueTest : public testing::TestWithParam<TValueCase> {};

TEST_P(PlannedValueTest, EveryPlanGivesTheSameBits) {
  const TValueCase& c = GetParam();
  const TPayoffFunc payoff = c.Put ? PutPayoff : CallPayoff;
  const passes::TAmericanLayout layout = passes::TAmericanLayout::For(c.L.n);
  // The two limits give different tile widths where the plan has tiles; the price must not depend
  // on them.
  for (int32_t limit : {256, 16}) {
    const TPassPlan planned =
        passes::PlanValuation(c.L, payoff, c.American ? &layout : nullptr, {Unit(), limit});
    for (const TPassPlan& plan : Alternatives(planned)) {
      const double value = Value(c.L, payoff, c.American, plan);
      // Compares representations, since == would let -0 pass for 0. The message uses the notation
      // of kValues, so the digits can be compared directly.
      EXPECT_TRUE(fp::SameBits(value, c.Value)) << std::hexfloat << value << " instead of "
                                                << c.Value << " with " << passes::Describe(plan);
    }
  }
}

// The up and down factors trade places. At p = 1/2 this is the same lattice mirrored, so its
// prices differ from those of Near(2000) only in the last digits, through rounding in another
// order.
const TLattice kFalling =
    With(With(Near(2000), &TLattice::u, 1 - 0x1p-7), &TLattice::d, 1 + 0x1p-7);
// Far from the strike, the values can be checked by hand. The American put is exercised at once
// for 20 - 5 = 15, which is 0x1.ep+3; the European put is about 15 * (1 - 2^-14)^1000 = 14.11.
const TLattice kLowSpot = With(Near(1000), &TLattice::S, 5);

// At S = K and an expected factor of 1, a European call and put are worth the same, so their
// entries differ only in the last two hexadecimal digits, by rounding.
const TValueCase kValues[] = {
    {"SmallEuropeanCall", Near(300), false, false, 0x1.0f638bd657ad3p+0},
    {"SmallEuropeanPut", Near(300), true, false, 0x1.0f638bd657abcp+0},
    {"SmallAmericanCall", Near(300), false, true, 0x1.10500a23564ecp+0},
    {"SmallAmericanPut", Near(300), true, true, 0x1.1050153a1a263p+0},
    {"SegmentsEuropeanCall", Near(2000), false, false, 0x1.3a362bec6d9cep+1},
    {"SegmentsEuropeanPut", Near(2000), true, false, 0x1.3a362bec6d9b2p+1},
    {"SegmentsAmericanCall", Near(2000), false, true, 0x1.44fd3c1fd28eap+1},
    {"SegmentsAmericanPut", Near(2000), true, true, 0x1.44fe2a5f849fdp+1},
    {"FallingEuropeanCall", kFalling, false, false, 0x1.3a362bec6d9ep+1},
    {"FallingEuropeanPut", kFalling, true, false, 0x1.3a362bec6d998p+1},
    {"FallingAmericanCall", kFalling, false, true, 0x1.44fd3c1fd28f1p+1},
    {"FallingAmericanPut", kFalling, true, true, 0x1.44fe2a5f849f1p+1},
    {"LowSpotEuropeanCall", kLowSpot, false, false, 0x1.e917ddd7a593fp-29},
    {"LowSpotEuropeanPut", kLowSpot, true, false, 0x1.c39414820ef2fp+3},
    {"LowSpotAmericanCall", kLowSpot, false, true, 0x1.e97c31a9c4e42p-29},
    {"LowSpotAmericanPut", kLowSpot, true, true, 0x1.ep+3},
};

INSTANTIATE_TEST_SUITE_P(Values, PlannedValueTest, testing::ValuesIn(kValues),
                         [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
}  // namespace korvel
