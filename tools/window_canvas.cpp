// SDL2 carries the window: a well-kept library that covers X11 and Wayland alike, with their
// input, system cursors and a wait on the window system's events with a timeout, so the host
// needs no code of its own for either protocol. The canvas is drawn into the window's own
// surface (no GPU texture, so no texture size limit and the pixels land as they are); on X11 a
// frame's small change goes to the server through Xlib directly (X11Presenter). The tool
// tip is set with SDL2_ttf in DejaVu Sans (Debian's fonts-dejavu-core): any character of the
// text shows, not only ASCII, for no font code of ours.
//
// Both are opened when a window is first asked for, not linked: rkplay runs without a window
// far more often than with one, and linking SDL2 brings some sixty libraries (X11, Wayland,
// D-Bus, FreeType) into every start, three times what a start without them costs.
#include "tools/window_canvas.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <SDL_ttf.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <poll.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <utility>
#include <vector>

#include "tools/library_functions.h"
#include "tools/tool_tip_font.h"

namespace rk::tools {
namespace {

// The functions of SDL2 and SDL2_ttf the window uses, by the names the libraries export
// (SDL_BlitSurface and SDL_BlitScaled are SDL's macros for SDL_UpperBlit and SDL_UpperBlitScaled).
#define RK_SDL_FUNCTIONS(F)         \
  F(SDL_Init)                       \
  F(SDL_Quit)                       \
  F(SDL_SetHintWithPriority)        \
  F(SDL_GetWindowPosition)          \
  F(SDL_SetWindowPosition)          \
  F(SDL_GetWindowDisplayIndex)      \
  F(SDL_GetDisplayBounds)           \
  F(SDL_ShowWindow)                 \
  F(SDL_GetWindowID)                \
  F(SDL_HideWindow)                 \
  F(SDL_GetError)                   \
  F(SDL_GetDisplayUsableBounds)     \
  F(SDL_CreateWindow)               \
  F(SDL_DestroyWindow)              \
  F(SDL_SetWindowSize)              \
  F(SDL_GetWindowSurface)           \
  F(SDL_UpdateWindowSurface)        \
  F(SDL_UpdateWindowSurfaceRects)   \
  F(SDL_CreateRGBSurfaceWithFormat) \
  F(SDL_FreeSurface)                \
  F(SDL_LockSurface)                \
  F(SDL_UnlockSurface)              \
  F(SDL_FillRect)                   \
  F(SDL_MapRGB)                     \
  F(SDL_UpperBlit)                  \
  F(SDL_UpperBlitScaled)            \
  F(SDL_CreateSystemCursor)         \
  F(SDL_FreeCursor)                 \
  F(SDL_SetCursor)                  \
  F(SDL_GetCursor)                  \
  F(SDL_GetModState)                \
  F(SDL_WaitEvent)                  \
  F(SDL_WaitEventTimeout)           \
  F(SDL_PumpEvents)                 \
  F(SDL_PeepEvents)                 \
  F(SDL_HasEvents)                  \
  F(SDL_GetWindowWMInfo)
#define RK_TTF_FUNCTIONS(F) \
  F(TTF_Init)               \
  F(TTF_Quit)               \
  F(TTF_WasInit)            \
  F(TTF_OpenFont)           \
  F(TTF_CloseFont)          \
  F(TTF_RenderUTF8_Shaded)  \
  F(TTF_FontAscent)
struct SdlLibraries {
  RK_SDL_FUNCTIONS(RK_FUNCTION_POINTER)
  RK_TTF_FUNCTIONS(RK_FUNCTION_POINTER)
  bool ttf = false;  // the tool tip's text needs SDL2_ttf; the window does without it
};

// SDL2 (and, where it is there, SDL2_ttf), opened once; null, with the reason in `why`, when
// SDL2 cannot be. The libraries stay open for the life of the process.
const SdlLibraries* OpenSdl(std::string* why) {
  static const SdlLibraries* const opened = [why]() -> const SdlLibraries* {
    void* library = ::dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      *why = std::string("SDL2 (Debian package libsdl2-2.0-0) cannot be loaded: ") + ::dlerror();
      return nullptr;
    }
    static SdlLibraries table;
    bool found = true;
    RK_SDL_FUNCTIONS(RK_FIND_FUNCTION)
    if (!found) {
      *why = "SDL2 lacks a function the window needs";
      return nullptr;
    }
    library = ::dlopen("libSDL2_ttf-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (library) {
      RK_TTF_FUNCTIONS(RK_FIND_FUNCTION)
      table.ttf = found;
    }
    return &table;
  }();
  if (!opened && why->empty()) *why = "SDL2 cannot be loaded";
  return opened;
}
// The libraries the open window uses.
const SdlLibraries* g_sdl = nullptr;
const SdlLibraries& Sdl() { return *g_sdl; }

// The Xlib functions the window uses on X11, from the libX11 SDL2 has loaded: its display
// connection is the one they are called on.
#define RK_X11_FUNCTIONS(F) \
  F(XCreateGC)              \
  F(XFreeGC)                \
  F(XGetWindowAttributes)   \
  F(XInitImage)             \
  F(XPutImage)              \
  F(XFlush)                 \
  F(XEventsQueued)          \
  F(XConnectionNumber)
struct X11Library {
  RK_X11_FUNCTIONS(RK_FUNCTION_POINTER)
};

// Null where libX11 is not loaded or lacks a function.
const X11Library* OpenX11() {
  static const X11Library* const opened = []() -> const X11Library* {
    void* library = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (!library) return nullptr;
    static X11Library table;
    bool found = true;
    RK_X11_FUNCTIONS(RK_FIND_FUNCTION)
    return found ? &table : nullptr;
  }();
  return opened;
}

// Puts small changed rectangles of the canvas on an X11 window with a plain PutImage and a flush.
// SDL's own update makes a round trip to the server for each one (it waits for the server to
// finish with its shared memory), which wakes the player and the server a second time for each
// frame; a small rectangle gains nothing from shared memory. Large ones still go through SDL's,
// where sending the pixels over the connection would cost more than the trip.
class X11Presenter {
 public:
  // Null where the window is no X11 window, or its pixels are not 32-bit with a byte a colour.
  static std::unique_ptr<X11Presenter> For(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!Sdl().SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
      return nullptr;
    }
    const X11Library* x11 = OpenX11();
    if (!x11) return nullptr;
    XWindowAttributes attributes;
    if (!x11->XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes) ||
        !attributes.visual || (attributes.depth != 24 && attributes.depth != 32)) {
      return nullptr;
    }
    const auto shift = [](unsigned long mask) {
      for (int at = 0; at <= 24; at += 8) {
        if (mask == 0xFFul << at) return at;
      }
      return -1;
    };
    const int red = shift(attributes.visual->red_mask);
    const int green = shift(attributes.visual->green_mask);
    const int blue = shift(attributes.visual->blue_mask);
    if (red < 0 || green < 0 || blue < 0) return nullptr;
    GC gc = x11->XCreateGC(info.info.x11.display, info.info.x11.window, 0, nullptr);
    if (!gc) return nullptr;
    return std::unique_ptr<X11Presenter>(new X11Presenter(
        *x11, info.info.x11.display, info.info.x11.window, gc, attributes.depth, red, green, blue));
  }
  ~X11Presenter() { x11_.XFreeGC(display_, gc_); }
  X11Presenter(const X11Presenter&) = delete;
  X11Presenter& operator=(const X11Presenter&) = delete;

  // `width` x `height` 00BBGGRR pixels, row after row, at `x`, `y` of the window; false, with
  // nothing sent, where the rectangle is one for SDL's update.
  bool Put(const std::uint32_t* pixels, int width, int height, int x, int y) {
    constexpr std::size_t kLargestSent = 64 * 1024;  // bytes
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (width <= 0 || height <= 0 || count * 4 > kLargestSent) return false;
    window_pixels_.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint32_t pixel = pixels[i];
      window_pixels_[i] = ((pixel & 0xFF) << red_) | (((pixel >> 8) & 0xFF) << green_) |
                          (((pixel >> 16) & 0xFF) << blue_) | opaque_;
    }
    XImage image{};
    image.width = width;
    image.height = height;
    image.format = ZPixmap;
    image.data = reinterpret_cast<char*>(window_pixels_.data());
    image.byte_order = SDL_BYTEORDER == SDL_LIL_ENDIAN ? LSBFirst : MSBFirst;
    image.bitmap_unit = 32;
    image.bitmap_bit_order = image.byte_order;
    image.bitmap_pad = 32;
    image.depth = depth_;
    image.bytes_per_line = width * 4;
    image.bits_per_pixel = 32;
    image.red_mask = 0xFFul << red_;
    image.green_mask = 0xFFul << green_;
    image.blue_mask = 0xFFul << blue_;
    if (!x11_.XInitImage(&image)) return false;
    x11_.XPutImage(display_, window_, gc_, &image, 0, 0, x, y, static_cast<unsigned>(width),
                   static_cast<unsigned>(height));
    x11_.XFlush(display_);
    return true;
  }

  // Whether input can be waited for on the connection alone: Xlib holds no event already read.
  bool NothingQueued() const { return x11_.XEventsQueued(display_, QueuedAlready) == 0; }
  int Connection() const { return x11_.XConnectionNumber(display_); }

 private:
  X11Presenter(const X11Library& x11, Display* display, Window window, GC gc, int depth, int red,
               int green, int blue)
      : x11_(x11),
        display_(display),
        window_(window),
        gc_(gc),
        depth_(depth),
        red_(red),
        green_(green),
        blue_(blue),
        // A 32-bit window keeps its fourth byte for alpha: opaque, or a compositor lets the
        // desktop show through.
        opaque_(depth == 32 ? ~((0xFFu << red) | (0xFFu << green) | (0xFFu << blue)) : 0) {}
  const X11Library& x11_;
  Display* const display_;
  const Window window_;
  const GC gc_;
  const int depth_;
  const int red_, green_, blue_;              // where each colour's byte sits in a window pixel
  const std::uint32_t opaque_;                // the alpha byte's bits, where the window has one
  std::vector<std::uint32_t> window_pixels_;  // the rectangle being sent, in the window's order
};

