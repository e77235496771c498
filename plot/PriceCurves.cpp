#include "plot/PriceCurves.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

#include "platform/Float.h"
#include "pricing/LatticeStorage.h"

namespace korvel {

namespace {

// The four valuations of one stock price, in the order they are made.
constexpr int kValuations = 4;

// Periods + 1 reaches the European array's size limit here.
constexpr int32_t kEuropeanCountLimit = (int32_t{1} << 28) - 1;

struct TPoint {
  enum class TState : uint8_t { Open, Done, Failed, Cancelled };

  double X = 0;
  double Prices[kValuations] = {};
  std::exception_ptr Failure;
  TState State = TState::Open;
};

}  // namespace

struct TCurveEngine::TImpl {
  explicit TImpl(unsigned threads) : Threads(threads) {
    for (unsigned w = 0; w < threads; ++w) Pricers.push_back(std::make_unique<TBinomial>());
  }

  // How many workers may build their lattices at the same time. The pricers
  // check the free memory one by one, before they touch what they allocate:
  // two workers that each pass the check could together take more than the
  // machine has, where the sequential loop would fit.
  unsigned WorkersForMemory(int32_t periods, unsigned wanted) const;

  // Prices points [0, Stop) on one worker, claiming them in ascending order,
  // until they run out, one fails, or the work is cancelled.
  void Work(TBinomial& pricer) noexcept;

  const unsigned Threads;
  std::vector<std::unique_ptr<TBinomial>> Pricers;  // one per worker, kept for their storage
  std::atomic<uint64_t> SetUps{0};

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

unsigned TCurveEngine::TImpl::WorkersForMemory(int32_t periods, unsigned wanted) const {
  // A negative count fails before any allocation.
  if (periods < 0 || wanted <= 1) return wanted;
  const auto count = static_cast<long double>(periods) + 1;
  const long double latticeNodes = count * (count + 1) / 2;
  // Small lattices are not worth asking the machine about.
  constexpr long double kSmallDoubles = 1 << 23;
  if (wanted * (2 * latticeNodes + 2 * count) <= kSmallDoubles) return wanted;
  const long double available = static_cast<long double>(AvailableMemoryBytes());
  // The same quarter the pricers leave for the rest of the machine.
  const long double usable = (available - available / 4) / sizeof(double);
  long double needed = 0;
  for (unsigned w = 0; w < wanted; ++w) {
    const TBinomial& pricer = *Pricers[w];
    // Two lattices, the induction's work array and the kept expiry prices;
    // what the worker's pricer still holds from the last call is reused.
    needed += std::max(0.0L, 2 * latticeNodes - pricer.LatticeCapacity()) +
              std::max(0.0L, 2 * count - pricer.NodeValuesCapacity());
    if (w > 0 && needed > usable) return w;
  }
  return wanted;
}

void TCurveEngine::TImpl::Work(TBinomial& pricer) noexcept {
  const TPricingInputs& in = *Inputs;
  for (;;) {
    if (Control != nullptr && Control->Cancelled()) return;
    const size_t k = Next.fetch_add(1, std::memory_order_relaxed);
    if (k >= Stop.load(std::memory_order_relaxed)) return;
    TPoint& point = Points[k];
    try {
      SetUps.fetch_add(1, std::memory_order_relaxed);
      pricer.SetParams(point.X, in.StrikePrice, in.Volatility, in.InterestRate, in.MaturityTime,
                       in.DividendYield, in.Periods, in.Kind);
      // A lattice that cannot fit fails the point anyway: say so before the
      // European valuations, which at such counts would run for hours. Counts
      // whose European array is out of range keep that failure.
      if (in.Periods < kEuropeanCountLimit) pricer.CheckAmericanMemory();
      pricer.EuropeanPrice(CallPayoff, point.Prices[0]);
      pricer.EuropeanPrice(PutPayoff, point.Prices[1]);
      pricer.AmericanPrice(CallPayoff, point.Prices[2]);
      pricer.AmericanPrice(PutPayoff, point.Prices[3]);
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
  const int32_t low = V.X->Low();
  const int32_t high = V.X->High();

  // The stock prices first, on this thread: they are cheap, and the first
  // one that fails ends the points there.
  std::vector<TPoint>& points = impl.Points;
  points.clear();
  std::exception_ptr xFailure;
  for (int64_t i = low; i <= high; ++i) {
    TPoint point;
    try {
      point.X = fp::ToDouble(fp::Div(fp::Mul(static_cast<Extended>(i), MaxPrice), 100));
    } catch (...) {
      xFailure = std::current_exception();
      break;
    }
    points.push_back(point);
  }

  impl.Inputs = &Inputs;
  impl.Control = Control;
  impl.Next.store(0, std::memory_order_relaxed);
  impl.Stop.store(points.size(), std::memory_order_relaxed);
  const auto pointCount = static_cast<unsigned>(std::min<size_t>(points.size(), impl.Threads));
  const unsigned workers = impl.WorkersForMemory(Inputs.Periods, std::max(1u, pointCount));

  // The pricers poll the control while this call runs and must not keep it.
  struct TControlScope {
    TImpl& Impl;
    unsigned Workers;
    ~TControlScope() {
      for (unsigned w = 0; w < Workers; ++w) Impl.Pricers[w]->SetWorkControl(nullptr);
    }
  } controlScope{impl, workers};
  for (unsigned w = 0; w < workers; ++w) impl.Pricers[w]->SetWorkControl(Control);

  if (!points.empty()) {
    std::vector<std::jthread> helpers;
    for (unsigned w = 1; w < workers; ++w) {
      try {
        helpers.emplace_back([&impl, &pricer = *impl.Pricers[w]] { impl.Work(pricer); });
      } catch (...) {
        // No thread to be had: the workers already running do the rest, and
        // the results do not depend on their number.
        break;
      }
    }
    impl.Work(*impl.Pricers[0]);
  }  // the helpers are joined here, before anything is read or stored

  // Committed in index order, so that the vectors and the failure are the
  // sequential loop's.
  for (size_t k = 0; k < points.size(); ++k) {
    const TPoint& point = points[k];
    const auto i = static_cast<int32_t>(low + static_cast<int64_t>(k));
    switch (point.State) {
      case TPoint::TState::Done:
        V.X->SetItem(i, point.X);
        V.CallE->SetItem(i, point.Prices[0]);
        V.PutE->SetItem(i, point.Prices[1]);
        V.CallA->SetItem(i, point.Prices[2]);
        V.PutA->SetItem(i, point.Prices[3]);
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
  if (xFailure) std::rethrow_exception(xFailure);
}

void DrawPriceCurves(TPlotBox2D& Box, const TCurveVectors& V, double XMin, double XMax,
                     double& YMin, double& YMax) {
  MinMax(V.CallE, YMin, YMax, true);
  MinMax(V.PutE, YMin, YMax, false);
  MinMax(V.CallA, YMin, YMax, false);
  MinMax(V.PutA, YMin, YMax, false);
  Box.SetRange(XMin, XMax, YMin, YMax);
  Box.DrawFrame();
  Box.PlotCurve(V.X, V.CallE, kRed);
  Box.PlotCurve(V.X, V.PutE, kBlue);
  Box.PlotCurve(V.X, V.CallA, kGray);
  Box.PlotCurve(V.X, V.PutA, kGreen);
}

}  // namespace korvel
