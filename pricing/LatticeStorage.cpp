#include "pricing/LatticeStorage.h"

#include <sys/sysinfo.h>

#include <fstream>
#include <new>
#include <string>

#include "platform/Exceptions.h"

namespace korvel {

namespace {

// MemAvailable counts the page cache the kernel can drop; sysinfo is the
// fallback where /proc is not mounted.
uint64_t QueryMachineMemory() {
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  uint64_t kib = 0;
  std::string unit;
  while (meminfo >> key >> kib >> unit) {
    if (key == "MemAvailable:") return kib * 1024;
  }
  struct sysinfo info {};
  if (sysinfo(&info) != 0) return 0;
  return (static_cast<uint64_t>(info.freeram) + info.bufferram) * info.mem_unit;
}

TMemoryQuery gQuery = nullptr;

}  // namespace

uint64_t AvailableMemoryBytes() {
  return gQuery ? gQuery() : QueryMachineMemory();
}

TMemoryQuery SetAvailableMemoryQuery(TMemoryQuery Query) {
  const TMemoryQuery previous = gQuery;
  gQuery = Query;
  return previous;
}

void CheckMemoryForDoubles(uint64_t AdditionalDoubles) {
  if (AdditionalDoubles == 0) return;
  // A quarter of what is free stays for the rest of the program and the
  // machine; the comparison in doubles cannot wrap however large the count.
  const uint64_t available = AvailableMemoryBytes();
  const uint64_t usable = available - available / 4;
  if (AdditionalDoubles > usable / sizeof(double)) throw EOutOfMemory();
}

void TDoubleBlock::Reserve(uint64_t Count) {
  if (Count <= FCapacity) return;
  // Free the old block first: its contents are not needed and the peak stays
  // lower.
  Release();
  if (Count > SIZE_MAX / sizeof(double)) throw EOutOfMemory();
  try {
    FData = std::make_unique_for_overwrite<double[]>(static_cast<size_t>(Count));
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory();
  }
  FCapacity = Count;
}

void TDoubleBlock::Trim(uint64_t Needed) {
  // 64 KiB: below that a block costs less than the allocator's own slack.
  constexpr uint64_t kSmall = 8192;
  if (FCapacity > kSmall && FCapacity / 2 > Needed) Release();
}

void TDoubleBlock::Release() {
  FData.reset();
  FCapacity = 0;
}

}  // namespace korvel
