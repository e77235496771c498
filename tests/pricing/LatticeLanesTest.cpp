// Several American and European valuations at once across the vector
// lanes, on every unit this processor runs (the emulated one on any
// machine): each lane's value and first nodes have the bits of the
// valuation on its own, by the plain passes, whatever its neighbours are;
// the valuations that cannot share a pass are valued on their own; cancel
// and progress work as for one valuation.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/Float.h"
#include "platform/WorkControl.h"
#include "pricing/Binomial.h"
#include "pricing/LatticeLanes.h"
#include "pricing/PassPlan.h"
#include "pricing/VectorKernels.h"
#include "tests/pricing/BinomialTestSupport.h"
#include "tests/pricing/VectorPaths.h"

namespace korvel {
namespace {

using fp::SameBits;
using testing_support::InFull;
using testing_support::Inputs;
using testing_support::Set;

struct TValued {
  double Price = 0;
  TFirstNodes Nodes;
};

// The valuation on its own, by the plain passes: the extended-format
// formulas themselves.
TValued Alone(const Inputs& in, TPayoffFunc payoff) {
  passes::vec::TSwitches plain;
  plain.Allow(false);
  TBinomial pricer;
  Set(pricer, in);
  TValued v;
  pricer.AmericanPrice(payoff, v.Price, v.Nodes);
  return v;
}

// The European valuation on its own, by the plain passes.
TValued EuropeanAlone(const Inputs& in, TPayoffFunc payoff) {
  passes::vec::TSwitches plain;
  plain.Allow(false);
  TBinomial pricer;
  Set(pricer, in);
  TValued v;
  pricer.EuropeanPrice(payoff, v.Price, v.Nodes);
  return v;
}

void ExpectSame(const TValued& alone, double price, const TFirstNodes& nodes,
                const std::string& what) {
  EXPECT_TRUE(SameBits(price, alone.Price))
      << what << std::hexfloat << ": " << price << " instead of " << alone.Price;
  const double got[6] = {nodes.Row0,    nodes.Row1[0], nodes.Row1[1],
                         nodes.Row2[0], nodes.Row2[1], nodes.Row2[2]};
  const double want[6] = {alone.Nodes.Row0,    alone.Nodes.Row1[0], alone.Nodes.Row1[1],
                          alone.Nodes.Row2[0], alone.Nodes.Row2[1], alone.Nodes.Row2[2]};
  for (int k = 0; k < 6; ++k)
    EXPECT_TRUE(SameBits(got[k], want[k]))
        << what << std::hexfloat << ": node " << k << " " << got[k] << " instead of " << want[k];
}

// Set-ups of one period count that differ in everything else: at, deep in
// and deep out of the money, tiny and huge prices, low and high volatility,
// rates above and below the yield, both approximations.
std::vector<Inputs> Family(int32_t n) {
  std::vector<Inputs> family;
  const auto add = [&](double S, double K, double sigma, double r, double q, double T,
                       int32_t kind) {
    family.push_back({S, K, sigma, r, T, q, n, kind});
  };
  for (int32_t kind : {kKindUpTimesDownIsOne, kKindEqualProbability}) {
    add(20, 20, 0.3, 0.05, 0.05, 0.25, kind);
    add(20, 2000, 0.25, 0.03, 0.0, 1, kind);  // put deep in, call deep out of the money
    add(2000, 20, 0.25, 0.03, 0.0, 1, kind);  // the other way round
    add(15.3, 21, 0.7, 0.09, 0.01, 2, kind);
    add(0x1p-800, 0x1.4p-800, 0.35, 0.0, 0.02, 1.5, kind);  // tiny prices
    add(0x1p900, 0x1.8p899, 0.2, 0.08, 0.12, 0.5, kind);    // huge ones
    add(1e-3, 1e-3, 0.05, 0.2, 0.0, 3, kind);               // early exercise of the put
    add(123.456, 99.5, 0.15, 0.01, 0.15, 0.75, kind);       // early exercise of the call
  }
  return family;
}

class LatticeLanesTest : public testing_paths::PathTest {};

// Every set-up of a family, call and put, European and American, through
// the lanes at once.
TEST_P(LatticeLanesTest, EachLaneHasTheBitsOfItsOwnValuation) {
  for (int32_t n : {1, 2, 3, 5, 8, 31, 64, 129, 300}) {
    std::vector<Inputs> family;
    std::vector<std::unique_ptr<TBinomial>> pricers;
    TLatticeLanes lanes;
    std::vector<size_t> slots;
    for (const Inputs& in : Family(n)) {
      pricers.push_back(std::make_unique<TBinomial>());
      // Too few periods for the "p = 1/2" lattice of a high volatility.
      try {
        Set(*pricers.back(), in);
      } catch (const EMathError&) {
        pricers.pop_back();
        continue;
      }
      family.push_back(in);
      for (TPayoffFunc payoff : {CallPayoff, PutPayoff}) {
        const passes::TLattice lattice{in.S,
                                       in.K,
                                       pricers.back()->UpFactor(),
                                       pricers.back()->DownFactor(),
                                       pricers.back()->ProbUp(),
                                       pricers.back()->Discount(),
                                       n};
        ASSERT_TRUE(lanes.Joins(lattice, payoff)) << InFull(in);
        ASSERT_TRUE(lanes.JoinsEuropean(lattice, payoff)) << InFull(in);
        slots.push_back(lanes.Add(*pricers.back(), payoff));
        slots.push_back(lanes.AddEuropean(*pricers.back(), payoff));
      }
    }
    lanes.Run();
    EXPECT_EQ(lanes.Shared(), slots.size());
    // The four valuations of a set-up share its lane.
    const size_t perPass = static_cast<size_t>(GetParam()->Lanes);
    EXPECT_EQ(lanes.Passes(), (family.size() + perPass - 1) / perPass);
    for (size_t i = 0; i < family.size(); ++i)
      for (size_t k = 0; k < 2; ++k) {
        const TPayoffFunc payoff = k == 0 ? CallPayoff : PutPayoff;
        const size_t slot = slots[4 * i + 2 * k];
        ExpectSame(Alone(family[i], payoff), lanes.Price(slot), lanes.Nodes(slot),
                   (k == 0 ? "call " : "put ") + InFull(family[i]));
        ExpectSame(EuropeanAlone(family[i], payoff), lanes.Price(slot + 1), lanes.Nodes(slot + 1),
                   (k == 0 ? "European call " : "European put ") + InFull(family[i]));
      }
  }
}

// The value of L by the one-lattice passes, plain.
double AloneOn(const passes::TLattice& L, TPayoffFunc payoff) {
  passes::vec::TSwitches plain;
  plain.Allow(false);
  const auto layout = passes::TAmericanLayout::For(L.n);
  std::vector<double> checkpoints(layout.Checkpoints()), buffer(layout.Buffer()),
      values(layout.ValueRows());
  passes::TRowPoll poll(nullptr, L.n);
  const passes::TPassPlan plan = passes::PlanValuation(L, payoff, &layout);
  passes::BuildCheckpoints(L, layout, plan, checkpoints.data(), buffer.data(), poll);
  passes::TAmericanRows rows(L, layout, plan, checkpoints.data(), buffer.data(), values.data(), -1);
  return passes::American(L, plan, payoff, rows, poll);
}

// The European value of L by the one-lattice passes, plain.
double EuropeanAloneOn(const passes::TLattice& L, TPayoffFunc payoff) {
  passes::vec::TSwitches plain;
  plain.Allow(false);
  std::vector<double> expiry(static_cast<size_t>(L.n) + 1), work(expiry.size());
  passes::TRowPoll poll(nullptr, L.n);
  const passes::TPassPlan plan = passes::PlanValuation(L, payoff);
  passes::BuildExpiryRow(L, plan, expiry.data(), poll);
  return passes::European(L, plan, payoff, expiry.data(), work.data(), poll);
}

// Lattices with factors of few significant bits, where products and sums
// fall on or next to midpoints far more often than with market inputs (as
// in the one-lattice kernels' test), side by side in the lanes: lanes fail
// their checks and are recomputed alone while their neighbours are not.
TEST_P(LatticeLanesTest, LanesWithCraftedFactorsKeepTheirBits) {
  struct Lattice {
    double S, K, u, d, p, disc;
  };
  const Lattice crafted[] = {
      {1, 1, 1 + 0x1p-26, 1 - 0x1p-26, 0.5, 1 - 0x1p-20},
      {20, 20, 1 + 0x3p-27, 1 / (1 + 0x3p-27), 0.5 + 0x1p-30, 1 - 0x1p-12},
      {0x1.8p4, 20, 1 + 0x1p-13, 1 - 0x1p-13, 0.25, 1},
      {20, 18, 1.0268752, 0.9738282, 0.4933703, 0.99960945128404011},
      {1e-200, 2e-200, 1 + 0x1p-7, 1 - 0x1p-7, 0.5, 0.999},
      {20, 30, 1 + 0x1p-6, 1 + 0x1p-9, 0.5, 1 - 0x1p-10},  // both factors above 1
      {20, 20, 1 - 0x1p-8, 1 + 0x1p-8, 0.5, 1 - 0x1p-12},  // prices falling along the rows
      {20, 20, 1 + 0x1p-9, 1, 0.5, 1 - 0x1p-12},
      {20, 20, 1, 1 - 0x1p-9, 0.5, 1 - 0x1p-12},
      {20, 20, 1, 1, 0.5, 1 - 0x1p-12},
      {20, 21, 1 + 0x1p-8, 1 - 0x1p-8, 0.5, 0x1p-50},  // values that vanish
      {20, 19, 1 + 0x1p-8, 1 - 0x1p-8, 0x1p-50, 1 - 0x1p-12},
      {20, 21, 1 + 0x1p-8, 1 - 0x1p-8, 1 - 0x1p-50, 1 - 0x1p-12},
  };
  for (int32_t n : {97, 300}) {
    TLatticeLanes lanes;
    std::vector<passes::TLattice> lattices;
    std::vector<size_t> slots;
    // The European valuations of the lattices the European lanes take.
    struct TEuropean {
      size_t Lattice, Slot;
      TPayoffFunc Payoff;
    };
    std::vector<TEuropean> europeans;
    for (const Lattice& c : crafted) {
      lattices.push_back({c.S, c.K, c.u, c.d, c.p, c.disc, n});
      for (TPayoffFunc payoff : {CallPayoff, PutPayoff}) {
        slots.push_back(lanes.Add(lattices.back(), payoff));
        if (lanes.JoinsEuropean(lattices.back(), payoff))
          europeans.push_back(
              {lattices.size() - 1, lanes.AddEuropean(lattices.back(), payoff), payoff});
      }
    }
    lanes.Run();
    for (size_t i = 0; i < slots.size(); ++i) {
      const double alone = AloneOn(lattices[i / 2], i % 2 == 0 ? CallPayoff : PutPayoff);
      EXPECT_TRUE(SameBits(lanes.Price(slots[i]), alone))
          << "n " << n << " lattice " << i / 2 << (i % 2 == 0 ? " call " : " put ") << std::hexfloat
          << lanes.Price(slots[i]) << " instead of " << alone;
    }
    EXPECT_GE(europeans.size(), 2 * std::size(crafted) - 4);
    for (const TEuropean& e : europeans) {
      const double alone = EuropeanAloneOn(lattices[e.Lattice], e.Payoff);
      EXPECT_TRUE(SameBits(lanes.Price(e.Slot), alone))
          << "n " << n << " lattice " << e.Lattice << " European "
          << (e.Payoff == CallPayoff ? "call " : "put ") << std::hexfloat << lanes.Price(e.Slot)
          << " instead of " << alone;
    }
  }
}

// Valuations that cannot share a pass are valued on their own, with the same
// results; the others share passes of one period count and payoff, partly
// filled where too few are left.
TEST_P(LatticeLanesTest, ValuationsThatCannotShareAreValuedAlone) {
  const int32_t lanesPerPass = GetParam()->Lanes;
  struct TCase {
    Inputs In;
    bool Call;
    bool Joins;
  };
  Inputs base = testing_support::Initial();
  std::vector<TCase> cases;
  const auto add = [&](Inputs in, bool call, bool joins) { cases.push_back({in, call, joins}); };
  add(base, true, true);
  Inputs more = base;
  more.n = passes::kLanesPeriodLimit + 1;  // large enough to fill the vectors itself
  add(more, false, false);
  add(base, false, true);
  Inputs huge = base;
  huge.S = 0x1p990;  // prices out of the vector products' range
  huge.K = 0x1p990;
  add(huge, true, false);
  Inputs other = base;
  other.n = 7;  // a period count of its own: a pass of its own
  add(other, true, true);
  Inputs tinyStrike = base;
  tinyStrike.K = 0x1p-950;  // below AmericanApplies's strikes
  add(tinyStrike, false, false);
  for (int32_t i = 0; i < 2 * lanesPerPass; ++i) {
    Inputs in = base;
    in.S = 21 + i;
    add(in, i % 3 != 0, true);
  }
  TLatticeLanes lanes;
  std::vector<std::unique_ptr<TBinomial>> pricers;
  std::vector<size_t> slots;
  size_t joining = 0;
  for (const TCase& c : cases) {
    pricers.push_back(std::make_unique<TBinomial>());
    Set(*pricers.back(), c.In);
    slots.push_back(lanes.Add(*pricers.back(), c.Call ? CallPayoff : PutPayoff, true));
    joining += c.Joins;
  }
  // An own payoff is never inlined into a vector form.
  const TPayoffFunc own = [](double Spot, double Strike) { return PutPayoff(Spot, Strike); };
  pricers.push_back(std::make_unique<TBinomial>());
  Set(*pricers.back(), base);
  const size_t ownSlot = lanes.Add(*pricers.back(), own, true);
  lanes.Run();
  EXPECT_EQ(lanes.Shared(), joining);
  // 2 lanes + 1 lattices of base's n (its call and put share a lane), the
  // last pass partly filled, and one pass for n = 7.
  EXPECT_EQ(lanes.Passes(), 4u);
  for (size_t i = 0; i < cases.size(); ++i)
    ExpectSame(Alone(cases[i].In, cases[i].Call ? CallPayoff : PutPayoff), lanes.Price(slots[i]),
               lanes.Nodes(slots[i]), InFull(cases[i].In));
  ExpectSame(Alone(base, PutPayoff), lanes.Price(ownSlot), lanes.Nodes(ownSlot), "own payoff");
}

// Each valuation done advances the progress by its periods, shared or not.
TEST_P(LatticeLanesTest, ProgressCountsThePeriodsOfEachValuation) {
  TWorkControl control;
  TLatticeLanes lanes(&control);
  std::vector<std::unique_ptr<TBinomial>> pricers;
  uint64_t periods = 0;
  for (int32_t n : {3, 50, 50, 50, 50, 50, 200, passes::kLanesPeriodLimit + 20}) {
    Inputs in = testing_support::Initial();
    in.n = n;
    pricers.push_back(std::make_unique<TBinomial>());
    pricers.back()->SetWorkControl(&control);
    Set(*pricers.back(), in);
    lanes.Add(*pricers.back(), n % 2 == 0 ? CallPayoff : PutPayoff);
    periods += static_cast<uint64_t>(n);
  }
  lanes.Run();
  EXPECT_EQ(control.Steps.load(), periods);
}

TEST_P(LatticeLanesTest, CancelStopsThePasses) {
  Inputs in = testing_support::Initial();
  in.n = 300;
  TBinomial pricer;
  Set(pricer, in);
  {
    // Requested before: no pass starts.
    TWorkControl control;
    TLatticeLanes lanes(&control);
    lanes.Add(pricer, PutPayoff);
    control.RequestCancel();
    EXPECT_THROW(lanes.Run(), ECancelled);
    EXPECT_EQ(lanes.Passes(), 0u);
  }
  // Requested while the passes run, as soon as the first rows are counted:
  // the pass in progress stops at its next row, and what is counted falls
  // short of the whole.
  TWorkControl control;
  TLatticeLanes lanes(&control);
  constexpr int kValuations = 400;
  for (int i = 0; i < kValuations; ++i) {
    Inputs other = in;
    other.S = in.S + 0.01 * i;  // a lattice per valuation
    Set(pricer, other);
    lanes.Add(pricer, PutPayoff);
  }
  std::atomic<bool> done{false};
  std::thread canceller([&] {
    while (control.Steps.load() == 0 && !done.load()) std::this_thread::yield();
    control.RequestCancel();
  });
  EXPECT_THROW(lanes.Run(), ECancelled);
  done = true;
  canceller.join();
  EXPECT_LT(lanes.Shared(), static_cast<size_t>(kValuations));
  EXPECT_LT(control.Steps.load(), uint64_t{300} * kValuations);
  // The passes done keep their values.
  if (lanes.Shared() > 0) {
    const TValued alone = Alone(in, PutPayoff);
    EXPECT_TRUE(SameBits(lanes.Price(0), alone.Price));
  }
}

INSTANTIATE_TEST_SUITE_P(Units, LatticeLanesTest, testing::ValuesIn(testing_paths::VectorUnits()),
                         testing_paths::PathName);

// Without a vector unit nothing waits: every valuation is its pricer's.
TEST(LatticeLanes, WithoutAVectorUnitEveryValuationIsAlone) {
  passes::vec::TSwitches plain;
  plain.Allow(false);
  TBinomial pricer;
  Set(pricer, testing_support::Initial());
  TLatticeLanes lanes;
  const size_t slot = lanes.Add(pricer, CallPayoff);
  lanes.Run();
  EXPECT_EQ(lanes.Shared(), 0u);
  double price = 0;
  pricer.AmericanPrice(CallPayoff, price);
  EXPECT_TRUE(SameBits(lanes.Price(slot), price));
}

}  // namespace
}  // namespace korvel
