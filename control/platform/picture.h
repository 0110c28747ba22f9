// Decoded pictures and the picture loader: a file in, a picture out, or a failure.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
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

// Pixels are 0xAABBGGRR, row by row from the top; alpha is 0xFF (opaque) or 0 (transparent).
struct RgbaImage {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint32_t> pixels;
};
inline constexpr std::uint32_t kOpaque = 0xFF000000;

enum class DecodeStatus {
  kOk,
  kNotRecognised,  // not a GIF (or BMP) at all
  kNoImage,        // a valid start, but no image in it
  kTooLarge,       // over kMaxPicturePixels
  kMalformed,      // broken beyond what can be shown
};

struct DecodeResult {
  DecodeStatus status = DecodeStatus::kNotRecognised;
  RgbaImage image;
};

// The first image of a GIF at its own width and height. Bytes after the trailer are ignored.
DecodeResult DecodeGifFirstImage(std::span<const std::uint8_t> data);
// A Windows bitmap file (BMP), for background pictures.
DecodeResult DecodeBmp(std::span<const std::uint8_t> data);

// A loaded picture. Handle() is 0 when no image was decoded.
class Picture {
 public:
  Picture() = default;
  explicit Picture(std::shared_ptr<const RgbaImage> image) : image_(std::move(image)) {}
  std::uintptr_t Handle() const {
    return image_ ? reinterpret_cast<std::uintptr_t>(image_.get()) : 0;
  }
  const RgbaImage* Image() const { return image_.get(); }
  const std::shared_ptr<const RgbaImage>& SharedImage() const { return image_; }

 private:
  std::shared_ptr<const RgbaImage> image_;
};

}  // namespace rk::control
