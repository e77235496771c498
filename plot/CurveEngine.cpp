#include "plot/CurveEngine.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <thread>
#include <vector>

#include "platform/Float.h"
#include "platform/WorkerPool.h"
#include "pricing/FourPrices.h"
#include "pricing/LatticeStorage.h"

namespace korvel {

namespace {

struct TPoint {
  enum class TState : uint8_t { Open, Done, Failed, Cancelled };

  double X = 0;
  TFourPrices Result;
  std::exception_ptr Failure;
  TState State = TState::Open;
};

}  // namespace

struct TCurveEngine::TImpl {
  explicit TImpl(unsigned threads) : Threads(threads) {
    for (unsigned w = 0; w < threads; ++w) Pricers.push_back(std::make_unique<TBinomial>());
  }

  // Whether workers that each pass the pricers' memory check could together
  // take more than the machine has. The pricers check the free memory one by
  // one, before they touch what they allocate, so two workers could both
  // pass and then exhaust the machine where the sequential loop fits.
  static bool MemoryIsTight(int32_t periods, unsigned workers);
  // The helpers that fit beside worker 0 once its pricer holds the storage of
  // one point, which is what every point of the computation needs.
  unsigned HelpersForMemory(unsigned workers) const;

  // Prices points [0, Stop) on one worker, claiming them in ascending order,
  // until they run out, one fails, the work is cancelled or MaxPoints are
  // claimed.
  void Work(TBinomial& pricer, size_t MaxPoints = SIZE_MAX) noexcept;

  // The steps of Compute: the stock prices (the failure of the first that
  // cannot be formed is returned, the points end before it), the points
  // priced on the workers, and the results stored in V in index order.
  std::exception_ptr PriceXValues(int32_t low, int32_t high, double maxPrice);
  void RunWorkers(const TPricingInputs& inputs, TWorkControl* control);
  void CommitInOrder(const TCurveVectors& V, int32_t low) const;

  const unsigned Threads;
  std::vector<std::unique_ptr<TBinomial>> Pricers;  // one per worker, kept for their storage
  std::atomic<uint64_t> SetUps{0};
  // A Compute is running.
  std::atomic<bool> Busy{false};

