// Helpers of the frame splitter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace rk::control {

// Offset of the first 00 21 F9 at or after `from`, or nullopt.
std::optional<std::size_t> FindGifMarker(std::span<const std::uint8_t> data, std::size_t from);

// Length of the header block: the header, the logical screen descriptor and the global colour
// table, or the whole file when it ends first. A file too short to say whether it has a table
// counts as having one of two colours.
std::size_t GifHeaderBlockLength(std::span<const std::uint8_t> data);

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

// Cuts a GIF file into runs, one at a time, so that a flood of tiny frames costs no list. Runs
// follow the header block and tile the file. A run begins where a frame does: at its graphic
// control extension, or, for an image without one, just past the image before it. The cutter
// finds those places by walking the blocks and skipping their data, so a 00 21 F9 inside image
// data, a comment or a colour table cuts nothing. Where the walk cannot go on (a block cut short,
// a byte that begins no block) the rest is cut at every 00 21 F9, as a file that cannot be walked
// always was. Nothing is cut after the trailer.
class GifPieceCutter {
 public:
  // `header_length`: the header block's length (GifHeaderBlockLength).
  GifPieceCutter(std::span<const std::uint8_t> data, std::size_t header_length);

  // The next run, or nullopt after the final one.
  std::optional<GifPiece> Next();

 private:
  // Where the run being cut ends, found by the walk or else the byte search; nullopt when
  // nothing follows it.
  std::optional<std::size_t> FindCut();

  std::span<const std::uint8_t> data_;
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

}  // namespace rk::control
