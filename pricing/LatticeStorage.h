#pragma once
// Work storage of the pricers: uninitialised blocks of doubles that grow on
// demand, are kept between valuations and are given back when a set-up needs
// far less.
//
// A block is only grown after checking that the machine can really give the
// memory. On Linux a huge allocation may "succeed" and the process then be
// killed while the block is filled, so an unreasonable period count must fail
// with EOutOfMemory before anything is requested.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace korvel {

// Bytes of memory the machine can still give to this process: what it has
// free, and no more than the room left under an address-space limit.
uint64_t AvailableMemoryBytes();

// Replaces the query behind AvailableMemoryBytes (tests simulate small or
// large machines with it); nullptr restores the real one. Returns the previous
// query.
using TMemoryQuery = uint64_t (*)();
TMemoryQuery SetAvailableMemoryQuery(TMemoryQuery Query);

// Bytes of the available memory that valuations may take: a quarter of what
// is free stays for the rest of the program and the machine.
uint64_t UsableMemoryBytes();

// Throws EOutOfMemory unless AdditionalDoubles more doubles fit in the
// usable memory.
void CheckMemoryForDoubles(uint64_t AdditionalDoubles);

class TDoubleBlock {
 public:
  double* Data() const { return FData.get(); }
  uint64_t Capacity() const { return FCapacity; }
  // Doubles that Reserve(Count) would have to add.
  uint64_t Shortfall(uint64_t Count) const { return Count > FCapacity ? Count - FCapacity : 0; }
  // Makes room for Count doubles; the contents are not kept when the block
  // grows. Throws EOutOfMemory when the allocation fails (the block is then
  // empty).
  void Reserve(uint64_t Count);
  // Frees the block when it holds far more than Needed doubles, so that a
  // small set-up after a large one does not keep the large one's memory.
  // Sizes within a factor of two keep the block, and so does a block of up
  // to 64 KiB: set-ups of similar size reuse it without allocating again.
  void Trim(uint64_t Needed);
  void Release();

 private:
  std::unique_ptr<double[]> FData;
  uint64_t FCapacity = 0;
};

}  // namespace korvel
