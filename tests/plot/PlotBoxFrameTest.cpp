#include <gtest/gtest.h>

#include <climits>
#include <functional>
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

// The recording surface measures "H" as 7 by 13: tw = 7, th = 13.
class PlotBoxFrameTest : public testing::Test {
 protected:
  PlotBoxFrameTest() { box.SetSize(300, 200); }

  void Draw() {
    PaintWith(box, surface, [this] { box.DrawFrame(); });
  }

  TPlotBox2D box;
  TRecordingCanvas surface;
};

TEST_F(PlotBoxFrameTest, NewBoxDrawsTheUnitRangeWithBothAxes) {
  // Labels " 0.0", " 5e-1", " 1e+0" (28, 35, 35 wide): wy = 35, hx = 17.
  // Margins: top 3tw+th = 34, bottom 5tw+2th = 61, left 4tw+wy = 63, right
  // hx+tw = 24. The middle ticks fall on half pixels (86.5 and 169.5).
  box.SetFrameColor(kBlue);
  box.SetFrameWidth(2);
  box.SetPenColor(kRed);
  box.SetPenWidth(3);
  Draw();

  const std::vector<std::string> expected = {
      "pen rgb(0,0,255)", "width 2", "brush rgb(255,255,255)", "fill 0,0,299,199",
      // frame, one tw outside the data area 63..276 x 34..139
      "move 56,27", "line 283,27", "line 283,146", "line 56,146", "line 56,27",
      // y caption centred on the frame's left edge, then labels and ticks
      "text 35,7 'Y Axis'", "text 7,133 ' 0.0'", "text 7,80 ' 5e-1'", "text 7,28 ' 1e+0'",
      "move 56,139", "line 49,139", "move 56,86", "line 49,86", "move 56,34", "line 49,34",
      // x caption ends at W - th, labels centred under their ticks
      "text 245,180 'X Axis'", "text 49,160 ' 0.0'", "move 63,146", "line 63,153",
      "text 153,160 ' 5e-1'", "move 170,146", "line 170,153", "text 259,160 ' 1e+0'",
      "move 276,146", "line 276,153",
      // the pen given back
      "pen rgb(255,0,0)", "width 3"};
  EXPECT_EQ(surface.Log, expected);
  EXPECT_EQ(box.PenColor(), kRed);
  EXPECT_EQ(box.PenWidth(), 3);
  EXPECT_EQ(box.XDigits(), 0);
  EXPECT_EQ(box.YDigits(), 0);
}

struct MarginCase {
  const char* name;
  std::function<void(TPlotBox2D&, TRecordingCanvas&)> setup;
  int32_t top, bottom, left, right;
};

class PlotBoxMarginTest : public PlotBoxFrameTest,
                          public testing::WithParamInterface<MarginCase> {};

