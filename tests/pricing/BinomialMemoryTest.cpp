#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

#include "platform/Exceptions.h"
#include "pricing/Binomial.h"
#include "pricing/BinomialPasses.h"
#include "pricing/LatticeMemory.h"
#include "pricing/LatticeStorage.h"
#include "tests/pricing/BinomialTestSupport.h"

namespace korvel {
namespace {

using testing_support::FailureOf;
using testing_support::Initial;
using testing_support::Inputs;
using testing_support::Periods;
using testing_support::Set;

const char* const kOutOfMemory = "Out of memory";

Inputs WithPeriods(int32_t n) {
  Inputs in = Initial(0);
  in.n = n;
  return in;
}

// A machine with 1 MiB free: 3/4 of it, 98304 doubles, may be used.
uint64_t OneMebibyte() {
  return uint64_t{1} << 20;
}

class SmallMachine : public testing::Test {
 protected:
  void SetUp() override { FPrevious = SetAvailableMemoryQuery(OneMebibyte); }
  void TearDown() override { SetAvailableMemoryQuery(FPrevious); }

 private:
  TMemoryQuery FPrevious = nullptr;
};

TEST_F(SmallMachine, LatticesBeyondTheFreeMemoryFailBeforeAnyAllocation) {
  TBinomial pricer;
  double price = 0;
  // About 16000 doubles fit; 20000 periods need about 4 million.
  Set(pricer, WithPeriods(220));
  pricer.AmericanPrice(PutPayoff, price);
  const double expected = price;
  const uint64_t capacity = pricer.LatticeCapacity();
  Set(pricer, WithPeriods(20000));
  EXPECT_EQ(FailureOf([&](double& p) { pricer.AmericanPrice(PutPayoff, p); }), kOutOfMemory);
  EXPECT_EQ(pricer.LatticeCapacity(), capacity) << "storage given up or grown";
  // Usable afterwards, with the storage it had.
  Set(pricer, WithPeriods(220));
  pricer.AmericanPrice(PutPayoff, price);
  EXPECT_EQ(price, expected);
}

TEST_F(SmallMachine, EuropeanArrayBelowTheSizeRuleIsGuardedToo) {
  TBinomialEuropean pricer;
  Inputs in = WithPeriods((1 << 28) - 2);  // 2 GiB, allowed by the size rule
  Set(pricer, in);
  EXPECT_EQ(FailureOf([&](double& p) { pricer.EuropeanPrice(CallPayoff, p); }), kOutOfMemory);
  EXPECT_EQ(pricer.NodeValuesCapacity(), 0u);
  double price = 0;
  Set(pricer, Initial(0));
  pricer.EuropeanPrice(CallPayoff, price);
  EXPECT_NEAR(price, 1.171836, 5e-7);
}

// The smallest period count whose American valuation a fresh pricer refuses.
int32_t FirstRefusedCount() {
  TBinomial pricer;
  for (int32_t n = 1;; ++n) {
    Set(pricer, WithPeriods(n));
    try {
      pricer.CheckAmericanMemory();
    } catch (const EOutOfMemory&) {
      return n;
    }
  }
}

// What a message about a lattice that did not fit quotes: the largest count
// that fits is the one just below the first refused, and a count that fits
// is its own answer.
TEST_F(SmallMachine, MostPeriodsThatFitIsJustBelowTheFirstRefused) {
  const int32_t refused = FirstRefusedCount();
  EXPECT_EQ(MostPeriodsThatFit(), refused - 1);
  EXPECT_EQ(MostPeriodsThatFit(100000000), refused - 1);
  EXPECT_EQ(MostPeriodsThatFit(refused - 1), refused - 1);
  EXPECT_EQ(MostPeriodsThatFit(10), 10);
  EXPECT_EQ(MostPeriodsThatFit(0), 0);
  EXPECT_GT(LatticeBytes(100000000), 0x1p40);
}

// The early check agrees with the valuation's own guard on both sides of
// the limit, for a fresh pricer and for one that already holds storage, and
// allocates nothing itself.
TEST_F(SmallMachine, AmericanMemoryCheckAgreesWithTheValuation) {
  const int32_t limit = FirstRefusedCount();
  ASSERT_GT(limit, 100);
  struct Case {
    int32_t held;  // periods valued before, 0 for none
    int32_t n;
  };
  for (const Case& c : {Case{0, limit - 1}, Case{0, limit}, Case{limit - 1, limit},
                        Case{limit / 2, limit + 1}, Case{0, 100000000}}) {
    SCOPED_TRACE(testing::Message() << "held " << c.held << " n " << c.n);
    TBinomial pricer;
    double price = 0;
    if (c.held > 0) {
      Set(pricer, WithPeriods(c.held));
      pricer.AmericanPrice(PutPayoff, price);
    }
    const uint64_t capacity = pricer.LatticeCapacity();
    Set(pricer, WithPeriods(c.n));
    bool refused = false;
    try {
      pricer.CheckAmericanMemory();
    } catch (const EOutOfMemory&) {
      refused = true;
    }
    EXPECT_EQ(pricer.LatticeCapacity(), capacity) << "the check allocated or freed";
    // Storage already held counts toward the set-up's needs.
    if (c.held == 0) {
      EXPECT_EQ(refused, c.n >= limit);
    }
    if (c.n > 5000) continue;  // too slow to value where it would succeed
    bool valuationRefused = false;
    try {
      pricer.AmericanPrice(PutPayoff, price);
    } catch (const EOutOfMemory&) {
      valuationRefused = true;
    }
    EXPECT_EQ(valuationRefused, refused);
  }
}

// Counts for which AmericanPrice fails before its guard, with a range error
// or none: the check lets them through, so that the caller meets that
// failure where it always did.
TEST_F(SmallMachine, AmericanMemoryCheckPassesCountsTheValuationRejectsFirst) {
  TBinomial pricer;
  for (int32_t n : {-1, -2, INT32_MIN, INT32_MAX}) {
    Set(pricer, Periods(n));
    EXPECT_NO_THROW(pricer.CheckAmericanMemory()) << n;
  }
}

// The size checks of a Calculate, ahead of its valuations: the failure that
// the valuations in order would meet first, or none.
TEST_F(SmallMachine, SizeChecksFailAsTheValuationsWouldInTheirOrder) {
  const int32_t limit = FirstRefusedCount();
  struct Case {
    int32_t n;
    const char* message;  // nullptr: no failure
  } cases[] = {
      {32, nullptr},
      {limit - 1, nullptr},
      {limit, "Out of memory"},
      {(1 << 28) - 2, "Out of memory"},      // the European array is still allowed
      {(1 << 28) - 1, "Range check error"},  // the European valuation refuses it at once
      {INT32_MAX, "Range check error"},
      {-1, "Range check error"},
  };
  for (const Case& c : cases) {
    TBinomial pricer;
    Set(pricer, Periods(c.n));
    std::string message;
    try {
      pricer.CheckSizes();
    } catch (const Exception& e) {
      message = e.Message();
    }
    EXPECT_EQ(message, c.message ? c.message : "") << c.n;
    // The valuations themselves, where they end soon.
    if (!c.message || (c.n > 5000 && message != "Range check error")) continue;
    std::string first;
    double price = 0;
    try {
      pricer.EuropeanPrice(CallPayoff, price);
      pricer.AmericanPrice(CallPayoff, price);
    } catch (const Exception& e) {
      first = e.Message();
    }
    EXPECT_EQ(first, message) << c.n;
  }
}

// Storage is kept for set-ups of a similar size and given back for much
// smaller ones, so that a small set-up after a large one holds about what a
// fresh pricer would: blocks of up to 64 KiB are kept whatever the size.
TEST(StorageTest, SmallSetUpsAfterLargeOnesGiveTheStorageBack) {
  constexpr uint64_t kNear = 4 * 8192;
  struct Case {
    int32_t large, small;
    bool kept;
  };
  for (const Case& c : {Case{2000, 32, false}, Case{2000, 1990, true}, Case{2000, 1600, true},
                        Case{2000, 600, false}, Case{20000, 40, false}}) {
    SCOPED_TRACE(testing::Message() << c.large << " then " << c.small);
    TBinomial pricer, fresh;
    double price = 0;
    Set(pricer, WithPeriods(c.large));
    pricer.EuropeanPrice(CallPayoff, price);
    if (c.large <= 5000) pricer.AmericanPrice(PutPayoff, price);
    const uint64_t european = pricer.NodeValuesCapacity();
    const uint64_t american = pricer.LatticeCapacity();
    Set(pricer, WithPeriods(c.small));
    Set(fresh, WithPeriods(c.small));
    for (TBinomial* p : {&pricer, &fresh}) {
      p->EuropeanPrice(CallPayoff, price);
      p->AmericanPrice(PutPayoff, price);
    }
    if (c.kept) {
      EXPECT_EQ(pricer.NodeValuesCapacity(), european);
      EXPECT_EQ(pricer.LatticeCapacity(), american);
    } else {
      EXPECT_LE(pricer.NodeValuesCapacity(), fresh.NodeValuesCapacity() + kNear);
      EXPECT_LE(pricer.LatticeCapacity(), fresh.LatticeCapacity() + kNear);
      EXPECT_LT(pricer.NodeValuesCapacity() + pricer.LatticeCapacity(), european + american);
    }
  }
}

// Counts a user could type, against the memory this machine really has.
TEST(MachineMemoryTest, HugePeriodCountsFailQuickly) {
  TBinomial pricer;
  for (int32_t n : {100000, 1000000, 100000000, INT32_MAX - 1}) {
    // The American storage in bytes; not tried where the machine could
    // nearly hold it.
    const long double bytes = passes::TAmericanLayout::For(n).Total() * 8.0L;
    if (bytes < 2.0L * AvailableMemoryBytes()) continue;
    Set(pricer, WithPeriods(n));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(pricer.CheckAmericanMemory(), EOutOfMemory) << n;
    EXPECT_EQ(FailureOf([&](double& p) { pricer.AmericanPrice(CallPayoff, p); }), kOutOfMemory)
        << n;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << n;
  }
  double price = 0;
  Set(pricer, Initial(0));
  pricer.AmericanPrice(CallPayoff, price);
  EXPECT_NEAR(price, 1.175002, 5e-7);
}

}  // namespace
}  // namespace korvel
