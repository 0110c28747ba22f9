// Raster operations in memory, with the results of Windows GDI: the Linux platform's drawing.
//
// Colour bitmaps hold one 00BBGGRR value per pixel; monochrome bitmaps one bit per pixel (1 shows
// as white). Every context carries a background and a text colour (white and black when new).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "control/pictures/picture.h"
#include "control/raster/surface_raster.h"

namespace rk::control {

class SoftwareGdi final : public SurfaceRaster {
 public:
  SoftwareGdi();
  ~SoftwareGdi() override;

  HDC CreateCompatibleDC(HDC reference) override;
  HBITMAP CreateCompatibleBitmap(HDC dc, std::int32_t width, std::int32_t height) override;
  HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) override;
  COLORREF SetBkColor(HDC dc, COLORREF colour) override;
  bool BitBlt(HDC dest, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
              HDC source, std::int32_t source_x, std::int32_t source_y, std::uint32_t rop) override;
  // One pass over the destination: each index goes through a table of colour and keep-mask.
  bool BlitOpaquePixels(HDC dest, std::int32_t x, std::int32_t y, std::int32_t width,
                        std::int32_t height, HDC source, std::int32_t source_x,
                        std::int32_t source_y) override;
  bool DeleteObject(HGDIOBJ object) override;
  bool DeleteDC(HDC dc) override;

  // What surfaces need beyond the compositor's operations.

  // A colour bitmap of width x height (each at least 1; over kMaxPicturePixels fails with 0),
  // filled with `fill`.
  HBITMAP CreateColourBitmap(std::int32_t width, std::int32_t height, COLORREF fill) override;
  // Resizes the bitmap, keeping the pixels of the common area and filling new ones with `fill`.
  bool ResizeBitmap(HBITMAP bitmap, std::int32_t width, std::int32_t height, COLORREF fill);
  // In place: the handle stays.
  HBITMAP ResizeSelectedBitmap(HDC dc, HBITMAP bitmap, std::int32_t width, std::int32_t height,
                               COLORREF fill) override;
  COLORREF GetBkColor(HDC dc) const;
  COLORREF SetTextColor(HDC dc, COLORREF colour) override;
  COLORREF GetTextColor(HDC dc) const;
  // Fills the rectangle from (x1, y1) to (x2, y2), both corners included, clipped.
  bool FillBox(HDC dc, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
               COLORREF colour) override;
  // Draws the opaque pixels of `image` with its top-left corner at (x, y), clipped; transparent
  // pixels leave the bitmap as it is.
  bool DrawImage(HDC dc, const DecodedImage& image, std::int32_t x, std::int32_t y);
  // Fills the whole bitmap with `background` and draws the opaque pixels of `image` (if any) at
  // 0,0 over it: a surface's back colour with its picture. When the picture covers a colour
  // bitmap exactly, the bitmap keeps no pixels of its own until something draws into it: reads
  // work them out from the picture, so a frame is not held twice.
  bool FillAndDrawImage(HDC dc, COLORREF background,
                        std::shared_ptr<const DecodedImage> image) override;
  // Pixel access for display and tests; CLR_INVALID outside the bitmap.
  COLORREF GetPixel(HDC dc, std::int32_t x, std::int32_t y) const;
  bool SetPixel(HDC dc, std::int32_t x, std::int32_t y, COLORREF colour);
  std::int32_t BitmapWidth(HDC dc) const;
  std::int32_t BitmapHeight(HDC dc) const;
  // Rows of a colour bitmap selected into `dc`, for display; nullptr for a monochrome one. This
  // stores every row of the bitmap: a display reads rows with ReadColourRow instead.
  const std::uint32_t* ColourPixels(HDC dc) const;
  // `count` pixels of row y of the colour bitmap selected into `dc`, from column x, into `out`,
  // storing nothing; false for a monochrome bitmap or a span outside it.
  bool ReadColourRow(HDC dc, std::int32_t y, std::int32_t x, std::int32_t count,
                     std::uint32_t* out) const;
  // The rows of the bitmap selected into `dc` drawn into since the last call (or since it was
  // made), as [first, end); first == end when none was.
  std::pair<std::int32_t, std::int32_t> TakeChangedRows(HDC dc);

  // Live objects, so that a leak shows: contexts and bitmaps created and not yet deleted (the
  // 1 x 1 bitmap of each new memory context counts with its context, not as a bitmap).
  std::size_t LiveContexts() const;
  std::size_t LiveBitmaps() const;
  // Pixels the live bitmaps store; a bitmap stores only the rows drawn into.
  std::size_t StoredPixels() const;

 private:
  struct Bitmap;
  struct Context;
  Context* FindContext(HDC dc) const;
  Bitmap* FindBitmap(HGDIOBJ object) const;
  // A new bitmap selected nowhere, or nullptr for a bad size or when memory runs out.
  Bitmap* NewBitmap(std::int32_t width, std::int32_t height, bool monochrome, COLORREF fill);

  std::unordered_map<HDC, std::unique_ptr<Context>> contexts_;
  std::unordered_map<HBITMAP, std::unique_ptr<Bitmap>> bitmaps_;
  class SpareStorage;
  std::unique_ptr<SpareStorage> spares_;
  std::uintptr_t next_handle_ = 0x1000;
};

}  // namespace rk::control