// The tool tip's look: black text on pale yellow with a dark border, as desktops draw them.
constexpr int kTipPointSize = 12;
constexpr int kTipPadding = 3;
constexpr int kTipBelowPointer = 20;  // clear of the pointer's own picture

SDL_Surface* NewCanvasSurface(int width, int height) {
  // 00BBGGRR as a 32-bit value is SDL's XBGR8888.
  return Sdl().SDL_CreateRGBSurfaceWithFormat(0, std::max(width, 1), std::max(height, 1), 32,
                                              SDL_PIXELFORMAT_XBGR8888);
}

// The video drivers that show a window on the display the environment names (X11 first, as SDL
// itself prefers it), comma-separated; empty where none is named.
std::string DriversForTheNamedDisplays(std::string* named) {
  std::string drivers;
  for (const auto& [variable, driver] :
       {std::pair{"DISPLAY", "x11"}, std::pair{"WAYLAND_DISPLAY", "wayland"}}) {
    const char* value = std::getenv(variable);
    if (!value || !*value) continue;
    if (!drivers.empty()) {
      drivers += ',';
      *named += ", ";
    }
    drivers += driver;
    *named += std::string(variable) + "=" + value;
  }
  return drivers;
}

}  // namespace

struct WindowCanvas::State {
  SDL_Window* window = nullptr;
  std::unique_ptr<X11Presenter> x11;  // on X11: the window's updates without a round trip
  CanvasRows canvas_rows;             // where the canvas's pixels come from
  SDL_Surface* shown = nullptr;       // the canvas at the size it is shown, as last drawn
  SDL_Cursor* hand = nullptr;
  SDL_Cursor* arrow = nullptr;
  SDL_Window* tip_window = nullptr;        // the tool tip's own, made when first shown
  std::map<std::string, TTF_Font*> fonts;  // by file, opened when a tip first needs them
  int width = 0, height = 0;               // the canvas's
  int max_width = 0, max_height = 0;       // the display's usable area
  double scale = 1;                        // window pixels a canvas pixel, as last drawn
  int left = 0, top = 0;                   // where the canvas starts in the window, as last drawn

