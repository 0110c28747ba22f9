#include <gtest/gtest.h>

#include <algorithm>

#include "tests/control/control_fixture.h"

namespace rk::control {
namespace {

using namespace test_support;
using CompositorTest = ControlFixture;

GifFrame Row(int left, std::vector<std::uint8_t> indices, int disposal = 1, int transparent = T) {
  GifFrame frame = Solid(left, 0, static_cast<int>(indices.size()), 1, 0, disposal);
  frame.indices = std::move(indices);
  frame.transparent = transparent;
  return frame;
}

TEST_F(CompositorTest, OnlyTransparentPixelsLetTheCanvasThrough) {
  ASSERT_EQ(control->SetBackColor(0x00FF00), CallResult::kOk);
  control->LoadFile(WriteAnimation(4, 1, {Row(0, {T, W, K, R})}), kVbFalse);
  EXPECT_EQ(Canvas()[0], "GWKR");
}

TEST_F(CompositorTest, FrameWithoutTransparencyIsASolidRectangle) {
  control->SetBackColor(kGrey);
  GifFrame box = Solid(1, 1, 2, 2, T);
  box.transparent = -1;  // the key colour is an ordinary colour here
  control->LoadFile(WriteAnimation(4, 4, {box}), kVbFalse);
  EXPECT_EQ(Canvas(), (std::vector<std::string>{"....", ".TT.", ".TT.", "...."}));
}

TEST_F(CompositorTest, FramesAccumulateWithoutABackgroundPicture) {
  control->LoadFile(WriteAnimation(4, 1, {Row(0, {R, T}), Row(1, {G})}), kVbFalse);
  Tick();
  Tick();
  EXPECT_EQ(Canvas()[0], "RGWW");
}

// A frame whose data stops early is drawn where its data reached and nowhere else, whatever the
// order its rows came in: interlaced rows come 0, 8, .. then 4, 12, .. then 2, 6, .. then the odd.
// (With a code size of 2 only the indices W, K, R and G can be sent.)
TEST_F(CompositorTest, FrameWhoseDataStopsEarlyShowsTheRowsItReached) {
  const struct {
    const char* name;
    bool interlaced;
    std::vector<int> pixels;  // indices in the order the file sends them
    std::vector<std::string> want;
  } cases[] = {
      {"InOrder", false, {R, R, R, G}, {"RRR", "G..", "...", "...", "...", "...", "...", "..."}},
      {"FirstPassPart", true, {R, R}, {"RR.", "...", "...", "...", "...", "...", "...", "..."}},
      {"TwoPasses", true, {R, R, R, G, G, G},
       {"RRR", "...", "...", "...", "GGG", "...", "...", "..."}},
      {"ThirdPassPart", true, {R, R, R, G, G, G, K, K, K, W},
       {"RRR", "...", "KKK", "...", "GGG", "...", "W..", "..."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GifFrame frame = Solid(0, 0, 3, 8, R);
    frame.interlaced = c.interlaced;
    frame.code_size = 2;
    frame.transparent = -1;
    frame.codes = {4};  // clear
    frame.codes.insert(frame.codes.end(), c.pixels.begin(), c.pixels.end());
    frame.codes.push_back(5);  // end
    control->SetBackColor(kGrey);
    control->LoadFile(Write(GifBuilder().Screen(3, 8).GlobalPalette(kPalette).Frame(frame).Build(),
                            std::string(c.name) + ".gif"),
                      kVbFalse);
    EXPECT_EQ(Canvas(), c.want);
  }
}

TEST_F(CompositorTest, FrameBehindACommentIsDrawnInItsPlace) {
  // Frame 2 has a comment between its graphic control extension and its image, and colours of
  // its own: its index 1 is blue.
  GifFrame second = Solid(0, 0, 4, 4, K);
  second.graphic_control = false;
  second.local_palette = {0xFFFFFF, 0x0000FF};
  const std::string name = Write(GifBuilder()
                                     .Screen(4, 4)
                                     .GlobalPalette(kPalette)
                                     .Frame(Solid(0, 0, 4, 4, R))
                                     .Raw({0x21, 0xF9, 0x04, 0x00, 10, 0, 0, 0})
                                     .Comment("abc")
                                     .Frame(second)
                                     .Build());
  control->LoadFile(name, kVbFalse);
  Tick();
  EXPECT_EQ(Canvas()[0], "RRRR");
  Tick();
  EXPECT_EQ(Canvas(), (std::vector<std::string>(4, "BBBB")));
}

TEST_F(CompositorTest, EachFrameLandsOnAFreshBackgroundPicture) {
  const std::string background = Write(
      GifBuilder().Screen(3, 1).GlobalPalette(kPalette).Frame(Row(0, {Y, Y, B}, 0, -1)).Build(),
      "back.gif");
  ASSERT_EQ(control->LoadBackImage(background), CallResult::kOk);
  control->LoadFile(WriteAnimation(4, 1, {Row(0, {R, T}), Row(1, {G})}), kVbFalse);
  Tick();
  EXPECT_EQ(Canvas()[0], "RYBW");  // the picture covers three pixels, unscaled, at the origin
  Tick();
  EXPECT_EQ(Canvas()[0], "YGBW");  // frame 1 vanished under the fresh copy

  ASSERT_EQ(control->LoadBackImage(""), CallResult::kOk);  // background off
  Tick();
  EXPECT_EQ(Canvas()[0], "RWWW");  // a new loop begins on the cleared canvas
}

TEST_F(CompositorTest, BackgroundThatCannotBeLoadedIsAnErrorAndKeepsTheOldPicture) {
  const std::string background =
      Write(GifBuilder().Screen(1, 1).GlobalPalette(kPalette).Frame(Row(0, {Y}, 0, -1)).Build(),
            "back.gif");
  ASSERT_EQ(control->LoadBackImage(background), CallResult::kOk);
  EXPECT_EQ(control->LoadBackImage(Write({'x'}, "bad.gif")), CallResult::kFailed);
  control->LoadFile(WriteAnimation(2, 1, {Row(0, {T, R})}), kVbFalse);
  EXPECT_EQ(Canvas()[0], "YR");  // the name is taken, the old picture still copied
}

TEST_F(CompositorTest, TemplateSlotDrawsNothingButTheBackground) {
  control->LoadFile(WriteAnimation(2, 1, {Row(0, {R}), Row(1, {G})}), kVbFalse);
  ASSERT_EQ(control->CurrentFrame(), 0);
  EXPECT_EQ(control->CopyTransImage(), CallResult::kOk);
  EXPECT_EQ(Canvas()[0], "WW");
}

using LoadingTest = ControlFixture;

TEST_F(LoadingTest, EmptyOrBlankNamesEmptyTheControl) {
  control->LoadFile(WriteAnimation(2, 1, {Row(0, {R}), Row(1, {G})}), kVbFalse);
  Tick();
  const std::int32_t width = control->ExtentWidth();
  for (const std::string name : {"", "   "}) {
    control->LoadFile(name, kVbFalse);
    EXPECT_EQ(control->FrameCount(), 0);
    EXPECT_FALSE(control->TimerStatus());
    EXPECT_EQ(control->GetFilename(), name);
    EXPECT_EQ(control->ExtentWidth(), width);
    EXPECT_EQ(Canvas()[0], "WW");
  }
}

TEST_F(LoadingTest, NameHoldingANulNamesNoFile) {
  // What comes before the NUL is a real GIF: a host that checks the whole name's extension must
  // not be bypassed.
  const std::string gif = WriteAnimation(2, 1, {Row(0, {T, R}), Row(1, {G})});
  const std::string background =
      Write(GifBuilder().Screen(1, 1).GlobalPalette(kPalette).Frame(Row(0, {Y}, 0, -1)).Build(),
            "back.gif");
  ASSERT_EQ(control->LoadBackImage(background), CallResult::kOk);
  control->LoadFile(gif, kVbFalse);
  ASSERT_EQ(control->FrameCount(), 2);
  const std::string nul(1, '\0');
  for (const std::string& name : {gif + nul + "x.txt", gif + nul, nul + gif}) {
    control->LoadFile(name, kVbFalse);
    EXPECT_EQ(control->FrameCount(), 0);
    EXPECT_EQ(control->Slots().Count(), 3);  // as for a missing file: the old slots stay
    EXPECT_EQ(control->GetFilename(), name);
    EXPECT_FALSE(control->TimerStatus());
    EXPECT_EQ(control->LoadBackImage(background + nul + "x.txt"), CallResult::kFailed);
  }
  control->LoadFile(gif, kVbFalse);
  Tick();
  EXPECT_EQ(Canvas()[0], "YR");  // the old background picture stays
}

TEST_F(LoadingTest, RefreshAfterAnEmptyNameDrawsNothing) {
  control->LoadFile(WriteAnimation(2, 1, {Row(0, {R}), Row(1, {G})}), kVbFalse);
  Tick();
  Tick();
  control->LoadFile("", kVbFalse);  // keeps the slots, loads nothing
  control->Refresh();
  control->NextFrame();
  EXPECT_EQ(Canvas()[0], "WW");
}

TEST_F(LoadingTest, SizesTheControlAndItsMasksToTheLogicalScreen) {
  control->SetExtent(3000, 3000);
  control->LoadFile(WriteAnimation(7, 5, {Solid(0, 0, 1, 1, R)}), kVbFalse);
  EXPECT_EQ(control->ExtentWidth(), 7 * 15);
  EXPECT_EQ(control->ExtentHeight(), 5 * 15);
  EXPECT_EQ(control->Canvas().Width(), 7);
  EXPECT_EQ(control->Canvas().Height(), 5);
  EXPECT_EQ(control->Canvas().Left(), 0);
}

// A screen over the size cap leaves the canvas at its size, and frames show whole on it: every
// pixel from a frame or the back colour, none from a part of the sprite left without its mask.
TEST_F(LoadingTest, ScreenOverTheCapLeavesTheCanvasAndShowsFramesWholeOnIt) {
  constexpr int kRows = 130;  // taller than the masks' design height
  control->SetExtent(4 * 15, kRows * 15);
  GifFrame green = Solid(0, 0, 4, kRows, G);
  std::fill_n(green.indices.begin(), 4, T);
  control->LoadFile(WriteAnimation(9000, 9000, {Solid(0, 0, 4, kRows, R), green}), kVbFalse);
  EXPECT_EQ(control->Canvas().Width(), 4);
  EXPECT_EQ(control->Canvas().Height(), kRows);
  std::vector<std::string> want(kRows, "RRRR");
  Tick();
  EXPECT_EQ(Canvas(), want);
  std::fill(want.begin() + 1, want.end(), "GGGG");
  Tick();
  EXPECT_EQ(Canvas(), want);
}

TEST_F(LoadingTest, FilenamePropertyKeepsTheNameAsGivenAndReloadsOnlyOnAChange) {
  const std::string name = WriteAnimation(2, 1, {Row(0, {R}), Row(1, {G})});
  control->SetFilename("  " + name + " ");
  EXPECT_EQ(control->FrameCount(), 2);  // the trimmed name played, looping and started
  EXPECT_TRUE(control->TimerStatus());
  EXPECT_EQ(control->GetFilename(), "  " + name + " ");

  control->StopAnimate(kVbFalse, kVbFalse);
  control->SetFilename("  " + name + " ");  // the same value: nothing happens
  EXPECT_FALSE(control->TimerStatus());
  control->SetFilename(name);  // differs from the untrimmed one: reloads
  EXPECT_TRUE(control->TimerStatus());
}

TEST_F(LoadingTest, DoNotStartShowsFrameOneAndKeepsTheTimerOff) {
  control->LoadFile(WriteAnimation(2, 1, {Row(0, {R}), Row(1, {G})}), kVbTrue);
  EXPECT_EQ(control->CurrentFrame(), 1);
  EXPECT_FALSE(control->TimerStatus());
  EXPECT_EQ(Canvas()[0], "RW");
}

// A load decodes no frame: each is decoded where it is first drawn, and a small animation's
// frames keep their pixels from then on, so that no later draw decodes them again.
TEST_F(LoadingTest, FramesAreDecodedWhereFirstDrawnAndSmallOnesOnce) {
  control->LoadFile(WriteAnimation(32, 32, {Solid(0, 0, 32, 32, R), Solid(0, 0, 32, 32, G),
                                            Solid(0, 0, 32, 32, K)}),
                    kVbFalse);
  ASSERT_EQ(control->FrameCount(), 3);
  const auto decoded = [&] {
    std::string state;
    for (std::int32_t i = 1; i <= 3; ++i) {
      const DecodedImage& image = *control->Slots().Item(i)->GetPicture().Image();
      state += image.ReadablePixels() == 32 * 32 && !image.HoldsData() ? 'D'
               : image.ReadablePixels() == 0 && image.HoldsData()    ? '-'
                                                                       : '?';
    }
    return state;
  };
  EXPECT_EQ(decoded(), "---");
  Tick();
  EXPECT_EQ(decoded(), "D--");
  EXPECT_EQ(Canvas()[0], std::string(32, 'R'));
  Tick();
  Tick();
  EXPECT_EQ(decoded(), "DDD");
  Tick();
  EXPECT_EQ(Canvas()[31], std::string(32, 'R'));
}

TEST_F(LoadingTest, LoadClearsTheCanvasAndStopsTheTimerFirst) {
  control->LoadFile(WriteAnimation(2, 1, {Row(0, {R}), Row(1, {G})}), kVbFalse);
  Tick();
  control->LoadFile(Write({'n', 'o'}, "not.gif"), kVbFalse);
  EXPECT_FALSE(control->TimerStatus());
  EXPECT_EQ(control->FrameCount(), 0);
  EXPECT_EQ(Canvas()[0], "WW");
}

TEST_F(LoadingTest, CanvasEventsReachTheHostUnchanged) {
  std::string seen;
  control->events.Click = [&] { seen += "click;"; };
  control->events.MouseDown = [&](std::int16_t& button, std::int16_t& shift, float& x, float& y) {
    seen += "down " + std::to_string(button) + " " + std::to_string(shift) + " " +
            std::to_string(static_cast<int>(x)) + "," + std::to_string(static_cast<int>(y)) + ";";
  };
  MouseEvent press{2, 3, 12, 7};
  control->Canvas().events.mouse_down(press);
  control->Canvas().events.click();
  control->Canvas().events.mouse_up(press);  // no handler: nothing happens
  EXPECT_EQ(seen, "down 2 3 12,7;click;");
}

TEST_F(LoadingTest, BackColorAndToolTipText) {
  EXPECT_EQ(control->SetBackColor(0x7F000000), CallResult::kFailed);
  EXPECT_EQ(control->Canvas().BackColor(), kWhite);
  EXPECT_EQ(control->SetBackColor(kGrey), CallResult::kOk);
  EXPECT_EQ(Pixel(0, 0), kGrey);
  control->SetToolTipText(L"Hello");
  EXPECT_EQ(control->Canvas().ToolTipText, L"Hello");
}

}  // namespace
}  // namespace rk::control