TEST_P(PlotBoxMarginTest, LaysOutTheMarginsAndMapsTheLimitsOntoThem) {
  const MarginCase& c = GetParam();
  c.setup(box, surface);
  Draw();
  EXPECT_EQ(box.MarginTop(), c.top);
  EXPECT_EQ(box.MarginBottom(), c.bottom);
  EXPECT_EQ(box.MarginLeft(), c.left);
  EXPECT_EQ(box.MarginRight(), c.right);

  const int32_t tw = surface.TextWidth("H");
  const std::vector<std::string> frame = surface.Calls("line ");
  ASSERT_GE(frame.size(), 4u);
  EXPECT_EQ(surface.Calls("move ").front(),
            "move " + std::to_string(c.left - tw) + "," + std::to_string(c.top - tw));
  EXPECT_EQ(frame[1], "line " + std::to_string(300 - c.right + tw) + "," +
                          std::to_string(200 - c.bottom + tw));

  EXPECT_EQ(box.XToPixel(box.XMin()), c.left);
  EXPECT_EQ(box.XToPixel(box.XMax()), 300 - c.right);
  EXPECT_EQ(box.YToPixel(box.YMax()), c.top);
  EXPECT_EQ(box.YToPixel(box.YMin()), 200 - c.bottom);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, PlotBoxMarginTest,
    testing::Values(
        MarginCase{"BothAxes", [](TPlotBox2D&, TRecordingCanvas&) {}, 34, 61, 63, 24},
        // The half x label (17) exceeds tw and sets the right margin and,
        // being the larger, the left one too.
        MarginCase{"XAxisOnly", [](TPlotBox2D& b, TRecordingCanvas&) { b.SetShowYAxis(false); }, 14,
                   61, 24, 24},
        MarginCase{"YAxisOnly", [](TPlotBox2D& b, TRecordingCanvas&) { b.SetShowXAxis(false); }, 34,
                   14, 63, 14},
        MarginCase{"NoAxes",
                   [](TPlotBox2D& b, TRecordingCanvas&) {
                     b.SetShowXAxis(false);
                     b.SetShowYAxis(false);
                   },
                   14, 14, 14, 14},
        // A wide "H" (tw = 40) makes every half label shorter than tw.
        MarginCase{"ShortLabels", [](TPlotBox2D&, TRecordingCanvas& s) { s.Widths["H"] = 40; }, 133,
                   226, 195, 80},
        // " 2.5e+1" is 49 wide: hx = 24, both side margins 31.
        MarginCase{"WideXLabels",
                   [](TPlotBox2D& b, TRecordingCanvas&) {
                     b.SetShowYAxis(false);
                     b.SetRange(0, 100, 0, 1);
                     b.SetXTicks(5);
                   },
                   14, 61, 31, 31},
        // No ticks: no label room (wy = hx = 0), but the caption room stays.
        MarginCase{"NoTicks",
                   [](TPlotBox2D& b, TRecordingCanvas&) {
                     b.SetXTicks(0);
                     b.SetYTicks(-2);
                   },
                   34, 61, 28, 14},
        // With an aspect ratio the freer scale follows the other and the
        // surplus is shared: 272 px for x 0..10, so y 0..5 gets 136 of 172.
        MarginCase{"AspectRatioNarrowsY",
                   [](TPlotBox2D& b, TRecordingCanvas&) {
                     b.SetShowXAxis(false);
                     b.SetShowYAxis(false);
                     b.SetRange(0, 10, 0, 5);
                     b.SetAspectRatio(1);
                   },
                   32, 32, 14, 14},
        // y 0..20 in 172 px: 8.6 px a unit, so x 0..10 gets 86 of 272.
        MarginCase{"AspectRatioNarrowsX",
                   [](TPlotBox2D& b, TRecordingCanvas&) {
                     b.SetShowXAxis(false);
                     b.SetShowYAxis(false);
                     b.SetRange(0, 10, 0, 20);
                     b.SetAspectRatio(1);
                   },
                   14, 14, 107, 107},
        // 2 x units to 1 y unit: x gets 8.6 * 2 * 10 = 172 of 272, a surplus of 100.
        MarginCase{"AspectRatioTwo",
                   [](TPlotBox2D& b, TRecordingCanvas&) {
                     b.SetShowXAxis(false);
                     b.SetShowYAxis(false);
                     b.SetRange(0, 10, 0, 20);
                     b.SetAspectRatio(2);
                   },
                   14, 14, 64, 64}),
    [](const auto& param_info) { return param_info.param.name; });

TEST_F(PlotBoxFrameTest, OddSurplusOfTheAspectRatioLeavesTheDataAreaOnePixelTaller) {
  box.SetSize(300, 201);
  box.SetShowXAxis(false);
  box.SetShowYAxis(false);
  box.SetRange(0, 10, 0, 5);
  box.SetAspectRatio(1);
  Draw();
  // 173 px for 136: 37 split as 18 and 18.
  EXPECT_EQ(box.MarginTop(), 32);
  EXPECT_EQ(box.MarginBottom(), 32);
}

