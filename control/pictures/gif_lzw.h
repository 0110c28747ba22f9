// LZW decoding of GIF image data into 8-bit colour indices.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace rk::control::gif {

// Strings are copied in blocks of this many indices, so the output may be written up to this many
// bytes past the last index decoded (never past `count`).
inline constexpr std::size_t kLzwBlock = 8;
// Readable zero bytes that must follow the code bytes: the bit reader loads 8 bytes at a time.
inline constexpr std::size_t kLzwInputPadding = 16;
// Largest minimum code size accepted, as giflib does; 0 and 1 are accepted too.
inline constexpr int kMaxMinCodeSize = 8;

// Decodes `codes` (the image's sub-blocks joined, followed by kLzwInputPadding zero bytes) into
// the `count` indices at `out` until they are all decoded, the end code, the end of the data, or
// a code that names no table entry yet; returns how many indices were decoded. The bytes after
// them are left undefined. A full table stays frozen until a clear code. `min_code_size` is
// 0..kMaxMinCodeSize.
std::size_t DecodeLzw(std::span<const std::uint8_t> codes, int min_code_size, std::uint8_t* out,
                      std::size_t count);
// How many indices DecodeLzw would decode from the same data, found without writing them.
std::size_t MeasureLzw(std::span<const std::uint8_t> codes, int min_code_size, std::size_t count);

}  // namespace rk::control::gif
