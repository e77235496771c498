// Fuzz target: the pricers, the price curves and their chart.
//
// Input: a byte that leaves parts out, then the number of operations on the
// pricers (up to kMaxOperations), each a selector byte and its arguments:
// SetParams with any doubles, count and kind; a European or American call
// or put; the size checks; the four prices of a Calculate. Every operation
// runs on one pricer per vector unit the processor runs (the emulated one
// on any machine) and on one with the plain passes, and every valuation
// also on a fresh pricer given the same set-ups: the outcomes must be
// equal, bit for bit or message for message.
// Then the rest of the input sets up a curve computation over a short index
// range, checked against the plain sequential loop, and the chart of its
// curves drawn on a recording canvas, with tick labels and digit counts
// formatted on the side.
//
// Period counts stay small, or far off where every valuation refuses them
// at once, so that one input runs in milliseconds; a fixed memory size makes
// the refusals independent of the machine.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "fuzz/FuzzChecks.h"
#include "fuzz/FuzzInput.h"
#include "platform/Convert.h"
#include "platform/Float.h"
#include "platform/WorkControl.h"
#include "plot/AxisFormat.h"
#include "plot/CurveEngine.h"
#include "plot/PriceChart.h"
#include "plot/uGraph2D.h"
#include "pricing/Binomial.h"
#include "pricing/FourPrices.h"
#include "pricing/LatticeStorage.h"
#include "pricing/VectorKernels.h"
#include "tests/support/RecordingCanvas.h"

namespace korvel::fuzz {
namespace {

constexpr int kMaxOperations = 8;
// American lattices of several segments begin at 361 periods.
constexpr int32_t kMaxPeriods = 370;
constexpr int32_t kMaxCurvePeriods = 16;
constexpr int32_t kMaxCurvePoints = 12;
constexpr double kUntouched = -12345.5;

// 64 MiB: 48 MiB usable, far more than kMaxPeriods needs and far less than
// the far-off counts.
uint64_t FixedMemory() {
  return uint64_t{64} << 20;
}

// Counts that every valuation refuses before it allocates or loops.
constexpr int32_t kFarOff[] = {
    INT32_MIN,     -1000,         -2,      -1,       INT32_MAX, INT32_MAX - 1,
    (1 << 28) - 2, (1 << 28) - 1, 1 << 28, 100000000};

// Mostly small counts, which run fastest; now and then one of the last 30
// up to Max, where the large lattices begin.
int32_t Periods(TFuzzInput& in, int32_t Max) {
  const uint8_t how = in.Byte() % 16;
  if (how == 0) return in.Pick(kFarOff);
  if (how == 15 && Max > 40) return Max - in.Byte() % 31;
  return static_cast<int32_t>(in.Raw<uint16_t>() % (std::min(Max, 40) + 3)) - 2;
}

int32_t Kind(TFuzzInput& in) {
  static constexpr int32_t kKinds[] = {0, 1, 0, 1, 0, 1, 2, -1, INT32_MIN, INT32_MAX};
  return in.Byte() % 16 == 15 ? in.Raw<int32_t>() : in.Pick(kKinds);
}

struct TSetUp {
  double S, K, Sigma, R, T, Q;
  int32_t N, Kind;
};

TSetUp ReadSetUp(TFuzzInput& in, int32_t MaxPeriods) {
  TSetUp s{};
  for (double* field : {&s.S, &s.K, &s.Sigma, &s.R, &s.T, &s.Q}) *field = in.Number();
  s.N = Periods(in, MaxPeriods);
  s.Kind = Kind(in);
  return s;
}

void Set(TBinomial& pricer, const TSetUp& s) {
  pricer.SetParams(s.S, s.K, s.Sigma, s.R, s.T, s.Q, s.N, s.Kind);
}

TPricingInputs AsInputs(const TSetUp& s) {
  return {s.S, s.K, s.Sigma, s.R, s.T, s.Q, s.N, s.Kind};
}

enum TOperation { kSetParams, kEuropean, kAmerican, kCheckSizes, kPriceFour, kOperations };

// The failures an operation may raise, besides its own kind message.
bool Allowed(TOperation op, const TFailure& f) {
  const bool size = f.Is<ERangeError>("Range check error") || f.Is<EOutOfMemory>("Out of memory");
  switch (op) {
    case kSetParams:
      return f.IsArithmetic();
    case kCheckSizes:
      return size;
    default:
      return size || f.IsArithmetic();
  }
}

// The set-up's refusal of a p = 1/2 lattice whose down factor is not
// positive: it names more periods than the lattice has, or none when the
// maturity is not positive.
bool HalfLatticeRefusal(TOperation op, const TSetUp& args, const TFailure& f) {
  if ((op != kSetParams && op != kPriceFour) || args.Kind != 1 || *f.Type != typeid(EMathError))
    return false;
  if (f.Message == kHalfLatticeNoDownFactor) return true;
  const std::string_view head = kHalfLatticeNeeds, tail = kHalfLatticePeriods;
  if (!f.Message.starts_with(head) || !f.Message.ends_with(tail)) return false;
  const std::string count =
      f.Message.substr(head.size(), f.Message.size() - head.size() - tail.size());
  if (count.empty() || count.find_first_not_of("0123456789") != std::string::npos ||
      count.size() > 18)
    return false;
  return std::stoll(count) > args.N;
}

// One operation on one pricer; PriceFour's prices go to Four. Control, when
// given, is the pricer's, and must advance by the rows of what completed.
TOutcome Apply(TBinomial& pricer, TOperation op, TPayoffFunc payoff, const TSetUp& args,
               double stock, TFourPrices& four, const TWorkControl* control) {
  const uint64_t stepsBefore = control ? control->Steps.load() : 0;
  const int64_t rows = pricer.Periods() > 0 ? pricer.Periods() : 0;
  double price = kUntouched;
  const TOutcome outcome = Run([&] {
    switch (op) {
      case kSetParams:
        return Set(pricer, args);
      case kEuropean:
        return pricer.EuropeanPrice(payoff, price);
      case kAmerican:
        return pricer.AmericanPrice(payoff, price);
      case kCheckSizes:
        return pricer.CheckSizes();
      default:
        return PriceFour(pricer, AsInputs(args), stock, four);
    }
  });
  const uint64_t steps = control ? control->Steps.load() - stepsBefore : 0;
  if (outcome.Failure) {
    const bool kindMessage =
        (op == kSetParams || op == kPriceFour) &&
        outcome.Failure->Is<Exception>("Unknown kind:" + std::to_string(args.Kind));
    FUZZ_CHECK(kindMessage || HalfLatticeRefusal(op, args, *outcome.Failure) ||
                   Allowed(op, *outcome.Failure),
               outcome.Describe());
    FUZZ_CHECK(price == kUntouched, "a failed valuation wrote its price");
    for (int i = 0; i < four.Done; ++i) FUZZ_CHECK(std::isfinite(four.Prices[i]), "a price");
    return outcome;
  }
  if (op == kEuropean || op == kAmerican) {
    FUZZ_CHECK(std::isfinite(price), "a non-finite price");
    FUZZ_CHECK(!control || steps == static_cast<uint64_t>(rows), std::to_string(steps));
    return TOutcome{price, {}};
  }
  if (op == kPriceFour) {
    FUZZ_CHECK(four.Done == 4, "PriceFour returned early");
    for (double p : four.Prices) FUZZ_CHECK(std::isfinite(p), "a non-finite price");
    FUZZ_CHECK(!control || steps == FourPricesSteps(args.N), std::to_string(steps));
  }
  return outcome;
}

// An operation's outcome and, for PriceFour, the prices it made.
struct TResult {
  TOutcome Outcome;
  TFourPrices Four;

