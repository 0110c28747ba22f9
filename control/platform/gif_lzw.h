// LZW decoding of GIF image data straight into 0xAABBGGRR pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace rk::control::gif {

// Strings are copied in blocks of this many pixels, so the decoder reads and writes up to this
// many pixels past the ones it reports.
inline constexpr std::size_t kLzwSlackPixels = 8;
// Readable zero bytes that must follow the code bytes: the bit reader loads 8 bytes at a time.
inline constexpr std::size_t kLzwInputPadding = 16;
// Largest minimum code size accepted, as giflib does; 0 and 1 are accepted too.
inline constexpr int kMaxMinCodeSize = 8;

// Decodes `codes` (the image's sub-blocks joined, followed by kLzwInputPadding zero bytes) into
// `out` until `count` pixels are out, the end code, the end of the data, or a code that names no
// table entry yet; returns how many pixels were decoded. A full table stays frozen until a clear
// code. `palette` maps every index to a pixel and holds 256 + kLzwSlackPixels entries; `out`
// holds count + kLzwSlackPixels pixels and starts zeroed. On return the pixels from the returned
// count up to `count` are still zero; the slack after `count` is left undefined.
// `min_code_size` is 0..kMaxMinCodeSize.
std::size_t DecodeLzw(std::span<const std::uint8_t> codes, int min_code_size,
                      const std::uint32_t* palette, std::uint32_t* out, std::size_t count);

}  // namespace rk::control::gif
