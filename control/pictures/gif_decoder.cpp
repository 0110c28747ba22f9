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
#include <memory>
#include <vector>

#include "control/pictures/gif_lzw.h"
#include "control/pictures/picture_decoders.h"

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

// The picture's colours: the table's, opaque black up to a transparent index past it, and the
// transparent index transparent.
std::vector<std::uint32_t> MakeColours(std::span<const std::uint8_t> table, int transparent_index) {
  std::vector<std::uint32_t> colours(
      std::max<std::size_t>(table.size() / kBytesPerColour,
                            static_cast<std::size_t>(transparent_index + 1)),
      kOpaqueBlack);
  for (std::size_t i = 0; i < table.size() / kBytesPerColour; ++i) {
    const std::uint8_t* rgb = &table[i * kBytesPerColour];
    colours[i] = kOpaque | std::uint32_t{rgb[2]} << 16 | std::uint32_t{rgb[1]} << 8 | rgb[0];
  }
  if (transparent_index >= 0) colours[static_cast<std::size_t>(transparent_index)] = kTransparent;
  return colours;
}

// Joins the sub-blocks starting at `at`, up to the empty one or the end of the first `length`
// bytes, at the start of `bytes`, and puts the zero padding the LZW decoder reads ahead into
// behind them; returns the joined length. Each sub-block moves towards the start, so the data is
// joined where it was read, with no second buffer. `bytes` holds kLzwInputPadding bytes more than
// `length`.
std::size_t JoinSubBlocksInPlace(std::uint8_t* bytes, std::size_t length, std::size_t at) {
  std::size_t joined = 0;
  while (at < length && bytes[at] != 0) {
    const std::size_t size = std::min<std::size_t>(bytes[at], length - at - 1);
    std::memmove(bytes + joined, bytes + at + 1, size);
    joined += size;
    at += 1 + size;
  }
  std::memset(bytes + joined, 0, gif::kLzwInputPadding);
  return joined;
}

// The image whose descriptor starts at `at` of the frame's body, `data` (the first bytes of
// `body`, which it may rewrite).
DecodeResult DecodeImage(GifFrameBody& body, std::span<const std::uint8_t> data, std::size_t at,
                         std::span<const std::uint8_t> global_table, int transparent_index,
                         std::int64_t max_stored_pixels, GifPixels pixels,
                         std::int64_t decoded_up_to) {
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

  DecodeResult result{DecodeStatus::kOk, {}};
  DecodedImage& image = result.image;
  image = DecodedImage::Indexed(width, height, MakeColours(table, transparent_index),
                                (flags & kInterlacedFlag) != 0);
  if (!data_present) return result;
  // The colours are copied out above: from here on the body holds the image data alone.
  const std::size_t joined = JoinSubBlocksInPlace(body.bytes.data(), data.size(), at + 1);
  ByteBuffer codes = std::move(body.bytes);
  codes.Resize(joined + gif::kLzwInputPadding);
  const std::span<const std::uint8_t> code_bytes(codes.data(), joined);
  // Room for one index more than may be stored shows whether the data would go on past it.
  const std::size_t room =
      std::min(count, static_cast<std::size_t>(std::max<std::int64_t>(max_stored_pixels, 0)) + 1);
  const bool as_kept = pixels == GifPixels::kAsKept;
  if (as_kept && codes.size() < room) {
    // Data smaller than what it may decode to is kept and decoded where the image is drawn, so
    // that a load costs no decoding. Its size counts as what it gives until a draw or a
    // measurement learns the real count. Only an image over what it may store is measured now,
    // since it may still fit by what its data really gives.
    std::size_t stored = count;
    if (static_cast<std::int64_t>(count) > max_stored_pixels) {
      stored = gif::MeasureLzw(code_bytes, min_code_size, room);
      if (static_cast<std::int64_t>(stored) > max_stored_pixels) {
        return {DecodeStatus::kTooLarge, {}};
      }
    }
    if (codes.size() < stored) {
      image.KeepData(std::move(codes), min_code_size, stored, stored == count,
                     static_cast<std::int64_t>(stored) <= decoded_up_to);
      return result;
    }
  }
  // Not zeroed: pages the data never reaches are never touched. Loaded pictures keep the data
  // as data instead (KeepSmallerOfDataAndIndices), so the buffer lives as long as the caller wants.
  auto indices = std::make_unique_for_overwrite<std::uint8_t[]>(room);
  const std::size_t decoded = gif::DecodeLzw(code_bytes, min_code_size, indices.get(), room);
  if (static_cast<std::int64_t>(decoded) > max_stored_pixels) return {DecodeStatus::kTooLarge, {}};
  image.StoreIndices(std::move(indices), decoded);
  // Kept as a loaded picture keeps it, data no smaller than its indices goes.
  if (!as_kept) image.KeepData(std::move(codes), min_code_size, decoded, false, false);
  return result;
}

}  // namespace

DecodeResult DecodeGifFrame(std::span<const std::uint8_t> header_block, GifFrameBody body,
                            std::int64_t max_stored_pixels, GifPixels pixels,
                            std::int64_t decoded_up_to) {
  const std::span<const std::uint8_t> header = header_block;
  if (header.size() < kSignatureSize || std::memcmp(header.data(), "GIF", kSignatureSize) != 0) {
    return {DecodeStatus::kNotRecognised, {}};
  }
  if (header.size() < kHeaderSize) return {DecodeStatus::kNoImage, {}};
  std::span<const std::uint8_t> global_table;
  if (const std::uint8_t flags = header[kScreenFlagsOffset]; flags & kColourTableFlag) {
    global_table = ColourTable(header, kHeaderSize, flags);
    if (global_table.empty()) return {DecodeStatus::kNoImage, {}};
  }
  if (body.length + gif::kLzwInputPadding > body.bytes.size()) return {DecodeStatus::kNoImage, {}};

  const std::span<const std::uint8_t> data(body.bytes.data(), body.length);
  std::size_t at = 0;
  int transparent_index = -1;
  bool graphic_control_seen = false;
  while (at < data.size()) {
    if (data[at] == kImageSeparator) {
      return DecodeImage(body, data, at, global_table, transparent_index, max_stored_pixels,
                         pixels, decoded_up_to);
    }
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

DecodeResult DecodeGifFirstImage(std::span<const std::uint8_t> data, std::int64_t max_stored_pixels,
                                 GifPixels pixels, std::int64_t decoded_up_to) {
  // The header block is the header and the global colour table; the rest is copied into a body
  // of its own, which the decoder may rewrite.
  std::size_t header_length = kHeaderSize;
  if (data.size() > kScreenFlagsOffset && (data[kScreenFlagsOffset] & kColourTableFlag)) {
    header_length += (std::size_t{2} << (data[kScreenFlagsOffset] & kColourTableSizeMask)) *
                     kBytesPerColour;
  }
  header_length = std::min(header_length, data.size());
  GifFrameBody body;
  body.length = data.size() - header_length;
  body.bytes = ByteBuffer(body.length + gif::kLzwInputPadding);
  std::copy(data.begin() + static_cast<std::ptrdiff_t>(header_length), data.end(),
            body.bytes.data());
  return DecodeGifFrame(data.first(header_length), std::move(body), max_stored_pixels, pixels,
                        decoded_up_to);
}

}  // namespace rk::control