  ~State() {
    for (const auto& [file, font] : fonts) {
      if (font) Sdl().TTF_CloseFont(font);
    }
    if (tip_window) Sdl().SDL_DestroyWindow(tip_window);
    if (Sdl().ttf && Sdl().TTF_WasInit()) Sdl().TTF_Quit();
    if (hand) Sdl().SDL_FreeCursor(hand);
    if (arrow) Sdl().SDL_FreeCursor(arrow);
    if (shown) Sdl().SDL_FreeSurface(shown);
    x11.reset();
    if (window) Sdl().SDL_DestroyWindow(window);
    Sdl().SDL_Quit();
  }

  // The window's size for a canvas: the canvas's own, or scaled down to the usable area.
  void Fit(int canvas_width, int canvas_height, int* w, int* h) const {
    const int cw = std::max(canvas_width, 1), ch = std::max(canvas_height, 1);
    const double fit =
        std::min({1.0, static_cast<double>(max_width) / cw, static_cast<double>(max_height) / ch});
    *w = std::max(1, static_cast<int>(std::floor(cw * fit)));
    *h = std::max(1, static_cast<int>(std::floor(ch * fit)));
  }
};

std::unique_ptr<WindowCanvas> WindowCanvas::Open(const std::string& title, int width, int height,
                                                 CanvasRows canvas_rows, std::string* why) {
  // Only drivers that show a window: where none opens, SDL would fall back to one that draws off
  // the screen, and the player would play unseen for ever.
  std::string named;
  const std::string drivers = DriversForTheNamedDisplays(&named);
  if (drivers.empty()) {
    *why = "no display is named (DISPLAY and WAYLAND_DISPLAY are unset)";
    return nullptr;
  }
  g_sdl = OpenSdl(why);
  if (!g_sdl) return nullptr;
  Sdl().SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, drivers.c_str(), SDL_HINT_OVERRIDE);
  // The window's surface in the window system's shared memory, not through OpenGL: without a GPU
  // that would load a software renderer of some sixty megabytes to copy pixels.
  Sdl().SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_OVERRIDE);
  // Ctrl-C then arrives as a request to close, which ends the host as closing the window does.
  if (Sdl().SDL_Init(SDL_INIT_VIDEO) != 0) {
    *why = "no display opens (" + named + "): " + Sdl().SDL_GetError();
    Sdl().SDL_Quit();
    return nullptr;
  }
  auto state = std::make_unique<State>();
  SDL_Rect usable{0, 0, 0, 0};
  if (Sdl().SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0) {
    usable.w = 640;
    usable.h = 480;
  }
  state->max_width = usable.w;
  state->max_height = usable.h;
  state->width = std::max(width, 1);
  state->height = std::max(height, 1);
  int w = 0, h = 0;
  state->Fit(width, height, &w, &h);
  state->window = Sdl().SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED,
                                         SDL_WINDOWPOS_UNDEFINED, w, h, SDL_WINDOW_RESIZABLE);
  state->canvas_rows = std::move(canvas_rows);
  if (!state->window) {
    *why = Sdl().SDL_GetError();
    return nullptr;
  }
  state->x11 = X11Presenter::For(state->window);
  state->hand = Sdl().SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND);
  state->arrow = Sdl().SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
  // Without SDL2_ttf or a font the tip is left out; the animation plays all the same.
  if (Sdl().ttf) Sdl().TTF_Init();
  return std::unique_ptr<WindowCanvas>(new WindowCanvas(std::move(state)));
}

