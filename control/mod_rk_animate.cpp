#include "control/mod_rk_animate.h"

#include <algorithm>

namespace rk::control {

ModuleValues& modRKAnimate() {
  thread_local ModuleValues values;
  return values;
}

void MakeMask(Gdi& gdi, Surface& picSrc, Surface& picDest, std::int64_t lngColor) {
  // A new memory context holds a 1 x 1 monochrome bitmap, so the bitmap made compatible with it
  // is monochrome: copying the source into it keeps one bit per pixel, set where the source shows
  // its background colour.
  const HDC scratch = gdi.CreateCompatibleDC(0);
  if (scratch == 0) return;
  // The copy into the destination is clipped to it, so the scratch bitmap need not be larger: a
  // frame announcing a huge image costs no huge mask.
  const auto width = static_cast<std::int32_t>(
      std::min(picSrc.ScaleWidth(), static_cast<double>(picDest.Width())));
  const auto height = static_cast<std::int32_t>(
      std::min(picSrc.ScaleHeight(), static_cast<double>(picDest.Height())));
  const HBITMAP bitmap = gdi.CreateCompatibleBitmap(scratch, width, height);
  if (bitmap != 0) {
    const HGDIOBJ replaced = gdi.SelectObject(scratch, bitmap);
    if (lngColor == -1) lngColor = picSrc.BackColor();
    gdi.SetBkColor(scratch, static_cast<COLORREF>(lngColor));
    gdi.BitBlt(scratch, 0, 0, width, height, picSrc.hDC(), 0, 0, SRCCOPY);
    gdi.BitBlt(picDest.hDC(), 0, 0, width, height, scratch, 0, 0, SRCCOPY);
    picDest.Refresh();
    gdi.SelectObject(scratch, replaced);
    gdi.DeleteObject(bitmap);
  }
  gdi.DeleteDC(scratch);
}

}  // namespace rk::control
