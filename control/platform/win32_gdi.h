// The compositor's raster operations on Windows: the real gdi32 functions, handles passed through
// unchanged. What surfaces need beyond them (colour bitmaps as 32-bit DIB sections, pixel reads)
// is here too, so that the Windows surfaces and the tests share one way of making them.
#pragma once

#include "control/platform/gdi.h"

namespace rk::control {

class Win32Gdi final : public Gdi {
 public:
  HDC CreateCompatibleDC(HDC reference) override;
  HBITMAP CreateCompatibleBitmap(HDC dc, std::int32_t width, std::int32_t height) override;
  HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) override;
  COLORREF SetBkColor(HDC dc, COLORREF colour) override;
  bool BitBlt(HDC dest, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
              HDC source, std::int32_t source_x, std::int32_t source_y, std::uint32_t rop) override;
  bool DeleteObject(HGDIOBJ object) override;
  bool DeleteDC(HDC dc) override;

  // A top-down 32-bit DIB section of width x height (each at least 1), filled with `fill`; 0 on
  // failure. Its pixels are 00RRGGBB words, so reads and writes need no palette.
  HBITMAP CreateColourBitmap(std::int32_t width, std::int32_t height, COLORREF fill);
  COLORREF SetTextColor(HDC dc, COLORREF colour);
  COLORREF GetPixel(HDC dc, std::int32_t x, std::int32_t y) const;
  bool SetPixel(HDC dc, std::int32_t x, std::int32_t y, COLORREF colour);
  // Size of the bitmap selected into `dc`; 0 when there is none.
  std::int32_t BitmapWidth(HDC dc) const;
  std::int32_t BitmapHeight(HDC dc) const;
};

}  // namespace rk::control
