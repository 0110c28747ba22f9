#include "control/platform/picture.h"

#include "control/pictures/gif_lzw.h"

namespace rk::control {

DecodedImage Compress(DecodedImage image) {
  if (!image.Indexed() || !image.indices || image.codes.empty()) return image;
  if (image.codes.size() < image.stored) {
    image.indices.reset();
  } else {
    // Data that decodes to less than itself (a flood of clear codes, a few pixels announcing a
    // huge image) would cost more to decode at every draw than its indices cost to keep.
    image.codes = ByteBuffer();
    image.min_code_size = 0;
  }
  return image;
}

namespace {

// The index buffer of the last expanded picture, kept for the next one: a frame decoded again at
// each draw would otherwise take fresh memory each time, and on these machines faulting in fresh
// pages costs more than the decoding. One buffer per thread, as pictures are drawn on the thread
// of their control.
struct SpareIndices {
  std::unique_ptr<std::uint8_t[]> buffer;
  std::size_t size = 0;
};
SpareIndices& Spare() {
  thread_local SpareIndices spare;
  return spare;
}

// The picture's image data without the padding the LZW decoder reads ahead into.
std::span<const std::uint8_t> CodeBytes(const DecodedImage& image) {
  return {image.codes.data(), image.codes.size() - gif::kLzwInputPadding};
}

// Decodes a compressed picture's data for good: from now on it keeps its indices, at the count
// decoded, in place of its data.
void KeepDecoded(const DecodedImage& image) {
  auto indices =
      std::make_unique_for_overwrite<std::uint8_t[]>(std::max<std::size_t>(image.stored, 1));
  const std::size_t decoded =
      gif::DecodeLzw(CodeBytes(image), image.min_code_size, indices.get(), image.stored);
  if (decoded < image.stored) {
    // Kept at the count decoded, so that the picture holds no more than it shows.
    auto exact = std::make_unique_for_overwrite<std::uint8_t[]>(std::max<std::size_t>(decoded, 1));
    std::copy_n(indices.get(), decoded, exact.get());
    indices = std::move(exact);
  }
  image.indices = std::move(indices);
  image.stored = decoded;
  image.bound = false;
  image.decode_once = false;
  image.codes = ByteBuffer();
}

// A picture whose count was a bound learns what its data gives. Data no smaller than that is
// worth less than the indices it gives (see Compress), which the picture then keeps instead.
void LearnCount(const DecodedImage& image, std::size_t count) {
  image.stored = count;
  image.bound = false;
  if (image.codes.size() >= count) KeepDecoded(image);
}

}  // namespace

std::shared_ptr<const DecodedImage> Expand(const std::shared_ptr<const DecodedImage>& image) {
  if (!image || !image->Compressed() || image->codes.size() < gif::kLzwInputPadding) {
    return image;
  }
  if (image->decode_once) {
    KeepDecoded(*image);
    return image;
  }
  SpareIndices& spare = Spare();
  std::size_t capacity = image->stored;
  std::unique_ptr<std::uint8_t[]> indices;
  if (spare.buffer && spare.size >= image->stored) {
    indices = std::move(spare.buffer);
    capacity = spare.size;
  } else {
    indices = std::make_unique_for_overwrite<std::uint8_t[]>(image->stored);
  }
  // The buffer goes back to the spare when the expanded picture goes, if it is the larger one.
  std::shared_ptr<DecodedImage> expanded(new DecodedImage(), [capacity](DecodedImage* gone) {
    SpareIndices& back = Spare();
    if (gone->indices && capacity >= back.size) {
      back.buffer = std::move(gone->indices);
      back.size = capacity;
    }
    delete gone;
  });
  expanded->width = image->width;
  expanded->height = image->height;
  expanded->colours = image->colours;
  expanded->interlaced = image->interlaced;
  expanded->indices = std::move(indices);
  // The data decodes to at most the count it was kept with.
  expanded->stored = gif::DecodeLzw(CodeBytes(*image), image->min_code_size,
                                    expanded->indices.get(), image->stored);
  if (image->bound) LearnCount(*image, expanded->stored);
  return expanded;
}

std::size_t MeasuredPixels(const DecodedImage& image) {
  if (image.bound && image.Compressed() && image.codes.size() >= gif::kLzwInputPadding) {
    LearnCount(image, gif::MeasureLzw(CodeBytes(image), image.min_code_size, image.stored));
  }
  return image.StoredPixels();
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
