// The Plot page as the user sees it: a whole repaint of the plot box at
// 648 × 351 into an offscreen image (the curves computed and drawn), beside
// the recomputation alone in the same run; and the repaint of the main
// window's Plot page when nothing has changed, which draws the kept curves.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QTabWidget>
#include <cstdint>
#include <cstdlib>

#include "plot/CurveEngine.h"
#include "plot/PriceChart.h"
#include "ui/PlotBoxWidget.h"
#include "ui/PlotPage.h"
#include "ui/fMain.h"

namespace korvel {
namespace {

constexpr double kMaxPrice = 40;

TPricingInputs Inputs(int32_t periods) {
  return {20, 20, 0.3, 0.05, 0.25, 0.05, periods, 0};
}

TCurveVectors MakeVectors() {
  return MakeCurveVectors(100);
}

void BM_Recompute(benchmark::State& state) {
  const TPricingInputs in = Inputs(static_cast<int32_t>(state.range(0)));
  TCurveEngine engine;
  const TCurveVectors v = MakeVectors();
  engine.Compute(in, kMaxPrice, v);
  for (auto _ : state) engine.Compute(in, kMaxPrice, v);
}

// The painting's whole work: compute (unless DrawOnly), then draw through the
// Qt canvas.
void Repaint(benchmark::State& state, bool DrawOnly) {
  const TPricingInputs in = Inputs(static_cast<int32_t>(state.range(0)));
  TCurveEngine engine;
  const TCurveVectors v = MakeVectors();
  engine.Compute(in, kMaxPrice, v);
  TPlotBoxWidget widget;
  widget.resize(648, 351);
  TPlotBox2D& box = widget.Box();
  SetUpPriceChart(box);
  double yMin = 0, yMax = 0;
  box.SetOnPaint([&](TPaintBox&) {
    if (!DrawOnly) engine.Compute(in, kMaxPrice, v);
    DrawPriceCurves(box, v, 0, kMaxPrice, yMin, yMax);
  });
  benchmark::DoNotOptimize(widget.Render());
  for (auto _ : state) benchmark::DoNotOptimize(widget.Render());
}
void BM_Repaint(benchmark::State& state) {
  Repaint(state, false);
}
void BM_DrawOnly(benchmark::State& state) {
  Repaint(state, true);
}

// Interleaved, so that both see the same machine load.
void Pairs(benchmark::internal::Benchmark* b) {
  b->ArgName("n")->Arg(32)->Arg(200)->Arg(1000)->UseRealTime()->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_Recompute)->Apply(Pairs);
BENCHMARK(BM_Repaint)->Apply(Pairs);
BENCHMARK(BM_DrawOnly)->Arg(200)->UseRealTime()->Unit(benchmark::kMillisecond);

// The main window's Plot page repainted with unchanged inputs.
void BM_RepaintUnchanged(benchmark::State& state) {
  TForm1 form;
  form.findChild<QLineEdit*>("EditPeriods")->setText(QString::number(state.range(0)));
  form.ButtonCalcClick();
  auto* pages = form.findChild<QTabWidget*>("PageControl1");
  pages->setCurrentWidget(form.findChild<QWidget*>("TabSheetPlot"));
  TPlotBoxWidget& widget = form.PlotPage().Widget();
  widget.resize(648, 351);
  form.ButtonReplotClick();  // the curves, computed once
  for (auto _ : state) benchmark::DoNotOptimize(widget.Render());
  if (form.PlotPage().Computations() != 1) state.SkipWithError("the curves were recomputed");
}
BENCHMARK(BM_RepaintUnchanged)->Arg(1000)->UseRealTime()->Unit(benchmark::kMillisecond);

// The window's Calculate: read, price on the worker, show.
void BM_WindowCalculate(benchmark::State& state) {
  TForm1 form;
  form.findChild<QLineEdit*>("EditPeriods")->setText(QString::number(state.range(0)));
  form.ButtonCalcClick();
  for (auto _ : state) form.ButtonCalcClick();
}
BENCHMARK(BM_WindowCalculate)->Arg(1000)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace korvel

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
