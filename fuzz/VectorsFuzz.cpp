// Fuzz target: the bounded vectors.
//
// Input: operations, each a selector byte and its arguments, on four slots
// that hold vectors (a slot may share its vector with another, or be empty).
// Every vector has a model beside it: its range and elements as plain
// numbers, updated by the rules of each operation, so that every result,
// every failure with its exact message and the state a failure leaves
// (nothing changed, or for Scale the elements before the failing one scaled)
// are checked. Vectors stay short; their ranges may lie anywhere in the
// 32-bit indices, against either end included.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/FuzzChecks.h"
#include "fuzz/FuzzInput.h"
#include "numeric/uDynArrays.h"
#include "platform/Float.h"

namespace korvel::fuzz {
namespace {

constexpr int kSlots = 4;
constexpr int kMaxOperations = 64;
constexpr int64_t kMaxCount = 64;

const char* const kFile = "numeric/uDynArrays.cpp";
const char* const kInvalid = "Invalid floating point operation";
const char* const kOverflow = "Floating point overflow";

// What a vector should hold.
struct TModel {
  int64_t Low = 1;
  std::vector<double> Data;
  std::string Comment;

  int64_t High() const { return Low + static_cast<int64_t>(Data.size()) - 1; }
  bool Holds(int64_t i) const { return i >= Low && i <= High(); }
  double& At(int64_t i) { return Data[static_cast<size_t>(i - Low)]; }
};

struct TSlot {
  FArr1DRef Vector;
  std::shared_ptr<TModel> Model;  // shared as the vector is
};

using fp::SameBits;

// The expected failure of an operation, or none.
struct TExpected {
  const std::type_info* Type = nullptr;
  std::string Message;
  bool Assertion = false;  // Message is an assertion's, file and line added

  static TExpected None() { return {}; }
  template <class E>
  static TExpected Of(std::string message) {
    return {&typeid(E), std::move(message), false};
  }
  static TExpected Assert(std::string message) {
    return {&typeid(EAssertionFailed), std::move(message), true};
  }
};

void Expect(const TOutcome& outcome, const TExpected& expected, const char* operation) {
  const std::string where = std::string(operation) + ": " + outcome.Describe();
  if (!expected.Type) return FUZZ_CHECK(!outcome.Failure, where);
  FUZZ_CHECK(outcome.Failure, where + ", expected '" + expected.Message + "'");
  const TFailure& f = *outcome.Failure;
  if (expected.Assertion)
    FUZZ_CHECK(f.IsAssertion(expected.Message, kFile), where);
  else
    FUZZ_CHECK(*f.Type == *expected.Type && f.Message == expected.Message,
               where + ", expected '" + expected.Message + "'");
}

// The arithmetic of the operations, as the rules state it: each product
// and sum formed in the extended format, a NaN an invalid operation, an
// infinity an overflow, and the result rounded to double where stored.
TExpected Arithmetic(long double x) {
  if (std::isnan(x)) return TExpected::Of<EInvalidOp>(kInvalid);
  if (std::isinf(x)) return TExpected::Of<EOverflow>(kOverflow);
  return TExpected::None();
}
TExpected Stored(long double x, double& out) {
  out = static_cast<double>(x);
  return std::isinf(out) ? TExpected::Of<EOverflow>(kOverflow) : TExpected::None();
}

TExpected SumSq(const TModel& m, double& total) {
  total = 0;
  for (double x : m.Data) {
    const long double square = static_cast<long double>(x) * x;
    if (TExpected e = Arithmetic(square); e.Type) return e;
    if (TExpected e = Stored(total + square, total); e.Type) return e;
  }
  return TExpected::None();
}

// An index near the vector's range, or anywhere.
int32_t Index(TFuzzInput& in, const TModel* m) {
  const int64_t low = m ? m->Low : 1, high = m ? m->High() : 0;
  const int64_t near[] = {low - 1, low, high, high + 1, low + in.Byte() % (kMaxCount + 2)};
  const uint8_t how = in.Byte() % 8;
  if (how < 5) {
    const int64_t i = near[how];
    if (i >= INT32_MIN && i <= INT32_MAX) return static_cast<int32_t>(i);
  }
  if (how == 5) return INT32_MIN;
  if (how == 6) return INT32_MAX;
  return in.Raw<int32_t>();
}

// A start of a range: ordinary, at either end of the indices, or anywhere.
int32_t Start(TFuzzInput& in) {
  static constexpr int32_t kStarts[] = {
      1, 0, -5, INT32_MIN, INT32_MIN + 1, INT32_MAX, INT32_MAX - 1};
  return in.Flag() ? in.Pick(kStarts) : in.Raw<int32_t>();
}

class TVectorsFuzz {
 public:
  explicit TVectorsFuzz(TFuzzInput& in) : FIn(in) {}

