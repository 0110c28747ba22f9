// GIF files built to hit the control's caps: frames that announce far more than they give, data
// at LZW's greatest expansion, data behind floods of clear codes, floods of the frame marker, more
// frames than slots. The limit tests check what each one does; the hostile-file benchmark
// measures its time and memory.
#pragma once

#include <algorithm>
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

// `count` frames of 1 x 1 on a 1 x 1 screen, each with a graphic control extension or none.
inline std::vector<std::uint8_t> TinyFrames(int count, bool graphic_control = true) {
  GifBuilder builder;
  builder.Screen(1, 1).GlobalPalette(kFourColours);
  GifFrame frame;
  frame.width = 1;
  frame.height = 1;
  frame.delay = 4;
  frame.indices = {2};
  frame.graphic_control = graphic_control;
  for (int i = 0; i < count; ++i) builder.Frame(frame);
  return builder.Build();
}

// A valid header followed by `bytes` of the frame marker 00 21 F9 over and over.
inline std::vector<std::uint8_t> MarkerFlood(std::size_t bytes) {
  std::vector<std::uint8_t> file = GifBuilder().Screen(129, 105).Trailer(false).Build();
  for (std::size_t i = 0; i < bytes; ++i) {
    file.push_back(i % 3 == 0 ? 0x00 : i % 3 == 1 ? 0x21 : 0xF9);
  }
  return file;
}

// A frame of width x height whose image data starts with `flood_bytes` of clear codes (code size
// 2, each code 3 bits: eight of them in the three bytes 24 49 92) and then codes `tail` (which
// starts with a clear code of its own), as the bytes of a graphic control extension and an image.
inline std::vector<std::uint8_t> ClearCodeFlood(int width, int height, std::size_t flood_bytes,
                                                const GifFrame& tail) {
  std::vector<std::uint8_t> data;
  data.reserve(flood_bytes + 16);
  for (std::size_t i = 0; i + 3 <= flood_bytes; i += 3) data.insert(data.end(), {0x24, 0x49, 0x92});
  const std::vector<std::uint8_t> rest = GifBuilder::EncodeLzw(tail, 2);
  data.insert(data.end(), rest.begin(), rest.end());
  const auto low = [](int value) { return static_cast<std::uint8_t>(value & 0xFF); };
  const auto high = [](int value) { return static_cast<std::uint8_t>(value >> 8); };
  std::vector<std::uint8_t> bytes = {0x21, 0xF9, 4, 0, 4, 0, 0, 0, 0x2C, 0, 0, 0, 0,
                                     low(width), high(width), low(height), high(height), 0, 2};
  bytes.reserve(bytes.size() + data.size() + data.size() / 255 + 2);
  for (std::size_t i = 0; i < data.size(); i += 255) {
    const std::size_t n = std::min<std::size_t>(255, data.size() - i);
    bytes.push_back(static_cast<std::uint8_t>(n));
    bytes.insert(bytes.end(), data.begin() + static_cast<std::ptrdiff_t>(i),
                 data.begin() + static_cast<std::ptrdiff_t>(i + n));
  }
  bytes.push_back(0);
  return bytes;
}

// `count` frames of ClearCodeFlood on a screen of width x height.
inline std::vector<std::uint8_t> ClearCodeFloods(int width, int height, std::size_t flood_bytes,
                                                 const GifFrame& tail, int count) {
  GifBuilder builder;
  builder.Screen(width, height).GlobalPalette(kFourColours).Loop(0);
  const std::vector<std::uint8_t> frame = ClearCodeFlood(width, height, flood_bytes, tail);
  for (int i = 0; i < count; ++i) builder.Raw(frame);
  return builder.Build();
}

// The image data of a frame of width x height that holds a byte or more for every eight of its
// pixels (a flood of clear codes) and gives one pixel: dense enough to be kept unmeasured, its
// size standing as the bound of what it gives until it is measured or decoded.
inline std::vector<std::uint8_t> DenseOnePixel(int width, int height) {
  const std::size_t flood = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) / 8;
  return ClearCodeFlood(width, height, flood + 16, Announcing(1, 1));
}

// Four frames of DenseOnePixel announcing 8192 x 8192 (33 MB together, as much as the load's
// pixel budget), then a red and a green square of 50 x 50 on a screen of that size.
inline std::vector<std::uint8_t> SquaresAfterDenseOnePixelFrames() {
  GifBuilder builder;
  builder.Screen(50, 50).GlobalPalette(kFourColours).Loop(0);
  const std::vector<std::uint8_t> dense = DenseOnePixel(8192, 8192);
  for (int i = 0; i < 4; ++i) builder.Raw(dense);
  for (const std::uint8_t colour : {2, 3}) {
    GifFrame square;
    square.width = 50;
    square.height = 50;
    square.delay = 4;
    square.indices.assign(50 * 50, colour);
    builder.Frame(square);
  }
  return builder.Build();
}

// A frame of DenseOnePixel as large as a side x side screen, then a frame of 1 x 1.
inline std::vector<std::uint8_t> DenseOnePixelOnScreen(int side) {
  GifBuilder builder;
  builder.Screen(side, side).GlobalPalette(kFourColours).Loop(0);
  builder.Raw(DenseOnePixel(side, side));
  GifFrame pixel;
  pixel.width = 1;
  pixel.height = 1;
  pixel.delay = 4;
  pixel.indices = {3};
  builder.Frame(pixel);
  return builder.Build();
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