TEST_F(PlotBoxFrameTest, WithoutAxesOnlyTheFrameIsDrawnAndTheLastColumnAndRowStay) {
  box.SetShowXAxis(false);
  box.SetShowYAxis(false);
  Draw();
  const std::vector<std::string> expected = {
      "pen rgb(0,0,0)",   "width 1",    "brush rgb(255,255,255)",
      "fill 0,0,299,199", "move 7,7",   "line 293,7",
      "line 293,193",     "line 7,193", "line 7,7",
      "pen rgb(0,0,0)",   "width 1"};
  EXPECT_EQ(surface.Log, expected);
}

struct XTickCase {
  const char* name;
  double min, max;
  int32_t ticks;
  std::vector<std::string> texts;  // x caption first, then the labels
  std::vector<std::string> ticksDrawn;
};

class PlotBoxXTickTest : public PlotBoxFrameTest, public testing::WithParamInterface<XTickCase> {};

TEST_P(PlotBoxXTickTest, CentresEachLabelUnderItsTick) {
  // Only the x axis, box 400 x 100: labels at row 100 - 61 + 3tw = 60,
  // ticks from row 46 to 53, the caption ending at column W - th = 387.
  const XTickCase& c = GetParam();
  box.SetSize(400, 100);
  box.SetShowYAxis(false);
  box.SetRange(c.min, c.max, 0, 1);
  box.SetXTicks(c.ticks);
  Draw();
  EXPECT_EQ(surface.Calls("text "), c.texts);
  // The tick marks are the moves and lines after the caption.
  std::vector<std::string> ticks;
  bool afterCaption = false;
  for (const std::string& line : surface.Log) {
    afterCaption = afterCaption || line.ends_with("'X Axis'");
    if (afterCaption && (line.starts_with("move ") || line.starts_with("line ")))
      ticks.push_back(line);
  }
  EXPECT_EQ(ticks, c.ticksDrawn);
}

INSTANTIATE_TEST_SUITE_P(
    Ticks, PlotBoxXTickTest,
    testing::Values(
        // Data area 31..369; 25 and 75 fall on 115.5 and 284.5 and go even.
        XTickCase{"FiveTicks",
                  0,
                  100,
                  5,
                  {"text 345,80 'X Axis'", "text 17,60 ' 0.0'", "text 92,60 ' 2.5e+1'",
                   "text 183,60 ' 5e+1'", "text 260,60 ' 7.5e+1'", "text 352,60 ' 1e+2'"},
                  {"move 31,46", "line 31,53", "move 116,46", "line 116,53", "move 200,46",
                   "line 200,53", "move 284,46", "line 284,53", "move 369,46", "line 369,53"}},
        XTickCase{"TwoTicksOnTheLimits",
                  0,
                  1,
                  2,
                  {"text 345,80 'X Axis'", "text 10,60 ' 0.0'", "text 359,60 ' 1e+0'"},
                  {"move 24,46", "line 24,53", "move 376,46", "line 376,53"}},
        // A reversed range mirrors the axis: the first limit stands left.
        XTickCase{"Reversed",
                  100,
                  0,
                  3,
                  {"text 345,80 'X Axis'", "text 7,60 ' 1e+2'", "text 183,60 ' 5e+1'",
                   "text 362,60 ' 0.0'"},
                  {"move 24,46", "line 24,53", "move 200,46", "line 200,53", "move 376,46",
                   "line 376,53"}},
        XTickCase{"NoTicksKeepTheCaption", 0, 1, 0, {"text 345,80 'X Axis'"}, {}}),
    [](const auto& param_info) { return param_info.param.name; });

struct CaptionCase {
  const char* name;
  bool xAxis;
  std::string caption;
  std::string text;
};

