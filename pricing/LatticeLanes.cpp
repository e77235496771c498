#include "pricing/LatticeLanes.h"

#include <algorithm>
#include <utility>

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
    : FControl(Control), FSwitches(passes::TPlanSwitches::Current()) {
  // A book makes one per block of rows: reusing the storage spares the
  // system's pages being given back and touched anew each time.
  FEntries.swap(Spare());
  FEntries.clear();
}

TLatticeLanes::~TLatticeLanes() {
  // Up to a few thousand rows' worth: a rare large set gives its storage
  // back.
  constexpr size_t kMostKept = size_t{1} << 14;
  std::vector<TEntry>& spare = Spare();
  if (FEntries.capacity() > spare.capacity() && FEntries.capacity() <= kMostKept)
    spare.swap(FEntries);
}

std::vector<TLatticeLanes::TEntry>& TLatticeLanes::Spare() {
  thread_local std::vector<TEntry> spare;
  return spare;
}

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
  TEntry entry{lattice, Payoff == &PutPayoff, false, false, {}};
  if (Nodes)
    Pricer.AmericanPrice(Payoff, entry.Nodes.Row0, entry.Nodes);
  else
    Pricer.AmericanPrice(Payoff, entry.Nodes.Row0);
  FEntries.push_back(entry);
  return FEntries.size() - 1;
}

size_t TLatticeLanes::Add(const passes::TLattice& Lattice, TPayoffFunc Payoff) {
  if (!Joins(Lattice, Payoff)) throw Exception("The lattice cannot share a lanes pass");
  FEntries.push_back({Lattice, Payoff == &PutPayoff, false, true, {}});
  return FEntries.size() - 1;
}

bool TLatticeLanes::JoinsEuropean(const passes::TLattice& Lattice, TPayoffFunc Payoff) const {
  return passes::PlanEuropeanLanes(Lattice, Payoff, FSwitches).Induction ==
         passes::TInduction::VectorLanes;
}

size_t TLatticeLanes::AddEuropean(TBinomial& Pricer, TPayoffFunc Payoff, bool Nodes) {
  const passes::TLattice lattice = LatticeOf(Pricer);
  if (JoinsEuropean(lattice, Payoff) && Fits(lattice.n)) return AddEuropean(lattice, Payoff);
  TEntry entry{lattice, Payoff == &PutPayoff, true, false, {}};
  if (Nodes)
    Pricer.EuropeanPrice(Payoff, entry.Nodes.Row0, entry.Nodes);
  else
    Pricer.EuropeanPrice(Payoff, entry.Nodes.Row0);
  FEntries.push_back(entry);
  return FEntries.size() - 1;
}

size_t TLatticeLanes::AddEuropean(const passes::TLattice& Lattice, TPayoffFunc Payoff) {
  if (!JoinsEuropean(Lattice, Payoff)) throw Exception("The lattice cannot share a lanes pass");
  FEntries.push_back({Lattice, Payoff == &PutPayoff, true, true, {}});
  return FEntries.size() - 1;
}

namespace {

int32_t Valuations(const passes::vec::TLanesJob& job) {
  return job.Calls + job.Puts + job.EuropeanCalls + job.EuropeanPuts;
}

bool SameLattice(const passes::TLattice& a, const passes::TLattice& b) {
  return a.S == b.S && a.K == b.K && a.u == b.u && a.d == b.d && a.p == b.p && a.disc == b.disc &&
         a.n == b.n;
}

}  // namespace

// A pass takes lattices of one period count up to the unit's lanes; the
// call and the put of one lattice (one set-up) share its lane and its
// prices.
void TLatticeLanes::Run() {
  const passes::vec::TKernels* unit = FSwitches.Unit;
  std::vector<std::pair<size_t, int32_t>> taken;  // entry, lane
  for (size_t first = 0; first < FEntries.size(); ++first) {
    if (!FEntries[first].Waiting) continue;
    const int32_t n = FEntries[first].Lattice.n;
    passes::vec::TLanesJob job;
    taken.clear();
    // Valuations of one lattice share its lane however many there are; a
    // pass takes so many that its progress count stays a 32-bit one.
    constexpr int32_t kMostPerPass = 1 << 20;
    for (size_t i = first; i < FEntries.size() && Valuations(job) < kMostPerPass; ++i) {
      const TEntry& e = FEntries[i];
      if (!e.Waiting || e.Lattice.n != n) continue;
      int32_t lane = 0;
      while (lane < job.Count && !SameLattice(job.Lattices[lane], e.Lattice)) ++lane;
      if (lane == job.Count) {
        // A full pass: the valuations of one lattice come one after the
        // other, so later ones of its lattices are not looked for.
        if (job.Count == unit->Lanes) break;
        job.Lattices[job.Count++] = e.Lattice;
      }
      if (e.European)
        ++(e.Put ? job.EuropeanPuts : job.EuropeanCalls);
      else
        ++(e.Put ? job.Puts : job.Calls);
      taken.emplace_back(i, lane);
    }
    tScratch.Prices.Trim(passes::vec::LanesPrices(n, unit->Lanes));
    tScratch.Values.Trim(passes::vec::LanesValues(n, unit->Lanes));
    tScratch.Prices.Reserve(passes::vec::LanesPrices(n, unit->Lanes));
    tScratch.Values.Reserve(passes::vec::LanesValues(n, unit->Lanes));
    job.Prices = tScratch.Prices.Data();
    job.Values = tScratch.Values.Data();
    passes::TRowPoll poll(FControl, n * Valuations(job));
    poll.Row();
    unit->AmericanLanes(job, poll);
    poll.Finish();
    for (const auto& [i, lane] : taken) {
      TEntry& e = FEntries[i];
      e.Nodes = (e.European ? job.European : job.Nodes)[e.Put ? 1 : 0][lane];
      e.Waiting = false;
    }
    FShared += taken.size();
    ++FPasses;
  }
}

}  // namespace korvel
