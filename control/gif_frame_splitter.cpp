// The frame splitter: it cuts a GIF file at every 00 21 F9 (a block terminator followed by a
// graphic control extension) and lets the picture loader decode each piece, framed by the file's
// own header block and a trailer, as a single-image GIF. It never walks the block structure; it
// reads only these fixed offsets:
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
#include <new>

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
constexpr std::size_t kDescriptorLeft = 1;
constexpr std::size_t kDescriptorTop = 3;
constexpr std::uint8_t kDisposalMask = 0x1C;
constexpr std::int32_t kMaxDelayMs = 65535;
constexpr const char kFirstSegmentDelayTag[] = "10";

// Attempts at a frame-file name before the splitter gives up on a folder.
constexpr int kFrameFileAttempts = 8;

std::optional<std::uint16_t> ReadLittleEndian16(std::span<const std::uint8_t> bytes,
                                                std::size_t offset) {
  if (offset + 2 > bytes.size()) return std::nullopt;
  return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

bool StartsWithGraphicControl(std::span<const std::uint8_t> segment) {
  return segment.size() >= 2 && segment[0] == 0x21 && segment[1] == 0xF9;
}

// The offset just past the sub-blocks that start at `at` (each a size byte and that many bytes,
// ended by a size of 0); nullopt when the segment ends first.
std::optional<std::size_t> SkipSubBlocks(std::span<const std::uint8_t> segment, std::size_t at) {
  while (at < segment.size()) {
    const std::size_t size = segment[at++];
    if (size == 0) return at;
    at += size;
  }
  return std::nullopt;
}

// Where the frame's image position lies in its segment: offset 9 (left) and 11 (top) when an
// image separator follows the graphic control extension at once, as it nearly always does;
// otherwise behind the extension blocks in between, if the segment holds such a descriptor.
std::size_t PositionOffset(std::span<const std::uint8_t> segment) {
  constexpr std::size_t kFixed = kSegmentLeft;
  if (!StartsWithGraphicControl(segment) || segment.size() <= kSegmentAfterControl ||
      segment[kSegmentAfterControl] == kImageSeparator) {
    return kFixed;
  }
  std::optional<std::size_t> at = SkipSubBlocks(segment, 2);
  while (at && *at < segment.size() && segment[*at] == kExtensionIntroducer) {
    at = SkipSubBlocks(segment, *at + 2);
  }
  if (!at || *at + kDescriptorTop + 2 > segment.size() || segment[*at] != kImageSeparator) {
    return kFixed;
  }
  return *at + kDescriptorLeft;
}

}  // namespace

void AppendBackslash(std::string& path, char separator) {
  std::string trimmed = path;
  while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
  if (trimmed.empty() || trimmed.back() != separator) path = trimmed + separator;
}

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

std::optional<std::string> ctlRKAnimate::MakeTempName(std::string folder, const std::string& prefix,
                                                      const std::string& extension) {
  SplitterFiles& files = platform_.files;
  if (folder.empty()) {
    const std::optional<std::string> current = files.CurrentDirectory();
    if (!current) return std::nullopt;
    folder = *current;
    AppendBackslash(folder, files.Separator());
  }
  std::optional<std::string> name = files.CreateUniqueEmptyFile(folder, prefix);
  if (!name) return std::nullopt;
  files.RemoveFile(*name);
  if (!extension.empty() && name->size() >= 3) name->replace(name->size() - 3, 3, extension);
  return name;
}