WindowCanvas::WindowCanvas(std::unique_ptr<State> state) : state_(std::move(state)) {}

WindowCanvas::~WindowCanvas() = default;

void WindowCanvas::Draw(int canvas_width, int canvas_height, int first_row, int row_count) {
  State& s = *state_;
  const int width = std::max(canvas_width, 1), height = std::max(canvas_height, 1);
  if (width != s.width || height != s.height) {
    s.width = width;
    s.height = height;
    int w = 0, h = 0;
    s.Fit(width, height, &w, &h);
    Sdl().SDL_SetWindowSize(s.window, w, h);
    Present();
    return;
  }
  if (!s.shown) {
    Present();
    return;
  }
  if (row_count <= 0) return;
  // The shown rows whose nearest canvas row changed: only those are copied and sent.
  const int shown_height = s.shown->h;
  const auto canvas_row = [&](int shown_row) {
    return static_cast<int>((2 * static_cast<std::int64_t>(shown_row) + 1) * s.height /
                            (2 * static_cast<std::int64_t>(shown_height)));
  };
  int first = static_cast<int>(static_cast<std::int64_t>(first_row) * shown_height / s.height);
  while (first > 0 && canvas_row(first - 1) >= first_row) --first;
  while (first < shown_height && canvas_row(first) < first_row) ++first;
  int end = first;
  while (end < shown_height && canvas_row(end) < first_row + row_count) ++end;
  if (first < end) Show(first, end - first);
}

