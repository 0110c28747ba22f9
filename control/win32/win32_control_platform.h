// The control's whole platform on Windows: raster operations on gdi32, surfaces on DIB sections,
// the timer on the thread's message loop, the wide-character file functions and the decoding
// picture loader, with the screen's twips per pixel from the display's resolution.
#pragma once

#include <cstdint>

#include "control/platform/control_platform.h"
#include "control/pictures/decoding_picture_loader.h"
#include "control/raster/raster_surface.h"
#include "control/win32/win32_gdi.h"
#include "control/win32/win32_splitter_files.h"
#include "control/win32/win32_timer.h"

namespace rk::control {

struct TwipsPerPixel {
  std::int32_t x = 15;
  std::int32_t y = 15;
};

// 1440 divided by the screen's dots per inch on each axis; 15 when the screen cannot be asked.
TwipsPerPixel ScreenTwipsPerPixel();

class Win32ControlPlatform {
 public:
  explicit Win32ControlPlatform(TwipsPerPixel twips = ScreenTwipsPerPixel())
      : surfaces_(gdi_, twips.x), pictures_(files_), platform_{gdi_,   surfaces_, timers_,
                                                               files_, pictures_, twips.x,
                                                               twips.y} {}
  Win32ControlPlatform(const Win32ControlPlatform&) = delete;
  Win32ControlPlatform& operator=(const Win32ControlPlatform&) = delete;

  ControlPlatform& platform() { return platform_; }
  Win32Gdi& gdi() { return gdi_; }

 private:
  Win32Gdi gdi_;
  RasterSurfaceFactory surfaces_;
  Win32TimerFactory timers_;
  Win32SplitterFiles files_;
  DecodingPictureLoader pictures_;
  ControlPlatform platform_;
};

}  // namespace rk::control
