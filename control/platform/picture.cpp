#include "control/platform/picture.h"

namespace rk::control {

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
