#include "control/raster/raster_surface.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace rk::control {
namespace {

// The classic scheme's system colours, 800000nn for nn = 0 .. 0x18.
constexpr COLORREF kSystemColours[] = {
    0xC8C8C8, 0xA56E3A, 0x6A240A, 0x808080, 0xC8D0D4, 0xFFFFFF, 0x000000, 0x000000, 0x000000,
    0xFFFFFF, 0xC8D0D4, 0xC8D0D4, 0x808080, 0x6A240A, 0xFFFFFF, 0xC8D0D4, 0x808080, 0x808080,
    0x000000, 0xC8D0D4, 0xFFFFFF, 0x404040, 0xC8D0D4, 0x000000, 0xE1FFFF};

}  // namespace

std::optional<COLORREF> ResolveColour(OLE_COLOR colour) {
  const std::uint32_t kind = colour >> 24;
  if (kind == 0) return colour;
  const std::uint32_t index = colour & 0x00FFFFFF;
  if (kind == 0x80 && index < std::size(kSystemColours)) return kSystemColours[index];
  return std::nullopt;
}

RasterSurface::RasterSurface(SurfaceRaster& gdi, const SurfaceOptions& options,
                                 std::int32_t twips_per_pixel)
    : gdi_(gdi), options_(options), twips_per_pixel_(std::max(1, twips_per_pixel)) {
  back_colour_ = ResolveColour(options.back_colour).value_or(kWhite);
  fore_colour_ = ResolveColour(options.fore_colour).value_or(kBlack);
  left_ = options.left;
  top_ = options.top;
  width_ = std::max(0, options.width);
  height_ = std::max(0, options.height);
  visible_ = options.visible;
}

RasterSurface::~RasterSurface() { ReleaseImage(); }

bool RasterSurface::Realise() {
  if (dc_ != 0) return true;
  const HDC dc = gdi_.CreateCompatibleDC(0);
  if (dc == 0) return false;
  const HBITMAP bitmap =
      gdi_.CreateColourBitmap(std::max(1, width_), std::max(1, height_), back_colour_);
  if (bitmap == 0) {
    gdi_.DeleteDC(dc);
    return false;
  }
  dc_ = dc;
  bitmap_ = bitmap;
  stock_bitmap_ = gdi_.SelectObject(dc_, bitmap_);
  gdi_.SetBkColor(dc_, back_colour_);
  gdi_.SetTextColor(dc_, fore_colour_);
  ShowPicture();
  if (shown_) Repaint();
  return true;
}

void RasterSurface::ShowPicture() {
  try {
    shown_ = picture_.DecodeForDrawing();
  } catch (const std::bad_alloc&) {
    shown_.reset();  // no memory to expand it: the image shows the back colour alone
  }
}

void RasterSurface::ReleaseImage() {
  if (dc_ == 0) return;
  gdi_.SelectObject(dc_, stock_bitmap_);
  gdi_.DeleteObject(bitmap_);
  gdi_.DeleteDC(dc_);
  dc_ = 0;
  bitmap_ = 0;
  stock_bitmap_ = 0;
  shown_.reset();
}

bool RasterSurface::SetBackColor(OLE_COLOR colour) {
  const std::optional<COLORREF> resolved = ResolveColour(colour);
  if (!resolved) return false;
  back_colour_ = *resolved;
  if (dc_ != 0) gdi_.SetBkColor(dc_, back_colour_);
  Repaint();
  return true;
}

bool RasterSurface::SetForeColor(OLE_COLOR colour) {
  const std::optional<COLORREF> resolved = ResolveColour(colour);
  if (!resolved) return false;
  fore_colour_ = *resolved;
  if (dc_ != 0) gdi_.SetTextColor(dc_, fore_colour_);
  return true;
}

bool RasterSurface::Move(std::int32_t left, std::int32_t top, std::int32_t width,
                           std::int32_t height) {
  if (width < 0 || height < 0) return false;
  if (static_cast<std::int64_t>(width) * height > kMaxPicturePixels) return false;
  if (dc_ != 0 && (width != width_ || height != height_)) {
    const HBITMAP resized = gdi_.ResizeSelectedBitmap(dc_, bitmap_, std::max(1, width),
                                                      std::max(1, height), back_colour_);
    if (resized == 0) return false;
    bitmap_ = resized;
  }
  width_ = width;
  height_ = height;
  left_ = left;
  top_ = top;
  return true;
}

bool RasterSurface::SetPicture(Picture picture) {
  const DecodedImage* image = picture.Image();
  if (options_.auto_size && image && !Move(left_, top_, image->Width(), image->Height())) {
    return false;
  }
  picture_ = std::move(picture);
  if (dc_ != 0) ShowPicture();
  Repaint();
  return true;
}

void RasterSurface::Cls() { Repaint(); }

void RasterSurface::Repaint() {
  if (dc_ == 0) return;  // painted when it is made
  gdi_.FillAndDrawImage(dc_, back_colour_, shown_);
}

void RasterSurface::FillBox(double x1, double y1, double x2, double y2, COLORREF colour) {
  if (!Realise()) return;
  gdi_.FillBox(dc_, ToPixels(x1), ToPixels(y1), ToPixels(x2), ToPixels(y2), colour);
}

void RasterSurface::Refresh() {
  if (refreshed) refreshed();
}

double RasterSurface::ToOwnScale(std::int32_t pixels) const {
  return options_.scale == ScaleMode::kTwips ? static_cast<double>(pixels) * twips_per_pixel_
                                             : pixels;
}

std::int32_t RasterSurface::ToPixels(double own) const {
  const double pixels = options_.scale == ScaleMode::kTwips ? own / twips_per_pixel_ : own;
  return static_cast<std::int32_t>(std::clamp(std::floor(pixels), -2147483648.0, 2147483647.0));
}

std::unique_ptr<Surface> RasterSurface::Clone() const {
  SurfaceOptions options = options_;
  options.back_colour = back_colour_;
  options.fore_colour = fore_colour_;
  options.left = left_;
  options.top = top_;
  options.width = width_;
  options.height = height_;
  options.visible = false;
  auto copy = std::make_unique<RasterSurface>(gdi_, options, twips_per_pixel_);
  copy->Tag = Tag;
  copy->DrawStyle = DrawStyle;
  copy->ToolTipText = ToolTipText;
  copy->SetPicture(picture_);
  return copy;
}

}  // namespace rk::control
