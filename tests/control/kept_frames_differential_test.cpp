// How frames are kept must never change a picture. The control as it loads (small frames'
// indices kept up to the load's share, larger frames' data decoded at each draw, dense data kept
// with its size as a bound until measured or decoded) is played beside the same control whose
// loader decodes every frame at load and keeps its indices; after the load and after every tick
// the two canvases, frames and timers must be the same. The inputs are generated: animations
// whose frames fall on both sides of each threshold, their truncations and bit flips, and floods
// of clear codes.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "control/ctl_rk_animate.h"
#include "control/pictures/decoding_picture_loader.h"
#include "control/posix/posix_control_platform.h"
#include "tests/control/gif_builder.h"
#include "tests/control/hostile_gifs.h"
#include "tests/temp_folder.h"

namespace rk::control::test_support {
namespace {

// The reference: every frame decoded at load, its indices kept.
class DecodingEveryFrame final : public PictureLoader {
 public:
  explicit DecodingEveryFrame(SplitterFiles& files) : pictures_(files) {}
  std::optional<Picture> LoadPicture(const std::string& name,
                                     std::int64_t max_stored_pixels) override {
    return pictures_.LoadPicture(name, max_stored_pixels);
  }
  std::optional<Picture> LoadFramePicture(std::span<const std::uint8_t> header_block,
                                          GifFrameBody body, std::int64_t max_stored_pixels,
                                          std::int64_t) override {
    return pictures_.LoadFramePicture(header_block, std::move(body), max_stored_pixels,
                                      max_stored_pixels);
  }

 private:
  DecodingPictureLoader pictures_;
};

// A control on a platform of its own, with the product's picture loader or the reference.
struct Player {
  explicit Player(bool reference)
      : pictures(reference ? std::unique_ptr<PictureLoader>(new DecodingEveryFrame(host.files()))
                           : std::make_unique<DecodingPictureLoader>(host.files())),
        platform{host.platform().gdi, host.platform().surfaces, host.platform().timers,
                 host.files(), *pictures},
        control(std::make_unique<ctlRKAnimate>(platform)) {}
  ~Player() { control.reset(); }

  // What a host sees: the canvas, the frame, the timer.
  std::vector<COLORREF> Seen() {
    Surface& canvas = control->Canvas();
    std::vector<COLORREF> seen = {static_cast<COLORREF>(control->FrameCount()),
                                  static_cast<COLORREF>(control->CurrentFrame()),
                                  static_cast<COLORREF>(control->IsAnimDone()),
                                  static_cast<COLORREF>(control->TimerStatus()),
                                  static_cast<COLORREF>(control->PlaybackTimer().Interval()),
                                  static_cast<COLORREF>(canvas.Width()),
                                  static_cast<COLORREF>(canvas.Height())};
    for (std::int32_t y = 0; y < canvas.Height(); ++y) {
      for (std::int32_t x = 0; x < canvas.Width(); ++x) {
        seen.push_back(host.gdi().GetPixel(canvas.hDC(), x, y));
      }
    }
    return seen;
  }

