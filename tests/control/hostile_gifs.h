// GIF files built to hit the control's caps: frames that announce far more than they give, data
// at LZW's greatest expansion, floods of the frame marker, more frames than slots. The limit tests
// check what each one does; the hostile-file benchmark measures its time and memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/control/gif_builder.h"

namespace rk::control::test_support {

// Four colours, so that frames can use the smallest code size.
inline const std::vector<std::uint32_t> kFourColours = {0xFFFFFF, 0x000000, 0xFF0000, 0x00FF00};

// A frame of width x height whose data is one pixel: it announces much and gives little.
inline GifFrame Announcing(int width, int height) {
  GifFrame frame;
  frame.width = width;
  frame.height = height;
  frame.delay = 4;
  frame.code_size = 2;
  frame.codes = {4, 2, 5};  // clear, red, end
  return frame;
}

// A frame of width x height filled with index 0 from as few bytes as LZW allows: each code names
// the longest string so far, and once the table is full every code repeats its longest one
// (4091 pixels from 12 bits).
inline GifFrame MaximallyExpanding(int width, int height) {
  constexpr int kClear = 4, kEnd = 5, kFirstFree = 6, kLastCode = 4095;
  GifFrame frame;
  frame.width = width;
  frame.height = height;
  frame.delay = 4;
  frame.code_size = 2;
  const std::int64_t wanted = std::int64_t{width} * height;
  std::int64_t pixels = 1;
  frame.codes = {kClear, 0};
  for (int code = kFirstFree; pixels < wanted; code = code < kLastCode ? code + 1 : kLastCode) {
    frame.codes.push_back(code);
    pixels += code - kClear;  // code c is c - 4 zeros long
  }
  frame.codes.push_back(kEnd);
  return frame;
}

// `count` frames of 1 x 1 on a 1 x 1 screen.
inline std::vector<std::uint8_t> TinyFrames(int count) {
  GifBuilder builder;
  builder.Screen(1, 1).GlobalPalette(kFourColours);
  GifFrame frame;
  frame.width = 1;
  frame.height = 1;
  frame.delay = 4;
  frame.indices = {2};
  for (int i = 0; i < count; ++i) builder.Frame(frame);
  return builder.Build();
}

// A valid header followed by `bytes` of the frame marker 00 21 F9 over and over.
inline std::vector<std::uint8_t> MarkerFlood(std::size_t bytes) {
  std::vector<std::uint8_t> file = GifBuilder().Screen(129, 105).Trailer(false).Build();
  for (std::size_t i = 0; i < bytes; ++i) file.push_back(i % 3 == 0 ? 0x00 : i % 3 == 1 ? 0x21 : 0xF9);
  return file;
}

// `count` frames of `frame` on a screen of width x height.
inline std::vector<std::uint8_t> Repeated(int width, int height, const GifFrame& frame,
                                          int count) {
  GifBuilder builder;
  builder.Screen(width, height).GlobalPalette(kFourColours).Loop(0);
  for (int i = 0; i < count; ++i) builder.Frame(frame);
  return builder.Build();
}

}  // namespace rk::control::test_support
