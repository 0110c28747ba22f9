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
#include "control/pictures/gif_lzw.h"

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

template <class Bytes>
std::optional<std::uint16_t> ReadLittleEndian16(Bytes& bytes, std::size_t offset) {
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
template <class Bytes>
void SkipSubBlocks(Bytes& data, std::size_t at, Block& block) {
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

template <class Bytes>
Block ReadBlock(Bytes& data, std::size_t at) {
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

namespace {

// How far one step of the byte search reads ahead.
constexpr std::size_t kSearchRun = 64 * 1024;

std::optional<std::size_t> FindGifMarker(GifFileWindow& data, std::size_t from) {
  std::size_t at = from + 2;
  while (at < data.size()) {
    const std::span<const std::uint8_t> run =
        data.Bytes(at, std::min(data.size(), at + kSearchRun));
    const void* hit = std::memchr(run.data(), 0xF9, run.size());
    if (!hit) {
      at += run.size();
      continue;
    }
    at += static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - run.data());
    if (data[at - 1] == 0x21 && data[at - 2] == 0x00) return at - 2;
    ++at;
  }
  return std::nullopt;
}

// Room a piece's buffer keeps behind it: the trailer and the LZW decoder's padding.
constexpr std::size_t kPieceRoom = 1 + gif::kLzwInputPadding;
// The first read of a file, before any piece has shown how long pieces are.
constexpr std::size_t kFirstRead = 16 * 1024;

}  // namespace

GifFileWindow::GifFileWindow(std::span<const std::uint8_t> data)
    : size_(data.size()), bytes_(data.data()), filled_(data.size()) {}

GifFileWindow::GifFileWindow(std::size_t file_size, Reader reader)
    : size_(file_size), reader_(std::move(reader)) {}

void GifFileWindow::Fill(std::size_t from, std::size_t to) {
  if (!reader_ || from < begin_ || to > size_) throw ReadFailed();
  const std::size_t read_from = begin_ + filled_;
  // A piece is read in one go where it is about as long as the one before; one that is longer
  // grows by half of what is read, so that a long piece takes few reads.
  const std::size_t ahead = last_piece_ > 0 ? last_piece_ + last_piece_ / 4 + 256 : kFirstRead;
  const std::size_t read_to = std::min(size_, std::max(to, read_from + std::max(ahead, filled_ / 2)));
  buffer_.Resize(read_to - begin_ + kPieceRoom);
  bytes_ = buffer_.data();
  const std::span<std::uint8_t> into(buffer_.data() + filled_, read_to - read_from);
  const std::optional<std::size_t> read = reader_(read_from, into);
  if (!read || *read != into.size()) throw ReadFailed();
  filled_ = read_to - begin_;
}

GifFrameBody GifFileWindow::TakePiece(std::size_t start, std::size_t end,
                                      std::span<const std::uint8_t> trailer) {
  const std::span<const std::uint8_t> piece = Bytes(start, end);
  GifFrameBody body;
  body.length = piece.size() + trailer.size();
  if (!reader_) {
    body.bytes = ByteBuffer(body.length + gif::kLzwInputPadding);
    std::copy(piece.begin(), piece.end(), body.bytes.data());
  } else {
    // The buffer goes with the piece; what was read past it starts the next one.
    const std::size_t past = begin_ + filled_ - end;
    ByteBuffer next(past);
    std::copy_n(bytes_ + (end - begin_), past, next.data());
    body.bytes = std::move(buffer_);
    if (start > begin_) std::memmove(body.bytes.data(), body.bytes.data() + (start - begin_), piece.size());
    body.bytes.Resize(body.length + gif::kLzwInputPadding);
    buffer_ = std::move(next);
    bytes_ = buffer_.data();
    begin_ = end;
    filled_ = past;
    last_piece_ = piece.size();
  }
  std::copy(trailer.begin(), trailer.end(), body.bytes.data() + piece.size());
  return body;
}

std::size_t GifHeaderBlockLength(std::span<const std::uint8_t> data) {
  return GifHeaderBlockLength(data, data.size());
}

std::size_t GifHeaderBlockLength(std::span<const std::uint8_t> data, std::size_t length) {
  // Without byte 10 the colour-table test cannot be made, and its size exponent stays 0.
  const bool has_colour_table = length <= kPackedOffset || (data[kPackedOffset] & kColourTableFlag);
  const std::size_t exponent =
      length > kPackedOffset ? data[kPackedOffset] & kColourTableSizeMask : 0;
  const std::size_t header_length =
      kScreenDescriptorEnd + (has_colour_table ? 3 * (std::size_t{2} << exponent) : 0);
  return std::min(header_length, length);
}

GifPieceCutter::GifPieceCutter(GifFileWindow& data, std::size_t header_length)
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
    piece_.end = std::max(piece_.start, data_.size() == 0 ? 0 : data_.size() - 1);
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

namespace {

// What a piece says of its frame, read before the piece is decoded (which rewrites it).
struct PieceTiming {
  std::optional<std::int16_t> disposal;
  // The delay in hundredths of a second; nullopt keeps the one read before.
  std::optional<std::int32_t> delay;
  bool starts_with_control = false;
  // The image's place, where the piece says it.
  std::optional<std::uint16_t> left, top;
};

// An image the walk found without a graphic control extension before it has no timing of its
// own: disposal 0 and delay 0. Any other piece is read at the fixed offsets. Where the walk saw no
// descriptor, the place is read as it always was.
PieceTiming ReadTiming(const GifPiece& piece, std::span<const std::uint8_t> segment) {
  PieceTiming timing;
  timing.starts_with_control = StartsWithGraphicControl(segment);
  if (!timing.starts_with_control && piece.image) {
    timing.disposal = 0;
    timing.delay = 0;
  } else {
    if (segment.size() > kSegmentPacked) {
      timing.disposal = static_cast<std::int16_t>((segment[kSegmentPacked] & kDisposalMask) >> 2);
    }
    if (auto delay = ReadLittleEndian16(segment, kSegmentDelay)) timing.delay = *delay;
  }
  if (piece.image) {
    timing.left = piece.image->left;
    timing.top = piece.image->top;
  } else {
    const std::size_t left_at = PositionOffset(segment);
    timing.left = ReadLittleEndian16(segment, left_at);
    timing.top = ReadLittleEndian16(segment, left_at + (kSegmentTop - kSegmentLeft));
  }
  return timing;
}

}  // namespace

std::int32_t ctlRKAnimate::LoadGifFrames(const std::string& file_name, SlotArray& slots) {
  SplitterFiles& files = platform_.files;
  const ModuleValues& module = modRKAnimate();
  walk_.reset();
  lngFrameCount = 0;
  if (file_name.empty() || !NamesAFile(file_name) || !files.FileExists(file_name)) return 0;

  for (std::int32_t i = 1, count = slots.Count(); i < count; ++i) slots.Unload(i);

  auto walk = std::make_unique<FrameWalk>(
      LoadBudget(kMaxLoadPixels, kMaxKeptDecodedPixels, loading_.kept_frame_bytes));
  walk->name = file_name;
  std::optional<FileIdentity> identity;
  try {
    identity = files.IdentifyFile(file_name);
    if (!identity) return 0;  // unreadable: as an empty file, no "GIF"
    walk->identity = *identity;
    if (loading_.whole_file_at_load) {
      // Read whole and walked to the end here, as loads once were.
      walk->whole = ByteBuffer(static_cast<std::size_t>(identity->size));
      const std::optional<std::size_t> read =
          files.ReadFileAt(file_name, *identity, 0, {walk->whole.data(), walk->whole.size()});
      if (!read || *read != walk->whole.size()) return 0;
      walk->window = std::make_unique<GifFileWindow>(
          std::span<const std::uint8_t>(walk->whole.data(), walk->whole.size()));
    } else {
      walk->window = std::make_unique<GifFileWindow>(
          static_cast<std::size_t>(identity->size),
          [&files, name = file_name, id = *identity](std::uint64_t offset,
                                                     std::span<std::uint8_t> into) {
            return files.ReadFileAt(name, id, offset, into);
          });
    }
    GifFileWindow& window = *walk->window;
    const std::size_t header_length = GifHeaderBlockLength(
        window.Bytes(0, std::min(window.size(), kPackedOffset + 1)), window.size());
    const std::span<const std::uint8_t> header = window.Bytes(0, header_length);
    walk->header.assign(header.begin(), header.end());
  } catch (const GifFileWindow::ReadFailed&) {
    return 0;
  } catch (const std::bad_alloc&) {
    return 0;  // out of memory reading the file: the read fails, as for an unreadable file
  }
  const std::vector<std::uint8_t>& header = walk->header;
  if (header.size() < 3 || std::memcmp(header.data(), "GIF", 3) != 0) return 0;
  if (auto width = ReadLittleEndian16(header, kWidthOffset)) lngGifWidth = *width;
  if (auto height = ReadLittleEndian16(header, kHeightOffset)) lngGifHeight = *height;

  const std::string& trailer = module.strGifTrailer.empty() ? ";" : module.strGifTrailer;
  walk->trailer.assign(trailer.begin(), trailer.end());
  walk->cutter = std::make_unique<GifPieceCutter>(*walk->window, header.size());
  walk_ = std::move(walk);
  // Frame 1, and whether a second one follows: the rest is walked as the frames come up.
  WalkTo(loading_.whole_file_at_load ? kMaxSlotIndex + 1 : 2);
  return lngFrameCount;
}

void ctlRKAnimate::WalkTo(std::int64_t count) {
  while (walk_ && !walk_->ended && lngFrameCount < count) {
    try {
      WalkNextPiece();
    } catch (const GifFileWindow::ReadFailed&) {
      // The file is not the one loaded any more, or cannot be read: it ends here.
      walk_->ended = true;
    } catch (const std::bad_alloc&) {
      walk_->ended = true;  // no memory to read the next piece: the file ends here too
    }
  }
}

void ctlRKAnimate::WalkNextPiece() {
  FrameWalk& walk = *walk_;
  SlotArray& slots = *Image1;
  const std::optional<GifPiece> piece = walk.cutter->Next();
  if (!piece) {
    walk.ended = true;
    return;
  }
  // Read before its slot is made, so that a piece that cannot be read leaves no slot behind.
  GifFrameBody body = walk.window->TakePiece(piece->start, piece->end, walk.trailer);
  std::int32_t k = 1;
  if (!piece->leading) {
    k = ++lngFrameCount;
    slots.Load(k);
    Surface* slot = slots.Item(k);
    if (!slot && k > kMaxSlotIndex) {
      // No slot can exist past the index's range: the count stops at the last one made.
      --lngFrameCount;
      walk.ended = true;
      return;
    }
    if (slot) slot->SetVisible(true);
    if (!slot) {
      if (piece->final) walk.ended = true;
      return;
    }
  } else if (!slots.Load(1)) {
    return;
  }
  Surface& slot = *slots.Item(k);
  const PieceTiming timing =
      ReadTiming(*piece, std::span<const std::uint8_t>(body.bytes.data(),
                                                       body.length - walk.trailer.size()));
  const auto read_delay = [&] {
    if (timing.delay) walk.delay_ms = *timing.delay * 10;
    walk.delay_ms = std::clamp(walk.delay_ms, 1, kMaxDelayMs);
    slot.Tag = std::to_string(walk.delay_ms);
  };
  // Each slot stands at its own image's place; where the walk saw no descriptor the first slot
  // stays at the origin.
  const auto place = [&] {
    if (k == 1 && !piece->image) return;
    if (timing.left) slot.SetLeft(*timing.left);
    if (timing.top) slot.SetTop(*timing.top);
  };
  if (piece->leading) {
    slot.SetVisible(true);
    slot.Tag = kFirstSegmentDelayTag;
    // A first piece that is a frame of its own keeps its own delay and disposal.
    if (timing.starts_with_control) {
      if (timing.disposal) slot.DrawStyle = *timing.disposal;
      read_delay();
    }
    place();
    LoadPieceIntoSlot(k, *piece, std::move(body));
    if (slot.GetPicture().Handle() != 0) {
      lngFrameCount = 1;
    } else {
      slots.Unload(1);
    }
    return;
  }
  if (timing.disposal) slot.DrawStyle = *timing.disposal;
  LoadPieceIntoSlot(k, *piece, std::move(body));
  if (piece->final && slot.GetPicture().Handle() == 0) {
    slots.Unload(k);
    --lngFrameCount;
    walk.ended = true;
    return;
  }
  if (piece->final) walk.ended = true;
  read_delay();
  place();
}

void ctlRKAnimate::LoadPieceIntoSlot(std::int32_t k, const GifPiece& piece, GifFrameBody body) {
  FrameWalk& walk = *walk_;
  Surface& slot = *Image1->Item(k);
  try {
    std::optional<Picture> picture = platform_.pictures.LoadFramePicture(
        walk.header, std::move(body), walk.budget.PixelsLeft(), walk.budget.DecodedPixelsLeft());
    if (!picture && walk.budget.Refund([this](std::int32_t frame) { return MeasuredGiven(frame); })) {
      // Tried again against what the frames charged at their bound really give.
      picture = platform_.pictures.LoadFramePicture(walk.header, ReadPiece(piece.start, piece.end),
                                                    walk.budget.PixelsLeft(),
                                                    walk.budget.DecodedPixelsLeft());
    }
    if (!picture || !slot.SetPicture(*picture)) return;
    const std::shared_ptr<DecodedImage> image = picture->SharedImage();
    if (!image) return;
    // Pictures kept decoded count what they will keep once first drawn.
    walk.budget.Charge(k, image->StoredPixels(), image->CountIsBound(),
                       image->KeepsFirstDecode() ? image->StoredPixels() : image->ReadablePixels());
    if (image->CountIsBound()) walk.at_bound[k] = image;
    if (walk.budget.Keep(image->KeptBytes())) return;
    // Past what the load keeps: only the picture's outline stays, and its data is read again
    // from the file whenever it is drawn.
    auto outline = std::make_shared<DecodedImage>(image->Outline());
    slot.SetPicture(Picture(outline));
    walk.at_bound.erase(k);
    walk.kept_out[k] = {piece.start, piece.end, std::move(outline)};
  } catch (const std::bad_alloc&) {
    // Out of memory decoding this piece: the step fails and the slot keeps no picture.
  } catch (const GifFileWindow::ReadFailed&) {
    // The piece could not be read again to be tried against the refunded budget: likewise.
  }
}

GifFrameBody ctlRKAnimate::ReadPiece(std::size_t start, std::size_t end) {
  FrameWalk& walk = *walk_;
  if (!walk.whole.empty()) {
    GifFileWindow whole(std::span<const std::uint8_t>(walk.whole.data(), walk.whole.size()));
    return whole.TakePiece(start, end, walk.trailer);
  }
  GifFrameBody body;
  body.length = end - start + walk.trailer.size();
  body.bytes = ByteBuffer(body.length + gif::kLzwInputPadding);
  const std::optional<std::size_t> read = platform_.files.ReadFileAt(
      walk.name, walk.identity, start, {body.bytes.data(), end - start});
  if (!read || *read != end - start) throw GifFileWindow::ReadFailed();
  std::copy(walk.trailer.begin(), walk.trailer.end(), body.bytes.data() + (end - start));
  return body;
}

std::optional<Picture> ctlRKAnimate::ReadKeptOutPicture(std::int32_t k) {
  if (!walk_) return std::nullopt;
  const auto it = walk_->kept_out.find(k);
  if (it == walk_->kept_out.end()) return std::nullopt;
  try {
    return platform_.pictures.LoadFramePicture(
        walk_->header, ReadPiece(it->second.start, it->second.end), kMaxPicturePixels, 0);
  } catch (const GifFileWindow::ReadFailed&) {
  } catch (const std::bad_alloc&) {
  }
  return std::nullopt;  // it shows as a frame without a picture
}

void ctlRKAnimate::LearnFromReadPicture(std::int32_t k, const DecodedImage& read) {
  if (!walk_) return;
  const auto it = walk_->kept_out.find(k);
  if (it != walk_->kept_out.end()) it->second.outline->LearnCountFrom(read);
}

std::optional<std::size_t> ctlRKAnimate::MeasuredGiven(std::int32_t k) {
  if (const auto kept = walk_->at_bound.find(k); kept != walk_->at_bound.end()) {
    return kept->second->MeasurePixels();
  }
  if (!walk_->kept_out.contains(k)) return std::nullopt;
  std::optional<Picture> read = ReadKeptOutPicture(k);
  const std::shared_ptr<DecodedImage> image = read ? read->SharedImage() : nullptr;
  if (!image) return std::nullopt;
  const std::size_t measured = image->MeasurePixels();
  LearnFromReadPicture(k, *image);
  return measured;
}

std::int64_t ctlRKAnimate::MeasuredFramePixels(std::int32_t k) {
  const Surface* slot = Slots().Item(k);
  const DecodedImage* image = slot ? slot->GetPicture().Image() : nullptr;
  if (!image) return 0;
  if (image->CountIsBound() && walk_) MeasuredGiven(k);
  return static_cast<std::int64_t>(image->StoredPixels());
}

std::int32_t ctlRKAnimate::FrameCount() {
  WalkTo(kMaxSlotIndex + 1);
  return lngFrameCount;
}

const SlotArray& ctlRKAnimate::Slots() {
  WalkTo(kMaxSlotIndex + 1);
  return *Image1;
}

}  // namespace rk::control
