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

inline constexpr std::uint32_t kOpaque = 0xFF000000;

// A picture, which owns what it is kept as: a true-colour picture's pixels, or a GIF image's
// colours with its indices or the image data they decode from. Pixels read as 0xAABBGGRR, row by
// row from the top; alpha is 0xFF (opaque) or 0 (transparent).
//
// An indexed picture stores its first `StoredPixels()` indices in the order the file sent them
// (interlaced rows pass by pass); every pixel after them is transparent, so a file that stops
// early costs only what it gave. An index past the colours is opaque black. A picture kept as its
// data may count its size, the bound of what the data gives, until it learns the real count by
// measuring the data or by its first decoding; from then on drawing works only on the rows the
// data reaches. Learning changes no pixel.
class DecodedImage {
 public:
  DecodedImage() = default;
  // A true-colour picture: every pixel, or none.
  DecodedImage(std::int32_t width, std::int32_t height, std::vector<std::uint32_t> pixels = {})
      : width_(width), height_(height), pixels_(std::move(pixels)) {}
  // An indexed picture of these colours, with nothing stored yet.
  static DecodedImage Indexed(std::int32_t width, std::int32_t height,
                              std::vector<std::uint32_t> colours, bool interlaced) {
    DecodedImage image(width, height);
    image.colours_ = std::move(colours);
    image.interlaced_ = interlaced;
    return image;
  }
  DecodedImage(DecodedImage&&) = default;
  DecodedImage& operator=(DecodedImage&&) = default;

  // An indexed picture stores the first `count` indices it decoded.
  void StoreIndices(std::unique_ptr<std::uint8_t[]> indices, std::size_t count) {
    indices_ = std::move(indices);
    stored_ = count;
    count_is_bound_ = false;
  }
  // An indexed picture keeps the image data it decodes from: the sub-blocks joined, then the LZW
  // decoder's zero padding. Without indices it gives `count` pixels, or at most that many where
  // `count_is_bound`; `keep_first_decode` keeps the indices its first decoding gives.
  void KeepData(ByteBuffer codes, int min_code_size, std::size_t count, bool count_is_bound,
                bool keep_first_decode) {
    codes_ = std::move(codes);
    min_code_size_ = min_code_size;
    if (!indices_) {
      stored_ = count;
      count_is_bound_ = count_is_bound;
      keep_first_decode_ = keep_first_decode;
    }
  }
  // The picture's size, colours and count without its data or indices: what a frame keeps when
  // its data is read again from the file whenever it is drawn. It draws nothing by itself.
  DecodedImage Outline() const {
    DecodedImage outline(width_, height_);
    outline.interlaced_ = interlaced_;
    outline.stored_ = StoredPixels();
    outline.count_is_bound_ = count_is_bound_;
    return outline;
  }

  std::int32_t Width() const { return width_; }
  std::int32_t Height() const { return height_; }
  bool Interlaced() const { return interlaced_; }
  bool Indexed() const { return pixels_.empty(); }
  const std::vector<std::uint32_t>& Colours() const { return colours_; }
  // A true-colour picture's pixels; an indexed one's stored indices (nullptr while kept as data).
  const std::uint32_t* Pixels() const { return pixels_.data(); }
  const std::uint8_t* Indices() const { return indices_.get(); }
  const std::vector<std::uint32_t>& AllPixels() const { return pixels_; }
  // Pixels the picture gives: decoded, or to be decoded from its data (at most, while the count
  // is a bound).
  std::size_t StoredPixels() const { return Indexed() ? stored_ : pixels_.size(); }
  // Pixels that can be read now; a picture kept as its data reads as transparent until decoded.
  std::size_t ReadablePixels() const { return Indexed() ? (indices_ ? stored_ : 0) : pixels_.size(); }
  bool CountIsBound() const { return count_is_bound_; }
  bool KeepsFirstDecode() const { return keep_first_decode_; }
  bool HoldsData() const { return !codes_.empty(); }
  // Bytes of data it keeps, the decoder's padding included.
  std::size_t DataBytes() const { return codes_.size(); }
  // Bytes it keeps of what it is kept as: data, indices and pixels.
  std::size_t KeptBytes() const {
    return codes_.size() + (indices_ ? stored_ : 0) + pixels_.size() * sizeof(std::uint32_t);
  }
  // Where row y starts among the stored pixels.
  std::size_t RowStart(std::int32_t y) const;
  // The rows that hold a stored pixel, as runs from the top: every other row is transparent.
  // One run from the top unless the image is interlaced and its data stops in an early pass.
  std::vector<RowRun> RowsReached() const;
  // Every pixel (for tests and tools).
  std::vector<std::uint32_t> Expanded() const;

