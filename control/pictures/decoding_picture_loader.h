// The picture loader of every platform: files read through the splitter's file services, pictures
// made by our own decoders.
#pragma once

#include "control/platform/splitter_files.h"

namespace rk::control {

class DecodingPictureLoader final : public PictureLoader {
 public:
  explicit DecodingPictureLoader(SplitterFiles& files) : files_(files) {}
  std::optional<Picture> LoadPicture(const std::string& name,
                                     std::int64_t max_stored_pixels) override;
  std::optional<Picture> LoadFramePicture(std::span<const std::uint8_t> header_block,
                                          GifFrameBody body, std::int64_t max_stored_pixels,
                                          std::int64_t max_decoded_pixels) override;

 private:
  SplitterFiles& files_;
};

}  // namespace rk::control
