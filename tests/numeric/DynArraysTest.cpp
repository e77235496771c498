/*
 * Checks TFArr1D, a vector of doubles with a free lower index, for its ranges, its arithmetic and
 * its failures. Many tests are tables of cases whose lambdas run in a loop, with SCOPED_TRACE
 * naming the case that went wrong. Make builds a vector from a list, Values and Snap read it back,
 * and ExpectFailure checks the type and text of an exception. The last test swaps in a subclass
 * that logs element accesses, which fixes the order of reads and writes as well as the results.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <typeinfo>
#include <vector>

#include "numeric/uDynArrays.h"
#include "platform/Exceptions.h"

namespace korvel {
namespace {

constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
// The norm threshold of Norm(true), and the next double above it.
constexpr double kThreshold = 1.3e-154;
const double kAboveThreshold = std::nextafter(kThreshold, 1.0);

// The upper limit is worked out in 64 bits: three values from -1 give -1..1, and an empty list
// from 1 gives 1..0, the form an empty range takes.
FArr1DRef Make(int32_t ALow, const std::vector<double>& AValues) {
  FArr1DRef v = TFArr1D::Create(ALow, int32_t(ALow + int64_t(AValues.size()) - 1));
  for (std::size_t k = 0; k < AValues.size(); ++k)
    v->SetItem(int32_t(ALow + int64_t(k)), AValues[k]);
  return v;
}

std::vector<double> Values(const IFArr1D& AVector) {
  std::vector<double> values;
  // The counter is 64 bits wide because High may be the largest int32_t; a 32-bit one could not
  // step past it to end the loop. An empty vector has High below Low and yields no values.
  for (int64_t i = AVector.Low(); i <= AVector.High(); ++i)
    values.push_back(AVector.GetItem(int32_t(i)));
  return values;
}

// Range and element bits, so that a NaN compares equal to itself.
struct Snapshot {
  int32_t Low, High;
  std::vector<uint64_t> Bits;
  bool operator==(const Snapshot&) const = default;
};

Snapshot Snap(const IFArr1D& AVector) {
  Snapshot s{AVector.Low(), AVector.High(), {}};
  // Comparing bits also tells 0.0 from -0.0, which == on doubles would not.
  for (double x : Values(AVector)) s.Bits.push_back(std::bit_cast<uint64_t>(x));
  return s;
}

enum class Kind { Range, Assertion, Math, Overflow, Invalid };

// Compares the exact dynamic type, so an exception of a derived class does not pass for its base.
bool IsKind(const Exception& AError, Kind AKind) {
  switch (AKind) {
    case Kind::Range:
      return typeid(AError) == typeid(ERangeError);
    case Kind::Assertion:
      return typeid(AError) == typeid(EAssertionFailed);
    case Kind::Math:
      return typeid(AError) == typeid(EMathError);
    case Kind::Overflow:
      return typeid(AError) == typeid(EOverflow);
    case Kind::Invalid:
      return typeid(AError) == typeid(EInvalidOp);
  }
  return false;
}

// "<message> (numeric/uDynArrays.cpp, line <n>)": an assertion names this
// library's source file and the line of the check.
bool IsAssertionText(const std::string& AText, const std::string& AMessage) {
  const std::string head = AMessage + " (numeric/uDynArrays.cpp, line ";
  if (!AText.starts_with(head) || !AText.ends_with(")")) return false;
  const std::string line = AText.substr(head.size(), AText.size() - head.size() - 1);
  return !line.empty() && line[0] != '0' &&
         line.find_first_not_of("0123456789") == std::string::npos;
}

// Fails the test if the action returns normally. Assertion texts end in a source line that moves
// with edits, so they are matched by pattern, while other messages must agree in full. An
// exception not derived from Exception is not caught here and passes on to the test framework.
void ExpectFailure(const std::function<void()>& AAction, Kind AKind, const std::string& AMessage) {
  try {
    AAction();
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_TRUE(IsKind(e, AKind)) << typeid(e).name() << ": " << e.what();
    if (AKind == Kind::Assertion) {
      EXPECT_TRUE(IsAssertionText(e.Message(), AMessage)) << e.Message();
    } else {
      EXPECT_EQ(e.Message(), AMessage);
    }
  }
}

TEST(FArr1D, Ranges) {
  struct Case {
    const char* name;
    std::function<FArr1DRef()> create;
    int32_t low, high, size;
  };
  const Case cases[] = {
      {"count 100", [] { return TFArr1D::Create(100); }, 1, 100, 100},
      {"count 0", [] { return TFArr1D::Create(0); }, 1, 0, 0},
      {"5..4 is empty", [] { return TFArr1D::Create(5, 4); }, 5, 4, 0},
      {"negative low", [] { return TFArr1D::Create(-5, 5); }, -5, 5, 11},
      {"ends at the largest index", [] { return TFArr1D::Create(kMax - 2, kMax); }, kMax - 2, kMax,
       3},
      {"starts at the smallest index", [] { return TFArr1D::Create(kMin, kMin + 1); }, kMin,
       kMin + 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FArr1DRef v = c.create();
    EXPECT_EQ(v->Low(), c.low);
    EXPECT_EQ(v->High(), c.high);
    EXPECT_EQ(v->Size(), c.size);
    EXPECT_EQ(Values(*v), std::vector<double>(c.size, 0.0));

    // Every whole-vector operation walks exactly Low..High.
    v->Fill(1.5);
    v->Scale(2.0);
    EXPECT_EQ(Values(*v), std::vector<double>(c.size, 3.0));
    // Each element is 1.5 * 2 = 3 and adds 9, so the range -5..5 with 11 elements gives 99. An
    // empty range gives 0.
    EXPECT_EQ(v->SumSq(), 9.0 * c.size);
    EXPECT_EQ(v->MaxAbs(), c.size ? 3.0 : 0.0);
    EXPECT_EQ(v->Dot(*v), 9.0 * c.size);
    EXPECT_EQ(v->Norm(false), std::sqrt(9.0 * c.size));
  }
}

TEST(FArr1D, RangesNoVectorCanHave) {
  // High may be one below Low, which means empty, but no lower: 5..4 is allowed and 5..3 is not. A
  // range of 2^31 indices is refused too, as its size is one more than int32_t can hold.
  const std::pair<int32_t, int32_t> cases[] = {
      {5, 3}, {0, -2}, {kMin, kMax} /* 2^32 indices */, {0, kMax} /* 2^31 indices */};
  ExpectFailure([] { TFArr1D::Create(-1); }, Kind::Range, "Range check error");
  for (auto [low, high] : cases) {
    SCOPED_TRACE(testing::Message() << low << ".." << high);
    ExpectFailure([=] { TFArr1D::Create(low, high); }, Kind::Range, "Range check error");
  }
}

