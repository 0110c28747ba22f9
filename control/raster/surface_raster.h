// What surfaces need of their platform's raster operations beyond the compositor's: colour
// bitmaps, resizing, the text colour, filled boxes, and painting a back colour with a picture.
#pragma once

#include <cstdint>
#include <memory>

#include "control/platform/gdi.h"
#include "control/pictures/picture.h"

namespace rk::control {

class SurfaceRaster : public Gdi {
 public:
  // A colour bitmap of width x height (each at least 1; over kMaxPicturePixels fails with 0),
  // filled with `fill`.
  virtual HBITMAP CreateColourBitmap(std::int32_t width, std::int32_t height, COLORREF fill) = 0;
  // Resizes `bitmap`, which is selected into `dc`, keeping the pixels of the common area and
  // filling new ones with `fill`. Returns the bitmap now selected (the same one where it can be
  // resized in place); 0 on failure, and the old one stays.
  virtual HBITMAP ResizeSelectedBitmap(HDC dc, HBITMAP bitmap, std::int32_t width,
                                       std::int32_t height, COLORREF fill) = 0;
  virtual COLORREF SetTextColor(HDC dc, COLORREF colour) = 0;
  // Fills the rectangle from (x1, y1) to (x2, y2), both corners included, clipped.
  virtual bool FillBox(HDC dc, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                       COLORREF colour) = 0;
  // Fills the whole bitmap with `background` and draws the opaque pixels of `image` (if any) at
  // 0,0 over it.
  virtual bool FillAndDrawImage(HDC dc, COLORREF background,
                                std::shared_ptr<const DecodedImage> image) = 0;
};

}  // namespace rk::control
