// The vector forms compiled once per vector unit (the units and why:
// pricing/VectorTargetChoice.h), and the list of those the processor can run.

#include "pricing/VectorTargetChoice.h"  // before foreach_target.h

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

const std::vector<const TKernels*>& CompiledKernels() {
  static const std::vector<const TKernels*> list = [] {
    std::vector<const TKernels*> all;
    const int64_t supported = hwy::SupportedTargets();
    for (const TCompiled& c : kCompiled)
      if (c.Target == HWY_EMU128 || (supported & c.Target) != 0) all.push_back(c.Table());
    return all;
  }();
  return list;
}

// The widest native unit, if any.
const TKernels* NativeDefault() {
  static const TKernels* const native = [] {
    const TKernels* widest = CompiledKernels().front();
    return widest != N_EMU128::Table() ? widest : nullptr;
  }();
  return native;
}

}  // namespace korvel::passes::vec
#endif  // HWY_ONCE
