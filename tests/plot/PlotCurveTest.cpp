/*
 * Checks how curves are drawn through the world-to-pixel mapping of a plot box, and how MinMax
 * gathers the range of one or more vectors. The curve tests draw a frame first, because the
 * mapping works from the layout of the last drawing, and then compare the recorded calls with
 * pixels worked out by hand. Failure tests also pin down what is left behind: the segments already
 * drawn, the curve colour still in the pen, or the running range up to the bad element.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "plot/uGraph2D.h"
#include "tests/support/RecordingCanvas.h"

namespace korvel {
namespace {

using testing_support::FailureOf;
using testing_support::kInvalid;
using testing_support::kZeroDivide;
using testing_support::PaintWith;
using testing_support::PrintTo;
using testing_support::TRecordingCanvas;

// Bounds are inclusive: four values from low 1 give indices 1..4, and an empty list gives a high
// index one below low.
FArr1DRef Vector(int32_t low, std::initializer_list<double> values) {
  FArr1DRef v = TFArr1D::Create(low, low + static_cast<int32_t>(values.size()) - 1);
  int32_t i = low;
  for (double value : values) v->SetItem(i++, value);
  return v;
}

// A box without axes whose data area is 10..100 both ways for the range
// 0..9: world (x, y) lands on pixel (10 + 10x, 100 - 10y).
class PlotCurveTest : public testing::Test {
 protected:
  PlotCurveTest() {
    // Without axes each margin is two "H" widths, here 10, which leaves 90 of the 110 pixels for 9
    // units.
    surface.Widths["H"] = 5;
    box.SetSize(110, 110);
    box.SetShowXAxis(false);
    box.SetShowYAxis(false);
    box.SetRange(0, 9, 0, 9);
    box.SetPenColor(kBlack);
    box.SetPenWidth(2);
  }

  // Draws the frame, then runs body; the log keeps only body's calls.
  void Paint(const std::function<void()>& body) {
    // The frame must be drawn inside the same paint and before body, since it sets the layout that
    // the mapping reads; its calls are then dropped from the log.
    PaintWith(box, surface, [&] {
      box.DrawFrame();
      surface.Log.clear();
      body();
    });
  }

  TPlotBox2D box;
  TRecordingCanvas surface;
};

TEST_F(PlotCurveTest, DrawsThePolylineInItsColourAndGivesThePenColourBack) {
  // The third point, (2.5, 4), lands on column 10 + 25 = 35 and row 100 - 40 = 60. No width call
  // is expected, as only the colour is changed.
  Paint([&] { box.PlotCurve(Vector(1, {0, 1, 2.5, 9}), Vector(1, {0, 4, 4, 9}), kRed); });
  EXPECT_EQ(surface.Log, (std::vector<std::string>{"pen rgb(255,0,0)", "move 10,100", "line 20,60",
                                                   "line 35,60", "line 100,10", "pen rgb(0,0,0)"}));
  EXPECT_EQ(box.PenColor(), kBlack);
  EXPECT_EQ(box.PenWidth(), 2);
  EXPECT_EQ(surface.PenPos, std::make_pair(100, 10));
}

TEST_F(PlotCurveTest, PointsOutsideTheRangeAreNotClipped) {
  // The points map to (10 - 20, 100 - 100) and (10 + 120, 100 + 30), both kept as they are
  // although they lie off the data area.
  Paint([&] { box.PlotCurve(Vector(-1, {-2, 12}), Vector(-1, {10, -3}), kBlue); });
  EXPECT_EQ(surface.Calls("move "), std::vector<std::string>{"move -10,0"});
  EXPECT_EQ(surface.Calls("line "), std::vector<std::string>{"line 130,130"});
}

TEST_F(PlotCurveTest, ASinglePointOnlyMovesThePen) {
  Paint([&] { box.PlotCurve(Vector(7, {3}), Vector(7, {3}), kGreen); });
  EXPECT_EQ(surface.Log,
            (std::vector<std::string>{"pen rgb(0,128,0)", "move 40,70", "pen rgb(0,0,0)"}));
}

TEST_F(PlotCurveTest, StartsAtTheLowIndexOfXAndRunsOverTheIndicesOfY) {
  // x 0..3 and y 0..2: the fourth x value is never read.
  Paint([&] { box.PlotCurve(Vector(0, {0, 1, 2, 99}), Vector(0, {0, 1, 2}), kRed); });
  EXPECT_EQ(surface.Calls("line "), (std::vector<std::string>{"line 20,90", "line 30,80"}));
}

struct CurveFailureCase {
  const char* name;
  int32_t xLow;
  std::vector<double> x;
  int32_t yLow;
  std::vector<double> y;
  std::vector<std::string> drawn;  // after the pen took the curve colour
};

class PlotCurveFailureTest : public PlotCurveTest,
                             public testing::WithParamInterface<CurveFailureCase> {};

// Takes the values from a case table; a braced list still picks the overload above.
FArr1DRef Vector(int32_t low, const std::vector<double>& values) {
  FArr1DRef v = TFArr1D::Create(low, low + static_cast<int32_t>(values.size()) - 1);
  for (size_t k = 0; k < values.size(); ++k) v->SetItem(low + static_cast<int32_t>(k), values[k]);
  return v;
}

TEST_P(PlotCurveFailureTest, FailsOnAMissingIndexKeepingWhatWasDrawnAndTheCurveColour) {
  const CurveFailureCase& c = GetParam();
  const FArr1DRef x = Vector(c.xLow, c.x), y = Vector(c.yLow, c.y);
  // The exception passes out of the whole paint, so the checks below see the box after the paint
  // has ended, with the step that restores the colour skipped.
  const std::string message = FailureOf([&] { Paint([&] { box.PlotCurve(x, y, kRed); }); });
  EXPECT_TRUE(message.starts_with("Index out of range (numeric/")) << message;
  std::vector<std::string> expected = {"pen rgb(255,0,0)"};
  expected.insert(expected.end(), c.drawn.begin(), c.drawn.end());
  EXPECT_EQ(surface.Log, expected);
  EXPECT_EQ(box.PenColor(), kRed);
}

// The first point is read at the low index of x, so an empty y or a y that starts later fails
// before any move. In XShorter the indices 1 to 3 are drawn and index 4 is missing from x.
INSTANTIATE_TEST_SUITE_P(
    Failures, PlotCurveFailureTest,
    testing::Values(
        CurveFailureCase{"EmptyX", 1, {}, 1, {1, 2}, {}},
        CurveFailureCase{"EmptyY", 1, {1, 2}, 1, {}, {}},
        // y reaches one index past x: two segments, then the gap.
        CurveFailureCase{
            "XShorter", 1, {0, 1, 2}, 1, {0, 1, 2, 3}, {"move 10,100", "line 20,90", "line 30,80"}},
        // x starts where y has no element.
        CurveFailureCase{"XStartsBelowY", 0, {0, 1, 2}, 1, {0, 1}, {}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(PlotCurveTest, WorldMovesComputeTheRowBeforeTheColumn) {
  // An empty body is enough to give the mapping a layout before the range is made empty.
  Paint([&] {});
  // Both limits of each axis equal: a column off the limit divides by zero,
  // a row on the limit is zero by zero; the row fails first.
  FailureOf([&] { box.SetRange(4, 4, 2, 2); });
  EXPECT_EQ(FailureOf([&] { box.MoveToXY(5, 2); }), kInvalid);
  EXPECT_EQ(FailureOf([&] { box.LineToXY(5, 2); }), kInvalid);
  // The reverse case: now the column is zero by zero and the row divides by zero, so the message
  // again tells that the row came first.
  EXPECT_EQ(FailureOf([&] { box.MoveToXY(4, 3); }), kZeroDivide);
}

TEST_F(PlotCurveTest, CurveOverAnEmptyRangeFailsInTheMapping) {
  Paint([&] {
    // SetRange stores the limits before it fails, so the empty y range is in force for the curve.
    FailureOf([&] { box.SetRange(0, 9, 5, 5); });
    EXPECT_EQ(FailureOf([&] {
                box.PlotCurve(Vector(1, {1, 2}), Vector(1, {3, 4}), kRed);
              }),
              kZeroDivide);
  });
  // The colour is set before the first point is mapped, and the failure comes before any move.
  EXPECT_EQ(surface.Log, std::vector<std::string>{"pen rgb(255,0,0)"});
}

struct MinMaxCase {
  const char* name;
  std::vector<double> values;
  double min, max;
  bool init;
  double expectedMin, expectedMax;
};

class MinMaxTest : public testing::TestWithParam<MinMaxCase> {};

TEST_P(MinMaxTest, WidensTheRunningRange) {
  const MinMaxCase& c = GetParam();
  double min = c.min, max = c.max;
  // The low index of -2 makes the scan depend on the vector's own bounds.
  MinMax(Vector(-2, c.values), min, max, c.init);
  EXPECT_EQ(min, c.expectedMin);
  EXPECT_EQ(max, c.expectedMax);
}

// With init the passed 0 and 0 must be discarded, or AllEqual would keep a minimum of 0. An empty
// vector with init leaves min above max.
INSTANTIATE_TEST_SUITE_P(
    Ranges, MinMaxTest,
    testing::Values(
        // The start is the double nearest 1.7e308, not the largest double.
        MinMaxCase{"EmptyWithInit", {}, 0, 0, true, 1.7e308, -1.7e308},
        MinMaxCase{"EmptyWithoutInit", {}, 1, 2, false, 1, 2},
        MinMaxCase{"WithInit", {3, -1, 7, 2}, 0, 0, true, -1, 7},
        MinMaxCase{"WithoutInitKeepsTheWiderRange", {-1, 3}, 0, 5, false, -1, 5},
        MinMaxCase{"AllEqual", {2.5, 2.5, 2.5}, 0, 0, true, 2.5, 2.5},
        MinMaxCase{"BeyondTheStart", {1.75e308, -1.75e308}, 0, 0, true, -1.75e308, 1.75e308}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(MinMaxTest, ANaNFailsAndLeavesTheRangeOfTheElementsBeforeIt) {
  double min = 0, max = 0;
  // The range is widened in place as the scan goes, so 4 and -2 count, while -9 and 9 after the
  // NaN are not reached.
  EXPECT_EQ(FailureOf([&] { MinMax(Vector(1, {4, -2, NAN, -9, 9}), min, max, true); }), kInvalid);
  EXPECT_EQ(min, -2);
  EXPECT_EQ(max, 4);
}

TEST(MinMaxTest, CoversSeveralVectorsWhenOnlyTheFirstCallInitialises) {
  double min = 0, max = 0;
  MinMax(Vector(1, {5, 6}), min, max, true);
  // Passing true here would restart the range and lose the 5 and 6. The final maximum comes from
  // this vector and the minimum from the next.
  MinMax(Vector(1, {7, 8}), min, max, false);
  MinMax(Vector(1, {-1, 0}), min, max, false);
  EXPECT_EQ(min, -1);
  EXPECT_EQ(max, 8);
}

}  // namespace
}  // namespace korvel