TEST(FArr1D, Rebase) {
  std::vector<double> values;
  for (int i = 1; i <= 100; ++i) values.push_back(1.5 * i);
  FArr1DRef v = Make(1, values);
  // Rebase renames the indices and leaves the elements in place: the value that was at 1 is now
  // read at 0, and High follows as Low + Size - 1.
  v->Rebase(0);
  EXPECT_EQ(v->Low(), 0);
  EXPECT_EQ(v->High(), 99);
  EXPECT_EQ(v->Size(), 100);
  EXPECT_EQ(v->GetItem(0), 1.5);
  EXPECT_EQ(Values(*v), values);
  ExpectFailure([&] { v->SetItem(100, 1.0); }, Kind::Range, " index = 100 : out of range [0, 99]");

  v->Rebase(-1000);
  // -1000 + 100 - 1 = -901.
  EXPECT_EQ(v->High(), -901);
  EXPECT_EQ(v->GetItem(-1000), 1.5);

  FArr1DRef three = Make(1, {1, 2, 3});
  three->Rebase(kMax - 2);
  EXPECT_EQ(three->High(), kMax);
  EXPECT_EQ(three->GetItem(kMax), 3.0);
  // One further would put High beyond the index type: refused, nothing moves.
  ExpectFailure([&] { three->Rebase(kMax - 1); }, Kind::Range, "Range check error");
  EXPECT_EQ(three->Low(), kMax - 2);
  three->Rebase(kMin);
  EXPECT_EQ(three->High(), kMin + 2);

  FArr1DRef empty = TFArr1D::Create(0);
  // The size stays 0, so High lands one below the new Low.
  empty->Rebase(7);
  EXPECT_EQ(empty->Low(), 7);
  EXPECT_EQ(empty->High(), 6);
  EXPECT_EQ(empty->Size(), 0);
}