  bool operator==(const TResult& other) const {
    return Outcome == other.Outcome && Four.Done == other.Four.Done &&
           std::memcmp(Four.Prices, other.Four.Prices, Four.Done * sizeof(double)) == 0;
  }
  std::string Describe() const {
    return Outcome.Describe() + " after " + std::to_string(Four.Done) + " of four prices";
  }
};

// The operation with the vector forms of Unit, or the plain passes (null).
TResult WithVectors(const passes::vec::TKernels* unit, TBinomial& pricer, TOperation op,
                    TPayoffFunc payoff, const TSetUp& args, double stock,
                    const TWorkControl* control = nullptr) {
  passes::vec::TSwitches switches;
  switches.Allow(unit != nullptr).Use(unit);
  TResult result;
  result.Outcome = Apply(pricer, op, payoff, args, stock, result.Four, control);
  return result;
}

// Every vector unit this processor runs (the emulated one always), each on
// its own pricer, against the plain passes.
void RunPricers(TFuzzInput& in) {
  const std::vector<const passes::vec::TKernels*>& units = passes::vec::Available();
  std::vector<TBinomial> vectors(units.size());
  TBinomial plain;
  TWorkControl control;
  vectors.front().SetWorkControl(&control);
  std::vector<TSetUp> setUps;
  for (int i = in.Byte() % (kMaxOperations + 1); i > 0; --i) {
    const uint8_t selector = in.Byte();
    const auto op = static_cast<TOperation>((selector & 0x7F) % kOperations);
    const TPayoffFunc payoff = (selector & 0x80) ? PutPayoff : CallPayoff;
    const TSetUp args =
        op == kSetParams || op == kPriceFour ? ReadSetUp(in, kMaxPeriods) : TSetUp{};
    const double stock = op == kPriceFour ? in.Number() : 0;

    const TResult b = WithVectors(nullptr, plain, op, payoff, args, stock);
    TResult a;
    for (size_t u = 0; u < units.size(); ++u) {
      a = WithVectors(units[u], vectors[u], op, payoff, args, stock, u == 0 ? &control : nullptr);
      FUZZ_CHECK(a == b,
                 std::string(units[u]->Name) + " " + a.Describe() + ", plain " + b.Describe());
    }
    if (op == kEuropean || op == kAmerican || op == kPriceFour) {
      // What the pricers kept from earlier valuations changes nothing.
      TBinomial fresh;
      for (const TSetUp& s : setUps) Run([&] { Set(fresh, s); });
      const TResult c = WithVectors(units.front(), fresh, op, payoff, args, stock);
      FUZZ_CHECK(a == c, "kept " + a.Describe() + ", fresh " + c.Describe());
    }
    if (op == kSetParams) setUps.push_back(args);
    if (op == kPriceFour) {
      TSetUp priced = args;  // PriceFour sets up with its own stock price
      priced.S = stock;
      setUps.push_back(priced);
    }
  }
}

// --- the curves and the chart ---------------------------------------------

TCurveVectors MakeVectors(int32_t low, int32_t high) {
  return {TFArr1D::Create(low, high), TFArr1D::Create(low, high), TFArr1D::Create(low, high),
          TFArr1D::Create(low, high), TFArr1D::Create(low, high)};
}

bool SameVectors(const TCurveVectors& a, const TCurveVectors& b) {
  const FArr1DRef TCurveVectors::*fields[] = {&TCurveVectors::X, &TCurveVectors::CallE,
                                              &TCurveVectors::PutE, &TCurveVectors::CallA,
                                              &TCurveVectors::PutA};
  for (auto field : fields)
    for (int64_t i = (a.*field)->Low(); i <= (a.*field)->High(); ++i) {
      const double x = (a.*field)->GetItem(int32_t(i)), y = (b.*field)->GetItem(int32_t(i));
      if (std::memcmp(&x, &y, sizeof x) != 0) return false;
    }
  return true;
}

// The curve computation as a plain loop over the points, one pricer.
void SequentialCurves(const TPricingInputs& inputs, double maxPrice, const TCurveVectors& v) {
  TBinomial pricer;
  for (int64_t i = v.X->Low(); i <= v.X->High(); ++i) {
    const auto k = int32_t(i);
    v.X->SetItem(k, fp::ToDouble(fp::Div(fp::Mul(static_cast<Extended>(i), maxPrice), 100)));
    TFourPrices four;
    PriceFour(pricer, inputs, v.X->GetItem(k), four);
    v.CallE->SetItem(k, four.Prices[0]);
    v.PutE->SetItem(k, four.Prices[1]);
    v.CallA->SetItem(k, four.Prices[2]);
    v.PutA->SetItem(k, four.Prices[3]);
  }
}

// A short index range, at times against an end of the 32-bit indices.
void ReadRange(TFuzzInput& in, int32_t& low, int32_t& high) {
  const int32_t count = in.Byte() % (kMaxCurvePoints + 1);
  // The first and the last start whose range can be written as low..high.
  const int32_t first = count == 0 ? INT32_MIN + 1 : INT32_MIN;
  const int32_t last = INT32_MAX - std::max(count, 1) + 1;
  switch (in.Byte() % 4) {
    case 0:
      low = 1;
      break;
    case 1:
      low = last;
      break;
    case 2:
      low = first;
      break;
    default:
      low = std::clamp(in.Raw<int32_t>(), first, last);
  }
  high = static_cast<int32_t>(int64_t{low} + count - 1);
}

bool ChartFailure(const TFailure& f) {
  return f.IsArithmetic() || f.IsAssertion("Index out of range", "numeric/uDynArrays.cpp");
}

void SetUpBox(TFuzzInput& in, TPlotBox2D& box) {
  SetUpPriceChart(box);
  if (in.Flag()) return;  // the Plot page's settings
  box.SetShowXAxis(in.Flag());
  box.SetShowYAxis(in.Flag());
  box.SetXTicks(in.Byte() % 27 - 2);
  box.SetYTicks(in.Byte() % 27 - 2);
  box.SetXCaption(in.Text(40));
  box.SetYCaption(in.Text(80));
  box.SetAspectRatio(in.Flag() ? in.Number() : -1.0);
  box.SetFrameWidth(in.Byte() % 4);
}

void RunChart(TFuzzInput& in) {
  const TPricingInputs inputs = AsInputs(ReadSetUp(in, kMaxCurvePeriods));
  const double maxPrice = in.Number();
  int32_t low = 1, high = 0;
  ReadRange(in, low, high);

  const TCurveVectors v = MakeVectors(low, high);
  const TCurveVectors expected = MakeVectors(low, high);
  // Two workers or one: the results must not depend on it.
  TCurveEngine engine(in.Flag() ? 2 : 1);
  const TOutcome computed = Run([&] { engine.Compute(inputs, maxPrice, v); });
  const TOutcome sequential = Run([&] { SequentialCurves(inputs, maxPrice, expected); });
  FUZZ_CHECK(computed == sequential,
             "engine " + computed.Describe() + ", loop " + sequential.Describe());
  FUZZ_CHECK(SameVectors(v, expected), "the engine's curves differ from the loop's");

  // A few elements of any value, as a client could store.
  for (int edits = in.Byte() % 4; edits > 0 && high >= low; --edits) {
    const FArr1DRef& curve = in.Pick({v.X, v.CallE, v.PutE, v.CallA, v.PutA});
    const auto index = static_cast<int32_t>(low + in.Byte() % (int64_t{high} - low + 1));
    curve->SetItem(index, in.Number());
  }

  TPlotBox2D box;
  SetUpBox(in, box);
  const uint16_t boxWidth = in.Raw<uint16_t>();
  box.SetSize(boxWidth, in.Raw<uint16_t>());
  testing_support::TRecordingCanvas canvas;
  canvas.CharWidth = in.Byte() % 16;
  canvas.Height = in.Byte() % 32;
  const double xMin = in.Flag() ? 0 : in.Number();
  const double xMax = in.Flag() ? maxPrice : in.Number();
  double yMin = 0, yMax = 0;
  TOutcome drawn;
  box.SetOnPaint(
      [&](TPaintBox&) { drawn = Run([&] { DrawPriceCurves(box, v, xMin, xMax, yMin, yMax); }); });
  const TColor pen = box.PenColor();
  const int32_t width = box.PenWidth();
  box.Paint(canvas);
  if (drawn.Failure) return FUZZ_CHECK(ChartFailure(*drawn.Failure), drawn.Describe());
  // A drawing that finishes gives the pen back as it found it.
  FUZZ_CHECK(box.PenColor() == pen && box.PenWidth() == width, "the pen was not restored");
  FUZZ_CHECK(canvas.PenColor() == pen && canvas.PenWidth() == width, "the canvas pen changed");
}

// A label: a sign, a mantissa below 10 without an exponent of its own, and
// "e+" or "e-" with the exponent; or the sign and "0.0".
void CheckLabel(const std::string& label) {
  FUZZ_CHECK(label.size() >= 4 && (label[0] == ' ' || label[0] == '-'), label);
  if (label.substr(1) == "0.0") return;
  const size_t e = label.find('e');
  FUZZ_CHECK(e != std::string::npos, label);
  const std::string mantissa = label.substr(1, e - 1);
  FUZZ_CHECK(mantissa.find_first_not_of("0123456789.") == std::string::npos, label);
  const Extended m = TextToFloat(mantissa, '.');
  FUZZ_CHECK(m <= 9.999L, label);
  const std::string exponent = label.substr(e + 1);
  FUZZ_CHECK(exponent.starts_with("+") || exponent.starts_with("-"), label);
  int32_t value = 0;
  FUZZ_CHECK(TryTextToInt(exponent.substr(1), value) && value >= 0 && value <= 400, label);
}

void RunAxisFormat(TFuzzInput& in) {
  for (int i = 0; i < 4 && !in.Done(); ++i) {
    const double a = in.Number(), b = in.Number();
    int32_t digits = 0;
    const TOutcome d = Run([&] { digits = SignificantDigits(a, b); });
    if (d.Failure)
      FUZZ_CHECK(d.Failure->IsArithmetic(), d.Describe());
    else
      FUZZ_CHECK(digits >= 1 && digits <= 17, std::to_string(digits));

    if (in.Flag()) digits = in.Flag() ? in.Raw<int32_t>() : in.Byte() % 61 - 30;
    std::string label;
    const TOutcome f = Run([&] { label = FormatAxisNumber(digits, a); });
    if (f.Failure)
      FUZZ_CHECK(f.Failure->IsArithmetic(), f.Describe());
    else
      CheckLabel(label);
  }
}

}  // namespace
}  // namespace korvel::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  korvel::SetAvailableMemoryQuery(korvel::fuzz::FixedMemory);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  korvel::fuzz::TFuzzInput in(Data, Size);
  // The first byte places the parts; each reads on where the last stopped.
  const uint8_t parts = in.Byte();
  if (!(parts & 1)) korvel::fuzz::RunPricers(in);
  if (!(parts & 2)) korvel::fuzz::RunChart(in);
  if (!(parts & 4)) korvel::fuzz::RunAxisFormat(in);
  return 0;
}
