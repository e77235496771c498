#pragma once
// Bounded vectors: one-dimensional arrays of doubles whose valid indices run
// over an arbitrary signed range Low..High.
//
// How a vector is created and held: TFArr1D::Create(count) gives a vector
// 1..count, TFArr1D::Create(low, high) a vector low..high, every element 0.0.
// Both return an FArr1DRef, a reference-counted handle; copies of it share the
// one vector, and the vector is destroyed when the last copy goes away. There
// is no other way to make, hold or delete a vector.
//
//   FArr1DRef prices = TFArr1D::Create(100);   // indices 1..100
//   prices->SetItem(1, 42.0);
//   double first = prices->GetItem(prices->Low());
//
// Failures are exceptions: "Range check error" (ERangeError) for a negative
// count, " index = i : out of range [low, high]" (ERangeError) from SetItem,
// the assertion "Index out of range" from GetItem, "Lim Mismatch" from
// CopyFrom (assertion) and Dot (ERangeError), "Cannot Normalize: Zero Vector"
// (EMathError) from Norm, and "Floating point overflow" from the arithmetic.

#include <cstdint>
#include <vector>

#include "numeric/uMatTypes.h"

namespace korvel {

// Storage of a vector's elements; new elements are 0.0.
using TFArr = std::vector<double>;

// The index range of a vector.
class ILim1D : public virtual IComment {
 public:
  static constexpr TGUID IID = TGUID::Parse("{CBB895D7-1C56-41F7-BC7A-746B43D5771B}");

  virtual int32_t High() const = 0;
  virtual int32_t Low() const = 0;
  virtual int32_t Size() const = 0;
  // Renumbers the indices to start at ANewLow; the elements do not move.
  virtual void Rebase(int32_t ANewLow) = 0;

 protected:
  ~ILim1D() = default;
};

class IFArr1D;
using FArr1DRef = TInterfaceRef<IFArr1D>;

// A vector of doubles over Low..High. The whole-vector operations walk the
// indices in ascending order and reach every element through GetItem and
// SetItem, so a class that overrides those two sees every access.
class IFArr1D : public virtual ILim1D {
 public:
  static constexpr TGUID IID = TGUID::Parse("{C245F081-177C-47B4-AF97-11C91A7A5C09}");

  virtual void Fill(double AValue) = 0;
  virtual void Scale(double AFactor) = 0;
  // Copies ASource's elements; both must have the same Low and High.
  virtual void CopyFrom(const IFArr1D& ASource) = 0;
  // The Euclidean norm; with ANormalize the vector is divided by it too.
  // Returns the norm before normalising.
  virtual double Norm(bool ANormalize) = 0;
  virtual double SumSq() const = 0;
  virtual double MaxAbs() const = 0;
  // Sums over AOther's indices; the two High limits must agree.
  virtual double Dot(const IFArr1D& AOther) const = 0;
  virtual void Swap(int32_t AI, int32_t AJ) = 0;
  virtual double GetItem(int32_t AI) const = 0;
  virtual void SetItem(int32_t AI, double AValue) = 0;

 protected:
  ~IFArr1D() = default;
};

// A marker carried by every object with an index range.
class ILimMarker : public virtual IInterface {
 public:
  static constexpr TGUID IID = TGUID::Parse("{DF81E0EC-94AC-4DBA-933F-2471667C2796}");

 protected:
  ~ILimMarker() = default;
};

// The index range part of a vector. Count = High - Low + 1 always holds.
class TLim1D : public TComment, public virtual ILimMarker, public virtual ILim1D {
 public:
  bool QueryInterface(const TGUID& AIID, void** AObj) override;
  int32_t High() const final { return FHigh; }
  int32_t Low() const final { return FLow; }
  int32_t Size() const final;
  void Rebase(int32_t ANewLow) final;

 protected:
  // Checks nothing; TFArr1D rejects the ranges no vector can have.
  TLim1D(int32_t ALow, int32_t AHigh);
  ~TLim1D() override = default;

 private:
  int32_t FHigh;
  int32_t FLow;
  int32_t FCount;
};

// A vector of doubles. GetItem and SetItem may be overridden by descendants;
// everything else is fixed.
class TFArr1D : public TLim1D, public virtual IFArr1D {
 public:
  // A vector 1..ACount.
  static FArr1DRef Create(int32_t ACount);
  // A vector ALow..AHigh; AHigh = ALow - 1 gives an empty vector.
  static FArr1DRef Create(int32_t ALow, int32_t AHigh);

  bool QueryInterface(const TGUID& AIID, void** AObj) override;

  void Fill(double AValue) final;
  void Scale(double AFactor) final;
  void CopyFrom(const IFArr1D& ASource) final;
  double Norm(bool ANormalize) final;
  double SumSq() const final;
  double MaxAbs() const final;
  double Dot(const IFArr1D& AOther) const final;
  void Swap(int32_t AI, int32_t AJ) final;
  double GetItem(int32_t AI) const override;
  void SetItem(int32_t AI, double AValue) override;

 protected:
  explicit TFArr1D(int32_t ACount);
  TFArr1D(int32_t ALow, int32_t AHigh);
  ~TFArr1D() override;

 private:
  bool FOwnsData;
  TFArr FData;
};

}  // namespace korvel
