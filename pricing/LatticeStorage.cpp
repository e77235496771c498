#include "pricing/LatticeStorage.h"

#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <algorithm>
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

// Room left under the process's address-space limit (ulimit -v), which the
// kernel enforces whatever the machine has free; UINT64_MAX without one.
uint64_t QueryAddressSpace() {
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return UINT64_MAX;
  std::ifstream statm("/proc/self/statm");
  uint64_t pages = 0;
  statm >> pages;  // the mapped size; 0 where /proc is not mounted
  const uint64_t used = pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  return used < limit.rlim_cur ? limit.rlim_cur - used : 0;
}

TMemoryQuery gQuery = nullptr;

}  // namespace

uint64_t AvailableMemoryBytes() {
  return gQuery ? gQuery() : std::min(QueryMachineMemory(), QueryAddressSpace());
}

TMemoryQuery SetAvailableMemoryQuery(TMemoryQuery Query) {
  const TMemoryQuery previous = gQuery;
  gQuery = Query;
  return previous;
}

uint64_t UsableMemoryBytes() {
  const uint64_t available = AvailableMemoryBytes();
  return available - available / 4;
}

void CheckMemoryForDoubles(uint64_t AdditionalDoubles) {
  if (AdditionalDoubles == 0) return;
  // The comparison in doubles cannot wrap however large the count.
  if (AdditionalDoubles > UsableMemoryBytes() / sizeof(double)) throw EOutOfMemory();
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