std::int32_t ctlRKAnimate::LoadGifFrames(const std::string& file_name, SlotArray& slots) {
  SplitterFiles& files = platform_.files;
  ModuleValues& module = modRKAnimate();
  lngFrameCount = 0;
  if (file_name.empty() || !NamesAFile(file_name) || !files.FileExists(file_name)) return 0;

  if (std::optional<std::string> folder = files.LibraryFolder()) {
    AppendBackslash(*folder, files.Separator());
    module.strAppPath = *folder;
  }
  for (std::int32_t i = 1, count = slots.Count(); i < count; ++i) slots.Unload(i);

  std::vector<std::uint8_t> data;
  try {
    data = files.ReadWholeFile(file_name).value_or(std::vector<std::uint8_t>());
  } catch (const std::bad_alloc&) {
    // Out of memory reading the file: the read fails, as for an unreadable file.
  }
  const std::span<const std::uint8_t> d(data);
  const std::size_t length = d.size();

  // Without byte 10 the colour-table test cannot be made, and its size exponent stays 0.
  const bool has_colour_table = length <= kPackedOffset || (d[kPackedOffset] & kColourTableFlag);
  const std::size_t exponent = length > kPackedOffset ? d[kPackedOffset] & kColourTableSizeMask : 0;
  const std::size_t header_length =
      kScreenDescriptorEnd + (has_colour_table ? 3 * (std::size_t{2} << exponent) : 0);
  const std::span<const std::uint8_t> header = d.first(std::min(header_length, length));
  if (header.size() < 3 || std::memcmp(header.data(), "GIF", 3) != 0) return 0;
  if (auto width = ReadLittleEndian16(d, kWidthOffset)) lngGifWidth = *width;
  if (auto height = ReadLittleEndian16(d, kHeightOffset)) lngGifHeight = *height;

  // The frame file, which holds exactly the current piece: an unnamed file in the library's
  // folder or, where that cannot be written, in the user's temporary folder, so that nothing is
  // left behind however the load ends and no name can be taken first. Where the system makes no
  // unnamed file, a named one, created new and removed at the end of the load.
  std::unique_ptr<FrameFile> frame_file;
  std::optional<std::string> named_frame_file;
  // A named frame file goes at the end of the load, however the load ends.
  struct FrameFileRemoval {
    SplitterFiles& files;
    std::unique_ptr<FrameFile>& file;
    std::optional<std::string>& name;
    ~FrameFileRemoval() {
      if (!file) return;
      file.reset();
      if (name) files.RemoveFile(*name);
    }
  } frame_file_removal{files, frame_file, named_frame_file};
  std::vector<std::string> places;
  for (const std::optional<std::string>& folder :
       {std::optional<std::string>(module.strAppPath), files.TempFolder()}) {
    if (!folder) continue;
    places.push_back(*folder);
    if (!places.back().empty()) AppendBackslash(places.back(), files.Separator());
  }
  for (const std::string& place : places) {
    if (!place.empty()) frame_file = files.CreateUnnamedFrameFile(place);
    if (frame_file) break;
  }
  for (std::size_t i = 0; i < places.size() && !frame_file; ++i) {
    for (int attempt = 0; attempt < kFrameFileAttempts && !frame_file; ++attempt) {
      const std::optional<std::string> name =
          MakeTempName(places[i], std::string("p\0", 2), "GIF");
      if (!name) break;
      frame_file = files.CreateFrameFile(*name);
      if (frame_file) named_frame_file = name;
    }
  }
  const std::string trailer = module.strGifTrailer.empty() ? ";" : module.strGifTrailer;
  std::vector<std::uint8_t> frame_bytes;
  const auto write_frame = [&](std::span<const std::uint8_t> segment) {
    frame_bytes.assign(header.begin(), header.end());
    frame_bytes.insert(frame_bytes.end(), segment.begin(), segment.end());
    frame_bytes.insert(frame_bytes.end(), trailer.begin(), trailer.end());
    if (frame_file) frame_file->Rewrite(frame_bytes);
  };
  // What is left of the load's pixel budget.
  std::int64_t pixels_left = kMaxLoadPixels;
  const auto load_picture = [&](Surface& slot) {
    if (!frame_file) return;  // no file: the slot keeps the template's empty picture
    try {
      std::optional<Picture> picture =
          platform_.pictures.LoadFramePicture(*frame_file, pixels_left);
      if (picture && slot.SetPicture(*picture)) {
        pixels_left -= static_cast<std::int64_t>(picture->StoredPixels());
      }
    } catch (const std::bad_alloc&) {
      // Out of memory decoding this piece: the step fails and the slot keeps no picture.
    }
  };

  // Pieces after the first run from one marker's 21 byte to the next one's; the last runs to the
  // file's end, leaving out its final byte (normally the trailer).
  struct Piece {
    std::size_t start = 0;
    std::size_t end = 0;
    bool final = false;
  };
  const std::size_t last = length > 0 ? length - 1 : 0;
  const auto next_piece = [&](const Piece& piece) -> std::optional<Piece> {
    if (piece.final) return std::nullopt;
    if (std::optional<std::size_t> marker = FindGifMarker(d, piece.end + 1)) {
      return Piece{piece.end, *marker + 1, false};
    }
    return Piece{piece.end, std::max(piece.end, last), true};
  };
  std::int32_t delay_ms = 0;
  const auto read_disposal = [](std::span<const std::uint8_t> segment, Surface& slot) {
    if (segment.size() > kSegmentPacked) {
      slot.DrawStyle = static_cast<std::int16_t>((segment[kSegmentPacked] & kDisposalMask) >> 2);
    }
  };
  // A piece too short for a delay keeps the one read before it.
  const auto read_delay = [&](std::span<const std::uint8_t> segment, Surface& slot) {
    if (auto delay = ReadLittleEndian16(segment, kSegmentDelay)) delay_ms = *delay * 10;
    delay_ms = std::clamp(delay_ms, 1, kMaxDelayMs);
    slot.Tag = std::to_string(delay_ms);
  };

  std::optional<Piece> piece;
  if (const std::optional<std::size_t> marker = FindGifMarker(d, header.size())) {
    const std::size_t boundary = *marker + 1;
    const std::span<const std::uint8_t> first = d.subspan(header.size(), boundary - header.size());
    write_frame(first);
    if (slots.Load(1)) {
      Surface& slot = *slots.Item(1);
      slot.SetVisible(true);
      slot.Tag = kFirstSegmentDelayTag;
      // A first piece that is a frame of its own keeps its own delay and disposal.
      if (StartsWithGraphicControl(first)) {
        read_disposal(first, slot);
        read_delay(first, slot);
      }
      load_picture(slot);
      if (slot.GetPicture().Handle() != 0) {
        lngFrameCount = 1;
      } else {
        slots.Unload(1);
      }
    }
    piece = next_piece(Piece{header.size(), boundary, false});
  } else {
    piece = Piece{header.size(), std::max(header.size(), last), true};
  }

  for (; piece; piece = next_piece(*piece)) {
    const std::span<const std::uint8_t> segment =
        d.subspan(piece->start, piece->end - piece->start);
    const std::int32_t k = ++lngFrameCount;
    slots.Load(k);
    Surface* slot = slots.Item(k);
    if (!slot && k > kMaxSlotIndex) {
      // No slot can exist past the index's range: the count stops at the last one made.
      --lngFrameCount;
      break;
    }
    if (slot) slot->SetVisible(true);
    write_frame(segment);
    if (!slot) continue;
    read_disposal(segment, *slot);
    load_picture(*slot);
    if (piece->final && slot->GetPicture().Handle() == 0) {
      slots.Unload(k);
      --lngFrameCount;
      break;
    }
    read_delay(segment, *slot);
    if (k > 1) {
      const Surface* first_slot = slots.Item(1);
      const std::size_t left_at = PositionOffset(segment);
      const std::size_t top_at = left_at + (kSegmentTop - kSegmentLeft);
      if (auto left = ReadLittleEndian16(segment, left_at)) {
        slot->SetLeft((first_slot ? first_slot->Left() : 0) + *left);
      }
      if (auto top = ReadLittleEndian16(segment, top_at)) {
        slot->SetTop((first_slot ? first_slot->Top() : 0) + *top);
      }
    }
  }

  return lngFrameCount;
}

}  // namespace rk::control