class PlotBoxCaptionTest : public PlotBoxFrameTest,
                           public testing::WithParamInterface<CaptionCase> {};

TEST_P(PlotBoxCaptionTest, PlacesTheCaptionWithinTheBox) {
  // Both axes, 300 x 200: left 63, right 24, frame 56..283 across.
  const CaptionCase& c = GetParam();
  if (c.xAxis)
    box.SetXCaption(c.caption);
  else
    box.SetYCaption(c.caption);
  Draw();
  const std::vector<std::string> texts = surface.Calls("text ");
  EXPECT_EQ(std::count(texts.begin(), texts.end(), c.text), 1) << testing::PrintToString(texts);
}

INSTANTIATE_TEST_SUITE_P(Captions, PlotBoxCaptionTest,
                         testing::Values(
                             // Centred on the frame's left edge: 56 - 42 / 2.
                             CaptionCase{"YCentred", false, "Y Axis", "text 35,7 'Y Axis'"},
                             // 140 wide: centred it would start at 56 - 70 < tw.
                             CaptionCase{"YPushedRight", false, std::string(20, 'y'),
                                         "text 7,7 '" + std::string(20, 'y') + "'"},
                             // 7 wide: centred on column 283, ending before W - th.
                             CaptionCase{"XCentred", true, "X", "text 280,180 'X'"},
                             // Centred it would end at 283 + 21 > 287: it ends at 287.
                             CaptionCase{"XEndsAtTheRight", true, "X Axis",
                                         "text 245,180 'X Axis'"},
                             // Never shortened, and never starting left of tw.
                             CaptionCase{"XLongerThanTheBox", true, std::string(60, 'x'),
                                         "text 7,180 '" + std::string(60, 'x') + "'"}),
                         [](const auto& param_info) { return param_info.param.name; });

struct TieCase {
  const char* name;
  int32_t tw;
  int32_t width, height;
  double xMin, xMax, yMin, yMax;
  double x, y;
  int32_t column, row;
};

class PlotBoxTieTest : public PlotBoxFrameTest, public testing::WithParamInterface<TieCase> {};

TEST_P(PlotBoxTieTest, HalfPixelsGoByTheTermByTermSum) {
  const TieCase& c = GetParam();
  surface.Widths["H"] = c.tw;
  box.SetSize(c.width, c.height);
  box.SetShowXAxis(false);
  box.SetShowYAxis(false);
  box.SetRange(c.xMin, c.xMax, c.yMin, c.yMax);
  Draw();
  EXPECT_EQ(box.XToPixel(c.x), c.column);
  EXPECT_EQ(box.YToPixel(c.y), c.row);
}

INSTANTIATE_TEST_SUITE_P(Ties, PlotBoxTieTest,
                         testing::Values(
                             // Margins 10, data 101 x 101: x = 1 of 0..2 is column 60.5, row 60.5.
                             TieCase{"ExactHalf", 5, 121, 121, 0, 2, 0, 2, 1, 1, 60, 60},
                             // Margins 14. The sum lands just below 204.5 (x) and exactly on
                             // 62.5 (y); the form L + (x - XMin) * w / (XMax - XMin) would give
                             // just above the half and round to 205 and 63.
                             TieCase{"JustBelowHalf", 7, 226, 83, -0.2, 13, -1.2, 7.6, 12.5, -0.16,
                                     204, 62}),
                         [](const auto& param_info) { return param_info.param.name; });

TEST_F(PlotBoxFrameTest, MappingUsesTheLastDrawingsSnapshotWithTheCurrentRange) {
  // Before any drawing the snapshot is zero.
  for (double v : {0.0, 0.3, 1.0, -7.0}) {
    EXPECT_EQ(box.XToPixel(v), 0);
    EXPECT_EQ(box.YToPixel(v), 0);
  }
  Draw();
  box.SetSize(600, 400);
  EXPECT_EQ(box.XToPixel(1), 276);
  EXPECT_EQ(box.YToPixel(0), 139);
  box.SetRange(0, 2, 0, 4);
  EXPECT_EQ(box.XToPixel(2), 276);
  EXPECT_EQ(box.XToPixel(1), 170);
  EXPECT_EQ(box.YToPixel(4), 34);
  Draw();
  EXPECT_EQ(box.XToPixel(2), 600 - box.MarginRight());
  EXPECT_EQ(box.YToPixel(0), 400 - box.MarginBottom());
}