void WindowCanvas::SetHandPointer(bool hand) {
  SDL_Cursor* cursor = hand ? state_->hand : state_->arrow;
  if (cursor && Sdl().SDL_GetCursor() != cursor) Sdl().SDL_SetCursor(cursor);
}

std::optional<ToolTipShown> WindowCanvas::ShowToolTip(const std::string& utf8, float x, float y) {
  State& s = *state_;
  if (utf8.empty() || !Sdl().ttf) {
    if (s.tip_window) Sdl().SDL_HideWindow(s.tip_window);
    return std::nullopt;
  }
#ifdef RK_TOOL_TIP_FONT
  const std::string fallback = RK_TOOL_TIP_FONT;
#else
  const std::string fallback;
#endif
  // Each run of the text in its own font, side by side on one baseline.
  ToolTipShown shown;
  std::vector<std::pair<SDL_Surface*, int>> pieces;  // a run's picture and its font's ascent
  int text_width = 0, ascent = 0, descent = 0;
  for (const TextRun& run : ToolTipRuns(utf8, fallback, &shown.missing)) {
    TTF_Font*& font = s.fonts[run.font_file];
    if (!font && !run.font_file.empty()) {
      font = Sdl().TTF_OpenFont(run.font_file.c_str(), kTipPointSize);
    }
    if (!font) continue;
    SDL_Surface* piece = Sdl().TTF_RenderUTF8_Shaded(
        font, run.utf8.c_str(), SDL_Color{0, 0, 0, 255}, SDL_Color{255, 255, 225, 255});
    if (!piece) continue;
    const int font_ascent = Sdl().TTF_FontAscent(font);
    pieces.emplace_back(piece, font_ascent);
    text_width += piece->w;
    ascent = std::max(ascent, font_ascent);
    descent = std::max(descent, piece->h - font_ascent);
    if (!shown.font_files.empty()) shown.font_files += ",";
    shown.font_files += std::filesystem::path(run.font_file).filename().string();
  }
  const auto free_pieces = [&] {
    for (const auto& [piece, piece_ascent] : pieces) Sdl().SDL_FreeSurface(piece);
  };
  if (pieces.empty()) {
    if (s.tip_window) Sdl().SDL_HideWindow(s.tip_window);
    return std::nullopt;
  }
  shown.width = text_width + 2 * kTipPadding + 2;
  shown.height = ascent + descent + 2 * kTipPadding + 2;

  // Below the pointer, on the screen rather than inside the window: moved left as far as needed
  // to stay on the display, and above the pointer where there is no room below.
  int window_x = 0, window_y = 0;
  Sdl().SDL_GetWindowPosition(s.window, &window_x, &window_y);
  SDL_Rect bounds{0, 0, s.max_width, s.max_height};
  const int display = Sdl().SDL_GetWindowDisplayIndex(s.window);
  if (display >= 0) Sdl().SDL_GetDisplayBounds(display, &bounds);
  const int pointer_x = window_x + s.left + static_cast<int>(x * s.scale);
  const int pointer_y = window_y + s.top + static_cast<int>(y * s.scale);
  shown.x = std::clamp(pointer_x, bounds.x, std::max(bounds.x, bounds.x + bounds.w - shown.width));
  shown.y = pointer_y + kTipBelowPointer;
  if (shown.y + shown.height > bounds.y + bounds.h) {
    shown.y = std::max(bounds.y, pointer_y - shown.height - 2);
  }

  if (!s.tip_window) {
    s.tip_window = Sdl().SDL_CreateWindow(
        "rkplay tool tip", shown.x, shown.y, shown.width, shown.height,
        SDL_WINDOW_TOOLTIP | SDL_WINDOW_BORDERLESS | SDL_WINDOW_SKIP_TASKBAR |
            SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_HIDDEN);
  }
  if (!s.tip_window) {
    free_pieces();
    return std::nullopt;
  }
  Sdl().SDL_SetWindowSize(s.tip_window, shown.width, shown.height);
  Sdl().SDL_SetWindowPosition(s.tip_window, shown.x, shown.y);
  Sdl().SDL_ShowWindow(s.tip_window);
  if (SDL_Surface* surface = Sdl().SDL_GetWindowSurface(s.tip_window)) {
    Sdl().SDL_FillRect(surface, nullptr, Sdl().SDL_MapRGB(surface->format, 0x40, 0x40, 0x40));
    SDL_Rect inside{1, 1, surface->w - 2, surface->h - 2};
    Sdl().SDL_FillRect(surface, &inside, Sdl().SDL_MapRGB(surface->format, 255, 255, 225));
    int x_at = 1 + kTipPadding;
    for (const auto& [piece, piece_ascent] : pieces) {
      SDL_Rect at{x_at, 1 + kTipPadding + ascent - piece_ascent, piece->w, piece->h};
      Sdl().SDL_BlitSurface(piece, nullptr, surface, &at);
      x_at += piece->w;
    }
    Sdl().SDL_UpdateWindowSurface(s.tip_window);
  }
  free_pieces();
  return shown;
}

