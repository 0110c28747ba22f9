// A control on the Linux platform with a virtual clock, GIF files written to a private folder,
// and the canvas read back as rows of letters.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "control/ctl_rk_animate.h"
#include "control/posix/posix_control_platform.h"
#include "tests/control/gif_builder.h"
#include "tests/temp_folder.h"

namespace rk::control::test_support {

// Palette of the test GIFs (0xRRGGBB) and the letters the canvas rows use for its colours.
enum : std::uint8_t { W, K, R, G, B, Y, T };  // white, black, red, green, blue, yellow, key
inline const std::vector<std::uint32_t> kPalette = {0xFFFFFF, 0x000000, 0xFF0000, 0x00FF00,
                                                    0x0000FF, 0xFFFF00, 0xFF00FF, 0x808080};
inline const std::map<COLORREF, char> kLetters = {{0xFFFFFF, 'W'}, {0x000000, 'K'}, {0x0000FF, 'R'},
                                                  {0x00FF00, 'G'}, {0xFF0000, 'B'}, {0x00FFFF, 'Y'},
                                                  {0xFF00FF, 'T'}, {0x808080, '.'}};
inline constexpr COLORREF kGrey = 0x808080;  // a canvas colour no frame uses

// A frame of `width` x `height` filled with one index, at (left, top).
inline GifFrame Solid(int left, int top, int width, int height, std::uint8_t index,
                      int disposal = 0, int delay = 10) {
  GifFrame frame;
  frame.left = left;
  frame.top = top;
  frame.width = width;
  frame.height = height;
  frame.disposal = disposal;
  frame.delay = delay;
  frame.transparent = T;
  frame.indices.assign(static_cast<std::size_t>(width * height), index);
  return frame;
}

class ControlFixture : public ::testing::Test {
 protected:
  ControlFixture() : control(std::make_unique<ctlRKAnimate>(host.platform())) {}

  std::string Write(const std::vector<std::uint8_t>& bytes, const std::string& name = "a.gif") {
    const std::string path = (folder() / name).string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  // A looping (or not) animation of `frames` on a w x h screen.
  std::string WriteAnimation(int width, int height, const std::vector<GifFrame>& frames,
                             bool loop_extension = true) {
    GifBuilder builder;
    builder.Screen(width, height).GlobalPalette(kPalette);
    if (loop_extension) builder.Loop(0);
    for (const GifFrame& frame : frames) builder.Frame(frame);
    return Write(builder.Build());
  }

  COLORREF Pixel(int x, int y) { return host.gdi().GetPixel(control->Canvas().hDC(), x, y); }
  // The canvas, one letter a pixel ('?' for a colour without a letter).
  std::vector<std::string> Canvas() {
    std::vector<std::string> rows;
    for (int y = 0; y < control->Canvas().Height(); ++y) {
      std::string row;
      for (int x = 0; x < control->Canvas().Width(); ++x) {
        const auto it = kLetters.find(Pixel(x, y));
        row += it == kLetters.end() ? '?' : it->second;
      }
      rows.push_back(row);
    }
    return rows;
  }
  VirtualClock& clock() { return *host.virtual_clock(); }
  // Runs the next timer tick; false when the timer is off.
  bool Tick() { return host.loop().RunNext(); }
  const std::filesystem::path& folder() const { return temp_.path(); }

  PosixControlPlatform host{PosixControlPlatform::Time::kVirtual};
  std::unique_ptr<ctlRKAnimate> control;

 private:
  rk::test_support::TempFolder temp_{"rk-control"};
};

}  // namespace rk::control::test_support
