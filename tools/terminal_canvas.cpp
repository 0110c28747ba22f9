#include "tools/terminal_canvas.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace rk::tools {
namespace {

termios saved_mode;
bool mode_saved = false;

void Write(const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

void AppendColour(std::string& out, const char* kind, std::uint32_t pixel) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "\x1b[%s;2;%u;%u;%um", kind, pixel & 0xFF,
                (pixel >> 8) & 0xFF, (pixel >> 16) & 0xFF);
  out += buffer;
}

}  // namespace

TerminalCanvas::TerminalCanvas() {
  if (::tcgetattr(STDIN_FILENO, &saved_mode) == 0) {
    mode_saved = true;
    termios raw = saved_mode;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }
  // Alternate screen, hidden cursor, button and motion reports in SGR form.
  Write("\x1b[?1049h\x1b[?25l\x1b[?1003h\x1b[?1006h\x1b[2J");
}

TerminalCanvas::~TerminalCanvas() {
  Write("\x1b[?1003l\x1b[?1006l\x1b[?25h\x1b[?1049l");
  if (mode_saved) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_mode);
}

void TerminalCanvas::Draw(const CanvasImage& canvas, const std::string& status) {
  winsize size{};
  int columns = 80, rows = 24;
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
    columns = size.ws_col;
    rows = size.ws_row;
  }
  scale_ = 1;
  while (canvas.width / scale_ > columns || canvas.height / scale_ > 2 * (rows - 2)) ++scale_;
  std::string out = "\x1b[H";
  const auto pixel = [&](std::int32_t x, std::int32_t y) {
    return y < canvas.height ? canvas.pixels[static_cast<std::size_t>(y) * canvas.width + x] : 0;
  };
  for (std::int32_t y = 0; y < canvas.height; y += 2 * scale_) {
    for (std::int32_t x = 0; x < canvas.width; x += scale_) {
      AppendColour(out, "38", pixel(x, y));
      AppendColour(out, "48", pixel(x, y + scale_));
      out += "\xe2\x96\x80";  // upper half block
    }
    out += "\x1b[0m\x1b[K\r\n";
  }
  out += "\x1b[0m\x1b[K" + status + "\x1b[K";
  Write(out);
}

bool TerminalCanvas::WaitForInput(int timeout_ms,
                                  const std::function<void(const TerminalMouse&)>& on_mouse) {
  pollfd input{STDIN_FILENO, POLLIN, 0};
  if (::poll(&input, 1, timeout_ms) <= 0) return true;
  char buffer[256];
  const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
  if (n <= 0) return false;
  pending_.append(buffer, static_cast<std::size_t>(n));
  // Mouse reports: ESC [ < b ; column ; row (M press or motion, m release).
  std::size_t at;
  while ((at = pending_.find("\x1b[<")) != std::string::npos) {
    for (std::size_t i = 0; i < at; ++i) {
      if (pending_[i] == 'q' || pending_[i] == 3) return false;
    }
    const std::size_t end = pending_.find_first_of("Mm", at);
    if (end == std::string::npos) {
      pending_.erase(0, at);
      return true;
    }
    int code = 0, column = 0, row = 0;
    if (std::sscanf(pending_.c_str() + at + 3, "%d;%d;%d", &code, &column, &row) == 3) {
      TerminalMouse mouse{};
      const int base = code & 3;
      mouse.button = static_cast<std::int16_t>(base == 0 ? 1 : base == 1 ? 4 : base == 2 ? 2 : 0);
      mouse.shift = static_cast<std::int16_t>(((code & 4) ? 1 : 0) | ((code & 16) ? 2 : 0) |
                                              ((code & 8) ? 4 : 0));
      mouse.kind = (code & 32)            ? TerminalMouse::kMove
                   : pending_[end] == 'm' ? TerminalMouse::kUp
                                          : TerminalMouse::kDown;
      if (mouse.kind == TerminalMouse::kMove && base == 3) mouse.button = 0;
      mouse.x = static_cast<float>((column - 1) * scale_);
      mouse.y = static_cast<float>((row - 1) * 2 * scale_);
      on_mouse(mouse);
    }
    pending_.erase(0, end + 1);
  }
  for (const char c : pending_) {
    if (c == 'q' || c == 3) return false;
  }
  pending_.clear();
  return true;
}

}  // namespace rk::tools