void WindowCanvas::Present() {
  State& s = *state_;
  // The window's surface goes with each change of size; SDL makes the new one here.
  SDL_Surface* screen = Sdl().SDL_GetWindowSurface(s.window);
  if (!screen) return;
  // The canvas scaled to fit, keeping its shape, centred: it spans the window's whole width or
  // whole height, and only the bars beside it are filled.
  SDL_Rect to{0, 0, screen->w, screen->h};
  if (static_cast<std::int64_t>(screen->w) * s.height <=
      static_cast<std::int64_t>(screen->h) * s.width) {
    s.scale = static_cast<double>(screen->w) / s.width;
    to.h = std::max(1, static_cast<int>(std::lround(s.height * s.scale)));
    to.y = (screen->h - to.h) / 2;
  } else {
    s.scale = static_cast<double>(screen->h) / s.height;
    to.w = std::max(1, static_cast<int>(std::lround(s.width * s.scale)));
    to.x = (screen->w - to.w) / 2;
  }
  s.left = to.x;
  s.top = to.y;
  const Uint32 black = Sdl().SDL_MapRGB(screen->format, 0, 0, 0);
  const SDL_Rect bars[] = {{0, 0, screen->w, to.y},
                           {0, to.y + to.h, screen->w, screen->h - to.y - to.h},
                           {0, to.y, to.x, to.h},
                           {to.x + to.w, to.y, screen->w - to.x - to.w, to.h}};
  for (const SDL_Rect& bar : bars) {
    if (bar.w > 0 && bar.h > 0) Sdl().SDL_FillRect(screen, &bar, black);
  }
  if (!s.shown || s.shown->w != to.w || s.shown->h != to.h) {
    if (s.shown) Sdl().SDL_FreeSurface(s.shown);
    s.shown = NewCanvasSurface(to.w, to.h);
  }
  if (s.shown) Show(0, to.h, false);
  Sdl().SDL_UpdateWindowSurface(s.window);
}

void WindowCanvas::Show(int first, int count, bool update) {
  State& s = *state_;
  SDL_Surface* screen = Sdl().SDL_GetWindowSurface(s.window);
  if (!screen || !s.shown) return;
  // The canvas's rows come scaled to the shown size, straight into the shown surface's rows.
  if (Sdl().SDL_LockSurface(s.shown) != 0) return;
  std::uint32_t* const rows =
      static_cast<std::uint32_t*>(s.shown->pixels) +
      static_cast<std::size_t>(first) * static_cast<std::size_t>(s.shown->w);
  const bool copied = s.shown->pitch == s.shown->w * 4 &&
                      s.canvas_rows(s.width, s.height, s.shown->w, s.shown->h, first, count, rows);
  Sdl().SDL_UnlockSurface(s.shown);
  if (!copied) return;
  SDL_Rect to{s.left, s.top + first, s.shown->w, count};
  // SDL's surface of the window is only sent whole (a new size, an expose) or in rectangles
  // blitted to it just before, so the rows put on X11 directly need not go through it.
  if (update && s.x11 && s.x11->Put(rows, to.w, to.h, to.x, to.y)) return;
  SDL_Rect from{0, first, s.shown->w, count};
  Sdl().SDL_BlitSurface(s.shown, &from, screen, &to);
  if (update) Sdl().SDL_UpdateWindowSurfaceRects(s.window, &to, 1);
}

