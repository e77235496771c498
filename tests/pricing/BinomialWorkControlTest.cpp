// Cancel and progress of the valuations through a work control: a cancelled
// valuation leaves the price and the pricer as they were, and a completed one
// advances the progress count by exactly its period count.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "platform/WorkControl.h"
#include "pricing/Binomial.h"
#include "tests/pricing/BinomialTestSupport.h"
#include "tests/pricing/VectorPaths.h"

namespace korvel {
namespace {

using namespace testing_support;

// The library's put behind a pointer the pricer does not recognise: the
// checked passes run.
double GeneralPut(double Spot, double Strike) {
  return PutPayoff(Spot, Strike);
}

// A put that requests a cancel at its gCancelAtCall-th call, in the middle
// of the induction.
TWorkControl* gControl = nullptr;
int64_t gCalls = 0;
int64_t gCancelAtCall = 0;
double CancellingPut(double Spot, double Strike) {
  if (++gCalls == gCancelAtCall) gControl->RequestCancel();
  return PutPayoff(Spot, Strike);
}

void Value(TBinomial& pricer, bool american, TPayoffFunc payoff, double& price) {
  if (american)
    pricer.AmericanPrice(payoff, price);
  else
    pricer.EuropeanPrice(payoff, price);
}

// The value a fresh pricer without a control gives.
double Fresh(const Inputs& in, bool american, TPayoffFunc payoff) {
  TBinomial pricer;
  Set(pricer, in);
  double price = 0;
  Value(pricer, american, payoff, price);
  return price;
}

uint64_t Bits(double x) {
  return std::bit_cast<uint64_t>(x);
}

// Runs a valuation that must be cancelled and checks that the price was left
// alone.
void ExpectCancelled(TBinomial& pricer, bool american, TPayoffFunc payoff) {
  double price = -12345.5;
  EXPECT_THROW(Value(pricer, american, payoff, price), ECancelled);
  EXPECT_EQ(price, -12345.5) << "price written by a cancelled valuation";
}

const char* Name(bool american) {
  return american ? "American" : "European";
}

// Every test runs on the plain passes and on the vector forms of every unit
// this processor runs.
using WorkControlTest = testing_paths::PathTest;

TEST_P(WorkControlTest, CancelRequestedBeforehandStopsEveryValuation) {
  for (int32_t n : {1, 40, 1500}) {
    for (bool american : {false, true}) {
      for (TPayoffFunc payoff : {CallPayoff, PutPayoff, GeneralPut}) {
        SCOPED_TRACE(testing::Message() << Name(american) << " n " << n);
        const Inputs in = InitialWith(n, 1, 21);
        TWorkControl control;
        control.RequestCancel();
        TBinomial pricer;
        pricer.SetWorkControl(&control);
        Set(pricer, in);
        ExpectCancelled(pricer, american, payoff);
        EXPECT_EQ(control.Steps, 0u);
        control.Cancel = false;
        double price = 0;
        Value(pricer, american, payoff, price);
        EXPECT_EQ(Bits(price), Bits(Fresh(in, american, payoff)));
        EXPECT_EQ(control.Steps, static_cast<uint64_t>(n));
      }
    }
  }
}

// The cancel arrives at a chosen payoff call: at expiry, early in the
// induction and at its last node. The pricer then values the same set-up
// as a fresh one would, whatever pass was cut short.
TEST_P(WorkControlTest, CancelInTheMiddleOfTheInduction) {
  const int32_t n = 300;
  const Inputs in = InitialWith(n, 0, 22, 0);
  for (bool american : {false, true}) {
    const int64_t calls = american ? (n + 1) + n * (n + 1) / 2 : n + 1;
    // The American induction polls before each row: a cancel at the last
    // node would come after the work is done.
    const int64_t last = american ? calls - 2 : calls;
    for (int64_t at : {int64_t{1}, std::min<int64_t>(n + 2, last), calls / 2, last}) {
      SCOPED_TRACE(testing::Message() << Name(american) << " cancelled at call " << at);
      TWorkControl control;
      TBinomial pricer;
      pricer.SetWorkControl(&control);
      Set(pricer, in);
      gControl = &control;
      gCalls = 0;
      gCancelAtCall = at;
      // The European payoffs are all called at expiry, before the first row.
      ExpectCancelled(pricer, american, CancellingPut);
      EXPECT_LE(control.Steps, static_cast<uint64_t>(n));
      control.Cancel = false;
      for (TPayoffFunc payoff : {PutPayoff, GeneralPut}) {
        double price = 0;
        Value(pricer, american, payoff, price);
        EXPECT_EQ(Bits(price), Bits(Fresh(in, american, payoff)));
      }
    }
  }
}

// Cancels from another thread at a range of moments after the valuation has
// started, which cuts short the forward pass (the first valuation of a
// set-up builds the stock prices that the second reuses), the induction, or
// nothing. The pricer must give the same bits as a fresh one afterwards. On
// a busy machine the other thread may come too late every time; the rounds
// are repeated until some valuation was cut short.
TEST_P(WorkControlTest, CancelFromAnotherThread) {
  const int32_t n = 2000;
  const Inputs in = InitialWith(n, 0, 21);
  double expected[2][2];
  for (bool american : {false, true})
    for (int put : {0, 1})
      expected[american][put] = Fresh(in, american, put ? PutPayoff : CallPayoff);
  int cancelled = 0;
  for (int round = 0; round < 10 && cancelled == 0; ++round) {
    for (bool american : {false, true}) {
      for (int delayUs : {0, 300, 2000, 8000}) {
        SCOPED_TRACE(testing::Message() << Name(american) << " delay " << delayUs << " us");
        TWorkControl control;
        TBinomial pricer;
        pricer.SetWorkControl(&control);
        Set(pricer, in);
        for (int put : {0, 1}) {
          const TPayoffFunc payoff = put ? PutPayoff : CallPayoff;
          std::atomic<bool> ready{false}, started{false};
          std::thread canceller([&] {
            ready = true;
            while (!started) std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
            control.RequestCancel();
          });
          while (!ready) std::this_thread::yield();
          double price = -12345.5;
          try {
            started = true;
            Value(pricer, american, payoff, price);
            EXPECT_EQ(Bits(price), Bits(expected[american][put])) << "completed before the cancel";
          } catch (const ECancelled&) {
            ++cancelled;
            EXPECT_EQ(price, -12345.5);
          }
          canceller.join();
          control.Cancel = false;
          Value(pricer, american, payoff, price);
          EXPECT_EQ(Bits(price), Bits(expected[american][put]));
        }
      }
    }
  }
  EXPECT_GT(cancelled, 0);
}

struct StepsCase {
  const char* name;
  Inputs in;
  TPayoffFunc payoff;
};

// With a stock price of 0 every call payoff is 0 and the European induction
// has no node to compute; with no volatility and kind 0 the lattice is
// degenerate but valid.
TEST_P(WorkControlTest, CompletedValuationsAdvanceTheStepsByTheirPeriods) {
  Inputs zero = InitialWith(80, 0);
  zero.S = 0;
  Inputs flat = InitialWith(60, 0, 19, 0);
  flat.sigma = 0;
  const StepsCase cases[] = {
      {"OnePeriod", InitialWith(1, 0), CallPayoff},
      {"Call", InitialWith(257, 1), CallPayoff},
      {"Put", InitialWith(257, 0, 25, 0), PutPayoff},
      {"GeneralPayoff", InitialWith(99, 0), GeneralPut},
      {"AllPayoffsZero", zero, CallPayoff},
      {"NoVolatility", flat, PutPayoff},
  };
  for (const StepsCase& c : cases) {
    SCOPED_TRACE(c.name);
    TWorkControl control;
    TBinomial pricer;
    pricer.SetWorkControl(&control);
    Set(pricer, c.in);
    const uint64_t n = static_cast<uint64_t>(c.in.n);
    double price = 0;
    pricer.EuropeanPrice(c.payoff, price);
    EXPECT_EQ(control.Steps, n) << "European";
    pricer.AmericanPrice(c.payoff, price);
    EXPECT_EQ(control.Steps, 2 * n) << "American, building the stock prices";
    pricer.AmericanPrice(c.payoff, price);
    pricer.EuropeanPrice(c.payoff, price);
    EXPECT_EQ(control.Steps, 4 * n) << "reusing the stock prices";
  }
}

// A valuation that faults reruns its checked form; neither run may count a
// row twice, and a valuation that fails before its first row counts none.
TEST_P(WorkControlTest, FailedValuationsAdvanceTheStepsByAtMostTheirPeriods) {
  for (bool american : {false, true}) {
    SCOPED_TRACE(Name(american));
    TWorkControl control;
    TBinomial pricer;
    pricer.SetWorkControl(&control);
    Inputs huge = Huge(1);
    huge.n = 400;
    Set(pricer, huge);
    EXPECT_EQ(FailureOf([&](double& p) { Value(pricer, american, PutPayoff, p); }),
              "Floating point overflow");
    EXPECT_LE(control.Steps, 400u);
    control.Steps = 0;
    Set(pricer, Periods(-2));
    EXPECT_EQ(FailureOf([&](double& p) { Value(pricer, american, PutPayoff, p); }),
              "Range check error");
    EXPECT_EQ(control.Steps, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, WorkControlTest, testing::ValuesIn(testing_paths::AllPaths()),
                         testing_paths::PathName);

}  // namespace
}  // namespace korvel
