// GifBuilder writes GIF files for tests, well-formed or deliberately broken.
//
//   std::vector<std::uint8_t> gif =
//       GifBuilder()
//           .Screen(4, 4)                                  // logical screen (and background index)
//           .GlobalPalette({0x000000, 0xFF0000, 0x00FF00}) // 0xRRGGBB; padded to a power of two
//           .Loop(0)                                       // NETSCAPE2.0 loop count, 0 = forever
//           .Comment("made by a test")
//           .Frame({.disposal = 2, .delay = 150, .transparent = 3, .left = 0, .top = 0,
//                   .width = 2, .height = 2, .indices = {0, 1, 2, 3}})
//           .Build();
//
// Header and screen:
//   Version("87a")            the signature's version, "89a" unless set
//   Screen(w, h, bg = 0)      logical screen width, height and background colour index
//   GlobalPalette(colours)    global colour table; without it the file has none
// Blocks, written in the order they are added:
//   Frame(GifFrame)           graphic control extension (unless .graphic_control = false), image
//                             descriptor, optional local table, LZW data; see GifFrame below
//   Loop(count)               NETSCAPE2.0 application extension
//   Comment(text)             comment extension
//   Extension(label, blocks)  any extension with the given sub-blocks
//   Raw(bytes)                bytes as they are, at this point of the file
// End of the file:
//   Trailer(false)            leave out the trailer byte
//   AfterTrailer(bytes)       bytes written after the trailer
//   TruncateTo(n)             cut the finished file to its first n bytes
// Build(&layout) also reports where each part of the file starts (GifLayout), so tests can cut a
// file at a chosen point.
//
// The LZW encoder is the plain textbook one: it emits a clear code first, whenever its table is
// full at code 4095 (unless told to keep going with the full table) and every
// .clear_every codes if asked, and an end code last. Code widths follow the decoder's rule, so
// any code list written through .codes reaches the decoder with the width it expects.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace rk::control::test_support {

struct GifFrame {
  // Graphic control extension.
  int disposal = 0;
  int delay = 0;         // hundredths of a second
  int transparent = -1;  // colour index, -1 for none
  bool user_input = false;
  bool graphic_control = true;  // false: no graphic control extension before this frame
  // Image descriptor.
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> indices = {};  // row by row from the top; any count (extra, missing)
  bool interlaced = false;                 // indices stay in display order; the builder reorders
  std::vector<std::uint32_t> local_palette = {};  // 0xRRGGBB; empty: no local table
  // LZW data.
  int code_size = -1;  // minimum code size; -1: smallest that holds the palette, at least 2
  bool clear_when_full = true;  // false: keep coding with a frozen full table
  int clear_every = 0;          // also emit a clear code after this many codes (0: never)
  bool end_code = true;         // false: no end code after the last pixel
  std::vector<int> codes = {};  // when set, written instead of encoding the indices
  int sub_block_size = 255;
};

// Byte offsets in a built file; npos where a part is absent.
struct GifLayout {
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);
  struct Frame {
    std::size_t graphic_control = npos;
    std::size_t descriptor = npos;  // the ',' separator
    std::size_t local_palette = npos;
    std::size_t code_size = npos;  // the minimum code size byte; sub-blocks follow
    std::size_t end = npos;        // just after the block terminator
  };
  std::size_t global_palette = npos;
  std::vector<Frame> frames;
  std::size_t trailer = npos;
};

class GifBuilder {
 public:
  GifBuilder& Version(std::string version) {
    version_ = std::move(version);
    return *this;
  }
  GifBuilder& Screen(int width, int height, int background = 0) {
    screen_width_ = width;
    screen_height_ = height;
    background_ = background;
    return *this;
  }
  GifBuilder& GlobalPalette(std::vector<std::uint32_t> colours) {
    global_palette_ = std::move(colours);
    has_global_palette_ = true;
    return *this;
  }
  GifBuilder& Frame(GifFrame frame) {
    blocks_.emplace_back(std::move(frame));
    return *this;
  }
  GifBuilder& Loop(int count) {
    return Extension(0xFF, {{'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'},
                            {1, Low(count), High(count)}});
  }
  GifBuilder& Comment(const std::string& text) {
    std::vector<std::vector<std::uint8_t>> sub_blocks;
    for (std::size_t i = 0; i < text.size(); i += 255) {
      const std::string part = text.substr(i, 255);
      sub_blocks.emplace_back(part.begin(), part.end());
    }
    return Extension(0xFE, std::move(sub_blocks));
  }
  GifBuilder& Extension(std::uint8_t label, std::vector<std::vector<std::uint8_t>> sub_blocks) {
    std::vector<std::uint8_t> bytes = {0x21, label};
    for (const auto& block : sub_blocks) {
      bytes.push_back(static_cast<std::uint8_t>(block.size()));
      bytes.insert(bytes.end(), block.begin(), block.end());
    }
    bytes.push_back(0);
    blocks_.emplace_back(std::move(bytes));
    return *this;
  }
  GifBuilder& Raw(std::vector<std::uint8_t> bytes) {
    blocks_.emplace_back(std::move(bytes));
    return *this;
  }
  GifBuilder& Trailer(bool write) {
    trailer_ = write;
    return *this;
  }
  GifBuilder& AfterTrailer(std::vector<std::uint8_t> bytes) {
    after_trailer_ = std::move(bytes);
    return *this;
  }
  GifBuilder& TruncateTo(std::size_t size) {
    truncate_to_ = size;
    return *this;
  }

