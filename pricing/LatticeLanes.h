#pragma once
// American valuations of several small lattices at once, one per vector
// lane (pricing/VectorLanes-inl.h): a row of a small lattice fills few
// vectors, so lattices of the same period count share each vector instead.
// Every value has the bits of the lattice's own induction.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/WorkControl.h"
#include "pricing/Binomial.h"
#include "pricing/PassLattice.h"
#include "pricing/PassPlan.h"

namespace korvel {

// Gathers American valuations of the call or the put and values them: those
// that PlanLanes lets share a lanes pass together in Run, the others at
// once by the pricer's own induction, as if this class were not there.
// The switches are read once, when it is made.
class TLatticeLanes {
 public:
  // Control: polled about once per row, and advanced by the periods of
  // each valuation done, as by the pricer's own valuations; not owned.
  explicit TLatticeLanes(TWorkControl* Control = nullptr);
  ~TLatticeLanes();
  TLatticeLanes(const TLatticeLanes&) = delete;
  TLatticeLanes& operator=(const TLatticeLanes&) = delete;

  // The valuation of Payoff (CallPayoff or PutPayoff) on Pricer's current
  // set-up. It waits for Run when it can share a pass (and the machine can
  // hold the pass's rows); otherwise Pricer values it now, with Pricer's
  // failures, and Nodes asks it for its first nodes. Returns its slot.
  size_t Add(TBinomial& Pricer, TPayoffFunc Payoff, bool Nodes = false);
  // The same for a lattice of one's own, whose valuation must share a pass
  // (Joins): tests and tools.
  size_t Add(const passes::TLattice& Lattice, TPayoffFunc Payoff);
  // True when a valuation of Payoff on Lattice would wait for a lanes pass.
  bool Joins(const passes::TLattice& Lattice, TPayoffFunc Payoff) const;

  // The same three for a European valuation: a lattice shares its lane
  // between its European and American valuations.
  size_t AddEuropean(TBinomial& Pricer, TPayoffFunc Payoff, bool Nodes = false);
  size_t AddEuropean(const passes::TLattice& Lattice, TPayoffFunc Payoff);
  bool JoinsEuropean(const passes::TLattice& Lattice, TPayoffFunc Payoff) const;

  // Values the waiting valuations, in passes of up to the unit's lanes of
  // lattices of one period count, each lane the call, the put or both of
  // its lattice, European, American or both: a lattice's valuations added
  // one after the other share its lane. Throws ECancelled (the valuations
  // of the passes done keep their values) and EOutOfMemory.
  void Run();

  // A slot's value and first nodes, once valued.
  double Price(size_t Slot) const { return FEntries[Slot].Nodes.Row0; }
  const TFirstNodes& Nodes(size_t Slot) const { return FEntries[Slot].Nodes; }
  size_t Size() const { return FEntries.size(); }
  // The valuations that shared a pass, and the passes, so far.
  size_t Shared() const { return FShared; }
  size_t Passes() const { return FPasses; }

 private:
  struct TEntry {
    passes::TLattice Lattice;
    bool Put;
    bool European;
    bool Waiting;
    TFirstNodes Nodes;
  };
  bool Fits(int32_t Periods) const;
  // The storage of the entries, kept per thread between sets of
  // valuations, as the passes' scratch is.
  static std::vector<TEntry>& Spare();

  TWorkControl* const FControl;
  const passes::TPlanSwitches FSwitches;
  std::vector<TEntry> FEntries;
  size_t FShared = 0;
  size_t FPasses = 0;
};

}  // namespace korvel
