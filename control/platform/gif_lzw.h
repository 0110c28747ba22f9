// LZW decoding of GIF image data straight into 0xAABBGGRR pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace rk::control::gif {

// Strings are copied in blocks of this many pixels, so the palette is read up to this many entries
// past the last index.
inline constexpr std::size_t kLzwPaletteSlack = 8;
// Readable zero bytes that must follow the code bytes: the bit reader loads 8 bytes at a time.
inline constexpr std::size_t kLzwInputPadding = 16;
// Largest minimum code size accepted, as giflib does; 0 and 1 are accepted too.
inline constexpr int kMaxMinCodeSize = 8;

// Decodes `codes` (the image's sub-blocks joined, followed by kLzwInputPadding zero bytes) into
// the `count` pixels at `out`, which start zeroed, until they are all decoded, the end code, the
// end of the data, or a code that names no table entry yet; returns how many pixels were decoded,
// the rest staying zero. A full table stays frozen until a clear code. `palette` maps every index
// to a pixel and holds 256 + kLzwPaletteSlack entries. `min_code_size` is 0..kMaxMinCodeSize.
std::size_t DecodeLzw(std::span<const std::uint8_t> codes, int min_code_size,
                      const std::uint32_t* palette, std::uint32_t* out, std::size_t count);

}  // namespace rk::control::gif
