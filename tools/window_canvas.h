// Shows a canvas in a window of its own on the desktop (X11 or Wayland) and turns the window's
// mouse and keys into canvas input. It knows nothing of the control: the host decides what the
// input does, which pointer shows and when the tool tip appears.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "tools/canvas_png.h"

namespace rk::tools {

struct WindowInput {
  enum Kind { kDown, kUp, kMove, kLeave, kKey, kClose } kind;
  std::int16_t button = 0;  // 1 left, 2 right, 4 middle
  std::int16_t shift = 0;   // 1 Shift, 2 Ctrl, 4 Alt
  float x = 0, y = 0;       // canvas pixels
  char key = 0;             // kKey: 'S', 'F', 'R', 'N', 'C', or 27 for Esc; other keys are not
                            // reported
};

class WindowCanvas {
 public:
  // A window of the canvas's size, capped to the display's usable area (a larger canvas is
  // scaled down to fit, keeping its shape). Null, with the reason in `why`, where no display
  // can be opened.
  static std::unique_ptr<WindowCanvas> Open(const std::string& title, int width, int height,
                                            std::string* why);
  ~WindowCanvas();
  WindowCanvas(const WindowCanvas&) = delete;
  WindowCanvas& operator=(const WindowCanvas&) = delete;

  // Shows the canvas; the window takes its size when it changed.
  void Draw(const CanvasImage& canvas);
  // The hand (raised index finger) or the arrow while the pointer is over the window.
  void SetHandPointer(bool hand);
  // A small box with the text just below the pointer; an empty text hides it.
  void ShowToolTip(const std::string& utf8, float x, float y);
  // Waits up to `timeout_ms` (-1: for ever) for the window's events and reports each one as
  // input; returns after the first batch or the timeout. Never spins: it sleeps in the window
  // system's wait.
  void WaitForInput(int timeout_ms, const std::function<void(const WindowInput&)>& on_input);

 private:
  struct State;
  explicit WindowCanvas(std::unique_ptr<State> state);
  void Present();
  std::unique_ptr<State> state_;
};

}  // namespace rk::tools
