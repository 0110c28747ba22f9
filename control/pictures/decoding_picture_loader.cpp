#include "control/pictures/decoding_picture_loader.h"

#include "control/pictures/picture_decoders.h"

namespace rk::control {
namespace {

// A decoded picture as the control keeps it; a BMP where the content is no GIF.
std::optional<Picture> Kept(DecodeResult result, std::span<const std::uint8_t> content,
                            std::int64_t max_stored_pixels) {
  if (result.status == DecodeStatus::kNotRecognised) result = DecodeBmp(content);
  if (result.status == DecodeStatus::kOk &&
      static_cast<std::int64_t>(result.image.StoredPixels()) > max_stored_pixels) {
    return std::nullopt;
  }
  switch (result.status) {
    case DecodeStatus::kOk:
      result.image.KeepSmallerOfDataAndIndices();
      return Picture(std::make_shared<DecodedImage>(std::move(result.image)));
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
  const std::optional<FileBytes> content = files_.ReadWholeFile(name);
  if (!content) return std::nullopt;
  return Kept(DecodeGifFirstImage(content->span(), max_stored_pixels, GifPixels::kAsKept, 0),
              content->span(), max_stored_pixels);
}

std::optional<Picture> DecodingPictureLoader::LoadFramePicture(
    std::span<const std::uint8_t> header_block, GifFrameBody body, std::int64_t max_stored_pixels,
    std::int64_t max_decoded_pixels) {
  // A frame is a GIF's: its header block never reads as a BMP.
  return Kept(DecodeGifFrame(header_block, std::move(body), max_stored_pixels, GifPixels::kAsKept,
                             max_decoded_pixels),
              {}, max_stored_pixels);
}

}  // namespace rk::control
