// Uncompressed Windows bitmaps: 1, 4, 8, 24 and 32 bits per pixel, bottom-up or top-down, with
// the 12-byte (core) or a 40-byte or longer (info) header. Every pixel is opaque; the fourth byte
// of 32-bit pixels is ignored. Rows missing from a truncated file stay transparent; palette
// indices past the palette are black.
#include <algorithm>
#include <array>
#include <cstdint>

#include "control/pictures/picture_decoders.h"

namespace rk::control {
namespace {

// File header, 14 bytes:  0 "BM", 2 file size, 6 reserved, 10 offset of the pixel rows (32 bits)
// Core header, 12 bytes:  0 header size, 4 width, 6 height (16 bits), 8 planes, 10 bits per pixel
// Info header, 40+ bytes: 0 header size, 4 width, 8 height (32 bits, negative for top-down),
//   12 planes, 14 bits per pixel (16 bits), 16 compression, 32 colours used (32 bits)
// The palette follows the header: entries of B, G, R (core) or B, G, R, unused (info).
// Rows are padded to a multiple of 4 bytes.
constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kPixelOffsetAt = 10;
constexpr std::uint32_t kCoreHeaderSize = 12;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::size_t kCoreWidthAt = 4;
constexpr std::size_t kCoreHeightAt = 6;
constexpr std::size_t kCoreBitsAt = 10;
constexpr std::size_t kInfoWidthAt = 4;
constexpr std::size_t kInfoHeightAt = 8;
constexpr std::size_t kInfoBitsAt = 14;
constexpr std::size_t kInfoCompressionAt = 16;
constexpr std::size_t kInfoColoursUsedAt = 32;
constexpr std::uint32_t kUncompressed = 0;

std::uint32_t Read16(std::span<const std::uint8_t> data, std::size_t at) {
  return data[at] | std::uint32_t{data[at + 1]} << 8;
}
std::uint32_t Read32(std::span<const std::uint8_t> data, std::size_t at) {
  return Read16(data, at) | Read16(data, at + 2) << 16;
}
std::uint32_t Colour(const std::uint8_t* bgr) {
  return kOpaque | std::uint32_t{bgr[0]} << 16 | std::uint32_t{bgr[1]} << 8 | bgr[2];
}

}  // namespace

DecodeResult DecodeBmp(std::span<const std::uint8_t> data) {
  if (data.size() < 2 || data[0] != 'B' || data[1] != 'M')
    return {DecodeStatus::kNotRecognised, {}};
  if (data.size() < kFileHeaderSize + 4) return {DecodeStatus::kMalformed, {}};
  const std::span<const std::uint8_t> header = data.subspan(kFileHeaderSize);
  const std::uint32_t header_size = Read32(header, 0);
  const bool core = header_size == kCoreHeaderSize;
  if ((!core && header_size < kInfoHeaderSize) || header.size() < header_size) {
    return {DecodeStatus::kMalformed, {}};
  }
  std::int64_t width, height;
  std::uint32_t bits, colours_used = 0;
  if (core) {
    width = Read16(header, kCoreWidthAt);
    height = Read16(header, kCoreHeightAt);
    bits = Read16(header, kCoreBitsAt);
  } else {
    width = static_cast<std::int32_t>(Read32(header, kInfoWidthAt));
    height = static_cast<std::int32_t>(Read32(header, kInfoHeightAt));
    bits = Read16(header, kInfoBitsAt);
    colours_used = Read32(header, kInfoColoursUsedAt);
    if (Read32(header, kInfoCompressionAt) != kUncompressed) return {DecodeStatus::kMalformed, {}};
  }
  const bool top_down = height < 0;
  height = top_down ? -height : height;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) {
    return {DecodeStatus::kMalformed, {}};
  }
  if (width <= 0 || height <= 0) return {DecodeStatus::kMalformed, {}};
  if (width * height > kMaxPicturePixels) return {DecodeStatus::kTooLarge, {}};

  std::array<std::uint32_t, 256> palette;
  palette.fill(kOpaque);
  if (bits <= 8) {
    const std::size_t entry_size = core ? 3 : 4;
    const std::size_t most = std::size_t{1} << bits;
    const std::size_t entries =
        colours_used == 0 ? most : std::min<std::size_t>(colours_used, most);
    const std::size_t at = kFileHeaderSize + header_size;
    if ((data.size() - at) / entry_size < entries) return {DecodeStatus::kMalformed, {}};
    for (std::size_t i = 0; i < entries; ++i) palette[i] = Colour(&data[at + i * entry_size]);
  }

  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width * height), 0);
  const std::size_t stride = static_cast<std::size_t>((width * bits + 31) / 32 * 4);
  const std::size_t row_bytes = static_cast<std::size_t>((width * bits + 7) / 8);
  const std::size_t first_row = Read32(data, kPixelOffsetAt);
  const std::size_t available = first_row < data.size() ? data.size() - first_row : 0;
  for (std::int64_t row = 0; row < height; ++row) {
    const std::size_t offset = static_cast<std::size_t>(row) * stride;
    if (offset + row_bytes > available) break;
    const std::uint8_t* in = &data[first_row + offset];
    std::uint32_t* out = &pixels[static_cast<std::size_t>(top_down ? row : height - 1 - row) *
                                 static_cast<std::size_t>(width)];
    for (std::int64_t x = 0; x < width; ++x) {
      switch (bits) {
        case 1:
          out[x] = palette[in[x / 8] >> (7 - x % 8) & 1];
          break;
        case 4:
          out[x] = palette[in[x / 2] >> (x % 2 ? 0 : 4) & 0xF];
          break;
        case 8:
          out[x] = palette[in[x]];
          break;
        default:
          out[x] = Colour(&in[x * (bits / 8)]);
          break;
      }
    }
  }
  return {DecodeStatus::kOk, DecodedImage(static_cast<std::int32_t>(width),
                                          static_cast<std::int32_t>(height), std::move(pixels))};
}

}  // namespace rk::control
