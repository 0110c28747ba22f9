#include <gtest/gtest.h>

#include "tests/control/control_fixture.h"

namespace rk::control {
namespace {

using namespace test_support;

// Frames of 1 x 1 pixel side by side on a 3 x 1 screen, frame k at x = k - 1 in its own colour,
// so the canvas shows which frames have been drawn.
class PlaybackTest : public ControlFixture {
 protected:
  std::string Strip(const std::vector<int>& disposals, const std::vector<int>& delays = {}) {
    std::vector<GifFrame> frames;
    const std::uint8_t colours[] = {R, G, B, Y};
    for (std::size_t i = 0; i < disposals.size(); ++i) {
      frames.push_back(Solid(static_cast<int>(i), 0, 1, 1, colours[i], disposals[i],
                             i < delays.size() ? delays[i] : 10));
    }
    return WriteAnimation(static_cast<int>(disposals.size()), 1, frames);
  }
  // The frames the next `ticks` ticks move to.
  std::vector<std::int32_t> FramesOfTicks(int ticks) {
    std::vector<std::int32_t> frames;
    for (int i = 0; i < ticks && Tick(); ++i) frames.push_back(control->CurrentFrame());
    return frames;
  }
};

TEST_F(PlaybackTest, LoopingPlayShowsEveryFrameThenStartsAgain) {
  control->LoadFile(Strip({0, 0, 0}), kVbFalse);
  EXPECT_EQ(control->CurrentFrame(), 0);
  EXPECT_TRUE(control->TimerStatus());
  EXPECT_EQ(FramesOfTicks(2), (std::vector<std::int32_t>{1, 2}));
  EXPECT_FALSE(control->IsAnimDone());
  EXPECT_EQ(FramesOfTicks(4), (std::vector<std::int32_t>{3, 1, 2, 3}));
  EXPECT_TRUE(control->IsAnimDone());
  EXPECT_EQ(Canvas()[0], "RGB");
}

TEST_F(PlaybackTest, TwoFrameLoopAlternates) {
  control->LoadFile(Strip({2, 2}), kVbFalse);
  EXPECT_EQ(FramesOfTicks(5), (std::vector<std::int32_t>{1, 2, 1, 2, 1}));
  EXPECT_EQ(Canvas()[0], "RW");  // frame 2 was restored to the background before frame 1
}

TEST_F(PlaybackTest, TicksFollowEachFramesDelay) {
  control->LoadFile(Strip({0, 0, 0}, {5, 20, 1}), kVbFalse);
  std::vector<std::int64_t> times;
  for (int i = 0; i < 5 && Tick(); ++i) times.push_back(clock().NowMs());
  // The first tick waits for the design interval; each later one for the delay of the frame
  // before it.
  EXPECT_EQ(times, (std::vector<std::int64_t>{10, 60, 260, 270, 320}));
}

// A delay of 0 is kept as 1 ms, which the timer waits as 10, as on Windows.
TEST_F(PlaybackTest, FramesWithoutDelayTickNoFasterThanTheShortestWait) {
  control->LoadFile(Strip({0, 0}, {0, 0}), kVbFalse);
  std::vector<std::int64_t> times;
  for (int i = 0; i < 4 && Tick(); ++i) times.push_back(clock().NowMs());
  EXPECT_EQ(times, (std::vector<std::int64_t>{10, 20, 30, 40}));
  EXPECT_EQ(control->Slots().Item(1)->Tag, "1");
  EXPECT_EQ(control->PlaybackTimer().Interval(), 1);
}

TEST_F(PlaybackTest, PlayWithoutLoopRunsOutThenSleepsWithTheTimerStillOn) {
  control->LoadFile(Strip({0, 0, 2}, {10, 10, 30}), kVbFalse, kVbFalse);
  EXPECT_EQ(FramesOfTicks(3), (std::vector<std::int32_t>{1, 2, 3}));
  EXPECT_TRUE(control->IsAnimDone());
  EXPECT_EQ(Canvas()[0], "RGB");
  // The run-out tick disposes of frame 3; after it nothing would change, so nothing wakes up.
  EXPECT_EQ(FramesOfTicks(5), (std::vector<std::int32_t>{4}));
  EXPECT_EQ(Canvas()[0], "RGW");
  EXPECT_EQ(host.loop().NextDueMs(), std::nullopt);
  EXPECT_TRUE(control->TimerStatus());
  EXPECT_TRUE(control->IsAnimDone());
  EXPECT_EQ(control->PlaybackTimer().Interval(), 300);
  // The members still see a running timer: a stop turns it off, a restart wakes it.
  control->FinishCycleFast();
  control->StopAnimate(kVbFalse, kVbFalse);
  EXPECT_FALSE(control->TimerStatus());
  control->RestartAnimate();
  EXPECT_EQ(FramesOfTicks(1), (std::vector<std::int32_t>{1}));
}

TEST_F(PlaybackTest, SingleFrameIsDrawnAtOnceAndStops) {
  control->LoadFile(Strip({0}), kVbFalse);
  EXPECT_EQ(control->CurrentFrame(), 1);
  EXPECT_FALSE(control->TimerStatus());
  EXPECT_EQ(control->PlaybackTimer().Interval(), 1);
  EXPECT_TRUE(control->IsAnimDone());
  EXPECT_EQ(Canvas()[0], "R");
}

TEST_F(PlaybackTest, RestoreToPreviousBringsBackWhatTheFrameCovered) {
  // Frame 1 covers the screen; frame 2 (restore to previous) covers its middle; frame 3 draws
  // only its right pixel, so the middle shows frame 1 again.
  const std::string name = WriteAnimation(
      3, 1, {Solid(0, 0, 3, 1, R, 1), Solid(1, 0, 1, 1, G, 3), Solid(2, 0, 1, 1, B, 1)});
  control->LoadFile(name, kVbFalse);
  Tick();
  Tick();
  EXPECT_EQ(Canvas()[0], "RGR");
  Tick();
  EXPECT_EQ(Canvas()[0], "RRB");
}

TEST_F(PlaybackTest, DisposalFourRestoresAndReservedValuesKeep) {
  const std::string name = WriteAnimation(3, 1,
                                          {Solid(0, 0, 3, 1, R, 1), Solid(1, 0, 1, 1, G, 4),
                                           Solid(2, 0, 1, 1, B, 6), Solid(0, 0, 1, 1, Y, 1)});
  control->LoadFile(name, kVbFalse);
  for (int i = 0; i < 4; ++i) Tick();
  EXPECT_EQ(Canvas()[0], "YRB");
}

TEST_F(PlaybackTest, DisposalToBackgroundFillsExactlyTheFramesRectangle) {
  GifFrame big = Solid(0, 0, 50, 70, R, 1);
  GifFrame box = Solid(10, 20, 30, 40, G, 2);
  control->LoadFile(WriteAnimation(50, 70, {big, box, Solid(0, 0, 1, 1, B, 1)}), kVbFalse);
  control->SetBackColor(kGrey);  // erases the canvas; the next ticks redraw
  Tick();
  Tick();
  Tick();
  const std::vector<std::string> canvas = Canvas();
  for (int y = 0; y < 70; ++y) {
    for (int x = 0; x < 50; ++x) {
      const bool inside = x >= 10 && x <= 39 && y >= 20 && y <= 59;
      const char want = x == 0 && y == 0 ? 'B' : inside ? '.' : 'R';
      ASSERT_EQ(canvas[y][x], want) << x << "," << y;
    }
  }
}

// A throbber: frame 1 draws its left half and leaves the rest transparent, frame 2 (kept, not
// restored) fills the right half. Every loop begins as the first, on the cleared canvas with the
// background picture under frame 1; a restart keeps the canvas.
TEST_F(PlaybackTest, EveryLoopBeginsOnAClearedCanvas) {
  GifFrame first = Solid(0, 0, 4, 1, R, 1);
  first.indices = {R, R, T, T};
  const std::string name = WriteAnimation(4, 1, {first, Solid(2, 0, 2, 1, G, 1)});
  GifFrame back_row = Solid(0, 0, 3, 1, Y);
  back_row.indices = {Y, Y, B};
  back_row.transparent = -1;
  const std::string background = Write(
      GifBuilder().Screen(3, 1).GlobalPalette(kPalette).Frame(back_row).Build(), "back.gif");
  const struct {
    bool with_background;
    std::vector<std::string> want;  // after ticks 1..5
  } cases[] = {
      {false, {"RRWW", "RRGG", "RRWW", "RRGG", "RRWW"}},
      {true, {"RRBW", "YYGG", "RRBW", "YYGG", "RRBW"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.with_background ? "over a background picture" : "on the back colour");
    ASSERT_EQ(control->LoadBackImage(c.with_background ? background : ""), CallResult::kOk);
    control->LoadFile(name, kVbFalse);
    std::vector<std::string> have;
    for (int i = 0; i < 5 && Tick(); ++i) have.push_back(Canvas()[0]);
    EXPECT_EQ(have, c.want);
  }
  // A restart goes back to frame 1 over what the canvas shows.
  ASSERT_EQ(control->LoadBackImage(""), CallResult::kOk);
  control->LoadFile(name, kVbFalse);
  FramesOfTicks(2);
  control->RestartAnimate();
  EXPECT_EQ(FramesOfTicks(1), (std::vector<std::int32_t>{1}));
  EXPECT_EQ(Canvas()[0], "RRGG");
  // Stepping past the last frame by hand begins a loop too.
  control->StopAnimate(kVbFalse, kVbFalse);
  control->NextFrame();
  control->NextFrame();
  EXPECT_EQ(control->CurrentFrame(), 1);
  EXPECT_EQ(Canvas()[0], "RRWW");
}

TEST_F(PlaybackTest, StopAtFirstFrameAndFastFinish) {
  control->LoadFile(Strip({0, 0, 0}, {50, 50, 50}), kVbFalse);
  FramesOfTicks(2);
  control->StopAnimate(kVbTrue, kVbFalse);
  EXPECT_EQ(FramesOfTicks(10), (std::vector<std::int32_t>{3, 1}));
  EXPECT_FALSE(control->TimerStatus());

  control->FinishCycleFast();  // stopped: nothing happens
  EXPECT_FALSE(control->TimerStatus());

  control->RestartAnimate();
  FramesOfTicks(1);
  control->FinishCycleFast();
  const std::int64_t before = clock().NowMs();
  EXPECT_EQ(FramesOfTicks(10), (std::vector<std::int32_t>{2, 3, 1}));
  // The wait already set, then 1 ms each, which the timer waits as its shortest wait.
  EXPECT_EQ(clock().NowMs() - before, 500 + 10 + 10);
  EXPECT_EQ(control->PlaybackTimer().Interval(), 1);
  EXPECT_FALSE(control->TimerStatus());
}

TEST_F(PlaybackTest, StopAtOnceGoesBackToFrameOneOnAClearedCanvas) {
  control->LoadFile(Strip({0, 0, 0}), kVbFalse);
  FramesOfTicks(3);
  EXPECT_EQ(Canvas()[0], "RGB");
  control->StopAnimate(kVbTrue, kVbTrue);
  EXPECT_EQ(control->CurrentFrame(), 1);
  EXPECT_FALSE(control->TimerStatus());
  EXPECT_EQ(Canvas()[0], "RWW");
  control->NextFrame();
  EXPECT_EQ(control->CurrentFrame(), 2);
  EXPECT_EQ(Canvas()[0], "RGW");
}

TEST_F(PlaybackTest, StopWhileStoppedOnlyClearsTheFlags) {
  control->LoadFile(Strip({0, 0, 0}), kVbTrue);  // do not start: frame 1 shown
  control->StopAnimate(kVbTrue, kVbTrue);
  EXPECT_EQ(control->CurrentFrame(), 1);
  control->NextFrame();
  control->StopAnimate(kVbTrue, kVbTrue);
  EXPECT_EQ(control->CurrentFrame(), 2);  // no return to frame 1
  EXPECT_EQ(Canvas()[0], "RGW");
}

TEST_F(PlaybackTest, NextFrameWhilePlayingCancelsAPendingStop) {
  control->LoadFile(Strip({0, 0, 0}), kVbFalse);
  FramesOfTicks(1);
  control->StopAnimate(kVbTrue, kVbFalse);
  control->NextFrame();
  EXPECT_EQ(control->CurrentFrame(), 2);
  EXPECT_EQ(FramesOfTicks(3), (std::vector<std::int32_t>{3, 1, 2}));  // no stop at frame 1
  EXPECT_TRUE(control->TimerStatus());
}

TEST_F(PlaybackTest, MembersOnAnEmptyControl) {
  control->RestartAnimate();
  control->NextFrame();
  EXPECT_EQ(control->CurrentFrame(), 0);
  EXPECT_FALSE(control->TimerStatus());
  control->Refresh();  // a tick, not a redraw
  EXPECT_EQ(control->CurrentFrame(), 1);
  EXPECT_TRUE(control->IsAnimDone());
  EXPECT_EQ(control->CopyTransImage(), CallResult::kFailed);
}

TEST_F(PlaybackTest, DoneAnswersForTheCurrentAnimation) {
  control->LoadFile(Strip({0}), kVbFalse);
  EXPECT_TRUE(control->IsAnimDone());
  control->LoadFile(Strip({0, 0}), kVbFalse);
  EXPECT_FALSE(control->IsAnimDone());
  FramesOfTicks(2);
  EXPECT_TRUE(control->IsAnimDone());
  control->RestartAnimate();
  EXPECT_FALSE(control->IsAnimDone());
}

TEST_F(PlaybackTest, DrawingObjectsStayConstantOverALongRun) {
  control->LoadFile(Strip({0, 3, 2}, {1, 1, 1}), kVbFalse);
  FramesOfTicks(3);
  const std::size_t contexts = host.gdi().LiveContexts();
  const std::size_t bitmaps = host.gdi().LiveBitmaps();
  FramesOfTicks(3000);
  EXPECT_EQ(host.gdi().LiveContexts(), contexts);
  EXPECT_EQ(host.gdi().LiveBitmaps(), bitmaps);
}

}  // namespace
}  // namespace rk::control
