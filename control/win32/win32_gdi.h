// The raster operations on Windows: the real gdi32 functions, handles passed through unchanged.
// Colour bitmaps are top-down 32-bit DIB sections, so painting a picture writes their pixels
// directly.
#pragma once

#include "control/raster/surface_raster.h"

namespace rk::control {

class Win32Gdi final : public SurfaceRaster {
 public:
  HDC CreateCompatibleDC(HDC reference) override;
  HBITMAP CreateCompatibleBitmap(HDC dc, std::int32_t width, std::int32_t height) override;
  HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) override;
  COLORREF SetBkColor(HDC dc, COLORREF colour) override;
  bool BitBlt(HDC dest, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
              HDC source, std::int32_t source_x, std::int32_t source_y, std::uint32_t rop) override;
  bool DeleteObject(HGDIOBJ object) override;
  bool DeleteDC(HDC dc) override;

  HBITMAP CreateColourBitmap(std::int32_t width, std::int32_t height, COLORREF fill) override;
  // A new DIB section with the common area copied: the handle changes.
  HBITMAP ResizeSelectedBitmap(HDC dc, HBITMAP bitmap, std::int32_t width, std::int32_t height,
                               COLORREF fill) override;
  COLORREF SetTextColor(HDC dc, COLORREF colour) override;
  bool FillBox(HDC dc, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
               COLORREF colour) override;
  bool FillAndDrawImage(HDC dc, COLORREF background,
                        std::shared_ptr<const DecodedImage> image) override;

  // For the control's window and the tests.
  COLORREF GetPixel(HDC dc, std::int32_t x, std::int32_t y) const;
  bool SetPixel(HDC dc, std::int32_t x, std::int32_t y, COLORREF colour);
  // Size of the bitmap selected into `dc`; 0 when there is none.
  std::int32_t BitmapWidth(HDC dc) const;
  std::int32_t BitmapHeight(HDC dc) const;
};

}  // namespace rk::control