  std::vector<std::uint8_t> Build(GifLayout* layout = nullptr) const {
    GifLayout positions;
    std::vector<std::uint8_t> out;
    // Byte by byte: inserting the version as a range trips a false array-bounds warning in g++ 12.
    for (const char c : "GIF" + version_) out.push_back(static_cast<std::uint8_t>(c));
    PutWord(out, screen_width_);
    PutWord(out, screen_height_);
    const int global_bits = has_global_palette_ ? TableBits(global_palette_.size()) : 0;
    out.push_back(has_global_palette_ ? static_cast<std::uint8_t>(0x80 | 0x70 | (global_bits - 1))
                                      : 0x70);
    out.push_back(static_cast<std::uint8_t>(background_));
    out.push_back(0);  // pixel aspect ratio
    if (has_global_palette_) {
      positions.global_palette = out.size();
      PutPalette(out, global_palette_, global_bits);
    }
    for (const auto& block : blocks_) {
      if (const auto* frame = std::get_if<GifFrame>(&block)) {
        positions.frames.push_back(PutFrame(out, *frame, global_bits));
      } else {
        const auto& bytes = std::get<std::vector<std::uint8_t>>(block);
        out.insert(out.end(), bytes.begin(), bytes.end());
      }
    }
    if (trailer_) {
      positions.trailer = out.size();
      out.push_back(0x3B);
    }
    out.insert(out.end(), after_trailer_.begin(), after_trailer_.end());
    if (truncate_to_ < out.size()) out.resize(truncate_to_);
    if (layout != nullptr) *layout = positions;
    return out;
  }

  // The LZW data of one frame without its code size byte and sub-block framing; none for code
  // sizes above 11.
  static std::vector<std::uint8_t> EncodeLzw(const GifFrame& frame, int code_size) {
    if (code_size > 11) return {};  // no code fits in 12 bits
    CodeWriter writer(code_size);
    if (!frame.codes.empty()) {
      for (int code : frame.codes) writer.Put(code);
      return writer.Finish();
    }
    const int clear = 1 << code_size;
    const int end = clear + 1;
    const int literal_mask = clear - 1;
    std::unordered_map<std::uint32_t, int> table;
    int next_code = end + 1;
    int codes_since_clear = 0;
    auto restart = [&] {
      writer.Put(clear);
      table.clear();
      next_code = end + 1;
      codes_since_clear = 0;
    };
    restart();
    int prefix = -1;
    for (std::uint8_t index : DisplayToStreamOrder(frame)) {
      const int pixel = index & literal_mask;
      if (prefix < 0) {
        prefix = pixel;
        continue;
      }
      const std::uint32_t key = static_cast<std::uint32_t>(prefix) << 8 | pixel;
      if (auto found = table.find(key); found != table.end()) {
        prefix = found->second;
        continue;
      }
      writer.Put(prefix);
      ++codes_since_clear;
      if (frame.clear_every > 0 && codes_since_clear >= frame.clear_every) {
        restart();
      } else if (next_code < kMaxCodes) {
        table.emplace(key, next_code++);
      } else if (frame.clear_when_full) {
        restart();
      }
      prefix = pixel;
    }
    if (prefix >= 0) writer.Put(prefix);
    if (frame.end_code) writer.Put(end);
    return writer.Finish();
  }

  static int DefaultCodeSize(const GifFrame& frame, int global_bits) {
    if (frame.code_size >= 0) return frame.code_size;
    const int bits =
        frame.local_palette.empty() ? global_bits : TableBits(frame.local_palette.size());
    return bits < 2 ? 2 : bits;
  }

 private:
  static constexpr int kMaxCodes = 4096;

  // Writes codes least significant bit first, widening them as the decoder will.
  class CodeWriter {
   public:
    explicit CodeWriter(int code_size)
        : code_size_(code_size), clear_(1 << code_size), end_(clear_ + 1) {
      Reset();
    }
    void Put(int code) {
      bits_ |= static_cast<std::uint64_t>(code & ((1 << width_) - 1)) << bit_count_;
      bit_count_ += width_;
      while (bit_count_ >= 8) {
        bytes_.push_back(static_cast<std::uint8_t>(bits_));
        bits_ >>= 8;
        bit_count_ -= 8;
      }
      if (code == clear_) {
        Reset();
        return;
      }
      if (code == end_) return;
      if (!first_after_clear_ && next_free_ < kMaxCodes) ++next_free_;
      first_after_clear_ = false;
      if (next_free_ >= (1 << width_) && width_ < 12) ++width_;
    }
    std::vector<std::uint8_t> Finish() {
      if (bit_count_ > 0) bytes_.push_back(static_cast<std::uint8_t>(bits_));
      bits_ = 0;
      bit_count_ = 0;
      return std::move(bytes_);
    }