  void Run() {
    for (int i = 0; i < kMaxOperations && !FIn.Done(); ++i) {
      Step();
      for (const TSlot& s : FSlots) CheckRange(s);
    }
  }

 private:
  void CheckRange(const TSlot& s) {
    if (!s.Vector) return;
    FUZZ_CHECK(s.Vector->Low() == s.Model->Low && s.Vector->High() == s.Model->High() &&
                   s.Vector->Size() == static_cast<int64_t>(s.Model->Data.size()),
               "the range differs from the model's");
  }

  void Create(TSlot& slot, int64_t low, int64_t high, bool fromCount) {
    const int64_t count = high - low + 1;
    // Counts beyond the 32-bit index type or negative fail before any
    // allocation; large valid ones are not tried, for the memory.
    const bool refused = count < 0 || count > INT32_MAX;
    if (!refused && count > kMaxCount) return;
    FArr1DRef made;
    const TOutcome outcome = fuzz::Run([&] {
      made = fromCount ? TFArr1D::Create(static_cast<int32_t>(high))
                       : TFArr1D::Create(static_cast<int32_t>(low), static_cast<int32_t>(high));
    });
    if (refused) return Expect(outcome, TExpected::Of<ERangeError>("Range check error"), "Create");
    Expect(outcome, TExpected::None(), "Create");
    slot.Vector = made;
    slot.Model = std::make_shared<TModel>(TModel{low, std::vector<double>(size_t(count), 0.0), {}});
  }

  void Step() {
    const uint8_t selector = FIn.Byte();
    TSlot& slot = FSlots[(selector >> 4) % kSlots];
    TSlot& other = FSlots[FIn.Byte() % kSlots];
    const int op = selector % 16;
    if (op == 0) {
      const int32_t count = FIn.Flag() ? FIn.Byte() % (kMaxCount + 4) - 3 : FIn.Raw<int32_t>();
      return Create(slot, 1, count, true);
    }
    if (op == 1) {
      const int32_t low = Start(FIn);
      const int64_t high =
          FIn.Flag() ? int64_t{low} + FIn.Byte() % (kMaxCount + 3) - 2 : FIn.Raw<int32_t>();
      if (high < INT32_MIN || high > INT32_MAX) return;
      return Create(slot, low, high, false);
    }
    if (op == 2) return Share(slot, other);
    if (!slot.Vector) return;
    IFArr1D& v = *slot.Vector;
    TModel& m = *slot.Model;
    switch (op) {
      case 3: {
        const double value = FIn.Number();
        Expect(fuzz::Run([&] { v.Fill(value); }), TExpected::None(), "Fill");
        for (double& x : m.Data) x = value;
        return Check(slot);
      }
      case 4:
        return Scale(slot, FIn.Number());
      case 5:
        return CopyFrom(slot, other);
      case 6:
        return Norm(slot, FIn.Flag());
      case 7: {
        double total = 0, expected = 0;
        const TExpected e = SumSq(m, expected);
        Expect(fuzz::Run([&] { total = v.SumSq(); }), e, "SumSq");
        return FUZZ_CHECK(e.Type || SameBits(total, expected), "SumSq");
      }
      case 8:
        return MaxAbs(slot);
      case 9:
        return Dot(slot, other);
      case 10: {
        const int32_t i = Index(FIn, &m), j = Index(FIn, &m);
        const bool fails = !m.Holds(i) || !m.Holds(j);
        Expect(fuzz::Run([&] { v.Swap(i, j); }),
               fails ? TExpected::Assert("Index out of range") : TExpected::None(), "Swap");
        if (!fails) std::swap(m.At(i), m.At(j));
        return Check(slot);
      }
      case 11: {
        const int32_t i = Index(FIn, &m);
        double value = 0;
        const bool in = m.Holds(i);
        Expect(fuzz::Run([&] { value = v.GetItem(i); }),
               in ? TExpected::None() : TExpected::Assert("Index out of range"), "GetItem");
        return FUZZ_CHECK(!in || SameBits(value, m.At(i)), "GetItem");
      }
      case 12: {
        const int32_t i = Index(FIn, &m);
        const double value = FIn.Number();
        const bool in = m.Holds(i);
        const std::string message = " index = " + std::to_string(i) + " : out of range [" +
                                    std::to_string(m.Low) + ", " + std::to_string(m.High()) + "]";
        Expect(fuzz::Run([&] { v.SetItem(i, value); }),
               in ? TExpected::None() : TExpected::Of<ERangeError>(message), "SetItem");
        if (in) m.At(i) = value;
        return Check(slot);
      }
      case 13: {
        const int32_t newLow = Start(FIn);
        const int64_t newHigh = int64_t{newLow} + static_cast<int64_t>(m.Data.size()) - 1;
        const bool fits = newHigh >= INT32_MIN && newHigh <= INT32_MAX;
        Expect(fuzz::Run([&] { v.Rebase(newLow); }),
               fits ? TExpected::None() : TExpected::Of<ERangeError>("Range check error"),
               "Rebase");
        if (fits) m.Low = newLow;
        return Check(slot);
      }
      case 14: {
        const std::string text = FIn.Text(32);
        v.SetComment(text);
        m.Comment = text;
        return FUZZ_CHECK(
            other.Vector == nullptr || other.Vector->GetComment() == other.Model->Comment,
            "a comment");
      }
      default:
        slot = TSlot{};  // the last reference may go here
    }
  }

