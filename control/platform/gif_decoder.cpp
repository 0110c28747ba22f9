// The first image of a GIF file.
//
// Choices where files go wrong, matching giflib unless said otherwise:
// - Minimum code sizes 0..8 are decoded; larger ones make the image kMalformed.
// - Indices with no colour in the table, and every index when there is no table at all, are
//   opaque black.
// - Transparency comes from the first graphic control extension before the image, and only when
//   its block has the usual 4 bytes.
// - A truncated image, or one whose LZW data stops early (end code, a code naming an entry not
//   yet defined), keeps what was decoded; the rest is transparent, as browsers show it. Unlike
//   giflib, a partly present last sub-block is used too.
// - A full code table stays frozen until a clear code.
// - An image of zero width or height is kMalformed.
#include <algorithm>
#include <array>
#include <cstring>

#include "control/platform/gif_lzw.h"
#include "control/platform/picture.h"

namespace rk::control {
namespace {

// Header and logical screen descriptor:
//   0  "GIF" and a version ("87a", "89a"; not checked)
//   6  screen width, 8 screen height (little-endian 16 bits)
//   10 flags: 0x80 global colour table, 0x07 its size (2 << n entries of 3 bytes R, G, B)
//   11 background colour index, 12 pixel aspect ratio
//   13 the global colour table, when present
constexpr std::size_t kSignatureSize = 3;
constexpr std::size_t kScreenFlagsOffset = 10;
constexpr std::size_t kHeaderSize = 13;

// Colour table flags, in both the screen and the image descriptor.
constexpr std::uint8_t kColourTableFlag = 0x80;
constexpr std::uint8_t kColourTableSizeMask = 0x07;
constexpr std::size_t kBytesPerColour = 3;

// Blocks after the header start with one of these.
constexpr std::uint8_t kImageSeparator = 0x2C;       // ','
constexpr std::uint8_t kExtensionIntroducer = 0x21;  // '!'

// Extension: introducer, label, then sub-blocks (a length byte, that many bytes) up to an empty
// one. The graphic control extension's first sub-block is 4 bytes:
//   0 flags: 0x01 transparent colour given (disposal and user input bits unused here)
//   1 delay (16 bits), 3 transparent colour index
constexpr std::uint8_t kGraphicControlLabel = 0xF9;
constexpr std::size_t kGraphicControlSize = 4;
constexpr std::size_t kGraphicControlFlags = 0;
constexpr std::uint8_t kTransparentFlag = 0x01;
constexpr std::size_t kTransparentIndexOffset = 3;

// Image descriptor, from the separator:
//   0 ','  1 left, 3 top, 5 width, 7 height (16 bits each)
//   9 flags: 0x80 local colour table, 0x40 interlaced, 0x07 local table size
//   10 the local colour table, when present; then the minimum code size byte and the sub-blocks
constexpr std::size_t kImageWidthOffset = 5;
constexpr std::size_t kImageHeightOffset = 7;
constexpr std::size_t kImageFlagsOffset = 9;
constexpr std::size_t kImageDescriptorSize = 10;
constexpr std::uint8_t kInterlacedFlag = 0x40;

constexpr std::uint32_t kOpaqueBlack = kOpaque;
constexpr std::uint32_t kTransparent = 0;

std::uint16_t Word(std::span<const std::uint8_t> data, std::size_t at) {
  return static_cast<std::uint16_t>(data[at] | data[at + 1] << 8);
}

// The colour table starting at `at`, of the size `flags` give; empty when it runs past the data.
std::span<const std::uint8_t> ColourTable(std::span<const std::uint8_t> data, std::size_t at,
                                          std::uint8_t flags) {
  const std::size_t size = (std::size_t{2} << (flags & kColourTableSizeMask)) * kBytesPerColour;
  if (at > data.size() || data.size() - at < size) return {};
  return data.subspan(at, size);
}

using Palette = std::array<std::uint32_t, 256 + gif::kLzwPaletteSlack>;

Palette MakePalette(std::span<const std::uint8_t> table, int transparent_index) {
  Palette palette;
  palette.fill(kOpaqueBlack);
  for (std::size_t i = 0; i < table.size() / kBytesPerColour; ++i) {
    const std::uint8_t* rgb = &table[i * kBytesPerColour];
    palette[i] = kOpaque | std::uint32_t{rgb[2]} << 16 | std::uint32_t{rgb[1]} << 8 | rgb[0];
  }
  if (transparent_index >= 0) palette[transparent_index] = kTransparent;
  return palette;
}

// Joins the sub-blocks starting at `at` up to the empty one or the end of the data, followed by
// the zero padding the LZW decoder reads ahead into.
std::vector<std::uint8_t> JoinSubBlocks(std::span<const std::uint8_t> data, std::size_t at) {
  std::vector<std::uint8_t> joined;
  while (at < data.size() && data[at] != 0) {
    const std::size_t size = std::min<std::size_t>(data[at], data.size() - at - 1);
    joined.insert(joined.end(), data.begin() + at + 1, data.begin() + at + 1 + size);
    at += 1 + size;
  }
  joined.resize(joined.size() + gif::kLzwInputPadding, 0);
  return joined;
}

// Interlaced images send rows 0, 8, 16.. then 4, 12.. then 2, 6.. then 1, 3.. The rows are decoded
// in that order and then moved into place within the image, one cycle of the permutation at a
// time, so no second image-sized buffer is needed.
void DeinterlaceRows(std::uint32_t* pixels, std::int32_t width, std::int32_t height) {
  constexpr struct { std::int32_t first, step; } kPasses[] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};
  std::vector<std::int32_t> sent_as(height);  // for each row of the image, where it was decoded
  std::int32_t sent = 0;
  for (const auto& pass : kPasses) {
    for (std::int32_t row = pass.first; row < height; row += pass.step) sent_as[row] = sent++;
  }
  const std::size_t row_size = static_cast<std::size_t>(width);
  auto row_at = [&](std::int32_t row) { return pixels + row * row_size; };
  std::vector<std::uint32_t> held(row_size);
  std::vector<bool> placed(height);
  for (std::int32_t start = 0; start < height; ++start) {
    if (placed[start] || sent_as[start] == start) continue;
    std::copy_n(row_at(start), row_size, held.begin());
    std::int32_t row = start;
    while (sent_as[row] != start) {
      std::copy_n(row_at(sent_as[row]), row_size, row_at(row));
      placed[row] = true;
      row = sent_as[row];
    }
    std::copy_n(held.begin(), row_size, row_at(row));
    placed[row] = true;
  }
}

DecodeResult DecodeImage(std::span<const std::uint8_t> data, std::size_t at,
                         std::span<const std::uint8_t> global_table, int transparent_index) {
  if (data.size() - at < kImageDescriptorSize) return {DecodeStatus::kMalformed, {}};
  const std::int32_t width = Word(data, at + kImageWidthOffset);
  const std::int32_t height = Word(data, at + kImageHeightOffset);
  const std::uint8_t flags = data[at + kImageFlagsOffset];
  if (width == 0 || height == 0) return {DecodeStatus::kMalformed, {}};
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (static_cast<std::int64_t>(count) > kMaxPicturePixels) return {DecodeStatus::kTooLarge, {}};
  at += kImageDescriptorSize;

  std::span<const std::uint8_t> table = global_table;
  bool data_present = true;
  if (flags & kColourTableFlag) {
    table = ColourTable(data, at, flags);
    data_present = !table.empty();
    at += table.size();
  }
  data_present = data_present && at < data.size();
  const int min_code_size = data_present ? data[at] : 0;
  if (min_code_size > gif::kMaxMinCodeSize) return {DecodeStatus::kMalformed, {}};

  DecodeResult result{DecodeStatus::kOk, {width, height, {}}};
  std::vector<std::uint32_t>& pixels = result.image.pixels;
  pixels.assign(count, kTransparent);
  if (!data_present) return result;
  const Palette palette = MakePalette(table, transparent_index);
  const std::vector<std::uint8_t> codes = JoinSubBlocks(data, at + 1);
  const std::span<const std::uint8_t> code_bytes(codes.data(),
                                                 codes.size() - gif::kLzwInputPadding);
  gif::DecodeLzw(code_bytes, min_code_size, palette.data(), pixels.data(), count);
  if (flags & kInterlacedFlag) DeinterlaceRows(pixels.data(), width, height);
  return result;
}

}  // namespace

