// The vector forms compiled once per vector unit, and the list of those the
// processor can run.
//
// Targets: AVX-512 and AVX2 (with FMA), chosen at run time, and the emulated
// 128-bit unit, which needs nothing of the processor and runs in the tests
// on every machine. SSSE3 and SSE4 are left out: below AVX2 the plain passes
// run. GCC before 12.3 marks the emulated unit broken for an optimiser fault
// in 16-bit lanes (GCC bug 106322); these forms use 64-bit lanes only and
// their tests compare every result with the plain passes bit for bit.

#ifndef HWY_DISABLED_TARGETS
#define HWY_DISABLED_TARGETS (HWY_SSSE3 | HWY_SSE4)
#endif
#ifndef HWY_BROKEN_EMU128
#define HWY_BROKEN_EMU128 0
#endif

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "pricing/VectorTargets.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep

#include "hwy/highway.h"
#include "pricing/VectorAmerican-inl.h"
#include "pricing/VectorEuropean-inl.h"
#include "pricing/VectorKernels.h"
#include "pricing/VectorTiles-inl.h"

HWY_BEFORE_NAMESPACE();
namespace korvel::passes::vec::HWY_NAMESPACE {

const TKernels* Table() {
  static const TKernels table{hwy::TargetName(HWY_TARGET),
                              &Products,
                              &EuropeanNodes,
                              &AmericanNodes,
                              &American,
                              &ExpiryRow,
                              &PriceRow,
                              &EuropeanBackward};
  return &table;
}

}  // namespace korvel::passes::vec::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace korvel::passes::vec {

namespace {

struct TCompiled {
  int64_t Target;
  const TKernels* (*Table)();
};

// Widest first, the emulated unit last.
constexpr TCompiled kCompiled[] = {
#if HWY_TARGETS & HWY_AVX3
    {HWY_AVX3, &N_AVX3::Table},
#endif
#if HWY_TARGETS & HWY_AVX2
    {HWY_AVX2, &N_AVX2::Table},
#endif
    {HWY_EMU128, &N_EMU128::Table},
};

}  // namespace

const TKernels* LegacyAvx512Kernels();

const std::vector<const TKernels*>& CompiledKernels() {
  static const std::vector<const TKernels*> list = [] {
    std::vector<const TKernels*> all;
    const int64_t supported = hwy::SupportedTargets();
    for (const TCompiled& c : kCompiled)
      if (c.Target == HWY_EMU128 || (supported & c.Target) != 0) all.push_back(c.Table());
    if (const TKernels* legacy = LegacyAvx512Kernels()) all.insert(all.begin() + 1, legacy);
    return all;
  }();
  return list;
}

// The widest native unit, if any. With AVX-512 that is still the first
// kernels: timed side by side (bench_exactness), the forms compiled here
// for AVX-512 match them at most sizes but not yet everywhere; the American
// put at n = 20000, whose deep in-the-money blocks take the longer exercise
// check, runs at about 0.9 of their speed.
const TKernels* NativeDefault() {
  static const TKernels* const native = [] {
    if (const TKernels* first = LegacyAvx512Kernels()) return first;
    const TKernels* widest = CompiledKernels().front();
    return widest != N_EMU128::Table() ? widest : nullptr;
  }();
  return native;
}

}  // namespace korvel::passes::vec
#endif  // HWY_ONCE
