// The frame splitter: it cuts a GIF file into pieces, one a frame, and lets the picture loader
// decode each piece, framed by the file's own header block and a trailer, as a single-image GIF.
// The frame is put together in memory and handed over as bytes: nothing is written to disk, so a
// load needs no writable place and leaves nothing behind however it ends.
//
// A frame begins at its graphic control extension or, for an image without one (GIF87a files,
// and GIF89a files that leave it out for some images), just past the image before it. Those
// places are found by walking the blocks and skipping their data, because 00 21 F9, a block
// terminator followed by a graphic control extension, also turns up inside image data, comments
// and colour tables. Where the walk stops on a broken file, the rest is cut at every 00 21 F9,
// which keeps what such files have always shown.
//
// A piece's timing is read at fixed offsets; its place is the walked image descriptor's or, in a
// piece the byte search cut, read at fixed offsets too:
//
//   file   0  "GIF"  6 width  8 height  10 packed (0x80 colour table, 0x07 its size exponent)
//          13 global colour table of 3 * 2^(e+1) bytes
//   piece  0  21 F9 04  3 packed (0x1C disposal)  4 delay in 1/100 s  6 transparent index
//          7  00  8 2C  9 image left  11 image top  (all numbers little-endian)
//
// Some encoders put another extension (a comment, an application block) between a frame's
// graphic control extension and its image descriptor; there byte 8 is no 2C, and the position is
// read from the descriptor found by walking those blocks:
//
//   21 F9 n [n bytes] 00   21 label n1 [n1 bytes] .. 00   ..   2C left top width height
#include "control/gif_frame_splitter.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "control/ctl_rk_animate.h"

