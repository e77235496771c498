/*
 * Checks the lifetime, text and identity rules of reference-counted objects held through
 * TInterfaceRef. A TProbe adds one to a counter owned by the test when it is destroyed, and
 * RefCountOf reads the live count behind an interface, so a test can see both how many references
 * exist and when the object goes. On top of these come copying, moving and converting references,
 * looking interfaces up by identifier, and counting from two threads at once. The counter has to
 * outlive the probe that points at it.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "numeric/uDynArrays.h"
#include "numeric/uMatTypes.h"

namespace korvel {
namespace {

// A commented object that reports its destruction and can take references
// to itself while it is built or torn down.
class TProbe : public TComment {
 public:
  struct Options {
    int* Destructions = nullptr;
    bool SelfRefInConstructor = false;
    bool SelfRefInDestructor = false;
    std::string Comment = {};
  };

  static TInterfaceRef<IComment> Create(Options AOptions) {
    return FinishCreate<IComment>(new TProbe(std::move(AOptions)));
  }

 private:
  // The base class is initialized before FOptions, so the comment is read from AOptions before the
  // move empties it.
  explicit TProbe(Options AOptions) : TComment(AOptions.Comment), FOptions(std::move(AOptions)) {
    if (FOptions.SelfRefInConstructor) {
      TInterfaceRef<IComment> self(this);
      // Both references are dropped before the constructor returns. If the count were not held
      // above zero during construction, dropping them would destroy a half-built object.
      TInterfaceRef<IComment> again = self;
    }
  }
  ~TProbe() override {
    if (FOptions.SelfRefInDestructor) TInterfaceRef<IComment> self(this);
    if (FOptions.Destructions) ++*FOptions.Destructions;
  }

  Options FOptions;
};

// Takes no reference of its own, so the number read is the caller's. The cast throws std::bad_cast
// for an object that is not a TInterfacedObject.
int32_t RefCountOf(IInterface* AObj) {
  return dynamic_cast<TInterfacedObject&>(*AObj).RefCount();
}

TEST(Comment, TextIsEmptyByDefaultAndStoredAsACopy) {
  TInterfaceRef<IComment> c = TProbe::Create({});
  EXPECT_EQ(c->GetComment(), "");

  std::string text = "first";
  c->SetComment(text);
  text[0] = 'F';
  EXPECT_EQ(c->GetComment(), "first");

  std::string read = c->GetComment();
  read += " changed";
  EXPECT_EQ(c->GetComment(), "first");

  EXPECT_EQ(TProbe::Create({.Comment = "given"})->GetComment(), "given");
  EXPECT_EQ(TFArr1D::Create(3)->GetComment(), "");
}

TEST(Comment, LastReleaseDestroysTheObjectOnce) {
  int destructions = 0;
  {
    TInterfaceRef<IComment> one = TProbe::Create({.Destructions = &destructions});
    EXPECT_EQ(RefCountOf(one.get()), 1);
  }
  EXPECT_EQ(destructions, 1);

  destructions = 0;
  TInterfaceRef<IComment> first = TProbe::Create({.Destructions = &destructions});
  TInterfaceRef<IComment> second = first;
  EXPECT_EQ(RefCountOf(first.get()), 2);
  first.Reset();
  EXPECT_EQ(destructions, 0);
  EXPECT_EQ(RefCountOf(second.get()), 1);
  EXPECT_EQ(second->GetComment(), "");
  second.Reset();
  EXPECT_EQ(destructions, 1);
}

TEST(Comment, SelfReferencesDuringConstructionAndDestructionAreHarmless) {
  int destructions = 0;
  {
    TInterfaceRef<IComment> c =
        TProbe::Create({.Destructions = &destructions, .SelfRefInConstructor = true});
    EXPECT_EQ(destructions, 0);
    EXPECT_EQ(RefCountOf(c.get()), 1);
  }
  EXPECT_EQ(destructions, 1);

  // A reference taken and dropped by the destructor must not destroy again
  // (the sanitizer build would see the double free).
  destructions = 0;
  // Resetting the temporary drops its one reference, so the destructor has run before the next
  // line.
  TProbe::Create({.Destructions = &destructions, .SelfRefInDestructor = true}).Reset();
  EXPECT_EQ(destructions, 1);
}

TEST(InterfaceRef, CopyMoveAssignAndConvert) {
  int destructions = 0;
  TInterfaceRef<IComment> a = TProbe::Create({.Destructions = &destructions});
  IComment* obj = a.get();

  TInterfaceRef<IComment> moved = std::move(a);
  EXPECT_FALSE(a);
  EXPECT_EQ(moved.get(), obj);
  EXPECT_EQ(RefCountOf(obj), 1);

  TInterfaceRef<IInterface> base = moved;  // a reference to a parent interface counts too
  EXPECT_EQ(RefCountOf(obj), 2);

  moved = moved;  // self-assignment keeps the object
  // The temporary copy raises the count to 3, and the old reference held by moved is then
  // released, which brings it back to 2.
  moved = TInterfaceRef<IComment>(moved);
  EXPECT_EQ(RefCountOf(obj), 2);

  // From here base alone keeps the first object alive, so the raw pointer obj is still valid for
  // the next check but not after base is cleared.
  moved = TProbe::Create({});  // reassignment releases the old object
  EXPECT_EQ(RefCountOf(obj), 1);
  base = nullptr;
  EXPECT_EQ(destructions, 1);
  EXPECT_TRUE(base == nullptr);
}

TEST(InterfaceRef, QueryByIdentifier) {
  struct Case {
    const char* name;
    TGUID iid;
    bool onVector;
    bool onComment;
  };
  const Case cases[] = {
      {"IInterface", IInterface::IID, true, true},
      {"IComment", IComment::IID, true, true},
      {"ILim1D", ILim1D::IID, true, false},
      {"IFArr1D", IFArr1D::IID, true, false},
      {"ILimMarker", ILimMarker::IID, true, false},
      {"unknown", TGUID::Parse("{01234567-89AB-CDEF-0123-456789ABCDEF}"), false, false},
  };
  FArr1DRef vector = TFArr1D::Create(2);
  TInterfaceRef<IComment> comment = TProbe::Create({});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (auto [obj, expected] : {std::pair<IInterface*, bool>{vector.get(), c.onVector},
                                 std::pair<IInterface*, bool>{comment.get(), c.onComment}}) {
      // Starts as a non-null junk value, so the null check below passes only if a refused query
      // really writes null.
      void* found = reinterpret_cast<void*>(1);
      ASSERT_EQ(obj->QueryInterface(c.iid, &found), expected);
      if (!expected) {
        EXPECT_EQ(found, nullptr);
        EXPECT_EQ(RefCountOf(obj), 1);
        continue;
      }
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(RefCountOf(obj), 2);
      // A granted query hands out a counted raw pointer. Without this release the next identifier
      // would find a count of 3 instead of 2.
      obj->Release();
    }
  }

  // The pointer handed out is the requested interface's own.
  TInterfaceRef<ILim1D> lim = Supports<ILim1D>(*vector);
  ASSERT_TRUE(lim);
  // Create(2) gives the range 1..2, so the limit read through the parent interface is 2.
  EXPECT_EQ(lim->High(), 2);
  EXPECT_EQ(RefCountOf(vector.get()), 2);
  EXPECT_FALSE(Supports<IFArr1D>(*comment));
}

TEST(InterfaceRef, IdentifiersReadAsWritten) {
  const std::pair<TGUID, const char*> cases[] = {
      {IComment::IID, "{C9CB72E4-C14C-466A-B485-36B8C78553E7}"},
      {ILim1D::IID, "{CBB895D7-1C56-41F7-BC7A-746B43D5771B}"},
      {IFArr1D::IID, "{C245F081-177C-47B4-AF97-11C91A7A5C09}"},
      {ILimMarker::IID, "{DF81E0EC-94AC-4DBA-933F-2471667C2796}"},
  };
  for (const auto& [iid, text] : cases) EXPECT_EQ(iid.ToString(), text);
  EXPECT_EQ(TGUID::Parse("{c9cb72e4-c14c-466a-b485-36b8c78553e7}"), IComment::IID);
}

TEST(InterfaceRef, CountingIsAtomic) {
  FArr1DRef v = TFArr1D::Create(1);
  constexpr int kRounds = 200000;
  auto churn = [&] {
    // Each round adds and drops one reference, 400000 rounds over both threads. A lost update
    // would leave a count other than 1 or destroy the vector early.
    for (int k = 0; k < kRounds; ++k) FArr1DRef copy = v;
  };
  std::thread other(churn);
  churn();
  other.join();
  EXPECT_EQ(RefCountOf(v.get()), 1);
}

}  // namespace
}  // namespace korvel