// The vectors the failure cases act on; every one of them must come out of a
// failure unchanged.
struct Vectors {
  FArr1DRef a13 = Make(1, {1, 2, 3});
  FArr1DRef b02 = Make(0, {7, 8, 9});
  FArr1DRef c23 = Make(2, {5, 6});
  FArr1DRef d14 = Make(1, {1, 2, 3, 4});
  // Each value equals its own index, from -2 to 2.
  FArr1DRef neg = Make(-2, {-2, -1, 0, 1, 2});
  FArr1DRef zeros = TFArr1D::Create(3);
  FArr1DRef empty = TFArr1D::Create(0);
  FArr1DRef tiny = Make(1, {1e-154});
  // Its norm rounds to the double just below the threshold: the closest a
  // norm can come to it, as no sum of squares has exactly it as its root.
  FArr1DRef nearThreshold = Make(1, {kThreshold});
  // The square of 1e200 would be 1e400, beyond the largest double of about 1.8e308.
  FArr1DRef huge = Make(1, {1e200, 1, 1});
  // Multiplied by ones, each product still fits, but 1.2e308 + 1.2e308 does not. The trailing zero
  // gives it the same range 1..3 as ones.
  FArr1DRef nearMax = Make(1, {1.2e308, 1.2e308, 0});
  FArr1DRef ones = Make(1, {1, 1, 1});
  FArr1DRef withNaN = Make(1, {1, kNaN});

  // A vector added to this struct has to be listed here as well, or a change to it would go
  // unnoticed.
  std::vector<Snapshot> All() const {
    std::vector<Snapshot> all;
    for (const FArr1DRef* v : {&a13, &b02, &c23, &d14, &neg, &zeros, &empty, &tiny, &nearThreshold,
                               &huge, &nearMax, &ones, &withNaN})
      all.push_back(Snap(**v));
    return all;
  }
};