DecodeResult DecodeGifFirstImage(std::span<const std::uint8_t> data) {
  if (data.size() < kSignatureSize || std::memcmp(data.data(), "GIF", kSignatureSize) != 0) {
    return {DecodeStatus::kNotRecognised, {}};
  }
  if (data.size() < kHeaderSize) return {DecodeStatus::kNoImage, {}};
  std::size_t at = kHeaderSize;
  std::span<const std::uint8_t> global_table;
  if (const std::uint8_t flags = data[kScreenFlagsOffset]; flags & kColourTableFlag) {
    global_table = ColourTable(data, at, flags);
    if (global_table.empty()) return {DecodeStatus::kNoImage, {}};
    at += global_table.size();
  }

  int transparent_index = -1;
  bool graphic_control_seen = false;
  while (at < data.size()) {
    if (data[at] == kImageSeparator) return DecodeImage(data, at, global_table, transparent_index);
    // The trailer, or bytes that start no block: either way no image follows.
    if (data[at] != kExtensionIntroducer || data.size() - at < 2) break;
    const std::uint8_t label = data[at + 1];
    at += 2;
    bool first_sub_block = true;
    while (at < data.size() && data[at] != 0) {
      const std::size_t size = data[at];
      if (data.size() - at - 1 < size) return {DecodeStatus::kNoImage, {}};
      if (first_sub_block && label == kGraphicControlLabel && !graphic_control_seen) {
        graphic_control_seen = true;
        if (size == kGraphicControlSize &&
            (data[at + 1 + kGraphicControlFlags] & kTransparentFlag)) {
          transparent_index = data[at + 1 + kTransparentIndexOffset];
        }
      }
      first_sub_block = false;
      at += 1 + size;
    }
    ++at;  // the empty sub-block
  }
  return {DecodeStatus::kNoImage, {}};
}

}  // namespace rk::control