TEST_F(PlotBoxFrameTest, FarOffPointsStayFarOff) {
  Draw();
  EXPECT_EQ(box.XToPixel(1e15), INT32_MAX);
  EXPECT_EQ(box.XToPixel(-1e15), INT32_MIN);
  EXPECT_EQ(box.YToPixel(1e15), INT32_MIN);
  EXPECT_EQ(FailureOf([&] { box.XToPixel(1e300); }), kInvalid);
  EXPECT_EQ(FailureOf([&] { box.YToPixel(-1e300); }), kInvalid);
}

// A huge aspect ratio takes the margins to the ends of the 32-bit range:
// the frame then lies beyond both sides of the box, its corners held at the
// ends of the range rather than wrapped round.
TEST_F(PlotBoxFrameTest, MarginsAtTheEndsOfTheRangeDrawTheFrameFarOff) {
  box.SetShowXAxis(false);
  box.SetShowYAxis(false);
  box.SetRange(0, 1, 1, 0);  // y reversed: sy = -172 pixels per unit
  // The surplus (272 + Round(172 ratio)) div 2 = 2^31 - 11 takes both side
  // margins from 14 to 2^31 + 3, stored as INT32_MIN + 3.
  box.SetAspectRatio(4294967002.0 / 172);
  Draw();
  ASSERT_EQ(box.MarginLeft(), INT32_MIN + 3);
  ASSERT_EQ(box.MarginRight(), INT32_MIN + 3);
  EXPECT_EQ(surface.Calls("move "), std::vector<std::string>{"move -2147483648,7"});
  EXPECT_EQ(surface.Calls("line "),
            (std::vector<std::string>{"line 2147483647,7", "line 2147483647,193",
                                      "line -2147483648,193", "line -2147483648,7"}));
}

struct RangeFailureCase {
  double xMin, xMax, yMin, yMax;
  const char* message;
  int32_t xDigits, yDigits;
};

class PlotBoxSetRangeTest : public PlotBoxFrameTest,
                            public testing::WithParamInterface<RangeFailureCase> {};

TEST_P(PlotBoxSetRangeTest, StoresTheLimitsBeforeItFails) {
  const RangeFailureCase& c = GetParam();
  box.SetRange(0, 100, 90, 110);  // digit counts 1 and 2
  EXPECT_EQ(FailureOf([&] { box.SetRange(c.xMin, c.xMax, c.yMin, c.yMax); }), c.message);
  EXPECT_EQ(box.XMin(), c.xMin);
  EXPECT_EQ(box.XMax(), c.xMax);
  EXPECT_EQ(box.YMin(), c.yMin);
  EXPECT_EQ(box.YMax(), c.yMax);
  EXPECT_EQ(box.XDigits(), c.xDigits);
  EXPECT_EQ(box.YDigits(), c.yDigits);
}

INSTANTIATE_TEST_SUITE_P(Failures, PlotBoxSetRangeTest,
                         testing::Values(RangeFailureCase{5, 5, 0, 1, kZeroDivide, 1, 2},
                                         RangeFailureCase{0, 0, 0, 1, kInvalid, 1, 2},
                                         RangeFailureCase{99, 101, 3, 3, kZeroDivide, 3, 2},
                                         RangeFailureCase{99, 101, 0, 0, kInvalid, 3, 2}));

