#include "control/pictures/decoding_picture_loader.h"
#include "control/pictures/picture_decoders.h"

namespace rk::control {
namespace {

// Its data dropped: a picture that keeps its indices.
DecodedImage Decoded(DecodedImage image) {
  std::vector<std::uint8_t>().swap(image.codes);
  image.min_code_size = 0;
  return image;
}

std::optional<Picture> Decode(std::span<const std::uint8_t> content,
                              std::int64_t max_stored_pixels, std::int64_t max_decoded_pixels) {
  DecodeResult result = DecodeGifFirstImage(content, max_stored_pixels, GifPixels::kAsKept);
  if (result.status == DecodeStatus::kOk && result.image.Compressed() &&
      static_cast<std::int64_t>(result.image.stored) <= max_decoded_pixels) {
    // Small enough to keep decoded: decoded once, here, and never again when drawn.
    result = DecodeGifFirstImage(content, max_stored_pixels, GifPixels::kDecoded);
    if (result.status == DecodeStatus::kOk) result.image = Decoded(std::move(result.image));
  }
  if (result.status == DecodeStatus::kNotRecognised) result = DecodeBmp(content);
  if (result.status == DecodeStatus::kOk &&
      static_cast<std::int64_t>(result.image.StoredPixels()) > max_stored_pixels) {
    return std::nullopt;
  }
  switch (result.status) {
    case DecodeStatus::kOk:
      return Picture(std::make_shared<const DecodedImage>(Compress(std::move(result.image))));
    case DecodeStatus::kNoImage:
    case DecodeStatus::kMalformed:
      return Picture();
    case DecodeStatus::kNotRecognised:
    case DecodeStatus::kTooLarge:
      break;
  }
  return std::nullopt;
}

}  // namespace

std::optional<Picture> DecodingPictureLoader::LoadPicture(const std::string& name,
                                                         std::int64_t max_stored_pixels) {
  if (name.empty()) return Picture();
  const std::optional<std::vector<std::uint8_t>> content = files_.ReadWholeFile(name);
  if (!content) return std::nullopt;
  return Decode(*content, max_stored_pixels, 0);
}

std::optional<Picture> DecodingPictureLoader::LoadFramePicture(
    std::span<const std::uint8_t> frame, std::int64_t max_stored_pixels,
    std::int64_t max_decoded_pixels) {
  return Decode(frame, max_stored_pixels, max_decoded_pixels);
}

}  // namespace rk::control
