/*
 * Checks that a paint box keeps its canvas state on its own and reaches a surface only while Paint
 * runs. Paint first replays the kept pen, brush and pen position onto the surface and then calls
 * the handler, whose drawing goes straight through. Each test reads the recorded log to see which
 * calls arrived, clearing it where the replay would hide the answer.
 */
#include "platform/PaintBox.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/RecordingCanvas.h"

namespace korvel {
namespace {

using testing_support::TRecordingCanvas;

TEST(PaintBoxTest, KeepsThePenAndBrushBetweenPaintsAndBringsTheSurfaceUpToThem) {
  TPaintBox box;
  // Set outside any paint event, as a client does when it sets the box up.
  box.Canvas().SetPenColor(kGray);
  box.Canvas().SetPenWidth(4);
  box.Canvas().SetBrushColor(kBlue);
  box.Canvas().MoveTo(5, 6);

  TRecordingCanvas surface;
  std::vector<std::string> seenInHandler;
  TPaintBox* sender = nullptr;
  box.SetOnPaint([&](TPaintBox& s) {
    sender = &s;
    // Copied inside the handler, so it holds just what Paint sent before the call and not the
    // LineTo below.
    seenInHandler = surface.Log;
    s.Canvas().LineTo(9, 9);
    s.Canvas().SetPenColor(kRed);
  });
  box.Paint(surface);

  EXPECT_EQ(sender, &box);
  EXPECT_EQ(seenInHandler, (std::vector<std::string>{"pen rgb(128,128,128)", "width 4",
                                                     "brush rgb(0,0,255)", "move 5,6"}));
  EXPECT_EQ(surface.Log.back(), "pen rgb(255,0,0)");
  // The change made during the paint outlives it.
  EXPECT_EQ(box.Canvas().PenColor(), kRed);
  TRecordingCanvas next;
  box.SetOnPaint(nullptr);
  box.Paint(next);
  // With no handler the replay still happens, and the position is 9,9 because the handler's LineTo
  // moved the kept pen there from 5,6.
  EXPECT_EQ(next.Log, (std::vector<std::string>{"pen rgb(255,0,0)", "width 4", "brush rgb(0,0,255)",
                                                "move 9,9"}));
}

TEST(PaintBoxTest, OutsideAPaintEventNothingIsDrawnOrMeasured) {
  TPaintBox box;
  TRecordingCanvas surface;
  box.Paint(surface);
  surface.Log.clear();

  box.Canvas().FillRect({0, 0, 10, 10});
  box.Canvas().LineTo(3, 4);
  box.Canvas().TextOut(1, 1, "text");
  EXPECT_TRUE(surface.Log.empty());
  EXPECT_EQ(box.Canvas().TextWidth("text"), 0);
  EXPECT_EQ(box.Canvas().TextHeight("text"), 0);
}

TEST(PaintBoxTest, AFailingHandlerLeavesTheSurfaceDetached) {
  TPaintBox box;
  TRecordingCanvas surface;
  box.SetOnPaint([](TPaintBox&) { throw std::runtime_error("handler failed"); });
  EXPECT_THROW(box.Paint(surface), std::runtime_error);
  // Drops the state replayed before the throw, so that a line recorded below could only come from
  // a surface still attached.
  surface.Log.clear();
  box.Canvas().LineTo(1, 1);
  EXPECT_TRUE(surface.Log.empty());
}

TEST(PaintBoxTest, TakesTheSizeItsHostGivesIt) {
  TPaintBox box;
  EXPECT_EQ(box.Width(), 0);
  EXPECT_EQ(box.Height(), 0);
  box.SetSize(640, 480);
  EXPECT_EQ(box.Width(), 640);
  EXPECT_EQ(box.Height(), 480);
}

}  // namespace
}  // namespace korvel
