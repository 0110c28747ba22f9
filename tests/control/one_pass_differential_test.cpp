// Drawing a frame in one pass must never change a canvas. The control on the in-memory raster
// layer (each frame's opaque pixels drawn straight onto the canvas) is played beside the same
// control whose raster layer has no one-pass operation, so that it composites with the masks and
// the sprite; after the load and after every tick the two canvases, frames and timers must be the
// same. The inputs are the fixture files, the real files of the GIF corpus when it is fetched, and
// generated animations: every disposal, transparency indices inside and outside the palette,
// frames partly and wholly off the screen, frame colours equal to the masks' key colours and to the
// transparent entry's colour, frames taller than a band, and interlaced data that stops early.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "control/ctl_rk_animate.h"
#include "control/posix/posix_control_platform.h"
#include "tests/control/files_under.h"
#include "tests/control/gif_builder.h"
#include "tests/temp_folder.h"

namespace rk::control::test_support {
namespace {

// The in-memory layer as the compositor sees it, with or without its one-pass operation; counts
// the frames drawn in one pass, so that the comparison is known to compare two ways.
class Raster final : public Gdi {
 public:
  Raster(SoftwareGdi& gdi, bool one_pass) : gdi_(gdi), one_pass_(one_pass) {}
  HDC CreateCompatibleDC(HDC reference) override { return gdi_.CreateCompatibleDC(reference); }
  HBITMAP CreateCompatibleBitmap(HDC dc, std::int32_t width, std::int32_t height) override {
    return gdi_.CreateCompatibleBitmap(dc, width, height);
  }
  HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) override { return gdi_.SelectObject(dc, object); }
  COLORREF SetBkColor(HDC dc, COLORREF colour) override { return gdi_.SetBkColor(dc, colour); }
  bool BitBlt(HDC dest, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
              HDC source, std::int32_t source_x, std::int32_t source_y,
              std::uint32_t rop) override {
    return gdi_.BitBlt(dest, x, y, width, height, source, source_x, source_y, rop);
  }
  bool BlitOpaquePixels(HDC dest, std::int32_t x, std::int32_t y, std::int32_t width,
                        std::int32_t height, HDC source, std::int32_t source_x,
                        std::int32_t source_y) override {
    if (!one_pass_) return false;
    const bool drawn =
        gdi_.BlitOpaquePixels(dest, x, y, width, height, source, source_x, source_y);
    one_pass_draws += drawn ? 1 : 0;
    return drawn;
  }
  bool DeleteObject(HGDIOBJ object) override { return gdi_.DeleteObject(object); }
  bool DeleteDC(HDC dc) override { return gdi_.DeleteDC(dc); }

  int one_pass_draws = 0;

 private:
  SoftwareGdi& gdi_;
  bool one_pass_;
};

struct Player {
  explicit Player(bool one_pass)
      : raster(host.gdi(), one_pass),
        platform{raster, host.platform().surfaces, host.platform().timers, host.files(),
                 host.platform().pictures},
        control(std::make_unique<ctlRKAnimate>(platform)) {}
  ~Player() { control.reset(); }

  // What a host sees: the canvas, the frame, the timer.
  std::vector<COLORREF> Seen() {
    Surface& canvas = control->Canvas();
    std::vector<COLORREF> seen = {
        static_cast<COLORREF>(control->FrameCount()), static_cast<COLORREF>(control->CurrentFrame()),
        static_cast<COLORREF>(control->IsAnimDone()), static_cast<COLORREF>(control->TimerStatus()),
        static_cast<COLORREF>(control->PlaybackTimer().Interval()),
        static_cast<COLORREF>(canvas.Width()), static_cast<COLORREF>(canvas.Height())};
    for (std::int32_t y = 0; y < canvas.Height(); ++y) {
      for (std::int32_t x = 0; x < canvas.Width(); ++x) {
        seen.push_back(host.gdi().GetPixel(canvas.hDC(), x, y));
      }
    }
    return seen;
  }

