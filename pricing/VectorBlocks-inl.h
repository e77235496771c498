// The one loop of the vector forms: a row of nodes in blocks of the vector
// width, the remainder as one masked block, and the lanes a block could not
// decide recomputed one by one [E10].

#if defined(KORVEL_PRICING_VECTOR_BLOCKS_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef KORVEL_PRICING_VECTOR_BLOCKS_INL_H_
#undef KORVEL_PRICING_VECTOR_BLOCKS_INL_H_
#else
#define KORVEL_PRICING_VECTOR_BLOCKS_INL_H_
#endif

#include <cstddef>
#include <cstdint>

#include "hwy/highway.h"
#include "pricing/VectorExact-inl.h"

HWY_BEFORE_NAMESPACE();
namespace korvel::passes::vec::HWY_NAMESPACE {

// Loads Lanes lanes of X (the others +0) without reading past them.
HWY_INLINE V LoadFirst(const double* x, int32_t lanes) {
#if HWY_TARGET == HWY_AVX2 || HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
  // Masked loads that never touch the lanes left out.
  return hn::MaskedLoad(hn::FirstN(D(), static_cast<size_t>(lanes)), D(), x);
#else
  HWY_ALIGN double copy[kLanes] = {};
  for (int32_t i = 0; i < lanes; ++i) copy[i] = x[i];
  return hn::Load(D(), copy);
#endif
}

// Out[i] for i < Count from the entries i of the kInputs rows In:
// Kernel(Operands, Good) returns a block of results with Good where they
// are right; Scalar(Values) gives a result from one lane's operands. With
// kDescending the blocks run from the top down, so that Out may be In[0] + 1
// (each block is loaded before it is stored); otherwise upwards, so that Out
// may be In[k] with another input In[k] + 1.
template <bool kDescending, size_t kInputs, class TKernel, class TScalarFn>
HWY_INLINE void ForEachBlock(const double* const (&in)[kInputs], double* out, int32_t count,
                             TKernel kernel, TScalarFn scalar) {
  const D d;
  const auto block = [&](int32_t at, int32_t lanes) HWY_ATTR {
    V v[kInputs];
    for (size_t k = 0; k < kInputs; ++k)
      v[k] = lanes == kLanes ? hn::LoadU(d, in[k] + at) : LoadFirst(in[k] + at, lanes);
    M good;
    const V r = kernel(v, good);
    const bool whole = lanes == kLanes;
    if (whole) {
      if (hn::AllTrue(d, good)) {
        hn::StoreU(r, d, out + at);
        return;
      }
    }
    // The operands are saved first: Out may overlap the inputs.
    HWY_ALIGN double saved[kInputs][kLanes];
    for (size_t k = 0; k < kInputs; ++k) hn::Store(v[k], d, saved[k]);
    HWY_ALIGN double result[kLanes];
    hn::Store(r, d, result);
    uint8_t bits[8] = {};
    hn::StoreMaskBits(d, good, bits);
    for (int32_t lane = 0; lane < lanes; ++lane) {
      if ((bits[lane / 8] >> (lane % 8)) & 1) {
        out[at + lane] = result[lane];
      } else {
        double x[kInputs];
        for (size_t k = 0; k < kInputs; ++k) x[k] = saved[k][lane];
        out[at + lane] = scalar(x);
      }
    }
  };
  if constexpr (kDescending) {
    int32_t i = count;
    for (; i >= kLanes; i -= kLanes) block(i - kLanes, kLanes);
    if (i > 0) block(0, i);
  } else {
    int32_t i = 0;
    for (; i + kLanes <= count; i += kLanes) block(i, kLanes);
    if (i < count) block(i, count - i);
  }
}

}  // namespace korvel::passes::vec::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // KORVEL_PRICING_VECTOR_BLOCKS_INL_H_
