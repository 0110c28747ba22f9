// Shows a canvas in a terminal with 24-bit colour half blocks (two pixel rows a character row)
// and turns the terminal's mouse reports into canvas mouse events.
#pragma once

#include <functional>
#include <optional>

#include "tools/canvas_png.h"

namespace rk::tools {

struct TerminalMouse {
  enum Kind { kDown, kUp, kMove } kind;
  std::int16_t button;  // 1 left, 2 right, 4 middle
  std::int16_t shift;   // 1 Shift, 2 Ctrl, 4 Alt
  float x, y;           // canvas pixels
};

class TerminalCanvas {
 public:
  // Takes the terminal into raw mode with mouse reporting; the destructor gives it back.
  TerminalCanvas();
  ~TerminalCanvas();
  TerminalCanvas(const TerminalCanvas&) = delete;
  TerminalCanvas& operator=(const TerminalCanvas&) = delete;

  void Draw(const CanvasImage& canvas, const std::string& status);
  // Waits up to `timeout_ms` (-1: for ever) for input and reports each mouse event. False once
  // the user asked to quit (q, Ctrl-C) or input ended.
  bool WaitForInput(int timeout_ms, const std::function<void(const TerminalMouse&)>& on_mouse);

 private:
  int scale_ = 1;  // canvas pixels a terminal column
  std::string pending_;
};

}  // namespace rk::tools
