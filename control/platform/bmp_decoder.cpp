#include "control/platform/picture.h"

namespace rk::control {

DecodeResult DecodeBmp(std::span<const std::uint8_t>) { return {}; }

}  // namespace rk::control
