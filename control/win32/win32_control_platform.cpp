#include "control/win32/win32_control_platform.h"

#include <windows.h>

namespace rk::control {
namespace {

constexpr int kTwipsPerInch = 1440;

std::int32_t TwipsFromDpi(int dpi) {
  return dpi > 0 && dpi <= kTwipsPerInch ? kTwipsPerInch / dpi : 15;
}

}  // namespace

TwipsPerPixel ScreenTwipsPerPixel() {
  TwipsPerPixel twips;
  const ::HDC screen = ::GetDC(nullptr);
  if (screen == nullptr) return twips;
  twips.x = TwipsFromDpi(::GetDeviceCaps(screen, LOGPIXELSX));
  twips.y = TwipsFromDpi(::GetDeviceCaps(screen, LOGPIXELSY));
  ::ReleaseDC(nullptr, screen);
  return twips;
}

}  // namespace rk::control
