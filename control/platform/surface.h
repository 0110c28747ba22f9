// A drawing surface (a picture box): a persistent image with back and fore colours, its own
// scale, an optional picture, a drawing context for raster operations, and mouse events.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "control/platform/gdi.h"
#include "control/pictures/picture.h"

namespace rk::control {

// Automation colour: 00BBGGRR, or 800000nn for system colour nn.
using OLE_COLOR = std::uint32_t;
inline constexpr OLE_COLOR kSystemWindow = 0x80000005;
inline constexpr OLE_COLOR kSystemWindowText = 0x80000008;
inline constexpr OLE_COLOR kSystemButtonText = 0x80000012;

// The RGB value of an automation colour; nullopt for a value that is no colour.
std::optional<COLORREF> ResolveColour(OLE_COLOR colour);

enum class ScaleMode { kPixels, kTwips };

// Mouse buttons (1 left, 2 right, 4 middle) and shift keys (1 Shift, 2 Ctrl, 4 Alt); X and Y in
// the surface's own scale.
struct MouseEvent {
  std::int16_t button = 0;
  std::int16_t shift = 0;
  float x = 0;
  float y = 0;
};

struct SurfaceEvents {
  std::function<void()> click;
  std::function<void(MouseEvent&)> mouse_down;
  std::function<void(MouseEvent&)> mouse_move;
  std::function<void(MouseEvent&)> mouse_up;
};

class Surface {
 public:
  virtual ~Surface() = default;

  // Setting the back colour erases the persistent image and redraws the picture over the new
  // colour; transparent picture pixels show it. False when the value is no colour.
  virtual COLORREF BackColor() const = 0;
  virtual bool SetBackColor(OLE_COLOR colour) = 0;
  virtual COLORREF ForeColor() const = 0;
  virtual bool SetForeColor(OLE_COLOR colour) = 0;

  // Inner size in the surface's own scale.
  virtual ScaleMode Scale() const = 0;
  virtual double ScaleWidth() const = 0;
  virtual double ScaleHeight() const = 0;

  // Place and size in pixels of the parent. A size over the platform's cap is refused (false)
  // and the size stays.
  virtual std::int32_t Left() const = 0;
  virtual std::int32_t Top() const = 0;
  virtual std::int32_t Width() const = 0;
  virtual std::int32_t Height() const = 0;
  virtual bool Move(std::int32_t left, std::int32_t top, std::int32_t width,
                    std::int32_t height) = 0;
  bool SetLeft(std::int32_t left) { return Move(left, Top(), Width(), Height()); }
  bool SetTop(std::int32_t top) { return Move(Left(), top, Width(), Height()); }
  bool SetWidth(std::int32_t width) { return Move(Left(), Top(), width, Height()); }
  bool SetHeight(std::int32_t height) { return Move(Left(), Top(), Width(), height); }

  // The picture is drawn at 0,0; a surface that sizes itself to its picture takes its size.
  virtual const Picture& GetPicture() const = 0;
  virtual bool SetPicture(Picture picture) = 0;

  // Fills the persistent image with the back colour.
  virtual void Cls() = 0;
  // Fills the box between two corners, both included, in the surface's own scale.
  virtual void FillBox(double x1, double y1, double x2, double y2, COLORREF colour) = 0;
  // Shows the persistent image.
  virtual void Refresh() = 0;
  // The context raster operations draw into; it carries the back and fore colours. The image's
  // pixels and context are made when first needed; 0 when they cannot be.
  virtual HDC hDC() = 0;
  // Frees the image's pixels and context until they are next needed, when they are made again
  // from the back colour and the picture: whatever was drawn into the image is lost. For
  // surfaces that are only read (frame slots), so that they cost no pixels between uses.
  virtual void ReleaseImage() = 0;

  virtual bool Visible() const = 0;
  virtual void SetVisible(bool visible) = 0;

  // Free values a surface keeps for its owner.
  std::string Tag;
  std::int16_t DrawStyle = 0;
  std::wstring ToolTipText;
  SurfaceEvents events;

  // A new surface with this one's properties (colours, scale, sizing, place and size, picture,
  // Tag, DrawStyle), not visible and with no event handlers.
  virtual std::unique_ptr<Surface> Clone() const = 0;
};

struct SurfaceOptions {
  ScaleMode scale = ScaleMode::kPixels;
  bool auto_size = false;  // takes its picture's size
  OLE_COLOR back_colour = 0x00FFFFFF;
  OLE_COLOR fore_colour = kSystemButtonText;
  std::int32_t left = 0, top = 0, width = 1, height = 1;  // pixels of the parent
  bool visible = false;
  bool hand_pointer = false;  // the hand with raised index finger instead of the arrow
};

class SurfaceFactory {
 public:
  virtual ~SurfaceFactory() = default;
  virtual std::unique_ptr<Surface> CreateSurface(const SurfaceOptions& options) = 0;
};

}  // namespace rk::control
