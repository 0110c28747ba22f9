// The raster operations on Windows: the real gdi32 functions, handles passed through unchanged.
// Colour bitmaps are top-down 32-bit DIB sections, so painting a picture writes their pixels
// directly. A DIB section's pages cost nothing until they are touched, so a colour bitmap's rows
// are painted (its fill, or its back colour and picture) only when something first draws into
// them or reads them through this class: a screen-sized bitmap used at a few rows costs those
// rows.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "control/raster/surface_raster.h"

namespace rk::control {

class Win32Gdi final : public SurfaceRaster {
 public:
  Win32Gdi();
  ~Win32Gdi() override;
  Win32Gdi(const Win32Gdi&) = delete;
  Win32Gdi& operator=(const Win32Gdi&) = delete;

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

  // Paints the rows [top, top + count) of the colour bitmap selected into `dc` that are not
  // painted yet, before gdi32 reads them other than through this class (showing the canvas).
  void PaintRows(HDC dc, std::int32_t top, std::int32_t count);

  // For the control's window and the tests.
  COLORREF GetPixel(HDC dc, std::int32_t x, std::int32_t y) const;
  bool SetPixel(HDC dc, std::int32_t x, std::int32_t y, COLORREF colour);
  // Size of the bitmap selected into `dc`; 0 when there is none.
  std::int32_t BitmapWidth(HDC dc) const;
  std::int32_t BitmapHeight(HDC dc) const;
  // Rows of the live colour bitmaps painted so far, so that the cost shows in tests.
  std::size_t PaintedRows() const;

 private:
  struct Pending;
  Pending* Find(HDC dc) const;
  void PaintRows(Pending& bitmap, std::int64_t top, std::int64_t count) const;

  std::unordered_map<HBITMAP, std::unique_ptr<Pending>> bitmaps_;
};

}  // namespace rk::control
