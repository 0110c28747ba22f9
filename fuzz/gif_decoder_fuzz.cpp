// Fuzz target for the picture decoders: any bytes through both the GIF and the BMP decoder. Besides
// crashes and sanitizer reports it checks what every caller relies on: a decoded image has
// width * height pixels, within the size cap, each opaque or transparent.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "control/platform/picture.h"

namespace {

constexpr std::size_t kPixelsCheckedInFull = std::size_t{1} << 20;

void Check(const rk::control::DecodeResult& result) {
  using rk::control::DecodeStatus;
  const rk::control::RgbaImage& image = result.image;
  if (result.status != DecodeStatus::kOk) {
    if (!image.pixels.empty()) std::abort();
    return;
  }
  if (image.width <= 0 || image.height <= 0) std::abort();
  const std::int64_t count = std::int64_t{image.width} * image.height;
  if (count > rk::control::kMaxPicturePixels || std::int64_t(image.pixels.size()) != count) {
    std::abort();
  }
  // Every pixel of small images; a sample of large ones, which would otherwise slow fuzzing down.
  const std::size_t step = image.pixels.size() <= kPixelsCheckedInFull ? 1 : 4093;
  for (std::size_t i = 0; i < image.pixels.size(); i += step) {
    const std::uint32_t alpha = image.pixels[i] >> 24;
    if (alpha != 0 && alpha != 0xFF) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  Check(rk::control::DecodeGifFirstImage(bytes));
  Check(rk::control::DecodeBmp(bytes));
  return 0;
}