  // State of the running Compute, shared by its workers.
  std::vector<TPoint> Points;
  const TPricingInputs* Inputs = nullptr;
  TWorkControl* Control = nullptr;
  std::atomic<size_t> Next{0};
  // No point at or after Stop is started: it is the first failed point found
  // so far, or the number of points. Every point before it has been claimed,
  // so the prefix up to the first failure is always complete.
  std::atomic<size_t> Stop{0};
};

namespace {

// The doubles the pricers may still take, by their own rule.
long double UsableDoubles() {
  return static_cast<long double>(UsableMemoryBytes()) / sizeof(double);
}

long double HeldDoubles(const TBinomial& pricer) {
  return static_cast<long double>(pricer.NodeValuesCapacity()) + pricer.LatticeCapacity();
}

}  // namespace

bool TCurveEngine::TImpl::MemoryIsTight(int32_t periods, unsigned workers) {
  // A negative count fails before any allocation.
  if (periods < 0 || workers <= 1) return false;
  // Two full triangles and two rows: more than any pricer keeps for a point.
  const auto count = static_cast<long double>(periods) + 1;
  const long double bound = workers * (count * (count + 1) + 2 * count);
  // Small lattices are not worth asking the machine about.
  constexpr long double kSmallDoubles = 1 << 20;
  return bound > kSmallDoubles && bound > UsableDoubles();
}

unsigned TCurveEngine::TImpl::HelpersForMemory(unsigned workers) const {
  // Worker 0's storage is in use by now, so the free memory no longer counts it.
  const long double need = HeldDoubles(*Pricers[0]);
  const long double usable = UsableDoubles();
  long double needed = 0;
  for (unsigned w = 1; w < workers; ++w) {
    needed += std::max(0.0L, need - HeldDoubles(*Pricers[w]));
    if (needed > usable) return w - 1;
  }
  return workers - 1;
}

void TCurveEngine::TImpl::Work(TBinomial& pricer, size_t MaxPoints) noexcept {
  const TPricingInputs& in = *Inputs;
  for (size_t claimed = 0; claimed < MaxPoints; ++claimed) {
    if (Control != nullptr && Control->Cancelled()) return;
    const size_t k = Next.fetch_add(1, std::memory_order_relaxed);
    if (k >= Stop.load(std::memory_order_relaxed)) return;
    TPoint& point = Points[k];
    try {
      SetUps.fetch_add(1, std::memory_order_relaxed);
      PriceFour(pricer, in, point.X, point.Result);
      point.State = TPoint::TState::Done;
    } catch (const ECancelled&) {
      point.State = TPoint::TState::Cancelled;
      return;
    } catch (...) {
      // Everything, std::bad_alloc included, goes back to the caller's thread.
      point.Failure = std::current_exception();
      point.State = TPoint::TState::Failed;
      size_t stop = Stop.load(std::memory_order_relaxed);
      while (k < stop && !Stop.compare_exchange_weak(stop, k, std::memory_order_relaxed)) {
      }
    }
  }
}

TCurveEngine::TCurveEngine(unsigned Threads)
    : FImpl(std::make_unique<TImpl>(
          Threads != 0 ? Threads : std::max(1u, std::thread::hardware_concurrency()))) {}

TCurveEngine::~TCurveEngine() = default;

unsigned TCurveEngine::Threads() const {
  return FImpl->Threads;
}

uint64_t TCurveEngine::SetUps() const {
  return FImpl->SetUps.load(std::memory_order_relaxed);
}

void TCurveEngine::Compute(const TPricingInputs& Inputs, double MaxPrice, const TCurveVectors& V,
                           TWorkControl* Control) {
  TImpl& impl = *FImpl;
  // The workers share the engine's pricers and its table of points.
  KORVEL_ASSERT(!impl.Busy.exchange(true), "The curve engine is already computing");
  struct TBusyScope {
    std::atomic<bool>& Busy;
    ~TBusyScope() { Busy.store(false); }
  } busyScope{impl.Busy};

  const int32_t low = V.X->Low();
  const std::exception_ptr xFailure = impl.PriceXValues(low, V.X->High(), MaxPrice);
  impl.RunWorkers(Inputs, Control);
  impl.CommitInOrder(V, low);
  if (xFailure) std::rethrow_exception(xFailure);
}

std::exception_ptr TCurveEngine::TImpl::PriceXValues(int32_t low, int32_t high, double maxPrice) {
  // On the caller's thread: they are cheap, and the first one that fails
  // ends the points there.
  Points.clear();
  for (int64_t i = low; i <= high; ++i) {
    TPoint point;
    try {
      point.X = fp::ToDouble(fp::Div(fp::Mul(static_cast<Extended>(i), maxPrice), 100));
    } catch (...) {
      return std::current_exception();
    }
    Points.push_back(point);
  }
  return nullptr;
}

void TCurveEngine::TImpl::RunWorkers(const TPricingInputs& inputs, TWorkControl* control) {
  Inputs = &inputs;
  Control = control;
  Next.store(0, std::memory_order_relaxed);
  Stop.store(Points.size(), std::memory_order_relaxed);
  const unsigned workers =
      std::max<unsigned>(1, static_cast<unsigned>(std::min<size_t>(Points.size(), Threads)));

  // The pricers poll the control while this call runs and must not keep it.
  struct TControlScope {
    TImpl& Impl;
    unsigned Workers;
    ~TControlScope() {
      for (unsigned w = 0; w < Workers; ++w) Impl.Pricers[w]->SetWorkControl(nullptr);
    }
  } controlScope{*this, workers};
  for (unsigned w = 0; w < workers; ++w) Pricers[w]->SetWorkControl(control);
  if (Points.empty()) return;

  unsigned helpersWanted = workers - 1;
  if (MemoryIsTight(inputs.Periods, workers)) {
    // The first point alone shows what a point needs; the helpers start
    // only as far as the machine can hold their storage too.
    Work(*Pricers[0], 1);
    helpersWanted = HelpersForMemory(workers);
  }
  // The helpers on the shared pool: one that no thread takes before the
  // points run out is run by the wait and finds none left.
  TTaskGroup helpers;
  for (unsigned w = 1; w <= helpersWanted; ++w) {
    try {
      helpers.Run([this, &pricer = *Pricers[w]] { Work(pricer); });
    } catch (...) {
      // No room to queue it: the workers already running do the rest, and
      // the results do not depend on their number.
      break;
    }
  }
  Work(*Pricers[0]);
  // Before anything is read or stored; Work itself never throws.
  helpers.Wait();
}

void TCurveEngine::TImpl::CommitInOrder(const TCurveVectors& V, int32_t low) const {
  // In index order, so that the vectors and the failure are the sequential
  // loop's.
  for (size_t k = 0; k < Points.size(); ++k) {
    const TPoint& point = Points[k];
    const auto i = static_cast<int32_t>(low + static_cast<int64_t>(k));
    switch (point.State) {
      case TPoint::TState::Done:
        V.X->SetItem(i, point.X);
        V.CallE->SetItem(i, point.Result.Prices[0]);
        V.PutE->SetItem(i, point.Result.Prices[1]);
        V.CallA->SetItem(i, point.Result.Prices[2]);
        V.PutA->SetItem(i, point.Result.Prices[3]);
        break;
      case TPoint::TState::Failed:
        V.X->SetItem(i, point.X);
        std::rethrow_exception(point.Failure);
      case TPoint::TState::Open:
      case TPoint::TState::Cancelled:
        // Only a cancel leaves a point before the first failure undone. A
        // cancel that came after every point was done changes nothing.
        throw ECancelled();
    }
  }
}

}  // namespace korvel