  PosixControlPlatform host{PosixControlPlatform::Time::kVirtual};
  std::unique_ptr<PictureLoader> pictures;
  ControlPlatform platform;
  std::unique_ptr<ctlRKAnimate> control;
};

const std::vector<std::uint32_t> kColours = {0xFFFFFF, 0x000000, 0xFF0000, 0x00FF00,
                                             0x0000FF, 0xFFFF00, 0xFF00FF, 0x808080};

// A frame of random place, size, disposal and transparency, whose indices are one colour with a
// share `noise` of others: from data far sparser than a byte for eight pixels to data larger than
// its indices.
GifFrame RandomFrame(std::mt19937& random, int screen_width, int screen_height, double noise) {
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  GifFrame frame;
  frame.width = 1 + pick(screen_width + 8);
  frame.height = 1 + pick(screen_height + 8);
  frame.left = pick(screen_width);
  frame.top = pick(screen_height);
  frame.disposal = pick(5);
  frame.delay = pick(4);
  frame.transparent = pick(3) == 0 ? -1 : pick(8);
  frame.interlaced = pick(4) == 0;
  const auto base = static_cast<std::uint8_t>(pick(8));
  std::bernoulli_distribution other(noise);
  frame.indices.resize(static_cast<std::size_t>(frame.width) * frame.height);
  for (std::uint8_t& index : frame.indices) {
    index = other(random) ? static_cast<std::uint8_t>(pick(8)) : base;
  }
  // Data that stops early: the rest of the picture is transparent.
  if (pick(4) == 0) {
    frame.indices.resize(frame.indices.size() / (2 + static_cast<std::size_t>(pick(3))));
  }
  return frame;
}

// A frame of 1024 x `height` in one colour, decoded (sparse data, measured at load) before the
// others: 1024 rows use up the load's share of decoded pixels exactly, fewer leave a little of
// it, more are kept as data and leave all of it.
GifFrame ShareFrame(int height) {
  GifFrame frame;
  frame.width = 1024;
  frame.height = height;
  frame.indices.assign(static_cast<std::size_t>(1024) * height, 4);
  frame.transparent = 1;
  frame.delay = 2;
  return frame;
}

struct Input {
  std::string name;
  std::vector<std::uint8_t> gif;
};

std::vector<Input> BaseAnimations() {
  std::vector<Input> inputs;
  std::mt19937 random(20240611);
  const int share_heights[] = {0, 1023, 1024, 1025};
  const double noises[] = {0.0, 0.01, 0.05, 0.2, 0.6};
  int n = 0;
  for (const int share : share_heights) {
    for (const double noise : noises) {
      const int width = 8 + static_cast<int>(random() % 41);
      const int height = 8 + static_cast<int>(random() % 33);
      GifBuilder builder;
      builder.Screen(width, height).GlobalPalette(kColours).Loop(0);
      if (share > 0) builder.Frame(ShareFrame(share));
      const int frames = 2 + static_cast<int>(random() % 5);
      for (int i = 0; i < frames; ++i) builder.Frame(RandomFrame(random, width, height, noise));
      inputs.push_back({"animation " + std::to_string(n++), builder.Build()});
    }
  }
  // Floods of clear codes before a few pixels, dense and sparse for the image they announce.
  for (const std::size_t flood : {std::size_t{64}, std::size_t{3000}, std::size_t{40000}}) {
    GifFrame tail;
    tail.width = 3;
    tail.indices = {2, 3, 2, 3, 2, 3, 2};
    for (const int side : {64, 200}) {
      std::vector<std::uint8_t> gif = ClearCodeFloods(side, side, flood, tail, 3);
      inputs.push_back(
          {"clear flood " + std::to_string(flood) + " on " + std::to_string(side), std::move(gif)});
    }
  }
  // Dense data that gives one pixel, as large as its screen, before a small frame.
  inputs.push_back({"dense data giving one pixel", DenseOnePixelOnScreen(512)});
  return inputs;
}

std::vector<Input> Inputs() {
  std::vector<Input> inputs = BaseAnimations();
  const std::size_t base_count = inputs.size();
  std::mt19937 random(7);
  for (std::size_t i = 0; i < base_count; ++i) {
    const Input base = inputs[i];  // a copy: the list grows below
    // Truncations all through the file, the header included.
    for (int cut = 1; cut <= 6; ++cut) {
      const std::size_t at = base.gif.size() * static_cast<std::size_t>(cut) / 7;
      inputs.push_back({base.name + " cut at " + std::to_string(at),
                        std::vector<std::uint8_t>(base.gif.begin(), base.gif.begin() + at)});
    }
    // Bit flips past the header.
    for (int flips = 1; flips <= 4; ++flips) {
      std::vector<std::uint8_t> gif = base.gif;
      for (int k = 0; k < flips; ++k) {
        const std::size_t at = 13 + random() % (gif.size() - 13);
        gif[at] ^= static_cast<std::uint8_t>(1u << (random() % 8));
      }
      inputs.push_back(
          {base.name + " with " + std::to_string(flips) + " bits flipped", std::move(gif)});
    }
  }
  return inputs;
}

TEST(KeptFramesDifferential, EveryTickShowsWhatDecodingEveryFrameAtLoadShows) {
  rk::test_support::TempFolder folder("rk-differential");
  const std::string path = (folder.path() / "input.gif").string();
  for (const Input& input : Inputs()) {
    SCOPED_TRACE(input.name);
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(input.gif.data()),
                static_cast<std::streamsize>(input.gif.size()));
    }
    Player kept(false), reference(true);
    kept.control->LoadFile(path, kVbFalse);
    reference.control->LoadFile(path, kVbFalse);
    ASSERT_TRUE(kept.Seen() == reference.Seen()) << "after the load";
    // Two loops and a little more, so that every frame is drawn again after its first decode.
    const int ticks = 2 * reference.control->FrameCount() + 3;
    for (int tick = 1; tick <= ticks; ++tick) {
      const bool ran = kept.host.loop().RunNext();
      ASSERT_EQ(ran, reference.host.loop().RunNext());
      if (!ran) break;
      ASSERT_TRUE(kept.Seen() == reference.Seen()) << "tick " << tick;
    }
  }
}

// The frames after dense data giving one pixel, as much of it as the load's pixel budget: both
// keep every frame and show the same canvases.
TEST(KeptFramesDifferential, FramesAfterDenseDataAsLargeAsTheBudget) {
  rk::test_support::TempFolder folder("rk-differential");
  const std::string path = (folder.path() / "input.gif").string();
  const std::vector<std::uint8_t> gif = SquaresAfterDenseOnePixelFrames();
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(gif.data()), static_cast<std::streamsize>(gif.size()));
  Player kept(false), reference(true);
  kept.control->LoadFile(path, kVbFalse);
  reference.control->LoadFile(path, kVbFalse);
  EXPECT_EQ(reference.control->FrameCount(), 6);
  for (int tick = 0; tick <= 8; ++tick) {
    if (tick > 0) {
      ASSERT_TRUE(kept.host.loop().RunNext());
      ASSERT_TRUE(reference.host.loop().RunNext());
    }
    ASSERT_TRUE(kept.Seen() == reference.Seen()) << "tick " << tick;
  }
}

}  // namespace
}  // namespace rk::control::test_support
