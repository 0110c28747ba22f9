// The picture decoders: a GIF's first image or a BMP from the bytes of a file.
#pragma once

#include <cstdint>
#include <span>

#include "control/pictures/picture.h"

namespace rk::control {

enum class DecodeStatus {
  kOk,
  kNotRecognised,  // not a GIF (or BMP) at all
  kNoImage,        // a valid start, but no image in it
  kTooLarge,       // over kMaxPicturePixels, or over the pixels it may store
  kMalformed,      // broken beyond what can be shown
};

struct DecodeResult {
  DecodeStatus status = DecodeStatus::kNotRecognised;
  DecodedImage image;
};

// What a GIF image's pixels are handed over as.
enum class GifPixels {
  kDecoded,  // its indices, with its data
  // As a loaded picture keeps them (DecodedImage::KeepSmallerOfDataAndIndices): data smaller than
  // its indices is kept, never decoded, since a draw decodes it anyway (its count is then the
  // image's size, an upper bound of what it decodes to, unless the image is over
  // `max_stored_pixels` and had to be measured). An image of at most `decoded_up_to` pixels keeps
  // its indices once its first draw has decoded them.
  kAsKept,
};

// The first image of a GIF at its own width and height. Bytes after the trailer are ignored. An
// image that would store more than `max_stored_pixels` pixels is kTooLarge, found without
// decoding more than that.
DecodeResult DecodeGifFirstImage(std::span<const std::uint8_t> data,
                                 std::int64_t max_stored_pixels = kMaxPicturePixels,
                                 GifPixels pixels = GifPixels::kDecoded,
                                 std::int64_t decoded_up_to = 0);
// The first image of a GIF made of `header_block` (the header and the global colour table) and
// `body`, as DecodeGifFirstImage would decode the two joined.
DecodeResult DecodeGifFrame(std::span<const std::uint8_t> header_block, GifFrameBody body,
                            std::int64_t max_stored_pixels, GifPixels pixels,
                            std::int64_t decoded_up_to);
// A Windows bitmap file (BMP), for background pictures.
DecodeResult DecodeBmp(std::span<const std::uint8_t> data);

}  // namespace rk::control