TEST(FArr1D, FailuresChangeNothing) {
  struct Case {
    const char* name;
    std::function<void(Vectors&)> action;
    Kind kind;
    std::string message;
  };
  // The kind of error shows which step refused. Swap(1, 0) fails as an assertion because its reads
  // come first; a write to index 0 would raise a range error. Dot compares the upper limits first,
  // so 1..3 with 0..2 is a mismatch, whereas 2..3 with 1..3 passes that check and then fails on
  // reading its own index 1, because Dot walks the other vector's range.
  const Case cases[] = {
      {"SetItem below", [](Vectors& v) { v.a13->SetItem(0, 9); }, Kind::Range,
       " index = 0 : out of range [1, 3]"},
      {"SetItem above", [](Vectors& v) { v.a13->SetItem(4, 9); }, Kind::Range,
       " index = 4 : out of range [1, 3]"},
      {"SetItem on a negative range", [](Vectors& v) { v.neg->SetItem(-3, 9); }, Kind::Range,
       " index = -3 : out of range [-2, 2]"},
      {"SetItem on an empty vector", [](Vectors& v) { v.empty->SetItem(1, 9); }, Kind::Range,
       " index = 1 : out of range [1, 0]"},
      {"GetItem below", [](Vectors& v) { v.a13->GetItem(0); }, Kind::Assertion,
       "Index out of range"},
      {"GetItem above", [](Vectors& v) { v.neg->GetItem(3); }, Kind::Assertion,
       "Index out of range"},
      {"Swap reads both before writing", [](Vectors& v) { v.a13->Swap(1, 0); }, Kind::Assertion,
       "Index out of range"},
      {"Swap, first index out", [](Vectors& v) { v.a13->Swap(4, 1); }, Kind::Assertion,
       "Index out of range"},
      {"CopyFrom, both limits differ", [](Vectors& v) { v.a13->CopyFrom(*v.b02); }, Kind::Assertion,
       "Lim Mismatch"},
      {"CopyFrom, High differs", [](Vectors& v) { v.a13->CopyFrom(*v.d14); }, Kind::Assertion,
       "Lim Mismatch"},
      {"CopyFrom, Low differs", [](Vectors& v) { v.a13->CopyFrom(*v.c23); }, Kind::Assertion,
       "Lim Mismatch"},
      {"Dot, High differs", [](Vectors& v) { v.a13->Dot(*v.b02); }, Kind::Range, "Lim Mismatch"},
      {"Dot, other starts lower", [](Vectors& v) { v.c23->Dot(*v.a13); }, Kind::Assertion,
       "Index out of range"},
      {"Norm of zeros", [](Vectors& v) { v.zeros->Norm(true); }, Kind::Math,
       "Cannot Normalize: Zero Vector"},
      {"Norm of an empty vector", [](Vectors& v) { v.empty->Norm(true); }, Kind::Math,
       "Cannot Normalize: Zero Vector"},
      {"Norm of 1e-154", [](Vectors& v) { v.tiny->Norm(true); }, Kind::Math,
       "Cannot Normalize: Zero Vector"},
      {"Norm at the threshold", [](Vectors& v) { v.nearThreshold->Norm(true); }, Kind::Math,
       "Cannot Normalize: Zero Vector"},
      {"SumSq, square overflows", [](Vectors& v) { v.huge->SumSq(); }, Kind::Overflow,
       "Floating point overflow"},
      {"SumSq, sum overflows", [](Vectors& v) { v.nearMax->SumSq(); }, Kind::Overflow,
       "Floating point overflow"},
      {"Norm(false) overflows", [](Vectors& v) { v.huge->Norm(false); }, Kind::Overflow,
       "Floating point overflow"},
      {"Norm(true) overflows", [](Vectors& v) { v.nearMax->Norm(true); }, Kind::Overflow,
       "Floating point overflow"},
      {"Dot, product overflows", [](Vectors& v) { v.huge->Dot(*v.huge); }, Kind::Overflow,
       "Floating point overflow"},
      {"Dot, sum overflows", [](Vectors& v) { v.nearMax->Dot(*v.ones); }, Kind::Overflow,
       "Floating point overflow"},
      {"MaxAbs compares a NaN", [](Vectors& v) { v.withNaN->MaxAbs(); }, Kind::Invalid,
       "Invalid floating point operation"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, so that no case sees what another one did.
    Vectors v;
    const std::vector<Snapshot> before = v.All();
    ExpectFailure([&] { c.action(v); }, c.kind, c.message);
    EXPECT_TRUE(v.All() == before);
  }
}

TEST(FArr1D, ScaleOverflowKeepsTheElementsAlreadyScaled) {
  FArr1DRef v = Make(1, {1, 1e10, 2});
  ExpectFailure([&] { v->Scale(1e300); }, Kind::Overflow, "Floating point overflow");
  // The first product, 1e300, is already stored when 1e10 * 1e300 overflows. The second element
  // keeps its old value and the third is never reached, so a failed Scale can leave a vector
  // partly scaled.
  EXPECT_EQ(Values(*v), (std::vector<double>{1e300, 1e10, 2}));
}

TEST(FArr1D, Results) {
  // 1 + four times 2^-54 is 1 when every step is rounded to double, and the
  // next double above 1 when the total is carried in extended precision.
  const double q = std::ldexp(1.0, -27);
  // The gap between 1 and the next double is 2^-52. One step of 2^-54 is a quarter of it and
  // rounds back to 1, while four steps together make up the whole gap.
  const double q2 = std::ldexp(1.0, -54);
  struct Case {
    const char* name;
    std::function<double()> result;
    double expected;
  };
  const Case cases[] = {
      {"SumSq",
       [] {
         return Make(1, {1, 2, 3})->SumSq();
       },
       14},
      {"SumSq of an empty vector", [] { return TFArr1D::Create(0)->SumSq(); }, 0},
      {"SumSq rounds each step",
       [=] {
         // SumSq squares the elements, so it takes 2^-27 where Dot below takes 2^-54 directly;
         // both add the same four steps.
         return Make(1, {1, q, q, q, q})->SumSq();
       },
       1},
      {"Dot",
       [] {
         return Make(1, {1, 2, 3})->Dot(*Make(1, {4, 5, 6}));
       },
       32},
      {"Dot over the other's shorter range",
       [] {
         // Both vectors end at 3, and the sum runs over the other's indices 2 and 3: 2 * 5 + 3 * 6
         // = 28.
         return Make(1, {1, 2, 3})->Dot(*Make(2, {5, 6}));
       },
       28},
      {"Dot with an empty other",
       [] {
         // The empty range 4..3 is chosen so that its High equals 3, the High of the left vector.
         // The limit check passes and there is nothing to add.
         return Make(1, {1, 2, 3})->Dot(*TFArr1D::Create(4, 3));
       },
       0},
      {"Dot on negative indices",
       [] {
         return Make(-1, {1, 2, 3})->Dot(*Make(-1, {3, 2, 1}));
       },
       10},
      {"Dot rounds each step",
       [=] {
         return Make(1, {1, q2, q2, q2, q2})->Dot(*Make(1, {1, 1, 1, 1, 1}));
       },
       1},
      {"MaxAbs",
       [] {
         return Make(1, {-7, 3})->MaxAbs();
       },
       7},
      {"MaxAbs of zeros", [] { return TFArr1D::Create(4)->MaxAbs(); }, 0},
      {"MaxAbs of an empty vector", [] { return TFArr1D::Create(0)->MaxAbs(); }, 0},
      {"Norm(false)",
       [] {
         return Make(1, {3, 4})->Norm(false);
       },
       5},
      {"Norm(false) of zeros", [] { return TFArr1D::Create(2)->Norm(false); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Compares exactly, without a tolerance, so a change in rounding or in the order of the sum
    // can fail a case.
    EXPECT_EQ(c.result(), c.expected);
  }
}

TEST(FArr1D, ChangingOperations) {
  struct Case {
    const char* name;
    int32_t low;
    std::vector<double> before;
    // Where the operation also returns a value, the lambda checks it itself; the loop below looks
    // at the range and the elements.
    std::function<void(IFArr1D&)> action;
    std::vector<double> after;
  };
  // Norm(true) returns the old length and leaves a vector of length 1: 3 / 5 = 0.6 and 4 / 5 =
  // 0.8. The comparison is exact, and multiplying by a rounded 0.2 instead of dividing would give
  // 0.6000000000000001. The two smallest inputs sit just above the threshold below which
  // normalizing is refused.
  const Case cases[] = {
      {"Fill", 1, {1, 2, 3}, [](IFArr1D& v) { v.Fill(-2.5); }, {-2.5, -2.5, -2.5}},
      {"Fill of an empty vector", 1, {}, [](IFArr1D& v) { v.Fill(1); }, {}},
      {"Scale", 0, {1, -2, 3}, [](IFArr1D& v) { v.Scale(0.5); }, {0.5, -1, 1.5}},
      {"Scale of an empty vector", 1, {}, [](IFArr1D& v) { v.Scale(2); }, {}},
      {"Swap", 1, {1, 2, 3}, [](IFArr1D& v) { v.Swap(3, 1); }, {3, 2, 1}},
      {"Swap with itself", 1, {1, 2, 3}, [](IFArr1D& v) { v.Swap(2, 2); }, {1, 2, 3}},
      {"Swap on negative indices", -3, {1, 2, 3}, [](IFArr1D& v) { v.Swap(-3, -1); }, {3, 2, 1}},
      {"CopyFrom",
       -1,
       {0, 0, 0},
       [](IFArr1D& v) {
         // CopyFrom demands equal limits, so the source starts at -1 too. The temporary lives
         // until the call has returned.
         v.CopyFrom(*Make(-1, {4, 5, 6}));
       },
       {4, 5, 6}},
      {"CopyFrom itself", 1, {1, 2}, [](IFArr1D& v) { v.CopyFrom(v); }, {1, 2}},
      {"Norm(true)", 1, {3, 4}, [](IFArr1D& v) { EXPECT_EQ(v.Norm(true), 5); }, {0.6, 0.8}},
      {"Norm(false)", 1, {3, 4}, [](IFArr1D& v) { EXPECT_EQ(v.Norm(false), 5); }, {3, 4}},
      {"Norm(true) of 2e-154",
       1,
       {2e-154},
       [](IFArr1D& v) { EXPECT_EQ(v.Norm(true), 2e-154); },
       {1}},
      {"Norm(true) just above the threshold",
       1,
       {kAboveThreshold},
       [](IFArr1D& v) { EXPECT_EQ(v.Norm(true), kAboveThreshold); },
       {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FArr1DRef v = Make(c.low, c.before);
    c.action(*v);
    EXPECT_EQ(v->Low(), c.low);
    EXPECT_EQ(Values(*v), c.after);
  }
}

// Records every element access, to show that the whole-vector operations go
// through the overridable GetItem and SetItem, in ascending order.
class TLoggedArr : public TFArr1D {
 public:
  // Name and log are attached after the elements are stored, so the filling writes leave no
  // entries and a test starts with an empty log. The log is not owned and must stay alive as long
  // as elements are accessed.
  static FArr1DRef Create(std::string AName, const std::vector<double>& AValues,
                          std::vector<std::string>* ALog) {
    FArr1DRef v = FinishCreate<IFArr1D>(new TLoggedArr(int32_t(AValues.size())));
    for (std::size_t k = 0; k < AValues.size(); ++k) v->SetItem(int32_t(k + 1), AValues[k]);
    auto& self = dynamic_cast<TLoggedArr&>(*v);
    self.FName = std::move(AName);
    self.FLog = ALog;
    return v;
  }

  double GetItem(int32_t AI) const override {
    if (FLog) FLog->push_back(FName + ".get" + std::to_string(AI));
    // The qualified call goes straight to the base version; an unqualified one would call this
    // override again without end.
    return TFArr1D::GetItem(AI);
  }
  void SetItem(int32_t AI, double AValue) override {
    if (FLog) FLog->push_back(FName + ".set" + std::to_string(AI));
    TFArr1D::SetItem(AI, AValue);
  }

 private:
  explicit TLoggedArr(int32_t ACount) : TFArr1D(ACount) {}

  std::string FName;
  std::vector<std::string>* FLog = nullptr;
};

TEST(FArr1D, WholeVectorOperationsUseTheOverriddenAccessors) {
  using Log = std::vector<std::string>;
  struct Case {
    const char* name;
    std::function<void(IFArr1D&, IFArr1D&)> action;
    Log expected;
  };
  // The expected logs pin down the order of steps. Norm(true) reads all elements for the sum
  // before it goes back to divide them one by one. Swap does both reads before either write, which
  // is why a bad index leaves the vector unchanged. Dot reads the other vector's element before
  // its own.
  const Case cases[] = {
      {"Fill", [](IFArr1D& a, IFArr1D&) { a.Fill(1); }, {"a.set1", "a.set2"}},
      {"Scale", [](IFArr1D& a, IFArr1D&) { a.Scale(2); }, {"a.get1", "a.set1", "a.get2", "a.set2"}},
      {"SumSq", [](IFArr1D& a, IFArr1D&) { a.SumSq(); }, {"a.get1", "a.get2"}},
      {"MaxAbs", [](IFArr1D& a, IFArr1D&) { a.MaxAbs(); }, {"a.get1", "a.get2"}},
      {"Norm(true)",
       [](IFArr1D& a, IFArr1D&) { a.Norm(true); },
       {"a.get1", "a.get2", "a.get1", "a.set1", "a.get2", "a.set2"}},
      {"Swap",
       [](IFArr1D& a, IFArr1D&) { a.Swap(2, 1); },
       {"a.get2", "a.get1", "a.set2", "a.set1"}},
      {"CopyFrom",
       [](IFArr1D& a, IFArr1D& b) { a.CopyFrom(b); },
       {"b.get1", "a.set1", "b.get2", "a.set2"}},
      {"Dot", [](IFArr1D& a, IFArr1D& b) { a.Dot(b); }, {"b.get1", "a.get1", "b.get2", "a.get2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One log serves both vectors, so it shows how their accesses interleave. It is declared
    // before them because they keep its address.
    Log log;
    FArr1DRef a = TLoggedArr::Create("a", {3, 4}, &log);
    FArr1DRef b = TLoggedArr::Create("b", {5, 6}, &log);
    c.action(*a, *b);
    // Read straight after the action, since any further element access on a or b would add
    // entries.
    EXPECT_EQ(log, c.expected);
  }
}

}  // namespace
}  // namespace korvel
