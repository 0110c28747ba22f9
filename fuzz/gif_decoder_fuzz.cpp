// Fuzz target for the picture decoders: any bytes through both the GIF and the BMP decoder. Besides
// crashes and sanitizer reports it checks what every caller relies on: a decoded image has
// width * height pixels, within the size cap, each opaque or transparent.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "control/platform/picture.h"

namespace {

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
  for (std::uint32_t pixel : image.pixels) {
    const std::uint32_t alpha = pixel >> 24;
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