  PosixControlPlatform host{PosixControlPlatform::Time::kVirtual};
  Raster raster;
  ControlPlatform platform;
  std::unique_ptr<ctlRKAnimate> control;
};

// Plays the file both ways, two loops and a little more, comparing every canvas; returns the
// frames drawn in one pass.
int PlayBothWays(const std::string& path, const std::string& background = "") {
  Player one_pass(true), recipe(false);
  for (Player* player : {&one_pass, &recipe}) {
    if (!background.empty()) player->control->LoadBackImage(background);
    player->control->LoadFile(path, kVbFalse);
  }
  EXPECT_TRUE(one_pass.Seen() == recipe.Seen()) << "after the load";
  const int ticks = std::min(2 * recipe.control->FrameCount() + 3, 400);
  for (int tick = 1; tick <= ticks; ++tick) {
    const bool ran = one_pass.host.loop().RunNext();
    EXPECT_EQ(ran, recipe.host.loop().RunNext());
    if (!ran) break;
    if (one_pass.Seen() != recipe.Seen()) {
      ADD_FAILURE() << "tick " << tick;
      break;
    }
  }
  return one_pass.raster.one_pass_draws;
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// White and black first: the masks' key colours. Entry 6 has the colour of entry 2, so that a
// transparent index shares its colour with an opaque one.
const std::vector<std::uint32_t> kColours = {0xFFFFFF, 0x000000, 0xFF0000, 0x00FF00,
                                             0x0000FF, 0xFFFF00, 0xFF0000, 0x808080};

struct Input {
  std::string name;
  std::vector<std::uint8_t> gif;
};

// A frame of random place (partly or wholly off the screen too), size, disposal and
// transparency, with indices past the palette and data that may stop early.
GifFrame RandomFrame(std::mt19937& random, int screen_width, int screen_height) {
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  GifFrame frame;
  frame.width = 1 + pick(screen_width + 8);
  frame.height = 1 + pick(screen_height + 8);
  frame.left = pick(screen_width + 4);
  frame.top = pick(screen_height + 4);
  frame.disposal = pick(8);
  frame.delay = pick(4);
  // Inside the palette, past it (a table of 8 colours codes up to 15), or none.
  const int transparency = pick(4);
  frame.transparent = transparency == 0 ? -1 : transparency == 1 ? 8 + pick(8) : pick(8);
  frame.interlaced = pick(4) == 0;
  frame.code_size = 4;  // literals up to 15, past the palette
  if (pick(5) == 0) frame.local_palette = {0x000000, 0xFFFFFF, 0x123456, 0xFFFFFF};
  const int colours = frame.local_palette.empty() ? 16 : 4;
  frame.indices.resize(static_cast<std::size_t>(frame.width) * frame.height);
  const auto base = static_cast<std::uint8_t>(pick(colours));
  for (std::uint8_t& index : frame.indices) {
    index = pick(3) == 0 ? static_cast<std::uint8_t>(pick(colours)) : base;
  }
  if (pick(4) == 0) {
    frame.indices.resize(frame.indices.size() / (2 + static_cast<std::size_t>(pick(3))));
  }
  return frame;
}

std::vector<Input> GeneratedAnimations() {
  std::vector<Input> inputs;
  std::mt19937 random(31);
  for (int n = 0; n < 60; ++n) {
    const int width = 4 + static_cast<int>(random() % 45);
    const int height = 4 + static_cast<int>(random() % 37);
    GifBuilder builder;
    builder.Screen(width, height).GlobalPalette(kColours).Loop(0);
    const int frames = 2 + static_cast<int>(random() % 5);
    for (int i = 0; i < frames; ++i) builder.Frame(RandomFrame(random, width, height));
    inputs.push_back({"random " + std::to_string(n), builder.Build()});
  }
  // Every disposal over a full frame, with a frame of each key colour and the transparent one.
  for (int disposal = 0; disposal < 8; ++disposal) {
    GifBuilder builder;
    builder.Screen(24, 16).GlobalPalette(kColours).Loop(0);
    GifFrame base;
    base.width = 24;
    base.height = 16;
    base.indices.assign(24 * 16, 3);
    base.delay = 1;
    builder.Frame(base);
    for (const std::uint8_t index : {0, 1, 6}) {
      GifFrame frame;
      frame.left = 2 + index;
      frame.top = 3;
      frame.width = 12;
      frame.height = 9;
      frame.disposal = disposal;
      frame.delay = 1;
      frame.transparent = 6;
      for (int i = 0; i < 12 * 9; ++i) frame.indices.push_back(i % 3 == 0 ? 6 : index);
      builder.Frame(frame);
    }
    inputs.push_back({"disposal " + std::to_string(disposal), builder.Build()});
  }
  // Frames wider and taller than a band of the masks, on a screen narrower than they are, some
  // interlaced and cut short so that they reach rows in several runs.
  for (const bool interlaced : {false, true}) {
    GifBuilder builder;
    builder.Screen(1100, 300).GlobalPalette(kColours).Loop(0);
    for (int i = 0; i < 3; ++i) {
      GifFrame frame;
      frame.left = 40 * i;
      frame.top = 10 * i;
      frame.width = 1100;
      frame.height = 320;
      frame.disposal = i + 1;
      frame.delay = 1;
      frame.transparent = 2;
      frame.interlaced = interlaced;
      frame.indices.resize(static_cast<std::size_t>(1100) * 320);
      for (std::size_t k = 0; k < frame.indices.size(); ++k) {
        frame.indices[k] = static_cast<std::uint8_t>((k / 7 + k / 1100) % 8);
      }
      if (i == 2) frame.indices.resize(frame.indices.size() / 3);
      builder.Frame(frame);
    }
    inputs.push_back({std::string("frames taller than a band") + (interlaced ? ", interlaced" : ""),
                      builder.Build()});
  }
  return inputs;
}

TEST(OnePassDifferential, GeneratedAnimationsShowWhatTheMasksShow) {
  rk::test_support::TempFolder folder("rk-one-pass");
  const std::string path = (folder.path() / "input.gif").string();
  int one_pass_draws = 0;
  for (const Input& input : GeneratedAnimations()) {
    SCOPED_TRACE(input.name);
    WriteFile(path, input.gif);
    one_pass_draws += PlayBothWays(path);
  }
  EXPECT_GT(one_pass_draws, 100);
}

// A background picture under the frames: the one pass draws over it as the masks do.
TEST(OnePassDifferential, FramesOverABackgroundPicture) {
  rk::test_support::TempFolder folder("rk-one-pass");
  const std::string path = (folder.path() / "input.gif").string();
  const std::string background = (folder.path() / "back.gif").string();
  GifBuilder back;
  GifFrame stripes;
  stripes.width = 30;
  stripes.height = 20;
  for (int i = 0; i < 30 * 20; ++i) stripes.indices.push_back(static_cast<std::uint8_t>(i % 5));
  back.Screen(30, 20).GlobalPalette(kColours).Frame(stripes);
  WriteFile(background, back.Build());
  std::mt19937 random(5);
  GifBuilder builder;
  builder.Screen(24, 18).GlobalPalette(kColours).Loop(0);
  for (int i = 0; i < 4; ++i) builder.Frame(RandomFrame(random, 24, 18));
  WriteFile(path, builder.Build());
  EXPECT_GT(PlayBothWays(path, background), 0);
}

TEST(OnePassDifferential, FixtureFilesShowWhatTheMasksShow) {
  const std::vector<std::filesystem::path> files = FilesUnder(RK_FIXTURE_GIF_DIR, ".gif");
  ASSERT_FALSE(files.empty()) << "no fixtures in " << RK_FIXTURE_GIF_DIR;
  for (const std::filesystem::path& file : files) {
    SCOPED_TRACE(file.string());
    PlayBothWays(file.string());
  }
}

TEST(OnePassDifferential, RealFilesShowWhatTheMasksShow) {
  const std::vector<std::filesystem::path> files = FilesUnder(RK_GIF_CORPUS_DIR, ".gif");
  if (files.empty()) GTEST_SKIP() << "the GIF corpus is not fetched into " << RK_GIF_CORPUS_DIR;
  int one_pass_draws = 0;
  for (const std::filesystem::path& file : files) {
    SCOPED_TRACE(file.string());
    one_pass_draws += PlayBothWays(file.string());
  }
  EXPECT_GT(one_pass_draws, 0);
}

}  // namespace
}  // namespace rk::control::test_support