namespace rk::control {
namespace {

constexpr std::size_t kWidthOffset = 6;
constexpr std::size_t kHeightOffset = 8;
constexpr std::size_t kPackedOffset = 10;
constexpr std::size_t kScreenDescriptorEnd = 13;
constexpr std::uint8_t kColourTableFlag = 0x80;
constexpr std::uint8_t kColourTableSizeMask = 0x07;

constexpr std::size_t kSegmentPacked = 3;
constexpr std::size_t kSegmentDelay = 4;
constexpr std::size_t kSegmentLeft = 9;
constexpr std::size_t kSegmentTop = 11;
constexpr std::size_t kSegmentAfterControl = 8;
constexpr std::uint8_t kImageSeparator = 0x2C;
constexpr std::uint8_t kExtensionIntroducer = 0x21;
constexpr std::uint8_t kGraphicControlLabel = 0xF9;
constexpr std::uint8_t kTrailer = 0x3B;
constexpr std::size_t kDescriptorLeft = 1;
constexpr std::size_t kDescriptorTop = 3;
constexpr std::size_t kDescriptorPacked = 9;
constexpr std::size_t kDescriptorLength = 10;
constexpr std::uint8_t kDisposalMask = 0x1C;
constexpr std::int32_t kMaxDelayMs = 65535;
constexpr const char kFirstSegmentDelayTag[] = "10";

std::optional<std::uint16_t> ReadLittleEndian16(std::span<const std::uint8_t> bytes,
                                                std::size_t offset) {
  if (offset + 2 > bytes.size()) return std::nullopt;
  return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

bool StartsWithGraphicControl(std::span<const std::uint8_t> segment) {
  return segment.size() >= 2 && segment[0] == kExtensionIntroducer &&
         segment[1] == kGraphicControlLabel;
}

// One block of the file's body, read from its first byte, its data skipped:
//
//   extension  21 label  n [n bytes] .. 00
//   image      2C left top width height packed  [local colour table]  code size  n [n bytes] .. 00
//   trailer    3B
struct Block {
  std::uint8_t introducer = 0;
  std::optional<std::uint8_t> label;         // an extension's
  std::optional<GifImagePosition> position;  // an image's, once its left and top are there
  std::size_t end = 0;  // just past the block; if not whole, the first byte it could not take
  bool whole = false;   // false: no block begins here, or the data ends inside it
};

// Follows the sub-blocks that start at `at` (each a size byte and that many bytes, ended by a
// size of 0) into `block`.
void SkipSubBlocks(std::span<const std::uint8_t> data, std::size_t at, Block& block) {
  while (at < data.size()) {
    const std::size_t size = data[at];
    if (size == 0) {
      block.end = at + 1;
      block.whole = true;
      return;
    }
    if (size >= data.size() - at) break;  // runs past the end
    at += 1 + size;
  }
  block.end = at;
}

Block ReadBlock(std::span<const std::uint8_t> data, std::size_t at) {
  Block block;
  block.end = at;
  if (at >= data.size()) return block;
  block.introducer = data[at];
  switch (block.introducer) {
    case kExtensionIntroducer:
      if (at + 1 < data.size()) {
        block.label = data[at + 1];
        SkipSubBlocks(data, at + 2, block);
      }
      break;
    case kImageSeparator: {
      const auto left = ReadLittleEndian16(data, at + kDescriptorLeft);
      const auto top = ReadLittleEndian16(data, at + kDescriptorTop);
      if (left && top) block.position = GifImagePosition{*left, *top};
      if (kDescriptorLength >= data.size() - at) break;  // no code size byte
      const std::uint8_t packed = data[at + kDescriptorPacked];
      const std::size_t table =
          packed & kColourTableFlag ? 3 * (std::size_t{2} << (packed & kColourTableSizeMask)) : 0;
      const std::size_t code_size_at = at + kDescriptorLength + table;
      if (code_size_at < data.size()) SkipSubBlocks(data, code_size_at + 1, block);
      break;
    }
    case kTrailer:
      block.end = at + 1;
      block.whole = true;
      break;
    default:
      break;
  }
  return block;
}

// Where the frame's image position lies in a piece the byte search cut: offset 9 (left) and 11
// (top) when an image separator follows the graphic control extension at once, as it nearly
// always does; otherwise behind the extension blocks in between, if the piece holds such a
// descriptor.
std::size_t PositionOffset(std::span<const std::uint8_t> segment) {
  constexpr std::size_t kFixed = kSegmentLeft;
  if (!StartsWithGraphicControl(segment) || segment.size() <= kSegmentAfterControl ||
      segment[kSegmentAfterControl] == kImageSeparator) {
    return kFixed;
  }
  std::size_t at = 0;
  for (Block block = ReadBlock(segment, at); block.introducer == kExtensionIntroducer;
       block = ReadBlock(segment, at)) {
    if (!block.whole) return kFixed;
    at = block.end;
  }
  if (at + kDescriptorTop + 2 > segment.size() || segment[at] != kImageSeparator) return kFixed;
  return at + kDescriptorLeft;
}

}  // namespace

std::optional<std::size_t> FindGifMarker(std::span<const std::uint8_t> data, std::size_t from) {
  // Look for the rarest byte, F9, and check the two before it.
  std::size_t at = from + 2;
  while (at < data.size()) {
    const void* hit = std::memchr(data.data() + at, 0xF9, data.size() - at);
    if (!hit) return std::nullopt;
    at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - data.data());
    if (data[at - 1] == 0x21 && data[at - 2] == 0x00) return at - 2;
    ++at;
  }
  return std::nullopt;
}

std::size_t GifHeaderBlockLength(std::span<const std::uint8_t> data) {
  // Without byte 10 the colour-table test cannot be made, and its size exponent stays 0.
  const std::size_t length = data.size();
  const bool has_colour_table = length <= kPackedOffset || (data[kPackedOffset] & kColourTableFlag);
  const std::size_t exponent =
      length > kPackedOffset ? data[kPackedOffset] & kColourTableSizeMask : 0;
  const std::size_t header_length =
      kScreenDescriptorEnd + (has_colour_table ? 3 * (std::size_t{2} << exponent) : 0);
  return std::min(header_length, length);
}

GifPieceCutter::GifPieceCutter(std::span<const std::uint8_t> data, std::size_t header_length)
    : data_(data), walk_at_(std::min(header_length, data.size())), after_image_(walk_at_) {
  piece_.end = walk_at_;
}

std::optional<GifPiece> GifPieceCutter::Next() {
  if (done_) return std::nullopt;
  const std::size_t start = piece_.end;
  piece_ = GifPiece();
  piece_.start = start;
  if (const std::optional<std::size_t> cut = FindCut()) {
    piece_.end = *cut;
    piece_.leading = first_;
  } else {
    piece_.end = std::max(piece_.start, data_.empty() ? 0 : data_.size() - 1);
    piece_.final = true;
    done_ = true;
  }
  first_ = false;
  return piece_;
}

std::optional<std::size_t> GifPieceCutter::FindCut() {
  while (!search_from_ && !walk_ended_) {
    if (walk_at_ >= data_.size()) {
      walk_ended_ = true;  // the data ends between blocks: a file without its trailer
      break;
    }
    // A frame begins at its graphic control extension, or just past the image before it.
    const std::uint8_t introducer = data_[walk_at_];
    if (introducer == kExtensionIntroducer && walk_at_ > piece_.start &&
        walk_at_ + 1 < data_.size() && data_[walk_at_ + 1] == kGraphicControlLabel) {
      return walk_at_;
    }
    if (introducer == kImageSeparator && !control_since_image_ && after_image_ > piece_.start) {
      walk_at_ = after_image_;  // the blocks in between are walked again as the next piece's
      return after_image_;
    }
    const Block block = ReadBlock(data_, walk_at_);
    if (introducer == kImageSeparator) piece_.image = block.position;
    if (!block.whole) {
      search_from_ = block.end;
      break;
    }
    walk_at_ = block.end;
    if (block.introducer == kTrailer) {
      walk_ended_ = true;
    } else if (block.introducer == kImageSeparator) {
      after_image_ = block.end;
      control_since_image_ = false;
    } else if (block.label == kGraphicControlLabel) {
      control_since_image_ = true;
    }
  }
  if (walk_ended_) return std::nullopt;
  // A marker whose 00 is the last byte the walk took still counts, as it always did; the first
  // piece's search starts at the header block's end, later ones just past their start.
  const std::size_t from = std::max(std::max<std::size_t>(*search_from_, 1) - 1,
                                    first_ ? piece_.start : piece_.start + 1);
  if (const std::optional<std::size_t> marker = FindGifMarker(data_, from)) return *marker + 1;
  return std::nullopt;
}

std::int32_t ctlRKAnimate::LoadGifFrames(const std::string& file_name, SlotArray& slots) {
  SplitterFiles& files = platform_.files;
  const ModuleValues& module = modRKAnimate();
  lngFrameCount = 0;
  if (file_name.empty() || !NamesAFile(file_name) || !files.FileExists(file_name)) return 0;

  for (std::int32_t i = 1, count = slots.Count(); i < count; ++i) slots.Unload(i);

  FileBytes data;
  try {
    data = files.ReadWholeFile(file_name).value_or(FileBytes());
  } catch (const std::bad_alloc&) {
    // Out of memory reading the file: the read fails, as for an unreadable file.
  }
  const std::span<const std::uint8_t> d = data.span();
  const std::span<const std::uint8_t> header = d.first(GifHeaderBlockLength(d));
  if (header.size() < 3 || std::memcmp(header.data(), "GIF", 3) != 0) return 0;
  if (auto width = ReadLittleEndian16(d, kWidthOffset)) lngGifWidth = *width;
  if (auto height = ReadLittleEndian16(d, kHeightOffset)) lngGifHeight = *height;

  const std::string trailer = module.strGifTrailer.empty() ? ";" : module.strGifTrailer;
  // Each piece is decoded as a GIF of its own: the file's header block, the piece and a trailer,
  // put together in memory (one buffer, reused from piece to piece).
  std::vector<std::uint8_t> frame_bytes;
  const auto frame_of = [&](std::span<const std::uint8_t> segment) {
    frame_bytes.assign(header.begin(), header.end());
    frame_bytes.insert(frame_bytes.end(), segment.begin(), segment.end());
    frame_bytes.insert(frame_bytes.end(), trailer.begin(), trailer.end());
  };
  // What is left of the load's pixel budget, and of the pixels it may keep decoded.
  std::int64_t pixels_left = kMaxLoadPixels;
  std::int64_t decoded_left = kMaxKeptDecodedPixels;
  // Frames kept with their size as the bound of what their data gives are charged that bound,
  // which costs nothing to know, for as long as it refuses no frame. When a frame would be
  // refused, those are measured and charged what they really give, and the frame is tried
  // again: the budget bounds what decoding really costs, never pixels no decode produces.
  std::vector<std::shared_ptr<const DecodedImage>> charged_bounds;
  const auto charge_what_bounds_give = [&] {
    for (const std::shared_ptr<const DecodedImage>& image : charged_bounds) {
      const auto bound = static_cast<std::int64_t>(image->StoredPixels());
      pixels_left += bound - static_cast<std::int64_t>(MeasuredPixels(*image));
    }
    const bool refunded = !charged_bounds.empty();
    charged_bounds.clear();
    return refunded;
  };
  // Loads the piece put together last into `slot`.
  const auto load_picture = [&](Surface& slot) {
    try {
      std::optional<Picture> picture =
          platform_.pictures.LoadFramePicture(frame_bytes, pixels_left, decoded_left);
      if (!picture && charge_what_bounds_give()) {
        picture = platform_.pictures.LoadFramePicture(frame_bytes, pixels_left, decoded_left);
      }
      if (picture && slot.SetPicture(*picture)) {
        pixels_left -= static_cast<std::int64_t>(picture->StoredPixels());
        if (const DecodedImage* image = picture->Image()) {
          // Pictures kept decoded count what they will keep once first drawn.
          decoded_left -= static_cast<std::int64_t>(image->decode_once ? image->StoredPixels()
                                                                       : image->ReadablePixels());
          if (image->bound) charged_bounds.push_back(picture->SharedImage());
        }
      }
    } catch (const std::bad_alloc&) {
      // Out of memory decoding this piece: the step fails and the slot keeps no picture.
    }
  };
  std::int32_t delay_ms = 0;
  // An image the walk found without a graphic control extension before it has no timing of its
  // own: disposal 0 and delay 0. Any other piece is read at the fixed offsets.
  const auto fixed_timing = [](const GifPiece& piece, std::span<const std::uint8_t> segment) {
    return StartsWithGraphicControl(segment) || !piece.image;
  };
  const auto read_disposal = [&](const GifPiece& piece, std::span<const std::uint8_t> segment,
                                 Surface& slot) {
    if (!fixed_timing(piece, segment)) {
      slot.DrawStyle = 0;
    } else if (segment.size() > kSegmentPacked) {
      slot.DrawStyle = static_cast<std::int16_t>((segment[kSegmentPacked] & kDisposalMask) >> 2);
    }
  };
  // A piece too short for a delay keeps the one read before it.
  const auto read_delay = [&](const GifPiece& piece, std::span<const std::uint8_t> segment,
                              Surface& slot) {
    if (!fixed_timing(piece, segment)) {
      delay_ms = 0;
    } else if (auto delay = ReadLittleEndian16(segment, kSegmentDelay)) {
      delay_ms = *delay * 10;
    }
    delay_ms = std::clamp(delay_ms, 1, kMaxDelayMs);
    slot.Tag = std::to_string(delay_ms);
  };
  // Each slot stands at its own image's place. Where the walk saw no descriptor, the place is
  // read as it always was, and the first slot stays at the origin.
  const auto place = [](const GifPiece& piece, std::span<const std::uint8_t> segment,
                        std::int32_t k, Surface& slot) {
    if (piece.image) {
      slot.SetLeft(piece.image->left);
      slot.SetTop(piece.image->top);
      return;
    }
    if (k == 1) return;
    const std::size_t left_at = PositionOffset(segment);
    if (auto left = ReadLittleEndian16(segment, left_at)) slot.SetLeft(*left);
    if (auto top = ReadLittleEndian16(segment, left_at + (kSegmentTop - kSegmentLeft))) {
      slot.SetTop(*top);
    }
  };

  GifPieceCutter cutter(d, header.size());
  for (std::optional<GifPiece> piece = cutter.Next(); piece; piece = cutter.Next()) {
    const std::span<const std::uint8_t> segment =
        d.subspan(piece->start, piece->end - piece->start);
    if (piece->leading) {
      frame_of(segment);
      if (!slots.Load(1)) continue;
      Surface& slot = *slots.Item(1);
      slot.SetVisible(true);
      slot.Tag = kFirstSegmentDelayTag;
      // A first piece that is a frame of its own keeps its own delay and disposal.
      if (StartsWithGraphicControl(segment)) {
        read_disposal(*piece, segment, slot);
        read_delay(*piece, segment, slot);
      }
      place(*piece, segment, 1, slot);
      load_picture(slot);
      if (slot.GetPicture().Handle() != 0) {
        lngFrameCount = 1;
      } else {
        slots.Unload(1);
      }
      continue;
    }
    const std::int32_t k = ++lngFrameCount;
    slots.Load(k);
    Surface* slot = slots.Item(k);
    if (!slot && k > kMaxSlotIndex) {
      // No slot can exist past the index's range: the count stops at the last one made.
      --lngFrameCount;
      break;
    }
    if (slot) slot->SetVisible(true);
    if (!slot) continue;
    frame_of(segment);
    read_disposal(*piece, segment, *slot);
    load_picture(*slot);
    if (piece->final && slot->GetPicture().Handle() == 0) {
      slots.Unload(k);
      --lngFrameCount;
      break;
    }
    read_delay(*piece, segment, *slot);
    place(*piece, segment, k, *slot);
  }

  return lngFrameCount;
}

}  // namespace rk::control
