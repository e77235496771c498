/*
 * Implements a reference-counted vector of doubles on zero-based storage, addressed through a
 * signed index range. Construction sets the limits first, then checks them and allocates the
 * elements, so a bad range throws before a handle exists. The limits alone tie an index to its
 * slot: element access subtracts the current Low, and renumbering changes nothing but the limits.
 * Whole-vector operations leave that arithmetic to GetItem and SetItem.
 */
#include "numeric/uDynArrays.h"

#include <limits>
#include <new>
#include <string>

#include "platform/Float.h"

namespace korvel {

namespace {

bool FitsInt32(int64_t AValue) {
  return AValue >= std::numeric_limits<int32_t>::min() &&
         AValue <= std::numeric_limits<int32_t>::max();
}

// The count of a range that a vector can have: negative counts and counts
// beyond the 32-bit index type are range errors.
int32_t CheckedCount(int32_t ALow, int32_t AHigh) {
  // Widened before subtracting, because -2147483648..2147483647 has 4294967296 elements, which is
  // then rejected. 5..4 gives 0 and passes as empty; 5..3 gives -1 and throws.
  const int64_t count = int64_t(AHigh) - ALow + 1;
  if (count < 0 || !FitsInt32(count)) throw ERangeError();
  return int32_t(count);
}

}  // namespace

// --- TLim1D ----------------------------------------------------------------

TLim1D::TLim1D(int32_t ALow, int32_t AHigh)
    : FHigh(AHigh), FLow(ALow), FCount(int32_t(int64_t(AHigh) - ALow + 1)) {}

// The chain stops at the first match, so a successful query adds exactly one reference; with no
// match, the root class has stored nullptr.
bool TLim1D::QueryInterface(const TGUID& AIID, void** AObj) {
  return Provide<ILim1D>(this, AIID, AObj) || Provide<ILimMarker>(this, AIID, AObj) ||
         TComment::QueryInterface(AIID, AObj);
}

int32_t TLim1D::Size() const {
  return int32_t(int64_t(FHigh) - FLow + 1);
}

void TLim1D::Rebase(int32_t ANewLow) {
  // The limits change only after the check, so a failed call leaves them as they were. 1..3
  // rebased to 10 becomes 10..12; an empty vector cannot start at -2147483648, since High would
  // not fit.
  const int64_t newHigh = int64_t(ANewLow) + FCount - 1;
  if (!FitsInt32(newHigh)) throw ERangeError();
  FLow = ANewLow;
  FHigh = int32_t(newHigh);
}

// --- TFArr1D ---------------------------------------------------------------

FArr1DRef TFArr1D::Create(int32_t ACount) {
  return FinishCreate<IFArr1D>(new TFArr1D(ACount));
}

FArr1DRef TFArr1D::Create(int32_t ALow, int32_t AHigh) {
  return FinishCreate<IFArr1D>(new TFArr1D(ALow, AHigh));
}

TFArr1D::TFArr1D(int32_t ACount) : TFArr1D(1, ACount) {}

TFArr1D::TFArr1D(int32_t ALow, int32_t AHigh) : TLim1D(ALow, AHigh), FOwnsData(true) {
  const int32_t count = CheckedCount(ALow, AHigh);
  try {
    FData.assign(std::size_t(count), 0.0);
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory();
  }
}

TFArr1D::~TFArr1D() {
  if (FOwnsData) TFArr().swap(FData);
}

bool TFArr1D::QueryInterface(const TGUID& AIID, void** AObj) {
  return Provide<IFArr1D>(this, AIID, AObj) || TLim1D::QueryInterface(AIID, AObj);
}

// The loops below run over 64-bit indices so that a range ending at the
// largest 32-bit index terminates.

void TFArr1D::Fill(double AValue) {
  for (int64_t i = Low(); i <= High(); ++i) SetItem(int32_t(i), AValue);
}

void TFArr1D::Scale(double AFactor) {
  for (int64_t i = Low(); i <= High(); ++i)
    SetItem(int32_t(i), fp::ToDouble(fp::Mul(GetItem(int32_t(i)), AFactor)));
}

void TFArr1D::CopyFrom(const IFArr1D& ASource) {
  KORVEL_ASSERT(ASource.High() == High() && ASource.Low() == Low(), "Lim Mismatch");
  for (int64_t i = ASource.Low(); i <= ASource.High(); ++i)
    SetItem(int32_t(i), ASource.GetItem(int32_t(i)));
}

double TFArr1D::Norm(bool ANormalize) {
  const double n = fp::ToDouble(fp::Sqrt(SumSq()));
  if (!ANormalize) return n;
  // Tested before the first write, so a rejected vector keeps its elements; a tiny nonzero norm is
  // rejected too.
  if (n <= 1.3e-154) throw EMathError("Cannot Normalize: Zero Vector");
  for (int64_t i = Low(); i <= High(); ++i)
    SetItem(int32_t(i), fp::ToDouble(fp::Div(GetItem(int32_t(i)), n)));
  return n;
}

double TFArr1D::SumSq() const {
  double total = 0.0;
  for (int64_t i = Low(); i <= High(); ++i) {
    const Extended x = GetItem(int32_t(i));
    // The total is rounded to double after each addition, so element order can affect the result.
    total = fp::ToDouble(fp::Add(total, fp::Mul(x, x)));
  }
  return total;
}

double TFArr1D::MaxAbs() const {
  double m = 0.0;
  for (int64_t i = Low(); i <= High(); ++i) {
    const double a = std::fabs(GetItem(int32_t(i)));
    if (fp::Greater(a, m)) m = a;
  }
  return m;
}

double TFArr1D::Dot(const IFArr1D& AOther) const {
  if (AOther.High() != High()) throw ERangeError("Lim Mismatch");
  double total = 0.0;
  // With this vector 1..3 and AOther 2..3, element 1 is left out of the sum; if AOther starts
  // lower, GetItem's index assertion fails.
  for (int64_t i = AOther.Low(); i <= AOther.High(); ++i) {
    const Extended a = AOther.GetItem(int32_t(i));
    const Extended b = GetItem(int32_t(i));
    total = fp::ToDouble(fp::Add(total, fp::Mul(a, b)));
  }
  return total;
}

void TFArr1D::Swap(int32_t AI, int32_t AJ) {
  const double a = GetItem(AI);
  const double b = GetItem(AJ);
  SetItem(AI, b);
  SetItem(AJ, a);
}

double TFArr1D::GetItem(int32_t AI) const {
  KORVEL_ASSERT(AI >= Low() && AI <= High(), "Index out of range");
  // With Low = -2, index 0 maps to slot 2.
  return FData[std::size_t(int64_t(AI) - Low())];
}

void TFArr1D::SetItem(int32_t AI, double AValue) {
  if (AI < Low() || AI > High())
    throw ERangeError(" index = " + std::to_string(AI) + " : out of range [" +
                      std::to_string(Low()) + ", " + std::to_string(High()) + "]");
  FData[std::size_t(int64_t(AI) - Low())] = AValue;
}

}  // namespace korvel
