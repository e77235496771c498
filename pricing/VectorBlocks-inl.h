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

// Keeps a loaded block in a register: the compiler would otherwise fold the
// load into each instruction that reads the block, and the rows are offset
// by one double against each other, so that most of those loads straddle
// two cache lines.
HWY_INLINE V InRegister(V v) {
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
  asm("" : "+v"(v.raw));
#elif HWY_TARGET == HWY_AVX2
  asm("" : "+x"(v.raw));
#endif
  return v;
}

// Kernels are lambdas: this makes sure they are inlined into the loop (GCC
// left one out, and a call per block passes its operands through memory).
#define KORVEL_KERNEL HWY_ATTR __attribute__((always_inline))

// Does nothing with a stored block.
struct TNoFollowUp {
  HWY_INLINE void operator()(int32_t, int32_t, V) const {}
};

// Stores the lanes [0, Lanes) of the block at At, R where Good, the others
// by Scalar from their operands V, kept aside first: Out may overlap the
// rows the block was loaded from [E10].
template <bool kWhole, size_t kInputs, class TScalarFn>
HWY_INLINE void StorePatched(const V (&v)[kInputs], int32_t at, V r, M good, double* out,
                             int32_t lanes, TScalarFn& scalar) {
  static_assert(kLanes <= 8, "a block's mask fits in one byte");
  const D d;
  HWY_ALIGN double saved[kInputs][kLanes];
  for (size_t k = 0; k < kInputs; ++k) hn::Store(v[k], d, saved[k]);
  uint8_t bits[8] = {};
  hn::StoreMaskBits(d, good, bits);
  unsigned bad = ~unsigned{bits[0]} & ((1u << lanes) - 1);
  if constexpr (kWhole)
    hn::StoreU(r, d, out + at);
  else
    hn::BlendedStore(r, hn::FirstN(d, static_cast<size_t>(lanes)), d, out + at);
  for (; bad != 0; bad &= bad - 1) {
    const int lane = __builtin_ctz(bad);
    double x[kInputs];
    for (size_t k = 0; k < kInputs; ++k) x[k] = saved[k][lane];
    out[at + lane] = scalar(x);
  }
}

// One block at At of Lanes lanes (kWhole: all of them).
template <bool kWhole, size_t kInputs, class TKernel, class TScalarFn, class TFollowUp>
HWY_INLINE void Block(const double* const (&in)[kInputs], double* out, int32_t at, int32_t lanes,
                      TKernel& kernel, TScalarFn& scalar, TFollowUp& followUp) {
  const D d;
  V v[kInputs];
  for (size_t k = 0; k < kInputs; ++k)
    v[k] = InRegister(kWhole ? hn::LoadU(d, in[k] + at) : LoadFirst(in[k] + at, lanes));
  M good;
  const V r = kernel(v, good);
  if (kWhole && AllOf(good))
    hn::StoreU(r, d, out + at);
  else
    StorePatched<kWhole>(v, at, r, good, out, lanes, scalar);
  followUp(at, lanes, r);
}

// Two whole blocks at At0 and At1, both loaded before either is stored:
// two blocks in flight hide the latency of each, and one test covers both
// checks where they pass.
template <size_t kInputs, class TKernel, class TScalarFn, class TFollowUp>
HWY_INLINE void TwoBlocks(const double* const (&in)[kInputs], double* out, int32_t at0, int32_t at1,
                          TKernel& kernel, TScalarFn& scalar, TFollowUp& followUp) {
  const D d;
  V v0[kInputs], v1[kInputs];
  for (size_t k = 0; k < kInputs; ++k) {
    v0[k] = InRegister(hn::LoadU(d, in[k] + at0));
    v1[k] = InRegister(hn::LoadU(d, in[k] + at1));
  }
  M good0, good1;
  const V r0 = kernel(v0, good0);
  const V r1 = kernel(v1, good1);
  if (AllOf(hn::And(good0, good1))) {
    hn::StoreU(r0, d, out + at0);
    hn::StoreU(r1, d, out + at1);
  } else {
    StorePatched<true>(v0, at0, r0, good0, out, kLanes, scalar);
    StorePatched<true>(v1, at1, r1, good1, out, kLanes, scalar);
  }
  followUp(at0, kLanes, r0);
  followUp(at1, kLanes, r1);
}

// Out[i] for i < Count from the entries i of the kInputs rows In:
// Kernel(Operands, Good) returns a block of results with Good where they
// are right; Scalar(Values) gives a result from one lane's operands;
// FollowUp(At, Lanes, Results) sees each block stored (the results of the
// lanes that failed may differ from the stored ones in their last bits).
// With kDescending the blocks run from the top down, so that Out may be
// In[0] + 1 (each block is loaded before it is stored); otherwise upwards,
// so that Out may be In[k] with another input In[k] + 1.
//
// kApart: Out overlaps no input. A remainder then ends a whole block that
// reaches back into the lanes before it, which it computes again to the
// same bits: cheaper than a masked block, whose stores and checks go
// through memory.
template <bool kDescending, bool kApart = false, size_t kInputs, class TKernel, class TScalarFn,
          class TFollowUp = TNoFollowUp>
HWY_INLINE void ForEachBlock(const double* const (&in)[kInputs], double* out, int32_t count,
                             TKernel kernel, TScalarFn scalar, TFollowUp followUp = {}) {
  if constexpr (kDescending) {
    static_assert(!kApart, "only upwards");
    int32_t i = count;
    for (; i >= 2 * kLanes; i -= 2 * kLanes)
      TwoBlocks(in, out, i - 2 * kLanes, i - kLanes, kernel, scalar, followUp);
    if (i >= kLanes) {
      Block<true>(in, out, i - kLanes, kLanes, kernel, scalar, followUp);
      i -= kLanes;
    }
    if (i > 0) Block<false>(in, out, 0, i, kernel, scalar, followUp);
  } else {
    int32_t i = 0;
    for (; i + 2 * kLanes <= count; i += 2 * kLanes)
      TwoBlocks(in, out, i, i + kLanes, kernel, scalar, followUp);
    if (i + kLanes <= count) {
      Block<true>(in, out, i, kLanes, kernel, scalar, followUp);
      i += kLanes;
    }
    if (i == count) return;
    if (kApart && count >= kLanes)
      Block<true>(in, out, count - kLanes, kLanes, kernel, scalar, followUp);
    else
      Block<false>(in, out, i, count - i, kernel, scalar, followUp);
  }
}

}  // namespace korvel::passes::vec::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // KORVEL_PRICING_VECTOR_BLOCKS_INL_H_
