// How the frame splitter reads a GIF file and cuts it into the pieces it loads as frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "control/pictures/load_budget.h"
#include "control/platform/splitter_files.h"


namespace rk::control {

// Offset of the first 00 21 F9 at or after `from`, or nullopt.
std::optional<std::size_t> FindGifMarker(std::span<const std::uint8_t> data, std::size_t from);

// Length of the header block: the header, the logical screen descriptor and the global colour
// table, or the whole file when it ends first. A file too short to say whether it has a table
// counts as having one of two colours.
std::size_t GifHeaderBlockLength(std::span<const std::uint8_t> data);
// The same for a file of `length` bytes whose first bytes, up to byte 10, are `start`.
std::size_t GifHeaderBlockLength(std::span<const std::uint8_t> start, std::size_t length);

// Where an image lies on the logical screen.
struct GifImagePosition {
  std::uint16_t left = 0;
  std::uint16_t top = 0;
  bool operator==(const GifImagePosition&) const = default;
};

// One run D[start, end) of a GIF file, which the splitter loads as one frame.
struct GifPiece {
  std::size_t start = 0;
  std::size_t end = 0;
  // The run before the first cut: a loop block, say, or a first frame.
  bool leading = false;
  // The last run; it leaves out the file's last byte, normally the trailer.
  bool final = false;
  // Where the walk read the run's image descriptor; nothing where the byte search cut.
  std::optional<GifImagePosition> image;
  bool operator==(const GifPiece&) const = default;
};

// The bytes of a GIF file as the walk reaches them. Over bytes already in memory it only shows
// them; over a file it reads them in runs, as far as asked, into one buffer that starts where the
// piece being cut starts, so that a piece is read once, into the buffer it is kept in.
class GifFileWindow {
 public:
  // Thrown when the file can no longer be read: the walk ends there.
  struct ReadFailed {};
  // Reads bytes from an offset of the file: how many were read, nullopt on failure.
  using Reader = std::function<std::optional<std::size_t>(std::uint64_t offset,
                                                          std::span<std::uint8_t> into)>;

  // Bytes in memory, which must outlive the window.
  explicit GifFileWindow(std::span<const std::uint8_t> data);
  // A file of `file_size` bytes read through `reader`.
  GifFileWindow(std::size_t file_size, Reader reader);

  std::size_t size() const { return size_; }
  // The byte at `at`, read first if need be. Throws ReadFailed.
  std::uint8_t operator[](std::size_t at) {
    if (at < begin_ || at - begin_ >= filled_) Fill(at, at + 1);
    return bytes_[at - begin_];
  }
  // Bytes [from, to), read first if need be. Throws ReadFailed.
  std::span<const std::uint8_t> Bytes(std::size_t from, std::size_t to) {
    if (from < begin_ || to - begin_ > filled_) Fill(from, to);
    return {bytes_ + (from - begin_), to - from};
  }
  // The piece [start, end) followed by `trailer`, in a buffer of its own with room for the LZW
  // decoder's padding; nothing before `end` is needed again. Throws ReadFailed and
  // std::bad_alloc.
  GifFrameBody TakePiece(std::size_t start, std::size_t end, std::span<const std::uint8_t> trailer);

 private:
  // Makes bytes [from, to) readable.
  void Fill(std::size_t from, std::size_t to);

  std::size_t size_ = 0;
  Reader reader_;
  ByteBuffer buffer_;         // read from the file: bytes [begin_, begin_ + filled_)
  const std::uint8_t* bytes_ = nullptr;
  std::size_t begin_ = 0;
  std::size_t filled_ = 0;
  std::size_t last_piece_ = 0;  // the length of the piece taken last, to size the next read
};

// Cuts a GIF file into runs, one at a time, so that a flood of tiny frames costs no list. Runs
// follow the header block and tile the file. A run begins where a frame does: at its graphic
// control extension, or, for an image without one, just past the image before it. The cutter
// finds those places by walking the blocks and skipping their data, so a 00 21 F9 inside image
// data, a comment or a colour table cuts nothing. Where the walk cannot go on (a block cut short,
// a byte that begins no block) the rest is cut at every 00 21 F9, as a file that cannot be walked
// always was. Nothing is cut after the trailer. It reads no further than the run it cuts needs.
class GifPieceCutter {
 public:
  // `header_length`: the header block's length (GifHeaderBlockLength).
  GifPieceCutter(GifFileWindow& data, std::size_t header_length);

  // The next run, or nullopt after the final one. Throws what the window throws.
  std::optional<GifPiece> Next();

 private:
  // Where the run being cut ends, found by the walk or else the byte search; nullopt when
  // nothing follows it.
  std::optional<std::size_t> FindCut();

  GifFileWindow& data_;
  GifPiece piece_;
  bool first_ = true;
  bool done_ = false;
  std::size_t walk_at_;
  // Just past the last image walked: where a frame without a graphic control extension begins.
  std::size_t after_image_;
  bool control_since_image_ = false;
  bool walk_ended_ = false;
  // Where the walk stopped on something it cannot walk; the byte search goes on from there.
  std::optional<std::size_t> search_from_;
};

// A loaded file as the walk through it stands: how far it has cut, and what the load may still
// decode and keep. Frames are made as the walk reaches them.
struct FrameWalk {
  explicit FrameWalk(LoadBudget load_budget) : budget(std::move(load_budget)) {}

  std::string name;
  FileIdentity identity;
  ByteBuffer whole;  // the whole file, where it was read whole at the load
  std::vector<std::uint8_t> header;  // the header block
  std::vector<std::uint8_t> trailer;
  std::unique_ptr<GifFileWindow> window;
  std::unique_ptr<GifPieceCutter> cutter;
  LoadBudget budget;
  // The delay read last: a piece too short for a delay keeps it.
  std::int32_t delay_ms = 0;
  // A frame whose picture is not kept: its piece of the file and the outline its slot shows.
  struct KeptOut {
    std::size_t start = 0;
    std::size_t end = 0;
    std::shared_ptr<DecodedImage> outline;
  };
  std::map<std::int32_t, KeptOut> kept_out;
  // The kept pictures whose count is the bound of what their data gives, to be measured.
  std::map<std::int32_t, std::shared_ptr<DecodedImage>> at_bound;
  bool ended = false;
};

}  // namespace rk::control