  void Share(TSlot& slot, const TSlot& other) { slot = other; }

  // Every element as the model has it.
  void Check(const TSlot& slot) {
    const TModel& m = *slot.Model;
    for (int64_t i = m.Low; i <= m.High(); ++i)
      FUZZ_CHECK(SameBits(slot.Vector->GetItem(static_cast<int32_t>(i)), m.Data[i - m.Low]),
                 "element " + std::to_string(i));
  }

  void Scale(TSlot& slot, double factor) {
    TModel& m = *slot.Model;
    // Elements before a failing one are scaled, the rest keep their values.
    TExpected e;
    for (double& x : m.Data) {
      const long double product = static_cast<long double>(x) * factor;
      double stored = 0;
      if ((e = Arithmetic(product)).Type || (e = Stored(product, stored)).Type) break;
      x = stored;
    }
    Expect(fuzz::Run([&] { slot.Vector->Scale(factor); }), e, "Scale");
    Check(slot);
  }

  void CopyFrom(TSlot& slot, const TSlot& source) {
    if (!source.Vector) return;
    const bool same =
        source.Model->Low == slot.Model->Low && source.Model->High() == slot.Model->High();
    Expect(fuzz::Run([&] { slot.Vector->CopyFrom(*source.Vector); }),
           same ? TExpected::None() : TExpected::Assert("Lim Mismatch"), "CopyFrom");
    if (same) slot.Model->Data = source.Model->Data;
    Check(slot);
  }

  void Norm(TSlot& slot, bool normalize) {
    TModel& m = *slot.Model;
    double total = 0;
    TExpected e = SumSq(m, total);
    const double norm = static_cast<double>(std::sqrt(static_cast<long double>(total)));
    if (!e.Type && normalize && norm <= 1.3e-154)
      e = TExpected::Of<EMathError>("Cannot Normalize: Zero Vector");
    double result = 0;
    Expect(fuzz::Run([&] { result = slot.Vector->Norm(normalize); }), e, "Norm");
    if (e.Type) return Check(slot);
    FUZZ_CHECK(SameBits(result, norm), "Norm");
    if (normalize)
      for (double& x : m.Data) x = static_cast<double>(x / static_cast<long double>(norm));
    Check(slot);
  }

  void MaxAbs(const TSlot& slot) {
    double m = 0.0;
    TExpected e;
    for (double x : slot.Model->Data) {
      if (std::isnan(x)) {
        e = TExpected::Of<EInvalidOp>(kInvalid);
        break;
      }
      if (std::fabs(x) > m) m = std::fabs(x);
    }
    double result = 0;
    Expect(fuzz::Run([&] { result = slot.Vector->MaxAbs(); }), e, "MaxAbs");
    FUZZ_CHECK(e.Type || SameBits(result, m), "MaxAbs");
  }

  // Sums over the other vector's indices: a first index below this one's
  // range fails in this vector's read.
  void Dot(const TSlot& slot, const TSlot& other) {
    if (!other.Vector) return;
    const TModel& m = *slot.Model;
    const TModel& o = *other.Model;
    TExpected e;
    double total = 0;
    if (o.High() != m.High()) {
      e = TExpected::Of<ERangeError>("Lim Mismatch");
    } else {
      for (int64_t i = o.Low; i <= o.High(); ++i) {
        if (!m.Holds(i)) {
          e = TExpected::Assert("Index out of range");
          break;
        }
        const long double product = static_cast<long double>(o.Data[i - o.Low]) * m.Data[i - m.Low];
        if ((e = Arithmetic(product)).Type || (e = Stored(total + product, total)).Type) break;
      }
    }
    double result = 0;
    Expect(fuzz::Run([&] { result = slot.Vector->Dot(*other.Vector); }), e, "Dot");
    FUZZ_CHECK(e.Type || SameBits(result, total), "Dot");
  }

  TFuzzInput& FIn;
  TSlot FSlots[kSlots];
};

}  // namespace
}  // namespace korvel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  korvel::fuzz::TFuzzInput in(Data, Size);
  korvel::fuzz::TVectorsFuzz(in).Run();
  return 0;
}
