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
  if (image.Width() <= 0 || image.Height() <= 0) std::abort();
  const std::int64_t count = std::int64_t{image.Width()} * image.Height();
  if (count > rk::control::kMaxPicturePixels) std::abort();
  if (image.Indexed() ? std::int64_t(image.StoredPixels()) > count ||
                            (image.StoredPixels() > 0 && !image.Indices())
                      : std::int64_t(image.AllPixels().size()) != count) {
    std::abort();
  }
  // Every row of small images; a sample of large ones, which would otherwise slow fuzzing down.
  const rk::control::MappedRows rows(image, [](std::uint32_t pixel) { return pixel; });
  std::vector<std::uint32_t> row(static_cast<std::size_t>(image.Width()));
  const std::int32_t step = image.Height() <= kRowsCheckedInFull ? 1 : 97;
  for (std::int32_t y = 0; y < image.Height(); y += step) {
    rows.Read(y, 0, image.Width(), row.data());
    for (const std::uint32_t pixel : row) {
      if (pixel >> 24 != 0 && pixel >> 24 != 0xFF) std::abort();
    }
  }
}

// A GIF image kept compressed decodes again to exactly the indices it first gave.
void CheckCompressed(rk::control::DecodeResult result) {
  if (result.status != rk::control::DecodeStatus::kOk || !result.image.Indices()) return;
  const std::size_t stored = result.image.StoredPixels();
  const std::vector<std::uint8_t> first(result.image.Indices(), result.image.Indices() + stored);
  result.image.KeepSmallerOfDataAndIndices();
  const auto expanded = rk::control::DecodedImage::DecodeForDrawing(
      std::make_shared<rk::control::DecodedImage>(std::move(result.image)));
  if (expanded->StoredPixels() != stored ||
      (stored > 0 && !std::equal(first.begin(), first.end(), expanded->Indices()))) {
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
  if (std::int64_t{decoded.image.Width()} * decoded.image.Height() > kPixelsComparedInFull) {
    return;
  }
  as_kept.image.KeepSmallerOfDataAndIndices();
  const auto loaded = rk::control::DecodedImage::DecodeForDrawing(
      std::make_shared<rk::control::DecodedImage>(std::move(as_kept.image)));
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
