#include "plot/CurveEngine.h"
#include "plot/PriceChart.h"
#include "pricing/Binomial.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "platform/Float.h"
#include "pricing/LatticeStorage.h"
#include "tests/support/RecordingCanvas.h"

namespace korvel {
namespace {

using testing_support::FailureOf;
using testing_support::kInvalid;
using testing_support::kZeroDivide;
using testing_support::PaintWith;
using testing_support::PrintTo;
using testing_support::TRecordingCanvas;

// What every element holds before a computation: a value no point produces,
// so that an element the computation did not store stands out.
constexpr double kUntouched = -777.25;

constexpr unsigned kThreadCounts[] = {1, 2, 3, 7};

TCurveVectors MakeVectors(int32_t low = 1, int32_t high = 100) {
  TCurveVectors v{TFArr1D::Create(low, high), TFArr1D::Create(low, high),
                  TFArr1D::Create(low, high), TFArr1D::Create(low, high),
                  TFArr1D::Create(low, high)};
  for (const FArr1DRef* vector : {&v.X, &v.CallE, &v.PutE, &v.CallA, &v.PutA})
    (*vector)->Fill(kUntouched);
  return v;
}

// The five vectors as bit patterns: equal means equal to the last bit.
using TContents = std::array<std::vector<uint64_t>, 5>;

TContents Contents(const TCurveVectors& v) {
  TContents contents;
  int slot = 0;
  for (const FArr1DRef* vector : {&v.X, &v.CallE, &v.PutE, &v.CallA, &v.PutA}) {
    for (int32_t i = (*vector)->Low(); i <= (*vector)->High(); ++i)
      contents[slot].push_back(std::bit_cast<uint64_t>((*vector)->GetItem(i)));
    ++slot;
  }
  return contents;
}

// Elements of a vector that a computation stored.
int Stored(const FArr1DRef& vector) {
  int stored = 0;
  for (int32_t i = vector->Low(); i <= vector->High(); ++i)
    if (vector->GetItem(i) != kUntouched) ++stored;
  return stored;
}

// The program's initial inputs (the stock price is replaced at every point).
TPricingInputs Initial(int32_t kind = 0, int32_t periods = 32) {
  return {20, 20, 0.3, 0.05, 0.25, 0.05, periods, kind};
}

// A run's vectors and the failure that ended it ("" and "" for none).
struct TOutcome {
  TCurveVectors V;
  std::string Failure;
  std::string FailureType;
};

template <class Run>
TOutcome Outcome(int32_t low, int32_t high, const Run& run) {
  TOutcome out{MakeVectors(low, high), "", ""};
  try {
    run(out.V);
  } catch (const std::exception& e) {
    out.Failure = e.what();
    out.FailureType = typeid(e).name();
  }
  return out;
}

// The plain loop: one pricer, the points in ascending order, stopped by the
// first failure.
TOutcome Sequential(const TPricingInputs& in, double maxPrice, int32_t low = 1,
                    int32_t high = 100) {
  return Outcome(low, high, [&](const TCurveVectors& v) {
    TBinomial pricer;
    for (int32_t i = low; i <= high; ++i) {
      v.X->SetItem(i, fp::ToDouble(fp::Div(fp::Mul(i, maxPrice), 100)));
      const double x = v.X->GetItem(i);
      pricer.SetParams(in, x);
      double callE = 0, putE = 0, callA = 0, putA = 0;
      pricer.EuropeanPrice(CallPayoff, callE);
      pricer.EuropeanPrice(PutPayoff, putE);
      pricer.AmericanPrice(CallPayoff, callA);
      pricer.AmericanPrice(PutPayoff, putA);
      v.CallE->SetItem(i, callE);
      v.PutE->SetItem(i, putE);
      v.CallA->SetItem(i, callA);
      v.PutA->SetItem(i, putA);
    }
  });
}

TOutcome Parallel(TCurveEngine& engine, const TPricingInputs& in, double maxPrice, int32_t low = 1,
                  int32_t high = 100) {
  return Outcome(low, high, [&](const TCurveVectors& v) { engine.Compute(in, maxPrice, v); });
}

// Runs the engine with every thread count, twice each (the second run on
// pricers that hold the storage of the first), against the plain loop.
void ExpectSameAsSequential(const TPricingInputs& in, double maxPrice, int32_t low = 1,
                            int32_t high = 100) {
  const TOutcome expected = Sequential(in, maxPrice, low, high);
  const TContents expectedContents = Contents(expected.V);
  for (const unsigned threads : kThreadCounts) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    TCurveEngine engine(threads);
    for (int run = 0; run < 2; ++run) {
      const TOutcome got = Parallel(engine, in, maxPrice, low, high);
      EXPECT_EQ(Contents(got.V), expectedContents);
      EXPECT_EQ(got.Failure, expected.Failure);
      EXPECT_EQ(got.FailureType, expected.FailureType);
    }
  }
}

struct TEqualCase {
  const char* name;
  TPricingInputs in;
  double maxPrice;
  int32_t low = 1;
  int32_t high = 100;
};

class PriceCurvesEqualTest : public testing::TestWithParam<TEqualCase> {};

TEST_P(PriceCurvesEqualTest, ParallelCurvesEqualTheSequentialOnesBitForBit) {
  const TEqualCase& c = GetParam();
  ExpectSameAsSequential(c.in, c.maxPrice, c.low, c.high);
}

INSTANTIATE_TEST_SUITE_P(Cases, PriceCurvesEqualTest,
                         testing::Values(TEqualCase{"kind0_n1", Initial(0, 1), 40},
                                         TEqualCase{"kind1_n1", Initial(1, 1), 40},
                                         TEqualCase{"kind0_n32", Initial(0, 32), 40},
                                         TEqualCase{"kind1_n32", Initial(1, 32), 40},
                                         TEqualCase{"kind0_n151", Initial(0, 151), 40},
                                         TEqualCase{"kind1_n151", Initial(1, 151), 40},
                                         // Falling stock prices are priced without complaint.
                                         TEqualCase{"kind0_negative_max", Initial(0, 32), -40},
                                         // Every stock price 0: allowed, the call is 0.
                                         TEqualCase{"kind1_max_0", Initial(1, 32), 0},
                                         // Index 0 and negative indices give x = 0 and below.
                                         TEqualCase{"kind0_range_around_0", Initial(0, 32), 40, -3,
                                                    4},
                                         // Fewer points than workers, and none at all.
                                         TEqualCase{"kind1_one_point", Initial(1, 32), 40, 5, 5},
                                         TEqualCase{"kind0_no_point", Initial(0, 32), 40, 1, 0}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(PriceCurvesTest, StockPricesAreTheStoredDoublesOfTheQuotients) {
  TCurveEngine engine(2);
  const TCurveVectors v = MakeVectors();
  engine.Compute(Initial(), 250, v);
  for (int32_t i = 1; i <= 100; ++i) ASSERT_EQ(v.X->GetItem(i), 2.5 * i) << i;
  engine.Compute(Initial(), 40, v);
  EXPECT_EQ(v.X->GetItem(1), 0.4);
  EXPECT_EQ(v.X->GetItem(100), 40.0);
}

// A lattice without volatility whose prices grow by e over its life: the
// stock prices i × 1.7e306 overflow from i = 39 on (39 × 1.7e306 × e is above
// the largest double, 38 × 1.7e306 × e below it).
TPricingInputs GrowingByE() {
  return {0, 20, 0, 1, 1, 0, 32, 1};
}

struct TFailureCase {
  const char* name;
  TPricingInputs in;
  double maxPrice;
  std::string message;
  int xStored;               // the failing point's x is stored unless x itself failed
  int curvesStored;          // always the points before the failing one
  uint64_t memoryBytes = 0;  // a machine of this size, 0 for the real one
};

// A machine with this many bytes free, while the object lives.
class TFakeMemory {
 public:
  explicit TFakeMemory(uint64_t bytes) {
    gBytes = bytes;
    FPrevious = SetAvailableMemoryQuery([] { return gBytes; });
  }
  ~TFakeMemory() { SetAvailableMemoryQuery(FPrevious); }
  TFakeMemory(const TFakeMemory&) = delete;
  TFakeMemory& operator=(const TFakeMemory&) = delete;

 private:
  static inline uint64_t gBytes = 0;
  TMemoryQuery FPrevious;
};

class PriceCurvesFailureTest : public testing::TestWithParam<TFailureCase> {
 protected:
  void SetUp() override {
    if (GetParam().memoryBytes != 0) FMemory.emplace(GetParam().memoryBytes);
  }

  std::optional<TFakeMemory> FMemory;
};

TEST_P(PriceCurvesFailureTest, LeavesWhatTheSequentialLoopLeavesAndRethrowsItsFailure) {
  const TFailureCase& c = GetParam();
  const TOutcome expected = Sequential(c.in, c.maxPrice);
  // The case fails where it is meant to.
  ASSERT_EQ(expected.Failure, c.message);
  ASSERT_EQ(Stored(expected.V.X), c.xStored);
  ASSERT_EQ(Stored(expected.V.PutA), c.curvesStored);
  ExpectSameAsSequential(c.in, c.maxPrice);
}

TPricingInputs With(TPricingInputs in, int32_t periods, int32_t kind, double volatility) {
  in.Periods = periods;
  in.Kind = kind;
  in.Volatility = volatility;
  return in;
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Cases, PriceCurvesFailureTest,
    testing::Values(
        TFailureCase{"overflow_from_point_39", GrowingByE(), 1.7e308, "Floating point overflow", 39,
                     38},
        TFailureCase{"negative_overflow_from_point_39", GrowingByE(), -1.7e308,
                     "Floating point overflow", 39, 38},
        TFailureCase{"unknown_kind", Initial(2), 40, "Unknown kind:2", 1, 0},
        TFailureCase{"no_periods", Initial(0, 0), 40, "Floating point division by zero", 1, 0},
        TFailureCase{"periods_wrap", Initial(0, INT32_MAX), 40, "Range check error", 1, 0},
        TFailureCase{"array_beyond_32_bits", Initial(0, 1 << 28), 40, "Range check error", 1, 0},
        TFailureCase{"negative_periods", With(Initial(), -2, 1, 0), 40, "Range check error", 1, 0},
        // n = 1000 leaves room for the European array on this machine, not
        // for the American lattice.
        TFailureCase{"lattice_beyond_memory", Initial(0, 1000), 40, "Out of memory", 1, 0,
                     64u << 10},
        // x itself fails: nothing stored.
        TFailureCase{"max_price_nan", Initial(), kNaN, kInvalid, 0, 0},
        TFailureCase{"max_price_infinite", Initial(), kInf, "Floating point overflow", 0, 0}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(PriceCurvesTest, ALatticeBeyondAnyMemoryFailsBeforeTheEuropeanValuations) {
  // The European array of 10^8 periods fits: its valuations alone would run
  // for days before the American lattice fails.
  TCurveEngine engine(2);
  const TCurveVectors v = MakeVectors();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(FailureOf([&] { engine.Compute(Initial(0, 100000000), 40, v); }), "Out of memory");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(Stored(v.X), 1);
  EXPECT_EQ(Stored(v.CallE), 0);
}

TEST(PriceCurvesTest, OnATightMachineTheCurvesAreTheSame) {
  // Two workers could need more than 12 MB at 800 periods: the first point is
  // priced alone, the helpers start after it as far as memory allows.
  const TFakeMemory memory(12u << 20);
  ExpectSameAsSequential(Initial(0, 800), 40, 1, 10);
}

// From 2000 periods each point's American pair is itself a task on the
// pool the points' workers use: with every thread busy with a point, the
// points wait for their pairs by valuing them themselves.
TEST(PriceCurvesTest, PointsThatValueSideBySideShareThePool) {
  ExpectSameAsSequential(Initial(0, 2000), 40, 1, 6);
}

TEST(PriceCurvesTest, SetUpsCountEverySetParamsOfAllWorkers) {
  TCurveEngine engine(3);
  EXPECT_EQ(engine.SetUps(), 0u);
  engine.Compute(Initial(), 40, MakeVectors());
  EXPECT_EQ(engine.SetUps(), 100u);
  engine.Compute(Initial(1), 40, MakeVectors(1, 10));
  EXPECT_EQ(engine.SetUps(), 110u);
  EXPECT_EQ(FailureOf([&] { engine.Compute(Initial(2), 40, MakeVectors()); }), "Unknown kind:2");
  // Every point started before the failure was seen; none after all points.
  EXPECT_GE(engine.SetUps(), 111u);
  EXPECT_LE(engine.SetUps(), 210u);

  // A single worker stops at the failing point.
  TCurveEngine single(1);
  EXPECT_EQ(FailureOf([&] { single.Compute(GrowingByE(), 1.7e308, MakeVectors()); }),
            "Floating point overflow");
  EXPECT_EQ(single.SetUps(), 39u);
}

TEST(PriceCurvesTest, ThreadsDefaultToOnePerCore) {
  EXPECT_EQ(TCurveEngine(0).Threads(), std::max(1u, std::thread::hardware_concurrency()));
  EXPECT_EQ(TCurveEngine(3).Threads(), 3u);
}

TEST(PriceCurvesTest, EveryWorkerAdvancesTheSharedProgress) {
  TCurveEngine engine(3);
  TWorkControl control;
  engine.Compute(Initial(0, 32), 40, MakeVectors(), &control);
  EXPECT_EQ(control.Steps.load(), 100u * 4 * 32);
}

TEST(PriceCurvesTest, ACancelBeforeTheStartStoresNothing) {
  TCurveEngine engine(2);
  TWorkControl control;
  control.RequestCancel();
  const TCurveVectors v = MakeVectors();
  EXPECT_THROW(engine.Compute(Initial(), 40, v, &control), ECancelled);
  EXPECT_EQ(Stored(v.X), 0);
  EXPECT_EQ(Stored(v.PutA), 0);
  EXPECT_EQ(engine.SetUps(), 0u);
}

TEST(PriceCurvesTest, ACancelFromAnotherThreadStoresACompletedPrefix) {
  // Large enough that the 100 points take far longer than the cancel needs
  // to arrive.
  const TPricingInputs in = Initial(0, 2000);
  TCurveEngine engine(2);
  TWorkControl control;
  const TCurveVectors v = MakeVectors();
  std::string failure = "no failure";
  {
    std::jthread computing(
        [&] { failure = FailureOf([&] { engine.Compute(in, 40, v, &control); }); });
    while (engine.SetUps() < 3) std::this_thread::sleep_for(std::chrono::microseconds(100));
    control.RequestCancel();
  }
  EXPECT_EQ(failure, "Operation cancelled");
  const int done = Stored(v.X);
  ASSERT_LT(done, 100);
  // The prefix is complete and right; nothing after it was stored.
  const TOutcome prefix = Sequential(in, 40, 1, done);
  for (const auto& [got, want] :
       {std::pair{v.X, prefix.V.X}, std::pair{v.CallE, prefix.V.CallE},
        std::pair{v.PutE, prefix.V.PutE}, std::pair{v.CallA, prefix.V.CallA},
        std::pair{v.PutA, prefix.V.PutA}}) {
    EXPECT_EQ(Stored(got), done);
    for (int32_t i = 1; i <= done; ++i) EXPECT_EQ(got->GetItem(i), want->GetItem(i)) << i;
  }
}

// Drawing: the box has no axes, so only the frame, its fill and the curves
// are drawn.
class DrawPriceCurvesTest : public testing::Test {
 protected:
  DrawPriceCurvesTest() {
    box.SetSize(110, 110);
    box.SetShowXAxis(false);
    box.SetShowYAxis(false);
    box.SetPenColor(kBlack);
  }

  // x 1..3; the joint minimum lies on the second curve and the maximum on the
  // third, so the later MinMax calls must widen, not restart, the range.
  static TCurveVectors Curves() {
    TCurveVectors v = MakeVectors(1, 3);
    const double values[5][3] = {{1, 2, 3}, {0, 1, 2}, {5, 3, -1}, {9, 0, 0}, {4, 4, 4}};
    int slot = 0;
    for (const FArr1DRef* vector : {&v.X, &v.CallE, &v.PutE, &v.CallA, &v.PutA}) {
      for (int32_t i = 1; i <= 3; ++i) (*vector)->SetItem(i, values[slot][i - 1]);
      ++slot;
    }
    return v;
  }

  TPlotBox2D box;
  TRecordingCanvas surface;
};

TEST_F(DrawPriceCurvesTest, DrawsTheFrameOverTheJointRangeThenTheCurvesInTheirColours) {
  const TCurveVectors v = Curves();
  double yMin = -1e300, yMax = 1e300;  // Init on the first curve discards these
  PaintWith(box, surface, [&] { DrawPriceCurves(box, v, 0, 3, yMin, yMax); });
  EXPECT_EQ(yMin, -1);
  EXPECT_EQ(yMax, 9);
  EXPECT_EQ(box.XMin(), 0);
  EXPECT_EQ(box.XMax(), 3);
  EXPECT_EQ(box.YMin(), -1);
  EXPECT_EQ(box.YMax(), 9);

  // The same painting done by hand, step by step.
  TPlotBox2D handBox;
  handBox.SetSize(110, 110);
  handBox.SetShowXAxis(false);
  handBox.SetShowYAxis(false);
  handBox.SetPenColor(kBlack);
  TRecordingCanvas handSurface;
  PaintWith(handBox, handSurface, [&] {
    handBox.SetRange(0, 3, -1, 9);
    handBox.DrawFrame();
    handBox.PlotCurve(v.X, v.CallE, kRed);
    handBox.PlotCurve(v.X, v.PutE, kBlue);
    handBox.PlotCurve(v.X, v.CallA, kGray);
    handBox.PlotCurve(v.X, v.PutA, kGreen);
  });
  EXPECT_EQ(surface.Log, handSurface.Log);

  // The curves come last, each in its colour with the pen given back.
  const std::vector<std::string> pens = surface.Calls("pen ");
  ASSERT_GE(pens.size(), 8u);
  EXPECT_EQ(std::vector<std::string>(pens.end() - 8, pens.end()),
            (std::vector<std::string>{"pen rgb(255,0,0)", "pen rgb(0,0,0)", "pen rgb(0,0,255)",
                                      "pen rgb(0,0,0)", "pen rgb(128,128,128)", "pen rgb(0,0,0)",
                                      "pen rgb(0,128,0)", "pen rgb(0,0,0)"}));
  EXPECT_EQ(surface.Calls("line ").size(), 4u + 4 * 2);  // the frame, then 2 per curve
}

struct TEmptyRangeCase {
  const char* name;
  double xMax;
  double flat;  // when not NaN, every price
  const char* message;
};

class DrawPriceCurvesEmptyRangeTest : public DrawPriceCurvesTest,
                                      public testing::WithParamInterface<TEmptyRangeCase> {};

TEST_P(DrawPriceCurvesEmptyRangeTest, FailsInSetRangeAndDrawsNothing) {
  TCurveVectors v = Curves();
  if (!std::isnan(GetParam().flat))
    for (const FArr1DRef* vector : {&v.CallE, &v.PutE, &v.CallA, &v.PutA})
      (*vector)->Fill(GetParam().flat);
  double yMin = 0, yMax = 0;
  const std::string failure = FailureOf([&] {
    PaintWith(box, surface, [&] { DrawPriceCurves(box, v, 0, GetParam().xMax, yMin, yMax); });
  });
  EXPECT_EQ(failure, GetParam().message);
  EXPECT_TRUE(surface.Log.empty());
  // The range was found before SetRange failed.
  EXPECT_EQ(yMin, std::isnan(GetParam().flat) ? -1 : GetParam().flat);
}

INSTANTIATE_TEST_SUITE_P(Cases, DrawPriceCurvesEmptyRangeTest,
                         testing::Values(TEmptyRangeCase{"max_price_0", 0, kNaN, kInvalid},
                                         TEmptyRangeCase{"all_prices_equal", 3, 2.5, kZeroDivide}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(PriceCurvesTest, CurvesOfANegativeMaximumAreDrawnWithoutComplaint) {
  TCurveEngine engine(2);
  const TCurveVectors v = MakeVectors();
  engine.Compute(Initial(), -40, v);
  TPlotBox2D box;
  box.SetSize(648, 351);
  TRecordingCanvas surface;
  double yMin = 0, yMax = 0;
  PaintWith(box, surface, [&] { DrawPriceCurves(box, v, 0, -40, yMin, yMax); });
  EXPECT_EQ(box.XMax(), -40);
  EXPECT_LT(yMin, yMax);
  EXPECT_GE(surface.Calls("line ").size(), 4u * 99);
}

}  // namespace
}  // namespace korvel
