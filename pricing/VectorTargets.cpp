// The vector forms compiled once per vector unit (the units and why:
// pricing/VectorTargetChoice.h), in Highway's dispatch tables, and the list
// of those the processor can run. The planner (pricing/PassPlan.h) picks one
// unit per valuation; this file is the one place that maps it to its forms.

#include "pricing/VectorTargetChoice.h"  // before foreach_target.h

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "pricing/VectorTargets.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep

#include "hwy/highway.h"
#include "pricing/VectorAmerican-inl.h"
#include "pricing/VectorEuropean-inl.h"
#include "pricing/VectorKernels.h"
#include "pricing/VectorLanes-inl.h"
#include "pricing/VectorTiles-inl.h"

#if HWY_ONCE
#include <array>
#include <optional>

namespace korvel::passes::vec {

// Highway's dispatch tables of the forms, one slot per compiled unit.
HWY_EXPORT(Products);
HWY_EXPORT(EuropeanNodes);
HWY_EXPORT(AmericanNodes);
HWY_EXPORT(American);
HWY_EXPORT(ExpiryRow);
HWY_EXPORT(PriceRow);
HWY_EXPORT(EuropeanBackward);
HWY_EXPORT(LaneCount);
HWY_EXPORT(AmericanLanes);

namespace {

constexpr size_t kSlots = HWY_MAX_DYNAMIC_TARGETS + 2;

// The slot of Targets' best unit in the tables, as Highway's dispatch finds
// it (a local record: Highway's own, process-wide, is left alone).
size_t Slot(int64_t Targets) {
  hwy::ChosenTarget chosen;
  chosen.Update(Targets);
  return chosen.GetIndex();
}

TKernels Unit(int64_t target) {
  const size_t slot = Slot(target);
  return {hwy::TargetName(target),
          target,
          HWY_DISPATCH_TABLE(Products)[slot],
          HWY_DISPATCH_TABLE(EuropeanNodes)[slot],
          HWY_DISPATCH_TABLE(AmericanNodes)[slot],
          HWY_DISPATCH_TABLE(American)[slot],
          HWY_DISPATCH_TABLE(ExpiryRow)[slot],
          HWY_DISPATCH_TABLE(PriceRow)[slot],
          HWY_DISPATCH_TABLE(EuropeanBackward)[slot],
          HWY_DISPATCH_TABLE(LaneCount)[slot](),
          HWY_DISPATCH_TABLE(AmericanLanes)[slot]};
}

// Every compiled unit, by its slot.
const std::array<std::optional<TKernels>, kSlots>& BySlot() {
  static const std::array<std::optional<TKernels>, kSlots> units = [] {
    std::array<std::optional<TKernels>, kSlots> all;
    for (int64_t left = HWY_TARGETS; left != 0; left &= left - 1) {
      const int64_t target = left & -left;
      std::optional<TKernels>& unit = all[Slot(target)];
      if (!unit) unit = Unit(target);
    }
    return all;
  }();
  return units;
}

}  // namespace

const std::vector<const TKernels*>& Available() {
  static const std::vector<const TKernels*> runnable = [] {
    // Highway numbers its units best first.
    std::vector<const TKernels*> units;
    const int64_t supported = hwy::SupportedTargets();
    for (int64_t left = HWY_TARGETS & ~HWY_EMU128; left != 0; left &= left - 1)
      if ((left & -left & supported) != 0) units.push_back(&*BySlot()[Slot(left & -left)]);
    units.push_back(&*BySlot()[Slot(HWY_EMU128)]);
    return units;
  }();
  return runnable;
}

// The unit Highway's dispatch would call now (SetSupportedTargetsForTest
// narrows it), unless it is the emulated one.
const TKernels* NativeDefault() {
  hwy::ChosenTarget& chosen = hwy::GetChosenTarget();
  if (!chosen.IsInitialized()) chosen.Update(hwy::SupportedTargets());
  const std::optional<TKernels>& unit = BySlot()[chosen.GetIndex()];
  return unit && unit->Target != HWY_EMU128 ? &*unit : nullptr;
}

}  // namespace korvel::passes::vec
#endif  // HWY_ONCE
