// Module-wide values and routines of the control library.
#pragma once

#include <cstdint>
#include <string>

#include "control/platform/gdi.h"
#include "control/pictures/picture.h"
#include "control/platform/surface.h"

namespace rk::control {

// 16-bit truth values: true is -1, false 0; any non-zero value tests as true.
using VbBool = std::int16_t;
inline constexpr VbBool kVbTrue = -1;
inline constexpr VbBool kVbFalse = 0;

// One copy per user-interface thread, shared by every control on it.
struct ModuleValues {
  std::string strGifMarker;   // 00 21 F9: a block terminator and a graphic control extension
  std::string strGifTrailer;  // ";"
};
ModuleValues& modRKAnimate();

// Writes a black-and-white version of `picSrc` into the top-left area of `picDest` of
// `picSrc`'s size: `picDest`'s back colour where `picSrc` shows its own back colour, `picDest`'s
// fore colour everywhere else. `lngColor` -1 means `picSrc`'s back colour; it only sets the
// scratch context's background, which neither copy reads.
void MakeMask(Gdi& gdi, Surface& picSrc, Surface& picDest, std::int64_t lngColor);
// The same for only `rows` of `picSrc`, written to `picDest` from its row `dest_top`.
void MakeMask(Gdi& gdi, Surface& picSrc, Surface& picDest, std::int64_t lngColor, RowRun rows,
              std::int32_t dest_top);

// Rows a scratch bitmap holds at most for a picture `width` pixels wide: large pictures are
// worked through in bands of about a million pixels, so that no scratch bitmap is picture-sized.
std::int32_t BandRows(std::int32_t width);

}  // namespace rk::control
