// Surfaces drawn into a memory bitmap through the platform's raster operations: the picture boxes
// of every platform (in memory on Linux, DIB sections on Windows). Whoever shows a surface (a
// host on Linux, the control's window on Windows) redraws it when it is refreshed.
#pragma once

#include <functional>

#include "control/raster/surface_raster.h"
#include "control/platform/surface.h"

namespace rk::control {

class RasterSurface final : public Surface {
 public:
  RasterSurface(SurfaceRaster& gdi, const SurfaceOptions& options, std::int32_t twips_per_pixel);
  ~RasterSurface() override;
  RasterSurface(const RasterSurface&) = delete;
  RasterSurface& operator=(const RasterSurface&) = delete;

  COLORREF BackColor() const override { return back_colour_; }
  bool SetBackColor(OLE_COLOR colour) override;
  COLORREF ForeColor() const override { return fore_colour_; }
  bool SetForeColor(OLE_COLOR colour) override;
  ScaleMode Scale() const override { return options_.scale; }
  double ScaleWidth() const override { return ToOwnScale(width_); }
  double ScaleHeight() const override { return ToOwnScale(height_); }
  std::int32_t Left() const override { return left_; }
  std::int32_t Top() const override { return top_; }
  std::int32_t Width() const override { return width_; }
  std::int32_t Height() const override { return height_; }
  bool Move(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) override;
  const Picture& GetPicture() const override { return picture_; }
  bool SetPicture(Picture picture) override;
  void Cls() override;
  void FillBox(double x1, double y1, double x2, double y2, COLORREF colour) override;
  void Refresh() override;
  HDC hDC() override { return Realise() ? dc_ : 0; }
  void ReleaseImage() override;
  bool Visible() const override { return visible_; }
  void SetVisible(bool visible) override { visible_ = visible; }
  std::unique_ptr<Surface> Clone() const override;

  bool HandPointer() const { return options_.hand_pointer; }
  // Called by Refresh: whoever shows the surface redraws it.
  std::function<void()> refreshed;

 private:
  double ToOwnScale(std::int32_t pixels) const;
  std::int32_t ToPixels(double own) const;
  // Makes the context and the bitmap, painted; false when they cannot be made.
  bool Realise();
  // Back colour, then the picture over it.
  void Repaint();
  // Decodes the picture for drawing while the surface has an image.
  void ShowPicture();

  SurfaceRaster& gdi_;
  SurfaceOptions options_;
  std::int32_t twips_per_pixel_;
  HDC dc_ = 0;
  HBITMAP bitmap_ = 0;
  HGDIOBJ stock_bitmap_ = 0;
  COLORREF back_colour_ = kWhite;
  COLORREF fore_colour_ = kBlack;
  std::int32_t left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  bool visible_ = false;
  Picture picture_;
  // The picture as drawn (Picture::DecodeForDrawing), only while the image exists.
  std::shared_ptr<const DecodedImage> shown_;
};

class RasterSurfaceFactory final : public SurfaceFactory {
 public:
  RasterSurfaceFactory(SurfaceRaster& gdi, std::int32_t twips_per_pixel)
      : gdi_(gdi), twips_per_pixel_(twips_per_pixel) {}
  std::unique_ptr<Surface> CreateSurface(const SurfaceOptions& options) override {
    return std::make_unique<RasterSurface>(gdi_, options, twips_per_pixel_);
  }

 private:
  SurfaceRaster& gdi_;
  std::int32_t twips_per_pixel_;
};

}  // namespace rk::control
