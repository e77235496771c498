#pragma once
// Reference-counted objects of the numeric library and the one reference type
// that holds them.
//
// Every object of the library derives from TInterfacedObject and is reached
// only through interfaces (IInterface and its descendants). Its reference
// count starts at 1 while the constructor runs, so references taken and
// dropped inside a constructor cannot destroy the half-built object; the
// class's Create function then hands the object to its first TInterfaceRef
// and ends that construction hold. The release of the last reference
// destroys the object: nothing deletes one by hand, and the constructors and
// destructors are not public.

#include <array>
#include <atomic>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace korvel {

// A 128-bit interface identifier, written as in "{8-4-4-4-12}".
struct TGUID {
  uint32_t D1 = 0;
  uint16_t D2 = 0;
  uint16_t D3 = 0;
  std::array<uint8_t, 8> D4{};

  friend constexpr bool operator==(const TGUID&, const TGUID&) = default;

  // Reads "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"; a malformed text does not
  // compile.
  static consteval TGUID Parse(std::string_view AText);
  std::string ToString() const;
};

consteval TGUID TGUID::Parse(std::string_view AText) {
  // Throwing in a consteval function makes the call ill-formed: a bad
  // identifier stops the build.
  if (AText.size() != 38 || AText.front() != '{' || AText.back() != '}')
    throw "malformed interface identifier";
  const auto hex = [](char c) -> uint32_t {
    if (c >= '0' && c <= '9') return uint32_t(c - '0');
    if (c >= 'A' && c <= 'F') return uint32_t(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return uint32_t(c - 'a' + 10);
    throw "malformed interface identifier";
  };
  std::size_t pos = 1;
  const auto field = [&](int ADigits) {
    uint32_t value = 0;
    for (int k = 0; k < ADigits; ++k) value = value * 16 + hex(AText[pos++]);
    return value;
  };
  const auto dash = [&] {
    if (AText[pos++] != '-') throw "malformed interface identifier";
  };
  TGUID g;
  g.D1 = field(8);
  dash();
  g.D2 = uint16_t(field(4));
  dash();
  g.D3 = uint16_t(field(4));
  dash();
  g.D4[0] = uint8_t(field(2));
  g.D4[1] = uint8_t(field(2));
  dash();
  for (std::size_t k = 2; k < 8; ++k) g.D4[k] = uint8_t(field(2));
  return g;
}

// The base of every interface: a query by identifier and the two reference
// operations. AddRef and Release return the new count.
class IInterface {
 public:
  static constexpr TGUID IID = TGUID::Parse("{00000000-0000-0000-C000-000000000046}");

  // On success stores in *AObj a pointer to the requested interface (to be
  // cast back to exactly that interface type), adds a reference for it and
  // returns true; otherwise stores nullptr and returns false.
  virtual bool QueryInterface(const TGUID& AIID, void** AObj) = 0;
  virtual int32_t AddRef() noexcept = 0;
  virtual int32_t Release() noexcept = 0;

 protected:
  // Objects are destroyed by their last release, never through an interface.
  ~IInterface() = default;
};

// Marks a reference that is already counted and only changes hands.
struct TAdoptRef {
  explicit TAdoptRef() = default;
};
inline constexpr TAdoptRef AdoptRef{};

// An owning reference to an interface: copying adds a reference, destruction
// and reassignment release one, moving transfers it. An empty reference holds
// nothing; dereferencing it is a programming error, as with any pointer.
template <class I>
class TInterfaceRef {
 public:
  TInterfaceRef() noexcept = default;
  TInterfaceRef(std::nullptr_t) noexcept {}
  // Takes a new reference to AObj.
  explicit TInterfaceRef(I* AObj) noexcept : FPtr(AObj) {
    if (FPtr) FPtr->AddRef();
  }
  // Takes over a reference the caller already counted (e.g. QueryInterface's).
  TInterfaceRef(I* AObj, TAdoptRef) noexcept : FPtr(AObj) {}

  TInterfaceRef(const TInterfaceRef& AOther) noexcept : TInterfaceRef(AOther.FPtr) {}
  TInterfaceRef(TInterfaceRef&& AOther) noexcept : FPtr(std::exchange(AOther.FPtr, nullptr)) {}

  // From a reference to a derived interface (IFArr1D to ILim1D, ...).
  template <class J>
  requires std::convertible_to<J*, I*> TInterfaceRef(const TInterfaceRef<J>& AOther)
  noexcept : TInterfaceRef(AOther.get()) {}
  template <class J>
  requires std::convertible_to<J*, I*> TInterfaceRef(TInterfaceRef<J>&& AOther)
  noexcept : FPtr(AOther.Detach()) {}

  ~TInterfaceRef() {
    if (FPtr) FPtr->Release();
  }

  // The new reference is taken before the old one is released, so assigning
  // a reference to the same object (or to itself) never destroys it.
  TInterfaceRef& operator=(TInterfaceRef AOther) noexcept {
    std::swap(FPtr, AOther.FPtr);
    return *this;
  }

  I* operator->() const noexcept { return FPtr; }
  I& operator*() const noexcept { return *FPtr; }
  I* get() const noexcept { return FPtr; }
  explicit operator bool() const noexcept { return FPtr != nullptr; }

  // Releases the reference and leaves this one empty.
  void Reset() noexcept { TInterfaceRef().swap(*this); }
  // Gives up the reference without releasing it.
  [[nodiscard]] I* Detach() noexcept { return std::exchange(FPtr, nullptr); }
  void swap(TInterfaceRef& AOther) noexcept { std::swap(FPtr, AOther.FPtr); }

  friend bool operator==(const TInterfaceRef& A, const TInterfaceRef& B) noexcept {
    return A.FPtr == B.FPtr;
  }
  friend bool operator==(const TInterfaceRef& A, std::nullptr_t) noexcept {
    return A.FPtr == nullptr;
  }

 private:
  I* FPtr = nullptr;
};

// Asks AObj for the interface I; an empty reference when it has none.
template <class I>
TInterfaceRef<I> Supports(IInterface& AObj) {
  void* obj = nullptr;
  if (!AObj.QueryInterface(I::IID, &obj)) return {};
  return TInterfaceRef<I>(static_cast<I*>(obj), AdoptRef);
}

// A free-form comment text of 8-bit characters.
class IComment : public virtual IInterface {
 public:
  static constexpr TGUID IID = TGUID::Parse("{C9CB72E4-C14C-466A-B485-36B8C78553E7}");

  virtual std::string GetComment() const = 0;
  virtual void SetComment(const std::string& AValue) = 0;

 protected:
  ~IComment() = default;
};

// Implements IInterface with an atomic reference count.
class TInterfacedObject : public virtual IInterface {
 public:
  bool QueryInterface(const TGUID& AIID, void** AObj) override;
  int32_t AddRef() noexcept final;
  int32_t Release() noexcept final;

  int32_t RefCount() const noexcept { return FRefCount.load(std::memory_order_relaxed); }

  TInterfacedObject(const TInterfacedObject&) = delete;
  TInterfacedObject& operator=(const TInterfacedObject&) = delete;

 protected:
  TInterfacedObject() noexcept = default;
  virtual ~TInterfacedObject() = default;

  // Hands a newly constructed object to its first reference and ends the
  // construction hold. Every Create function passes `new T(...)` here.
  template <class I, class T>
  static TInterfaceRef<I> FinishCreate(T* AObject) noexcept {
    TInterfaceRef<I> ref(static_cast<I*>(AObject));
    static_cast<TInterfacedObject*>(AObject)->FRefCount.fetch_sub(1, std::memory_order_relaxed);
    return ref;
  }

  // Stores I's pointer in *AObj and counts it when AIID names I.
  template <class I, class T>
  static bool Provide(T* ASelf, const TGUID& AIID, void** AObj) noexcept {
    if (AIID != I::IID) return false;
    *AObj = static_cast<I*>(ASelf);
    ASelf->AddRef();
    return true;
  }

 private:
  std::atomic<int32_t> FRefCount{1};  // 1: held while the constructor runs
};

// The root of the numeric containers: a reference-counted object carrying
// one comment text.
class TComment : public TInterfacedObject, public virtual IComment {
 public:
  bool QueryInterface(const TGUID& AIID, void** AObj) override;
  std::string GetComment() const final { return FComment; }
  void SetComment(const std::string& AValue) final { FComment = AValue; }

 protected:
  explicit TComment(std::string AComment = {}) : FComment(std::move(AComment)) {}
  ~TComment() override = default;

 private:
  std::string FComment;
};

}  // namespace korvel
