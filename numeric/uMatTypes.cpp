#include "numeric/uMatTypes.h"

#include <cstdio>

namespace korvel {

namespace {
// Set when the last reference goes: references taken and dropped by a
// destructor then move the count around this value and never reach 0 again,
// so they cannot start a second destruction.
constexpr int32_t kDestroying = INT32_MAX / 2;
}  // namespace

std::string TGUID::ToString() const {
  char text[39];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                unsigned(D1), unsigned(D2), unsigned(D3), D4[0], D4[1], D4[2], D4[3], D4[4], D4[5],
                D4[6], D4[7]);
  return text;
}

bool TInterfacedObject::QueryInterface(const TGUID& AIID, void** AObj) {
  *AObj = nullptr;
  return Provide<IInterface>(this, AIID, AObj);
}

int32_t TInterfacedObject::AddRef() noexcept {
  return FRefCount.fetch_add(1, std::memory_order_relaxed) + 1;
}

int32_t TInterfacedObject::Release() noexcept {
  const int32_t count = FRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (count == 0) {
    FRefCount.store(kDestroying, std::memory_order_relaxed);
    delete this;
  }
  return count;
}

bool TComment::QueryInterface(const TGUID& AIID, void** AObj) {
  return Provide<IComment>(this, AIID, AObj) || TInterfacedObject::QueryInterface(AIID, AObj);
}

}  // namespace korvel