struct DrawFailureCase {
  const char* name;
  std::function<void(TPlotBox2D&)> setup;
  const char* message;
  std::vector<std::string> drawn;  // the log after brush and fill
};

class PlotBoxDrawFailureTest : public PlotBoxFrameTest,
                               public testing::WithParamInterface<DrawFailureCase> {};

TEST_P(PlotBoxDrawFailureTest, LeavesWhatWasDrawnAndTheFramePen) {
  const DrawFailureCase& c = GetParam();
  box.SetFrameColor(kGreen);
  box.SetFrameWidth(2);
  c.setup(box);
  EXPECT_EQ(FailureOf([&] { Draw(); }), c.message);
  std::vector<std::string> expected = {"pen rgb(0,128,0)", "width 2", "brush rgb(255,255,255)",
                                       "fill 0,0,299,199"};
  expected.insert(expected.end(), c.drawn.begin(), c.drawn.end());
  EXPECT_EQ(surface.Log, expected);
  EXPECT_EQ(box.PenColor(), kGreen);
  EXPECT_EQ(box.PenWidth(), 2);
}

// The frame of a box with only the y axis (x labels off: hx = 0).
const std::vector<std::string> kYOnlyFrame = {"move 56,27", "line 293,27", "line 293,193",
                                              "line 56,193", "line 56,27"};

INSTANTIATE_TEST_SUITE_P(
    Failures, PlotBoxDrawFailureTest,
    testing::Values(
        // One tick divides zero by zero while the labels are measured.
        DrawFailureCase{"OneXTick", [](TPlotBox2D& b) { b.SetXTicks(1); }, kInvalid, {}},
        DrawFailureCase{"OneYTick", [](TPlotBox2D& b) { b.SetYTicks(1); }, kInvalid, {}},
        // An empty y range fails at the first y tick, after frame and caption.
        DrawFailureCase{"EmptyYRange",
                        [](TPlotBox2D& b) {
                          b.SetShowXAxis(false);
                          FailureOf([&] { b.SetRange(0, 1, 5, 5); });
                        },
                        kInvalid,
                        {"move 56,27", "line 293,27", "line 293,193", "line 56,193", "line 56,27",
                         "text 35,7 'Y Axis'"}},
        // The same for x, after the x caption.
        DrawFailureCase{"EmptyXRange",
                        [](TPlotBox2D& b) {
                          b.SetShowYAxis(false);
                          FailureOf([&] { b.SetRange(-3, -3, 0, 1); });
                        },
                        kInvalid,
                        {"move 17,7", "line 283,7", "line 283,146", "line 17,146", "line 17,7",
                         "text 245,180 'X Axis'"}},
        // With an aspect ratio the empty range fails before the frame.
        DrawFailureCase{"EmptyRangeWithAspectRatio",
                        [](TPlotBox2D& b) {
                          b.SetAspectRatio(1);
                          FailureOf([&] { b.SetRange(2, 2, 0, 1); });
                        },
                        kZeroDivide,
                        {}}),
    [](const auto& param_info) { return param_info.param.name; });

TEST_F(PlotBoxFrameTest, OneTickOnAHiddenAxisIsNotMeasured) {
  box.SetShowXAxis(false);
  box.SetXTicks(1);
  EXPECT_EQ(FailureOf([&] { Draw(); }), "");
}

TEST_F(PlotBoxFrameTest, MappingOverAnEmptyRangeDividesByZero) {
  Draw();
  FailureOf([&] { box.SetRange(2, 2, 3, 3); });
  EXPECT_EQ(FailureOf([&] { box.XToPixel(1); }), kZeroDivide);
  EXPECT_EQ(FailureOf([&] { box.XToPixel(2); }), kInvalid);
  EXPECT_EQ(FailureOf([&] { box.YToPixel(1); }), kZeroDivide);
  EXPECT_EQ(FailureOf([&] { box.YToPixel(3); }), kInvalid);
}

}  // namespace
}  // namespace korvel