  // Keeps the smaller of its data and its indices: without its indices, which are decoded again
  // whenever it is shown (a frame then costs about what the file gave for it), or, when its data
  // is no smaller than they are, with its indices and without the data, so that no frame costs
  // more than its picture at one byte a pixel to draw again.
  void KeepSmallerOfDataAndIndices();
  // The pixels its data gives, measured without decoding where the count is a bound (which it
  // then learns), else the count it has.
  std::size_t MeasurePixels();
  // Learns the count a copy of it read again from its file learned by being decoded.
  void LearnCountFrom(const DecodedImage& copy);
  // The picture ready to read rows from: one kept as its data is decoded (which may throw
  // std::bad_alloc) and learns its count; it keeps the indices where it keeps its first decode,
  // and is returned itself, else a copy holding them is. Any other picture is returned as it is.
  static std::shared_ptr<const DecodedImage> DecodeForDrawing(
      const std::shared_ptr<DecodedImage>& image);

 private:
  // Learns what its data gives; data no smaller than that is worth less than the indices it
  // gives, which it then keeps instead.
  void LearnCount(std::size_t count);
  // Decodes its data for good: from then on it keeps its indices in place of its data.
  void DecodeDataForGood();
  // The data without the padding.
  std::span<const std::uint8_t> CodeBytes() const;

  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  std::vector<std::uint32_t> pixels_;
  std::vector<std::uint32_t> colours_;
  bool interlaced_ = false;
  std::unique_ptr<std::uint8_t[]> indices_;
  std::size_t stored_ = 0;
  bool count_is_bound_ = false;
  bool keep_first_decode_ = false;
  ByteBuffer codes_;
  int min_code_size_ = 0;
};

inline std::size_t DecodedImage::RowStart(std::int32_t y) const {
  const auto row_size = static_cast<std::size_t>(width_);
  if (!interlaced_) return static_cast<std::size_t>(y) * row_size;
  // Rows 0, 8, 16.. come first, then 4, 12.., then 2, 6.., then the odd ones.
  const std::size_t first_pass = static_cast<std::size_t>(height_ + 7) / 8;
  const std::size_t second_pass = static_cast<std::size_t>(height_ + 3) / 8;
  const std::size_t third_pass = static_cast<std::size_t>(height_ + 1) / 4;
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

// Reads rows of a picture through a map of its pixel values: `map` takes a pixel (0 where none is
// stored) to the value wanted. For an indexed picture it runs once per palette entry, not once
// per pixel.
template <class Map>
class MappedRows {
 public:
  MappedRows(const DecodedImage& image, Map map) : image_(image), map_(map), missing_(map(0)) {
    if (!image.Indexed()) return;
    const std::size_t known = std::min(image.Colours().size(), lookup_.size());
    for (std::size_t i = 0; i < known; ++i) lookup_[i] = map(image.Colours()[i]);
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
      const std::uint8_t* in = image_.Indices() + start;
      for (std::size_t i = 0; i < have; ++i) out[i] = lookup_[in[i]];
    } else if (have > 0) {
      const std::uint32_t* in = image_.Pixels() + start;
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

// A loaded picture, shared by the surfaces that show it. Handle() is 0 when no image was decoded.
class Picture {
 public:
  Picture() = default;
  explicit Picture(std::shared_ptr<DecodedImage> image) : image_(std::move(image)) {}
  std::uintptr_t Handle() const {
    return image_ ? reinterpret_cast<std::uintptr_t>(image_.get()) : 0;
  }
  const DecodedImage* Image() const { return image_.get(); }
  std::size_t StoredPixels() const { return image_ ? image_->StoredPixels() : 0; }
  std::int32_t Width() const { return image_ ? image_->Width() : 0; }
  std::int32_t Height() const { return image_ ? image_->Height() : 0; }
  // The image, to learn what its data gives: for the picture's owner, not for those shown it.
  const std::shared_ptr<DecodedImage>& SharedImage() { return image_; }
  // The picture ready to read rows from (DecodedImage::DecodeForDrawing).
  std::shared_ptr<const DecodedImage> DecodeForDrawing() {
    return DecodedImage::DecodeForDrawing(image_);
  }

 private:
  std::shared_ptr<DecodedImage> image_;
};

}  // namespace rk::control
