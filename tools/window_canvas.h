// Shows a canvas in a window of its own on the desktop (X11 or Wayland) and turns the window's
// mouse and keys into canvas input. It knows nothing of the control: the host decides what the
// input does, which pointer shows and when the tool tip appears.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace rk::tools {

struct WindowInput {
  enum Kind { kDown, kUp, kMove, kLeave, kKey, kClose } kind;
  std::int16_t button = 0;  // 1 left, 2 right, 4 middle
  std::int16_t shift = 0;   // 1 Shift, 2 Ctrl, 4 Alt
  float x = 0, y = 0;       // canvas pixels
  char key = 0;             // kKey: 'S', 'F', 'R', 'N', 'C', or 27 for Esc; other keys are not
                            // reported
};

// Where a tool tip was shown: its box on the screen, the font files its runs are set in (their
// names, comma-separated) and how many of the text's characters no font has.
struct ToolTipShown {
  int x = 0, y = 0, width = 0, height = 0;
  std::string font_files;
  int missing = 0;
};

// Rows [first, first + count) of the canvas (canvas_width x canvas_height) scaled to
// shown_width x shown_height, each pixel the nearest, as 00BBGGRR rows of shown_width pixels into
// `pixels`; false when they cannot be had.
using CanvasRows = std::function<bool(int canvas_width, int canvas_height, int shown_width,
                                      int shown_height, int first, int count,
                                      std::uint32_t* pixels)>;

class WindowCanvas {
 public:
  // A window of the canvas's size, capped to the display's usable area. It can be resized: the
  // canvas is scaled to fit, keeping its shape. Null, with the reason in `why`, where no display
  // can be opened.
  // The window keeps no copy of the canvas: it asks `canvas_rows` for the rows it shows, at the
  // size it shows them.
  static std::unique_ptr<WindowCanvas> Open(const std::string& title, int width, int height,
                                            CanvasRows canvas_rows, std::string* why);
  ~WindowCanvas();
  WindowCanvas(const WindowCanvas&) = delete;
  WindowCanvas& operator=(const WindowCanvas&) = delete;

  // Shows the canvas anew where rows [first_row, first_row + row_count) of it changed; all of
  // it, the window taking its size, when that changed.
  void Draw(int canvas_width, int canvas_height, int first_row, int row_count);
  // The hand (raised index finger) or the arrow while the pointer is over the window.
  void SetHandPointer(bool hand);
  // A small window of its own with the text, beside the pointer (`x`, `y` in canvas pixels) and
  // inside the screen, in a font that has the text's characters; an empty text hides it.
  // Nothing where no font can be opened.
  std::optional<ToolTipShown> ShowToolTip(const std::string& utf8, float x, float y);
  // Waits up to `timeout_ms` (-1: for ever) for the window's events and reports each one as
  // input; returns after the first batch or the timeout. Never spins: it sleeps in the window
  // system's wait.
  void WaitForInput(int timeout_ms, const std::function<void(const WindowInput&)>& on_input);

 private:
  struct State;
  explicit WindowCanvas(std::unique_ptr<State> state);
  void Present();
  // Copies shown rows [first, first + count) from the canvas and puts them on the screen.
  void Show(int first, int count, bool update = true);
  std::unique_ptr<State> state_;
};

}  // namespace rk::tools
