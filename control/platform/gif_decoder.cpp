#include "control/platform/picture.h"

namespace rk::control {

DecodeResult DecodeGifFirstImage(std::span<const std::uint8_t>) { return {}; }

}  // namespace rk::control
