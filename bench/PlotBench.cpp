// Recomputation of the Plot page: 100 stock prices up to twice the strike,
// four valuations each, on one worker and on one worker per core. The
// engine is kept across iterations, as the window keeps it, so its pricers'
// storage is allocated before timing. Wall-clock time: the work runs on
// several threads.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string_view>

#include "plot/CurveEngine.h"
#include "plot/PriceChart.h"

namespace korvel {
namespace {

TPricingInputs Inputs(int32_t periods) {
  // The program's initial inputs.
  return {20, 20, 0.3, 0.05, 0.25, 0.05, periods, 0};
}
constexpr double kMaxPrice = 40;

TCurveVectors MakeVectors() {
  return MakeCurveVectors(100);
}

// Arguments: the period count, and the workers (0 for one per core).
void BM_PlotRecompute(benchmark::State& state) {
  const TPricingInputs in = Inputs(static_cast<int32_t>(state.range(0)));
  TCurveEngine engine(static_cast<unsigned>(state.range(1)));
  const TCurveVectors v = MakeVectors();
  engine.Compute(in, kMaxPrice, v);
  for (auto _ : state) engine.Compute(in, kMaxPrice, v);
  state.counters["workers"] = engine.Threads();
}
BENCHMARK(BM_PlotRecompute)
    ->ArgNames({"n", "threads"})
    ->ArgsProduct({{32, 200, 1000}, {1, 0}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// A surface that draws nothing and measures text like a small font, so that
// the frame's layout does its usual work.
class TNullCanvas final : public TCanvas {
 public:
  TColor PenColor() const override { return FPen; }
  void SetPenColor(TColor color) override { FPen = color; }
  int32_t PenWidth() const override { return FWidth; }
  void SetPenWidth(int32_t width) override { FWidth = width; }
  void SetBrushColor(TColor) override {}
  void FillRect(const TRect&) override {}
  void MoveTo(int32_t, int32_t) override {}
  void LineTo(int32_t x, int32_t y) override { benchmark::DoNotOptimize(x + y); }
  void TextOut(int32_t, int32_t, std::string_view) override {}
  int32_t TextWidth(std::string_view text) override {
    return 7 * static_cast<int32_t>(text.size());
  }
  int32_t TextHeight(std::string_view) override { return 13; }

 private:
  TColor FPen = kBlack;
  int32_t FWidth = 1;
};

// A whole painting of the Plot page's box at its usual size: the curves
// recomputed, then range, frame and the four curves.
void BM_PlotComputeAndDraw(benchmark::State& state) {
  const TPricingInputs in = Inputs(static_cast<int32_t>(state.range(0)));
  TCurveEngine engine(static_cast<unsigned>(state.range(1)));
  const TCurveVectors v = MakeVectors();
  TPlotBox2D box;
  box.SetSize(648, 351);
  SetUpPriceChart(box);
  double yMin = 0, yMax = 0;
  box.SetOnPaint([&](TPaintBox&) {
    engine.Compute(in, kMaxPrice, v);
    DrawPriceCurves(box, v, 0, kMaxPrice, yMin, yMax);
  });
  TNullCanvas surface;
  box.Paint(surface);
  for (auto _ : state) box.Paint(surface);
}
BENCHMARK(BM_PlotComputeAndDraw)
    ->ArgNames({"n", "threads"})
    ->ArgsProduct({{32, 200, 1000}, {0}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The drawing alone, over curves computed once.
void BM_PlotDrawOnly(benchmark::State& state) {
  TCurveEngine engine;
  const TCurveVectors v = MakeVectors();
  engine.Compute(Inputs(32), kMaxPrice, v);
  TPlotBox2D box;
  box.SetSize(648, 351);
  double yMin = 0, yMax = 0;
  box.SetOnPaint([&](TPaintBox&) { DrawPriceCurves(box, v, 0, kMaxPrice, yMin, yMax); });
  TNullCanvas surface;
  for (auto _ : state) box.Paint(surface);
}
BENCHMARK(BM_PlotDrawOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace korvel
