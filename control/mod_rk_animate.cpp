#include "control/mod_rk_animate.h"

#include <algorithm>
#include <climits>

namespace rk::control {

ModuleValues& modRKAnimate() {
  thread_local ModuleValues values;
  return values;
}

std::int32_t BandRows(std::int32_t width) {
  constexpr std::int32_t kBandPixels = 1 << 16;
  return std::max(1, kBandPixels / std::max(1, width));
}

void MakeMask(Gdi& gdi, Surface& picSrc, Surface& picDest, std::int64_t lngColor) {
  MakeMask(gdi, picSrc, picDest, lngColor,
           RowRun{0, static_cast<std::int32_t>(
                         std::min(picSrc.ScaleHeight(), static_cast<double>(INT32_MAX)))},
           0);
}

void MakeMask(Gdi& gdi, Surface& picSrc, Surface& picDest, std::int64_t lngColor, RowRun rows,
              std::int32_t dest_top) {
  // A new memory context holds a 1 x 1 monochrome bitmap, so the bitmap made compatible with it
  // is monochrome: copying the source into it keeps one bit per pixel, set where the source shows
  // its background colour.
  const HDC scratch = gdi.CreateCompatibleDC(0);
  if (scratch == 0) return;
  // The copy into the destination is clipped to it, so the scratch bitmap need not be larger: a
  // frame announcing a huge image costs no huge mask. Nor need it be taller than a band: the
  // rows go through it a band at a time.
  const auto width = static_cast<std::int32_t>(
      std::min(picSrc.ScaleWidth(), static_cast<double>(picDest.Width())));
  const auto source_rows = static_cast<std::int32_t>(
      std::min(picSrc.ScaleHeight(), static_cast<double>(INT32_MAX)) - rows.top);
  const std::int32_t height =
      std::max(0, std::min({rows.count, source_rows, picDest.Height() - dest_top}));
  const std::int32_t band = std::min(height, BandRows(width));
  const HBITMAP bitmap = gdi.CreateCompatibleBitmap(scratch, width, band);
  if (bitmap != 0) {
    const HGDIOBJ replaced = gdi.SelectObject(scratch, bitmap);
    if (lngColor == -1) lngColor = picSrc.BackColor();
    gdi.SetBkColor(scratch, static_cast<COLORREF>(lngColor));
    for (std::int32_t y = 0; y < height; y += band) {
      const std::int32_t n = std::min(band, height - y);
      gdi.BitBlt(scratch, 0, 0, width, n, picSrc.hDC(), 0, rows.top + y, SRCCOPY);
      gdi.BitBlt(picDest.hDC(), 0, dest_top + y, width, n, scratch, 0, 0, SRCCOPY);
    }
    picDest.Refresh();
    gdi.SelectObject(scratch, replaced);
    gdi.DeleteObject(bitmap);
  }
  gdi.DeleteDC(scratch);
}

}  // namespace rk::control
