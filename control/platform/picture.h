// Pictures as the control holds them: decoded images, their compact storage, a reader of rows.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace rk::control {

// Largest picture or surface, in pixels: no file can make the control allocate more than
// 4 bytes times this for one image.
#ifdef RK_FUZZING_PICTURE_PIXELS
// Fuzzing builds lower the cap, so that every input runs in a few milliseconds.
inline constexpr std::int64_t kMaxPicturePixels = RK_FUZZING_PICTURE_PIXELS;
#else
inline constexpr std::int64_t kMaxPicturePixels = 64LL * 1024 * 1024;
#endif

// Bytes taken with malloc, not zeroed before they are filled, so that a buffer can grow or shrink
// in place where the allocator allows.
class ByteBuffer {
 public:
  ByteBuffer() = default;
  // Throws std::bad_alloc.
  explicit ByteBuffer(std::size_t size) { Resize(size); }
  ByteBuffer(ByteBuffer&& other) noexcept
      : bytes_(std::exchange(other.bytes_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  ByteBuffer& operator=(ByteBuffer&& other) noexcept {
    if (this != &other) {
      std::free(bytes_);
      bytes_ = std::exchange(other.bytes_, nullptr);
      size_ = std::exchange(other.size_, 0);
    }
    return *this;
  }
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;
  ~ByteBuffer() { std::free(bytes_); }

  // Keeps the first bytes, as many as both sizes hold. Throws std::bad_alloc.
  void Resize(std::size_t size) {
    void* resized = std::realloc(bytes_, std::max<std::size_t>(size, 1));
    if (resized == nullptr) throw std::bad_alloc();
    bytes_ = static_cast<std::uint8_t*>(resized);
    size_ = size;
  }
  std::uint8_t* data() { return bytes_; }
  const std::uint8_t* data() const { return bytes_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

 private:
  std::uint8_t* bytes_ = nullptr;
  std::size_t size_ = 0;
};

// A frame's bytes behind the file's header block, in a buffer the decoder may rewrite: it joins the
// image data's sub-blocks in place and keeps the buffer as the picture's data. `bytes` holds
// `length` bytes and room for the LZW decoder's padding behind them.
struct GifFrameBody {
  ByteBuffer bytes;
  std::size_t length = 0;
};

// Rows of a picture or a surface: `count` rows from row `top`.
struct RowRun {
  std::int32_t top = 0;
  std::int32_t count = 0;
};

// A picture: a true-colour one's pixels, or a GIF image's indices and colours (or, compressed, the
// image data they decode from). Pixels read as 0xAABBGGRR, row by row from the top; alpha is 0xFF
// (opaque) or 0 (transparent).
struct DecodedImage {
  DecodedImage() = default;
  // A true-colour picture.
  DecodedImage(std::int32_t w, std::int32_t h, std::vector<std::uint32_t> all = {})
      : width(w), height(h), pixels(std::move(all)) {}

  std::int32_t width = 0;
  std::int32_t height = 0;
  // A true-colour picture (BMP): every pixel.
  std::vector<std::uint32_t> pixels;
  // An indexed picture (GIF), when `pixels` is empty: the first `stored` indices in the order the
  // file sent them (interlaced rows pass by pass). Every pixel after them is transparent, so a
  // file that stops early costs only what it gave. An index past `colours` is opaque black. A
  // compressed picture's `stored` may be its size, a bound of what its data gives (`bound`),
  // until the data is measured or first decoded: then it learns what the data gives and keeps
  // it, so that drawing works only on the rows the data reaches. A compressed picture marked
  // `decode_once` keeps the indices its first decode gives in place of its data, so that a small
  // animation is decoded once, where it is first drawn. Learning changes no pixel, and a picture
  // is only read and learned on the thread of the control that holds it.
  mutable std::unique_ptr<std::uint8_t[]> indices;
  mutable std::size_t stored = 0;
  mutable bool bound = false;
  mutable bool decode_once = false;
  std::vector<std::uint32_t> colours;
  bool interlaced = false;
  // The image data as the file gave it (sub-blocks joined, then zero padding) and its minimum
  // code size: a compressed picture keeps these instead of its indices (see Compress).
  mutable ByteBuffer codes;
  int min_code_size = 0;

  bool Indexed() const { return pixels.empty(); }
  bool Compressed() const { return Indexed() && stored > 0 && !indices; }
  // Pixels the picture gives: decoded, or to be decoded again from its data.
  std::size_t StoredPixels() const { return Indexed() ? stored : pixels.size(); }
  // Pixels that can be read now; a compressed picture reads as transparent until expanded.
  std::size_t ReadablePixels() const { return Indexed() ? (indices ? stored : 0) : pixels.size(); }
  // Where row y starts among the stored pixels.
  std::size_t RowStart(std::int32_t y) const;
  // The rows that hold a stored pixel, as runs from the top: every other row is transparent.
  // One run from the top unless the image is interlaced and its data stops in an early pass.
  std::vector<RowRun> RowsReached() const;
  // Every pixel (for tests and tools).
  std::vector<std::uint32_t> Expanded() const;
};
inline constexpr std::uint32_t kOpaque = 0xFF000000;

inline std::size_t DecodedImage::RowStart(std::int32_t y) const {
  const auto row_size = static_cast<std::size_t>(width);
  if (!interlaced) return static_cast<std::size_t>(y) * row_size;
  // Rows 0, 8, 16.. come first, then 4, 12.., then 2, 6.., then the odd ones.
  const std::size_t first_pass = static_cast<std::size_t>(height + 7) / 8;
  const std::size_t second_pass = static_cast<std::size_t>(height + 3) / 8;
  const std::size_t third_pass = static_cast<std::size_t>(height + 1) / 4;
  const auto row = static_cast<std::size_t>(y);
  std::size_t sent;
  if (row % 8 == 0) {
    sent = row / 8;
  } else if (row % 8 == 4) {
    sent = first_pass + row / 8;
  } else if (row % 4 == 2) {
    sent = first_pass + second_pass + row / 4;
  } else {
    sent = first_pass + second_pass + third_pass + row / 2;
  }
  return sent * row_size;
}

inline std::vector<RowRun> DecodedImage::RowsReached() const {
  std::vector<RowRun> runs;
  if (width <= 0 || height <= 0) return runs;
  const auto row_size = static_cast<std::size_t>(width);
  const std::size_t sent =
      Indexed() ? std::min((stored + row_size - 1) / row_size, static_cast<std::size_t>(height))
                : static_cast<std::size_t>(height);
  if (!interlaced || sent == static_cast<std::size_t>(height)) {
    if (sent > 0) runs.push_back({0, static_cast<std::int32_t>(sent)});
    return runs;
  }
  // Rows go pass by pass: rows 0, 8, 16.., then 4, 12.., then 2, 6.., then 1, 3..
  std::vector<bool> reached(static_cast<std::size_t>(height), false);
  std::size_t left = sent;
  for (const auto& [first, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}}) {
    for (std::int32_t row = first; row < height && left > 0; row += step, --left) {
      reached[static_cast<std::size_t>(row)] = true;
    }
  }
  for (std::int32_t row = 0; row < height; ++row) {
    if (!reached[static_cast<std::size_t>(row)]) continue;
    if (!runs.empty() && runs.back().top + runs.back().count == row) {
      ++runs.back().count;
    } else {
      runs.push_back({row, 1});
    }
  }
  return runs;
}

// A GIF picture in the smaller of its two forms: without its indices, which are decoded again
// whenever it is shown (a frame then costs about what the file gave for it), or, when its data is
// no smaller than they are, with its indices and without the data, so that no frame costs more
// than its picture at one byte a pixel to draw again. Anything else stays as it is.
DecodedImage Compress(DecodedImage image);
// The picture ready to read: a compressed one decoded again (which may throw std::bad_alloc),
// any other as it is. A compressed picture whose count is a bound learns the real one; one marked
// `decode_once` keeps its indices from then on and is returned itself.
std::shared_ptr<const DecodedImage> Expand(const std::shared_ptr<const DecodedImage>& image);
// The pixels the picture gives: a compressed picture whose count is a bound measures its data
// (without decoding it) and learns the real count.
std::size_t MeasuredPixels(const DecodedImage& image);

// Reads rows of a picture through a map of its pixel values: `map` takes a pixel (0 where none is
// stored) to the value wanted. For an indexed picture it runs once per palette entry, not once
// per pixel.
template <class Map>
class MappedRows {
 public:
  MappedRows(const DecodedImage& image, Map map) : image_(image), map_(map), missing_(map(0)) {
    if (!image.Indexed()) return;
    const std::size_t known = std::min(image.colours.size(), lookup_.size());
    for (std::size_t i = 0; i < known; ++i) lookup_[i] = map(image.colours[i]);
    std::fill(lookup_.begin() + static_cast<std::ptrdiff_t>(known), lookup_.end(), map(kOpaque));
  }
  // Columns [x, x + count) of row y, all within the picture, into `out` (32-bit words).
  template <typename Word>
  void Read(std::int32_t y, std::int32_t x, std::int32_t count, Word* out) const {
    static_assert(sizeof(Word) == sizeof(std::uint32_t));
    const std::size_t start = image_.RowStart(y) + static_cast<std::size_t>(x);
    const std::size_t stored = image_.ReadablePixels();
    const std::size_t have =
        start >= stored ? 0 : std::min(static_cast<std::size_t>(count), stored - start);
    if (have > 0 && image_.Indexed()) {
      const std::uint8_t* in = image_.indices.get() + start;
      for (std::size_t i = 0; i < have; ++i) out[i] = lookup_[in[i]];
    } else if (have > 0) {
      const std::uint32_t* in = image_.pixels.data() + start;
      for (std::size_t i = 0; i < have; ++i) out[i] = map_(in[i]);
    }
    std::fill(out + have, out + count, static_cast<Word>(missing_));
  }

 private:
  const DecodedImage& image_;
  Map map_;
  std::uint32_t missing_;
  std::array<std::uint32_t, 256> lookup_{};
};

// A loaded picture. Handle() is 0 when no image was decoded.
class Picture {
 public:
  Picture() = default;
  explicit Picture(std::shared_ptr<const DecodedImage> image) : image_(std::move(image)) {}
  std::uintptr_t Handle() const {
    return image_ ? reinterpret_cast<std::uintptr_t>(image_.get()) : 0;
  }
  const DecodedImage* Image() const { return image_.get(); }
  const std::shared_ptr<const DecodedImage>& SharedImage() const { return image_; }
  std::size_t StoredPixels() const { return image_ ? image_->StoredPixels() : 0; }
  std::int32_t Width() const { return image_ ? image_->width : 0; }
  std::int32_t Height() const { return image_ ? image_->height : 0; }

 private:
  std::shared_ptr<const DecodedImage> image_;
};

}  // namespace rk::control