   private:
    void Reset() {
      width_ = code_size_ + 1;
      next_free_ = end_ + 1;
      first_after_clear_ = true;
    }
    int code_size_, clear_, end_;
    int width_ = 0;
    int next_free_ = 0;
    bool first_after_clear_ = true;
    std::uint64_t bits_ = 0;
    int bit_count_ = 0;
    std::vector<std::uint8_t> bytes_;
  };

  static std::uint8_t Low(int value) { return static_cast<std::uint8_t>(value & 0xFF); }
  static std::uint8_t High(int value) { return static_cast<std::uint8_t>((value >> 8) & 0xFF); }
  static void PutWord(std::vector<std::uint8_t>& out, int value) {
    out.push_back(Low(value));
    out.push_back(High(value));
  }
  // Bits of the smallest table (2 to 256 entries) that holds `count` colours.
  static int TableBits(std::size_t count) {
    int bits = 1;
    while (bits < 8 && (std::size_t{1} << bits) < count) ++bits;
    return bits;
  }
  static void PutPalette(std::vector<std::uint8_t>& out, const std::vector<std::uint32_t>& colours,
                         int bits) {
    for (std::size_t i = 0; i < (std::size_t{1} << bits); ++i) {
      const std::uint32_t rgb = i < colours.size() ? colours[i] : 0;
      out.push_back(static_cast<std::uint8_t>(rgb >> 16));
      out.push_back(static_cast<std::uint8_t>(rgb >> 8));
      out.push_back(static_cast<std::uint8_t>(rgb));
    }
  }
  // Interlaced images store rows 0, 8, 16.. then 4, 12.. then 2, 6.. then 1, 3..
  static std::vector<std::uint8_t> DisplayToStreamOrder(const GifFrame& frame) {
    if (!frame.interlaced || frame.width <= 0) return frame.indices;
    std::vector<std::uint8_t> stream;
    stream.reserve(frame.indices.size());
    const std::size_t width = static_cast<std::size_t>(frame.width);
    const std::size_t rows = (frame.indices.size() + width - 1) / width;
    for (auto [first, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}}) {
      for (std::size_t row = first; row < rows; row += step) {
        const std::size_t begin = row * width;
        const std::size_t end = std::min(begin + width, frame.indices.size());
        stream.insert(stream.end(), frame.indices.begin() + begin, frame.indices.begin() + end);
      }
    }
    return stream;
  }

  GifLayout::Frame PutFrame(std::vector<std::uint8_t>& out, const GifFrame& frame,
                            int global_bits) const {
    GifLayout::Frame at;
    if (frame.graphic_control) {
      at.graphic_control = out.size();
      const int packed =
          (frame.disposal & 7) << 2 | (frame.user_input ? 2 : 0) | (frame.transparent >= 0 ? 1 : 0);
      out.insert(
          out.end(),
          {0x21, 0xF9, 4, static_cast<std::uint8_t>(packed), Low(frame.delay), High(frame.delay),
           static_cast<std::uint8_t>(frame.transparent >= 0 ? frame.transparent : 0), 0});
    }
    at.descriptor = out.size();
    out.push_back(0x2C);
    PutWord(out, frame.left);
    PutWord(out, frame.top);
    PutWord(out, frame.width);
    PutWord(out, frame.height);
    const bool local = !frame.local_palette.empty();
    const int local_bits = local ? TableBits(frame.local_palette.size()) : 0;
    out.push_back(static_cast<std::uint8_t>((local ? 0x80 | (local_bits - 1) : 0) |
                                            (frame.interlaced ? 0x40 : 0)));
    if (local) {
      at.local_palette = out.size();
      PutPalette(out, frame.local_palette, local_bits);
    }
    at.code_size = out.size();
    const int code_size = DefaultCodeSize(frame, global_bits);
    out.push_back(static_cast<std::uint8_t>(code_size));
    const std::vector<std::uint8_t> data = EncodeLzw(frame, code_size);
    const std::size_t block = frame.sub_block_size > 0 ? frame.sub_block_size : 255;
    for (std::size_t i = 0; i < data.size(); i += block) {
      const std::size_t n = std::min(block, data.size() - i);
      out.push_back(static_cast<std::uint8_t>(n));
      out.insert(out.end(), data.begin() + i, data.begin() + i + n);
    }
    out.push_back(0);
    at.end = out.size();
    return at;
  }

  std::string version_ = "89a";
  int screen_width_ = 0;
  int screen_height_ = 0;
  int background_ = 0;
  bool has_global_palette_ = false;
  std::vector<std::uint32_t> global_palette_;
  std::vector<std::variant<GifFrame, std::vector<std::uint8_t>>> blocks_;
  bool trailer_ = true;
  std::vector<std::uint8_t> after_trailer_;
  std::size_t truncate_to_ = static_cast<std::size_t>(-1);
};

}  // namespace rk::control::test_support
