#include "library/com/toolbox_bitmap.h"

#include <cstddef>

namespace rk::com {
namespace {

constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint16_t kBitsPerPixel = 4;
constexpr std::uint32_t kRowBytes = (kToolboxBitmapWidth * kBitsPerPixel / 8 + 3) / 4 * 4;
constexpr std::uint32_t kPixelBytes = kRowBytes * kToolboxBitmapHeight;
constexpr std::uint32_t kPaletteBytes = 4 * kStandardPalette.size();

constexpr std::uint8_t PaletteIndex(char key) {
  const std::size_t index = kToolboxPaletteKeys.find(key);
  return index == std::string_view::npos ? 0 : static_cast<std::uint8_t>(index);
}

constexpr bool RowsAreWellFormed() {
  for (std::string_view row : kToolboxBitmapRows) {
    if (row.size() != kToolboxBitmapWidth) return false;
    for (char key : row) {
      if (kToolboxPaletteKeys.find(key) == std::string_view::npos) return false;
    }
  }
  return true;
}
static_assert(RowsAreWellFormed(), "every row is 16 palette keys");

void PutU16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  PutU16(out, static_cast<std::uint16_t>(value));
  PutU16(out, static_cast<std::uint16_t>(value >> 16));
}

}  // namespace

std::vector<std::uint8_t> ToolboxBitmapResource() {
  std::vector<std::uint8_t> out;
  out.reserve(kInfoHeaderSize + kPaletteBytes + kPixelBytes);
  PutU32(out, kInfoHeaderSize);
  PutU32(out, kToolboxBitmapWidth);
  PutU32(out, kToolboxBitmapHeight);  // positive: bottom-up rows
  PutU16(out, 1);                     // planes
  PutU16(out, kBitsPerPixel);
  PutU32(out, 0);  // BI_RGB
  PutU32(out, kPixelBytes);
  PutU32(out, 0);  // horizontal resolution: unspecified
  PutU32(out, 0);  // vertical resolution
  PutU32(out, kStandardPalette.size());
  PutU32(out, 0);                                               // every colour is important
  for (std::uint32_t rgb : kStandardPalette) PutU32(out, rgb);  // RGBQUAD: blue, green, red, 0
  for (int y = kToolboxBitmapHeight - 1; y >= 0; --y) {
    const std::string_view row = kToolboxBitmapRows[static_cast<std::size_t>(y)];
    for (std::size_t x = 0; x < row.size(); x += 2) {
      out.push_back(
          static_cast<std::uint8_t>(PaletteIndex(row[x]) << 4 | PaletteIndex(row[x + 1])));
    }
    for (std::uint32_t pad = kToolboxBitmapWidth / 2; pad < kRowBytes; ++pad) out.push_back(0);
  }
  return out;
}

std::vector<std::uint8_t> ToolboxBitmapFile() {
  const std::vector<std::uint8_t> resource = ToolboxBitmapResource();
  std::vector<std::uint8_t> out = {'B', 'M'};
  PutU32(out, static_cast<std::uint32_t>(kFileHeaderSize + resource.size()));
  PutU32(out, 0);  // reserved
  PutU32(out, kFileHeaderSize + kInfoHeaderSize + kPaletteBytes);
  out.insert(out.end(), resource.begin(), resource.end());
  return out;
}

}  // namespace rk::com
