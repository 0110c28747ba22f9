// The control's own window on Windows: a child of the host's window that shows the canvas (its
// memory bitmap is the back buffer), turns mouse messages into the canvas's events, shows the
// hand pointer over the canvas and the canvas's tooltip.
#pragma once

#include <cstdint>
#include <string>

#include "control/platform/surface.h"
#include "control/win32/win32_gdi.h"

namespace rk::control {

// What the window asks of the object that owns it.
class ControlWindowOwner {
 public:
  enum class Mouse { kDown, kMove, kUp, kClick };
  // The window's message handling holds the owner from the first event it raises to the last:
  // a handler may release the host's last reference in between.
  virtual void Hold() = 0;
  virtual void Drop() = 0;
  // Mouse input on the canvas; X and Y in pixels from the window's top-left corner.
  virtual void OnCanvasMouse(Mouse action, MouseEvent& event) = 0;
  // The window's client area changed size (pixels).
  virtual void OnWindowResized(std::int32_t width, std::int32_t height) = 0;

 protected:
  ~ControlWindowOwner() = default;
};

class ControlWindow {
 public:
  ControlWindow(ControlWindowOwner& owner, Surface& canvas, Win32Gdi& gdi)
      : owner_(owner), canvas_(canvas), gdi_(gdi) {}
  ~ControlWindow() { Destroy(); }
  ControlWindow(const ControlWindow&) = delete;
  ControlWindow& operator=(const ControlWindow&) = delete;

  // A visible child window of `parent` (an HWND) at the given place; false when none was made.
  bool Create(void* parent, std::int32_t left, std::int32_t top, std::int32_t width,
              std::int32_t height);
  void Destroy();
  void* Handle() const { return window_; }
  bool Exists() const { return window_ != nullptr; }

  void SetPlace(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height);
  void SetVisible(bool visible);
  // The canvas changed: paint it again.
  void Invalidate();
  // The tooltip's text; an empty text shows none.
  void SetToolTip(const std::wstring& text);

 private:
  static std::intptr_t __stdcall WindowProcedure(void* window, unsigned message,
                                                 std::uintptr_t wparam, std::intptr_t lparam);
  std::intptr_t OnMessage(unsigned message, std::uintptr_t wparam, std::intptr_t lparam);
  void Paint(void* dc);
  void Mouse(unsigned message, std::uintptr_t wparam, std::intptr_t lparam);
  void UpdateToolTip();

  ControlWindowOwner& owner_;
  Surface& canvas_;
  Win32Gdi& gdi_;
  void* window_ = nullptr;   // HWND
  void* tooltip_ = nullptr;  // HWND of the tooltip control
  void* cursor_ = nullptr;   // HCURSOR
  std::wstring tooltip_text_;
  bool tool_added_ = false;
  bool left_pressed_ = false;  // a left press began in the window: its release is a click
};

// Paints the canvas into `target` (an HDC) over the given rectangle, stretched when the sizes
// differ; false when nothing could be painted.
bool PaintCanvas(Surface& canvas, Win32Gdi& gdi, void* target, std::int32_t left, std::int32_t top,
                 std::int32_t width, std::int32_t height);

// Forgets the window class, once no window of it is left (the library is about to go).
void UnregisterControlWindowClass();

}  // namespace rk::control