void WindowCanvas::WaitForInput(int timeout_ms,
                                const std::function<void(const WindowInput&)>& on_input) {
  State& s = *state_;
  const auto shift = [] {
    const SDL_Keymod mod = Sdl().SDL_GetModState();
    return static_cast<std::int16_t>(((mod & KMOD_SHIFT) ? 1 : 0) | ((mod & KMOD_CTRL) ? 2 : 0) |
                                     ((mod & KMOD_ALT) ? 4 : 0));
  };
  // SDL numbers the buttons left, middle, right; the control's are 1, 4, 2.
  const auto button = [](int sdl) -> std::int16_t {
    return sdl == SDL_BUTTON_LEFT     ? 1
           : sdl == SDL_BUTTON_RIGHT  ? 2
           : sdl == SDL_BUTTON_MIDDLE ? 4
                                      : 0;
  };
  const auto held = [](Uint32 state) {
    return static_cast<std::int16_t>(((state & SDL_BUTTON_LMASK) ? 1 : 0) |
                                     ((state & SDL_BUTTON_RMASK) ? 2 : 0) |
                                     ((state & SDL_BUTTON_MMASK) ? 4 : 0));
  };
  const auto canvas_x = [&](int x) { return static_cast<float>((x - s.left) / s.scale); };
  const auto canvas_y = [&](int y) { return static_cast<float>((y - s.top) / s.scale); };

  const Uint32 canvas_window = Sdl().SDL_GetWindowID(s.window);
  SDL_Event event;
  const auto next = [&event] {
    return Sdl().SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1;
  };
  bool got = false;
  if (s.x11) {
    // SDL's wait reads the connection again and again around each wait; here it is read once,
    // when the server has sent something (or a signal, which SDL turns into a request to
    // close, broke the wait).
    if (!Sdl().SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) && s.x11->NothingQueued()) {
      pollfd connection{s.x11->Connection(), POLLIN, 0};
      if (::poll(&connection, 1, timeout_ms) == 0) return;
    }
    Sdl().SDL_PumpEvents();
    got = next();
  } else {
    got = timeout_ms < 0 ? Sdl().SDL_WaitEvent(&event) == 1
                         : Sdl().SDL_WaitEventTimeout(&event, timeout_ms) == 1;
    if (got) Sdl().SDL_PumpEvents();
  }
  for (; got; got = next()) {
    WindowInput input{};
    switch (event.type) {
      case SDL_QUIT:
        input.kind = WindowInput::kClose;
        break;
      case SDL_WINDOWEVENT:
        if (event.window.windowID != canvas_window) continue;
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
          input.kind = WindowInput::kClose;
        } else if (event.window.event == SDL_WINDOWEVENT_LEAVE) {
          input.kind = WindowInput::kLeave;
        } else {
          if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
              event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            Present();
          }
          continue;
        }
        break;
      case SDL_MOUSEMOTION:
        if (event.motion.windowID != canvas_window) continue;  // over the tool tip
        input = {WindowInput::kMove, held(event.motion.state), shift(), canvas_x(event.motion.x),
                 canvas_y(event.motion.y)};
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        if (event.button.windowID != canvas_window) continue;
        input = {event.type == SDL_MOUSEBUTTONDOWN ? WindowInput::kDown : WindowInput::kUp,
                 button(event.button.button), shift(), canvas_x(event.button.x),
                 canvas_y(event.button.y)};
        if (input.button == 0) continue;
        break;
      case SDL_KEYDOWN: {
        const SDL_Keycode key = event.key.keysym.sym;
        input.kind = WindowInput::kKey;
        input.key = key == SDLK_ESCAPE ? 27
                    : key == SDLK_s    ? 'S'
                    : key == SDLK_f    ? 'F'
                    : key == SDLK_r    ? 'R'
                    : key == SDLK_n    ? 'N'
                    : key == SDLK_c    ? 'C'
                                       : 0;
        if (input.key == 0) continue;
        break;
      }
      default:
        continue;
    }
    on_input(input);
  }
}

}  // namespace rk::tools
