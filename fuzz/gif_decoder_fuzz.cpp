// Fuzz target for the picture decoders: any bytes through both the GIF and the BMP decoder. Besides
// crashes and sanitizer reports it checks what every caller relies on: a decoded image has
// width * height pixels (stored or transparent), within the size cap, each opaque or transparent,
// and that a GIF image kept compressed, or loaded as pictures keep it, decodes again to the same
// pixels.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "control/pictures/picture_decoders.h"

namespace {

constexpr std::int32_t kRowsCheckedInFull = 1024;
constexpr std::int64_t kPixelsComparedInFull = 1 << 20;  // larger images would slow fuzzing down

void Check(const rk::control::DecodeResult& result) {
  using rk::control::DecodeStatus;
  const rk::control::DecodedImage& image = result.image;
  if (result.status != DecodeStatus::kOk) {
    if (image.StoredPixels() != 0) std::abort();
    return;
  }
  if (image.width <= 0 || image.height <= 0) std::abort();
  const std::int64_t count = std::int64_t{image.width} * image.height;
  if (count > rk::control::kMaxPicturePixels) std::abort();
  if (image.Indexed() ? std::int64_t(image.stored) > count || (image.stored > 0 && !image.indices)
                      : std::int64_t(image.pixels.size()) != count) {
    std::abort();
  }
  // Every row of small images; a sample of large ones, which would otherwise slow fuzzing down.
  const rk::control::MappedRows rows(image, [](std::uint32_t pixel) { return pixel; });
  std::vector<std::uint32_t> row(static_cast<std::size_t>(image.width));
  const std::int32_t step = image.height <= kRowsCheckedInFull ? 1 : 97;
  for (std::int32_t y = 0; y < image.height; y += step) {
    rows.Read(y, 0, image.width, row.data());
    for (const std::uint32_t pixel : row) {
      if (pixel >> 24 != 0 && pixel >> 24 != 0xFF) std::abort();
    }
  }
}

// A GIF image kept compressed decodes again to exactly the indices it first gave.
void CheckCompressed(rk::control::DecodeResult result) {
  if (result.status != rk::control::DecodeStatus::kOk || !result.image.indices) return;
  const std::size_t stored = result.image.stored;
  const std::vector<std::uint8_t> first(result.image.indices.get(),
                                        result.image.indices.get() + stored);
  const auto expanded = rk::control::Expand(std::make_shared<const rk::control::DecodedImage>(
      rk::control::Compress(std::move(result.image))));
  if (expanded->stored != stored ||
      (stored > 0 && !std::equal(first.begin(), first.end(), expanded->indices.get()))) {
    std::abort();
  }
}

// Loaded as a picture keeps it, the image shows the pixels it shows decoded.
void CheckAsKept(std::span<const std::uint8_t> bytes) {
  using rk::control::DecodeGifFirstImage;
  rk::control::DecodeResult decoded = DecodeGifFirstImage(bytes);
  rk::control::DecodeResult as_kept =
      DecodeGifFirstImage(bytes, rk::control::kMaxPicturePixels, rk::control::GifPixels::kAsKept);
  if (decoded.status != as_kept.status) std::abort();
  if (decoded.status != rk::control::DecodeStatus::kOk) return;
  if (std::int64_t{decoded.image.width} * decoded.image.height > kPixelsComparedInFull) return;
  const auto loaded = rk::control::Expand(std::make_shared<const rk::control::DecodedImage>(
      rk::control::Compress(std::move(as_kept.image))));
  if (loaded->Expanded() != decoded.image.Expanded()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  Check(rk::control::DecodeGifFirstImage(bytes));
  CheckCompressed(rk::control::DecodeGifFirstImage(bytes));
  CheckAsKept(bytes);
  Check(rk::control::DecodeBmp(bytes));
  return 0;
}
