#include "control/platform/picture.h"

#include "control/pictures/gif_lzw.h"

namespace rk::control {

DecodedImage Compress(DecodedImage image) {
  if (image.Indexed() && image.indices && !image.codes.empty()) image.indices.reset();
  return image;
}

std::shared_ptr<const DecodedImage> Expand(const std::shared_ptr<const DecodedImage>& image) {
  if (!image || !image->Compressed() || image->codes.size() < gif::kLzwInputPadding) {
    return image;
  }
  auto expanded = std::make_shared<DecodedImage>();
  expanded->width = image->width;
  expanded->height = image->height;
  expanded->colours = image->colours;
  expanded->interlaced = image->interlaced;
  expanded->indices = std::make_unique_for_overwrite<std::uint8_t[]>(image->stored);
  const std::span<const std::uint8_t> codes(image->codes.data(),
                                            image->codes.size() - gif::kLzwInputPadding);
  // The same data decodes to the same count it gave the first time.
  expanded->stored = gif::DecodeLzw(codes, image->min_code_size, expanded->indices.get(),
                                    image->stored);
  return expanded;
}

std::vector<std::uint32_t> DecodedImage::Expanded() const {
  std::vector<std::uint32_t> all(static_cast<std::size_t>(width) *
                                 static_cast<std::size_t>(std::max(height, 0)));
  const MappedRows rows(*this, [](std::uint32_t pixel) { return pixel; });
  for (std::int32_t y = 0; y < height; ++y) {
    rows.Read(y, 0, width, all.data() + static_cast<std::size_t>(y) * width);
  }
  return all;
}

}  // namespace rk::control
