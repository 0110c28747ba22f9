// The control's whole platform on Linux: raster operations and surfaces in memory, the message
// loop on a real or virtual clock, POSIX files and the decoding picture loader.
#pragma once

#include <memory>

#include "control/platform/control_platform.h"
#include "control/posix/message_loop.h"
#include "control/posix/posix_splitter_files.h"
#include "control/raster/software_gdi.h"
#include "control/raster/raster_surface.h"

namespace rk::control {

class PosixControlPlatform {
 public:
  enum class Time { kReal, kVirtual };
  explicit PosixControlPlatform(Time time, std::int32_t twips_per_pixel = 15)
      : virtual_clock_(time == Time::kVirtual ? std::make_unique<VirtualClock>() : nullptr),
        steady_clock_(time == Time::kReal ? std::make_unique<SteadyClock>() : nullptr),
        surfaces_(gdi_, twips_per_pixel),
        loop_(virtual_clock_ ? static_cast<Clock&>(*virtual_clock_) : *steady_clock_,
              virtual_clock_.get()),
        pictures_(files_),
        platform_{gdi_, surfaces_, loop_, files_, pictures_, twips_per_pixel, twips_per_pixel} {}

  ControlPlatform& platform() { return platform_; }
  SoftwareGdi& gdi() { return gdi_; }
  MessageLoop& loop() { return loop_; }
  // The virtual clock, or nullptr on real time.
  VirtualClock* virtual_clock() { return virtual_clock_.get(); }
  PosixSplitterFiles& files() { return files_; }

 private:
  SoftwareGdi gdi_;
  std::unique_ptr<VirtualClock> virtual_clock_;
  std::unique_ptr<SteadyClock> steady_clock_;
  RasterSurfaceFactory surfaces_;
  MessageLoop loop_;
  PosixSplitterFiles files_;
  DecodingPictureLoader pictures_;
  ControlPlatform platform_;
};

}  // namespace rk::control
