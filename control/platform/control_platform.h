// Everything the control needs of its platform, handed to it when it is created.
#pragma once

#include <cstdint>

#include "control/platform/gdi.h"
#include "control/platform/splitter_files.h"
#include "control/platform/surface.h"
#include "control/platform/timer.h"

namespace rk::control {

struct ControlPlatform {
  Gdi& gdi;
  SurfaceFactory& surfaces;
  TimerFactory& timers;
  SplitterFiles& files;
  PictureLoader& pictures;
  // The screen's twips per pixel on each axis: 1440 divided by its dots per inch.
  std::int32_t twips_per_pixel_x = 15;
  std::int32_t twips_per_pixel_y = 15;
};

}  // namespace rk::control
