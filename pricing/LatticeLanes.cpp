#include "pricing/LatticeLanes.h"

#include <algorithm>

#include "platform/Exceptions.h"
#include "pricing/LatticeStorage.h"
#include "pricing/RowPoll.h"
#include "pricing/VectorKernels.h"

namespace korvel {

namespace {

// The scratch of the passes, kept per thread between sets of valuations
// (a book values many on each of its threads) and trimmed like the
// pricers' own storage.
struct TLanesScratch {
  TDoubleBlock Prices, Values;
};
thread_local TLanesScratch tScratch;

passes::TLattice LatticeOf(const TBinomial& Pricer) {
  return {Pricer.StockPrice(), Pricer.StrikePrice(), Pricer.UpFactor(), Pricer.DownFactor(),
          Pricer.ProbUp(),     Pricer.Discount(),    Pricer.Periods()};
}

}  // namespace

TLatticeLanes::TLatticeLanes(TWorkControl* Control)
    : FControl(Control), FSwitches(passes::TPlanSwitches::Current()) {}

bool TLatticeLanes::Joins(const passes::TLattice& Lattice, TPayoffFunc Payoff) const {
  return passes::PlanLanes(Lattice, Payoff, FSwitches).Induction == passes::TInduction::VectorLanes;
}

// A pass that the machine cannot hold leaves its valuations to the pricer,
// which fails only where it would anyway.
bool TLatticeLanes::Fits(int32_t Periods) const {
  const int32_t lanes = FSwitches.Unit->Lanes;
  try {
    CheckMemoryForDoubles(tScratch.Prices.Shortfall(passes::vec::LanesPrices(Periods, lanes)) +
                          tScratch.Values.Shortfall(passes::vec::LanesValues(Periods, lanes)));
  } catch (const EOutOfMemory&) {
    return false;
  }
  return true;
}

size_t TLatticeLanes::Add(TBinomial& Pricer, TPayoffFunc Payoff, bool Nodes) {
  const passes::TLattice lattice = LatticeOf(Pricer);
  if (Joins(lattice, Payoff) && Fits(lattice.n)) return Add(lattice, Payoff);
  TEntry entry{lattice, Payoff == &PutPayoff, false, {}};
  if (Nodes)
    Pricer.AmericanPrice(Payoff, entry.Nodes.Row0, entry.Nodes);
  else
    Pricer.AmericanPrice(Payoff, entry.Nodes.Row0);
  FEntries.push_back(entry);
  return FEntries.size() - 1;
}

size_t TLatticeLanes::Add(const passes::TLattice& Lattice, TPayoffFunc Payoff) {
  if (!Joins(Lattice, Payoff)) throw Exception("The lattice cannot share a lanes pass");
  FEntries.push_back({Lattice, Payoff == &PutPayoff, true, {}});
  return FEntries.size() - 1;
}

void TLatticeLanes::Run() {
  const passes::vec::TKernels* unit = FSwitches.Unit;
  for (size_t first = 0; first < FEntries.size(); ++first) {
    if (!FEntries[first].Waiting) continue;
    const TEntry& lead = FEntries[first];
    passes::vec::TLanesJob job;
    job.Put = lead.Put;
    size_t taken[passes::vec::TLanesJob::kMaxLanes];
    for (size_t i = first; i < FEntries.size() && job.Count < unit->Lanes; ++i) {
      const TEntry& e = FEntries[i];
      if (!e.Waiting || e.Put != lead.Put || e.Lattice.n != lead.Lattice.n) continue;
      taken[job.Count] = i;
      job.Lattices[job.Count++] = e.Lattice;
    }
    const int32_t n = lead.Lattice.n;
    tScratch.Prices.Trim(passes::vec::LanesPrices(n, unit->Lanes));
    tScratch.Values.Trim(passes::vec::LanesValues(n, unit->Lanes));
    tScratch.Prices.Reserve(passes::vec::LanesPrices(n, unit->Lanes));
    tScratch.Values.Reserve(passes::vec::LanesValues(n, unit->Lanes));
    job.Prices = tScratch.Prices.Data();
    job.Values = tScratch.Values.Data();
    passes::TRowPoll poll(FControl, n * job.Count);
    poll.Row();
    unit->AmericanLanes(job, poll);
    poll.Finish();
    for (int32_t l = 0; l < job.Count; ++l) {
      TEntry& e = FEntries[taken[l]];
      e.Nodes = job.Nodes[l];
      e.Waiting = false;
    }
    FShared += static_cast<size_t>(job.Count);
    ++FPasses;
  }
}

}  // namespace korvel
