// rkplay: a host window for one animated picture control. It creates the control from
// RKAnimate2.ocx as any COM host does, runs the message loop, shows the canvas and feeds it mouse
// input; the control's events reach it through a connected sink.
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "library/posix/posix_com_host.h"
#include "library/com/utf16_text.h"
#include "library/posix/posix_com_rkanimate2.h"
#include "tools/canvas_png.h"
#include "tools/terminal_canvas.h"
#include "tools/window_canvas.h"

// The component model's names as COM spells them.
using namespace rkcom;  // NOLINT(google-build-using-namespace)

namespace {

using rk::tools::CanvasImage;

constexpr char kUsage[] =
    "usage: rkplay [--no-loop] [--do-not-start] [--background FILE] [--back-color RRGGBB]\n"
    "              [--tool-tip TEXT] [--window] [--terminal] [--virtual] [--ticks N]\n"
    "              [--until-done] [--dump DIR] [--contact-sheet FILE] [--trace] [--quiet] [FILE]\n";
constexpr char kHelp[] =
    "Plays an animated GIF through the RKAnimate2.ctlRKAnimate control. On a desktop (X11 or\n"
    "Wayland) it opens a window of the control's size: the mouse reaches the control, and the\n"
    "keys are S stop, F stop at the first frame, R restart, N next frame, C finish the cycle\n"
    "fast, Esc quit (as closing the window does). Without a display, or with --terminal, it\n"
    "draws the canvas in the terminal and passes mouse clicks on (q or Ctrl-C ends it);\n"
    "elsewhere, or with --virtual, --trace, --quiet, --dump or --contact-sheet, it runs the\n"
    "ticks without drawing.\n"
    "\n"
    "It uses the RKAnimate2.ocx beside its own file, the library it was built and installed\n"
    "with, whatever another install or build registered; only without one there, the library\n"
    "registered for RKAnimate2.ctlRKAnimate (the user's registration in $XDG_DATA_HOME, then\n"
    "the system's in $XDG_DATA_DIRS, passing over one whose library is gone). It registers\n"
    "nothing itself.\n"
    "\n"
    "  FILE                  the GIF to play; the bundled sample.gif when left out\n"
    "  --no-loop             play the frames once instead of looping\n"
    "  --do-not-start        show the first frame and leave the timer off\n"
    "  --background FILE     copy this picture (GIF or BMP) onto the canvas under every frame\n"
    "  --back-color RRGGBB   the canvas colour in hex, e.g. 000000 for black (default white)\n"
    "  --tool-tip TEXT       the control's tool tip, shown when the pointer rests on the canvas\n"
    "  --window              open the window even with --trace, --ticks or --until-done (and\n"
    "                        fail when no display can be opened)\n"
    "  --terminal            draw in the terminal even when a display is there\n"
    "  --virtual             run on a virtual clock: each tick at once when due, so a run is\n"
    "                        fast and repeatable; ends after 100 ticks or when the timer stops\n"
    "  --ticks N             end after N ticks (0: only the load)\n"
    "  --until-done          end at the tick on which the animation reaches its last frame\n"
    "  --dump DIR            write the canvas as DIR/tick-NNNN.png after the load and each tick\n"
    "  --contact-sheet FILE  write one PNG of small copies of those canvases, side by side\n"
    "  --trace               print one JSON line after the load and each tick:\n"
    "                        {\"tick\":N,\"time_ms\":T,\"timer\":true,\"done\":false}\n"
    "                        and in the window one for each of the control's events, pointer\n"
    "                        changes and tool tips shown: {\"event\":\"Click\"}, {\"event\":\n"
    "                        \"MouseDown\",\"button\":1,\"shift\":0,\"x\":3,\"y\":4},\n"
    "                        {\"pointer\":\"hand\"}, {\"tool_tip\":\"TEXT\",\"box\":[X,Y,W,H],...}\n"
    "  --quiet               draw nothing in the terminal\n"
    "  -h, --help            print this and end\n"
    "\n"
    "examples:\n"
    "  rkplay cat.gif                                     play it in a window, or the terminal\n"
    "  rkplay --terminal cat.gif                          play it in the terminal\n"
    "  rkplay --window --trace --tool-tip Hi cat.gif      a window, its events as JSON lines\n"
    "  rkplay --virtual --until-done --dump out cat.gif   one cycle as PNG files in out/\n"
    "  rkplay --virtual --ticks 20 --trace cat.gif        the times of the first 20 ticks\n";
constexpr long kVirtualTickLimit = 100;
// How long the pointer rests on the canvas before the tool tip shows, as desktops wait.
constexpr std::int64_t kToolTipDelayMs = 500;
// Ticks run back to back before the window's input is read again, for an animation whose ticks
// cost more than their interval.
constexpr int kTicksBetweenInput = 100;

struct Options {
  std::string file;
  bool loop = true;
  bool do_not_start = false;
  std::string background;
  std::optional<std::uint32_t> back_colour;
  std::optional<std::string> tool_tip;
  bool window = false;
  bool terminal = false;
  bool virtual_time = false;
  std::optional<long> ticks;
  bool until_done = false;
  std::string dump_folder;
  std::string contact_sheet;
  bool trace = false;
  bool quiet = false;
};

volatile std::sig_atomic_t interrupted = 0;

std::optional<rk::com::posix::RegisteredClass> ChosenLibrary();

[[noreturn]] void Fail(const std::string& message, int code = 1) {
  std::fprintf(stderr, "rkplay: %s\n", message.c_str());
  std::exit(code);
}

Options Parse(int argc, char** argv) {
  Options options;
  const auto value = [&](int& i) -> std::string {
    if (i + 1 >= argc) Fail(std::string(argv[i]) + " needs a value\n" + kUsage, 2);
    return argv[++i];
  };
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--no-loop") {
      options.loop = false;
    } else if (arg == "--do-not-start") {
      options.do_not_start = true;
    } else if (arg == "--background") {
      options.background = value(i);
    } else if (arg == "--back-color") {
      const std::string text = value(i);
      // Exactly six hexadecimal digits: no sign, space or "0x" that strtoul would let through.
      if (text.size() != 6 ||
          text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        Fail("--back-color takes RRGGBB in hex", 2);
      }
      const unsigned long rgb = std::strtoul(text.c_str(), nullptr, 16);
      // RRGGBB on the command line, 00BBGGRR in the control.
      options.back_colour =
          static_cast<std::uint32_t>(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
    } else if (arg == "--tool-tip") {
      options.tool_tip = value(i);
    } else if (arg == "--window") {
      options.window = true;
    } else if (arg == "--terminal") {
      options.terminal = true;
    } else if (arg == "--virtual") {
      options.virtual_time = true;
    } else if (arg == "--ticks") {
      const std::string text = value(i);
      char* end = nullptr;
      const long ticks = std::strtol(text.c_str(), &end, 10);
      if (text.empty() || *end != '\0' || ticks < 0) Fail("--ticks takes a number", 2);
      options.ticks = ticks;
    } else if (arg == "--until-done") {
      options.until_done = true;
    } else if (arg == "--dump") {
      options.dump_folder = value(i);
    } else if (arg == "--contact-sheet") {
      options.contact_sheet = value(i);
    } else if (arg == "--trace") {
      options.trace = true;
    } else if (arg == "--quiet") {
      options.quiet = true;
    } else if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      std::fputs("\n", stdout);
      std::fputs(kHelp, stdout);
      const std::optional<rk::com::posix::RegisteredClass> library = ChosenLibrary();
      std::printf("\nlibrary used here: %s\n",
                  library ? library->library_path.c_str() : "none found");
      std::exit(0);
    } else if (arg.starts_with("--") || !options.file.empty()) {
      Fail("unexpected argument " + arg + "\n" + kUsage, 2);
    } else {
      options.file = arg;
    }
  }
  if (options.window && (options.terminal || options.virtual_time || options.quiet ||
                         !options.dump_folder.empty() || !options.contact_sheet.empty())) {
    Fail(std::string("--window plays on the real clock and draws: it goes with none of ") +
             "--terminal, --virtual, --quiet, --dump and --contact-sheet\n" + kUsage,
         2);
  }
  if (options.virtual_time && !options.ticks) options.ticks = kVirtualTickLimit;
  return options;
}

std::filesystem::path ProgramFolder() {
  std::error_code error;
  return std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
}

std::string SamplePath() { return (ProgramFolder() / "sample.gif").string(); }

// The command line's UTF-8 as the control's UTF-16; a byte that starts no valid sequence
// becomes U+FFFD.
BSTR Bstr(const std::string& text) {
  std::u16string units;
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(i);
    const std::size_t length = lead < 0x80             ? 1
                               : (lead & 0xE0) == 0xC0 ? 2
                               : (lead & 0xF0) == 0xE0 ? 3
                               : (lead & 0xF8) == 0xF0 ? 4
                                                       : 0;
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    bool valid = length > 0 && i + length <= text.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      valid = (byte(i + k) & 0xC0) == 0x80;
      code = (code << 6) | (byte(i + k) & 0x3F);
    }
    constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    valid =
        valid && code >= kSmallest[length] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
    if (!valid) {
      code = 0xFFFD;
      i += 1;
    } else {
      i += length;
    }
    if (code >= 0x10000) {
      units += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
      units += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      units += static_cast<char16_t>(code);
    }
  }
  return SysAllocStringLen(units.data(), static_cast<UINT>(units.size()));
}

// The control's UTF-16 as UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf8(BSTR text) { return rk::com::Utf8FromUtf16(text, SysStringLen(text)); }

// A JSON string of UTF-8 text.
std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

VARIANT TextArgument(const std::string& text) {
  VARIANT argument;
  VariantInit(&argument);
  argument.vt = VT_BSTR;
  argument.bstrVal = Bstr(text);
  return argument;
}

VARIANT BoolArgument(bool value) {
  VARIANT argument;
  VariantInit(&argument);
  argument.vt = VT_BOOL;
  argument.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  return argument;
}

// The control's events, as a connected sink receives them.
class EventSink final : public IDispatch {
 public:
  std::function<void()> click;
  // MouseDown, MouseMove and MouseUp, by their dispatch id.
  std::function<void(DISPID event, SHORT button, SHORT shift, FLOAT x, FLOAT y)> mouse;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!(riid == IID_IUnknown) && !(riid == IID_IDispatch) && !(riid == DIID___ctlRKAnimate)) {
      return E_NOINTERFACE;
    }
    *object = static_cast<IDispatch*>(this);
    return S_OK;
  }
  // Lives on main's stack, longer than the control.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count) *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID event, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*,
                                   EXCEPINFO*, UINT*) override {
    if (event == rk::com::kDispidClick && click) click();
    // Button, Shift, X, Y by reference, last first.
    const bool is_mouse = event == rk::com::kDispidMouseDown ||
                          event == rk::com::kDispidMouseMove || event == rk::com::kDispidMouseUp;
    if (is_mouse && mouse && params && params->cArgs == 4 &&
        params->rgvarg[3].vt == (VT_BYREF | VT_I2) && params->rgvarg[2].vt == (VT_BYREF | VT_I2) &&
        params->rgvarg[1].vt == (VT_BYREF | VT_R4) && params->rgvarg[0].vt == (VT_BYREF | VT_R4)) {
      mouse(event, *params->rgvarg[3].piVal, *params->rgvarg[2].piVal, *params->rgvarg[1].pfltVal,
            *params->rgvarg[0].pfltVal);
    }
    return S_OK;
  }
};

// The library rkplay uses: the one beside its own file, which it was built and installed with, so
// that an install's rkplay never loads another install's or a build's library that happens to be
// registered; only a copy of rkplay without one beside it looks the class up in the registration
// (the user's, then the system's). Nothing when neither gives one.
std::optional<rk::com::posix::RegisteredClass> ChosenLibrary() {
  const std::filesystem::path beside = ProgramFolder() / "RKAnimate2.ocx";
  std::error_code error;
  if (std::filesystem::is_regular_file(beside, error)) {
    return rk::com::posix::RegisteredClass{rk::com::kClassId, beside.string()};
  }
  return rk::com::posix::ResolveProgramId(rk::com::kProgramId);
}

// The control from RKAnimate2.ocx (ChosenLibrary), created from its class factory, driven
// through IDispatch and its hosting interface.
class HostedControl {
 public:
  HostedControl() {
    const std::optional<rk::com::posix::RegisteredClass> found = ChosenLibrary();
    if (!found) {
      Fail("no RKAnimate2.ocx beside " + ProgramFolder().string() +
           "/rkplay, and no registration of RKAnimate2.ctlRKAnimate names a library");
    }
    library_ = ::dlopen(found->library_path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library_) Fail("cannot load " + found->library_path + ": " + ::dlerror());
    auto* get_class_object =
        reinterpret_cast<DllGetClassObjectFunction*>(::dlsym(library_, "DllGetClassObject"));
    IClassFactory* factory = nullptr;
    const CLSID clsid = ToGuid(found->class_id);
    if (!get_class_object ||
        FAILED(get_class_object(&clsid, &IID_IClassFactory, reinterpret_cast<void**>(&factory)))) {
      Fail("no class factory for RKAnimate2.ctlRKAnimate");
    }
    const HRESULT created =
        factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&control_));
    factory->Release();
    if (FAILED(created) || FAILED(control_->QueryInterface(IID_IRKAnimateHosting,
                                                           reinterpret_cast<void**>(&hosting_)))) {
      Fail("cannot create the control");
    }
  }
  ~HostedControl() {
    if (point_) {
      point_->Unadvise(cookie_);
      point_->Release();
    }
    if (hosting_) hosting_->Release();
    if (control_) control_->Release();
    // The library stays loaded until the process ends, as a host keeps a library it used.
  }
  HostedControl(const HostedControl&) = delete;
  HostedControl& operator=(const HostedControl&) = delete;

  IRKAnimateHosting& hosting() { return *hosting_; }

  void Connect(EventSink& sink) {
    IConnectionPointContainer* container = nullptr;
    if (SUCCEEDED(control_->QueryInterface(IID_IConnectionPointContainer,
                                           reinterpret_cast<void**>(&container)))) {
      if (SUCCEEDED(container->FindConnectionPoint(DIID___ctlRKAnimate, &point_)) &&
          FAILED(point_->Advise(&sink, &cookie_))) {
        point_->Release();
        point_ = nullptr;
      }
      container->Release();
    }
  }

  // Calls a member by dispatch id; arguments in rgvarg order (last first), freed here.
  HRESULT Invoke(DISPID member, WORD flags, std::vector<VARIANT> arguments = {},
                 VARIANT* result = nullptr) {
    DISPID put = DISPID_PROPERTYPUT;
    const bool is_put = (flags & DISPATCH_PROPERTYPUT) != 0;
    DISPPARAMS params{arguments.empty() ? nullptr : arguments.data(), is_put ? &put : nullptr,
                      static_cast<UINT>(arguments.size()), is_put ? 1u : 0u};
    const HRESULT hr = control_->Invoke(member, IID_NULL, LOCALE_USER_DEFAULT, flags, &params,
                                        result, nullptr, nullptr);
    for (VARIANT& argument : arguments) VariantClear(&argument);
    return hr;
  }
  bool BoolProperty(DISPID member) {
    VARIANT value;
    VariantInit(&value);
    Invoke(member, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {}, &value);
    return value.vt == VT_BOOL && value.boolVal != VARIANT_FALSE;
  }
  std::int64_t NowMs() {
    LONGLONG now = 0;
    hosting_->GetClockMs(&now);
    return now;
  }

 private:
  void* library_ = nullptr;
  IDispatch* control_ = nullptr;
  IRKAnimateHosting* hosting_ = nullptr;
  IConnectionPoint* point_ = nullptr;
  DWORD cookie_ = 0;
};

CanvasImage Snapshot(IRKAnimateHosting& hosting) {
  CanvasImage image;
  LONG width = 0, height = 0;
  hosting.GetCanvasSize(&width, &height);
  image.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  hosting.CopyCanvas(image.pixels.data(), static_cast<ULONG>(image.pixels.size()), &width, &height);
  image.width = width;
  image.height = height;
  return image;
}

// X11 or Wayland names a display; whether one can be opened is up to the window.
bool DisplayNamed() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

void TraceTick(HostedControl& control, long tick, std::int64_t load_time) {
  std::printf("{\"tick\":%ld,\"time_ms\":%lld,\"timer\":%s,\"done\":%s}\n", tick,
              static_cast<long long>(control.NowMs() - load_time),
              control.BoolProperty(rk::com::kDispidTimerStatus) ? "true" : "false",
              control.BoolProperty(rk::com::kDispidIsAnimDone) ? "true" : "false");
  std::fflush(stdout);
}

// Plays in the window on the real clock until it is closed (or Esc, or the ticks asked for are
// run). One wait covers both the window's input and the control's next due tick, so nothing
// runs between them.
int PlayInWindow(HostedControl& control, EventSink& sink, rk::tools::WindowCanvas& window,
                 const Options& options, std::int64_t load_time) {
  IRKAnimateHosting& host = control.hosting();
  if (options.trace) {
    sink.click = [] {
      std::printf("{\"event\":\"Click\"}\n");
      std::fflush(stdout);
    };
    sink.mouse = [](DISPID event, SHORT button, SHORT shift, FLOAT x, FLOAT y) {
      const char* name = event == rk::com::kDispidMouseDown ? "MouseDown"
                         : event == rk::com::kDispidMouseUp ? "MouseUp"
                                                            : "MouseMove";
      std::printf("{\"event\":\"%s\",\"button\":%d,\"shift\":%d,\"x\":%g,\"y\":%g}\n", name,
                  button, shift, static_cast<double>(x), static_cast<double>(y));
      std::fflush(stdout);
    };
    control.Connect(sink);
    TraceTick(control, 0, load_time);
  }
  // The window asks for the rows it shows, at the size it shows them, and only where the canvas
  // changed since it last drew: its cost follows the window and the change, not the canvas.
  ULONG drawn_refreshes = 0;
  host.GetRefreshCount(&drawn_refreshes);
  const auto redraw = [&] {
    ULONG refreshes = 0;
    host.GetRefreshCount(&refreshes);
    if (refreshes == drawn_refreshes) return;
    LONG width = 0, height = 0, first = 0, count = 0;
    host.GetCanvasSize(&width, &height);
    host.GetChangedRows(drawn_refreshes, &first, &count);
    window.Draw(width, height, first, count);
    drawn_refreshes = refreshes;
  };
  {
    LONG width = 0, height = 0;
    host.GetCanvasSize(&width, &height);
    window.Draw(width, height, 0, height);
  }

  bool quit = options.ticks && *options.ticks == 0;
  bool inside = false, tip_shown = false;
  std::optional<bool> hand;
  std::optional<std::int64_t> tip_due;
  float pointer_x = -1, pointer_y = -1;
  const auto hide_tip = [&] {
    if (tip_shown) window.ShowToolTip("", 0, 0);
    tip_shown = false;
  };
  const auto on_input = [&](const rk::tools::WindowInput& input) {
    using rk::tools::WindowInput;
    const auto send = [&](RKMouseAction action) {
      host.SendMouse(action, input.button, input.shift, input.x, input.y);
    };
    switch (input.kind) {
      case WindowInput::kMove: {
        inside = true;
        VARIANT_BOOL wants_hand = VARIANT_FALSE;
        host.GetHandPointer(&wants_hand);
        if (hand != (wants_hand != VARIANT_FALSE)) {
          hand = wants_hand != VARIANT_FALSE;
          window.SetHandPointer(*hand);
          if (options.trace) std::printf("{\"pointer\":\"%s\"}\n", *hand ? "hand" : "arrow");
        }
        send(RKMOUSE_MOVE);
        // The tip waits for the pointer to rest, and goes while it moves.
        if (input.x != pointer_x || input.y != pointer_y) {
          hide_tip();
          tip_due = control.NowMs() + kToolTipDelayMs;
        }
        pointer_x = input.x;
        pointer_y = input.y;
        break;
      }
      case WindowInput::kDown:
        hide_tip();
        tip_due.reset();
        send(RKMOUSE_DOWN);
        break;
      case WindowInput::kUp:
        send(RKMOUSE_UP);
        send(RKMOUSE_CLICK);
        break;
      case WindowInput::kLeave:
        inside = false;
        hide_tip();
        tip_due.reset();
        break;
      case WindowInput::kKey:
        switch (input.key) {
          case 'S':
            control.Invoke(rk::com::kDispidStopAnimate, DISPATCH_METHOD,
                           {BoolArgument(true), BoolArgument(false)});  // at once
            break;
          case 'F':
            control.Invoke(rk::com::kDispidStopAnimate, DISPATCH_METHOD,
                           {BoolArgument(false), BoolArgument(true)});  // at the first frame
            break;
          case 'R':
            control.Invoke(rk::com::kDispidRestartAnimate, DISPATCH_METHOD);
            break;
          case 'N':
            control.Invoke(rk::com::kDispidNextFrame, DISPATCH_METHOD);
            break;
          case 'C':
            control.Invoke(rk::com::kDispidFinishCycleFast, DISPATCH_METHOD);
            break;
          default:
            quit = true;  // Esc
            break;
        }
        break;
      case WindowInput::kClose:
        quit = true;
        break;
    }
    std::fflush(stdout);
  };

  long tick = 0;
  while (!quit) {
    // The ticks that are due, each with its trace line; RunNextTick does not wait for them.
    LONGLONG due = -1;
    for (int run = 0; run < kTicksBetweenInput && !quit; ++run) {
      if (host.GetNextDueMs(&due) != S_OK || due > control.NowMs()) break;
      if (host.RunNextTick() != S_OK) break;
      ++tick;
      if (options.trace) TraceTick(control, tick, load_time);
      quit = (options.ticks && tick >= *options.ticks) ||
             (options.until_done && control.BoolProperty(rk::com::kDispidIsAnimDone));
    }
    redraw();
    if (quit) break;
    std::int64_t now = control.NowMs();
    if (tip_due && now >= *tip_due) {
      tip_due.reset();
      BSTR text = nullptr;
      host.GetToolTipText(&text);
      const std::string tip = Utf8(text);
      SysFreeString(text);
      if (inside && !tip.empty()) {
        const std::optional<rk::tools::ToolTipShown> shown =
            window.ShowToolTip(tip, pointer_x, pointer_y);
        tip_shown = true;
        if (options.trace) {
          std::printf("{\"tool_tip\":%s", JsonString(tip).c_str());
          if (shown) {
            std::printf(",\"box\":[%d,%d,%d,%d],\"fonts\":%s,\"missing\":%d", shown->x,
                        shown->y, shown->width, shown->height,
                        JsonString(shown->font_files).c_str(), shown->missing);
          }
          std::printf("}\n");
          std::fflush(stdout);
        }
      }
    }
    // Sleeps in the window system's wait until input comes, a tick is due or the tip is.
    now = control.NowMs();
    std::int64_t wait = -1;
    if (host.GetNextDueMs(&due) == S_OK) wait = std::max<std::int64_t>(due - now, 0);
    if (tip_due) {
      const std::int64_t until_tip = std::max<std::int64_t>(*tip_due - now, 0);
      wait = wait < 0 ? until_tip : std::min(wait, until_tip);
    }
    window.WaitForInput(static_cast<int>(std::min<std::int64_t>(wait, INT_MAX)), on_input);
    redraw();
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options = Parse(argc, argv);
  if (options.file.empty()) options.file = SamplePath();
  std::error_code error;
  if (!std::filesystem::is_regular_file(options.file, error)) {
    Fail("cannot read " + options.file);
  }
  if (!options.dump_folder.empty()) {
    std::filesystem::create_directories(options.dump_folder, error);
    if (!std::filesystem::is_directory(options.dump_folder)) {
      Fail("cannot write to " + options.dump_folder);
    }
  }

  EventSink sink;  // before the control, which lets it go when it ends
  HostedControl control;
  IRKAnimateHosting& host = control.hosting();
  if (options.virtual_time) host.SelectClock(RKCLOCK_VIRTUAL);
  if (options.back_colour) {
    VARIANT colour;
    VariantInit(&colour);
    colour.vt = VT_UI4;
    colour.ulVal = *options.back_colour;
    if (FAILED(control.Invoke(rk::com::kDispidBackColor, DISPATCH_PROPERTYPUT, {colour}))) {
      Fail("bad back colour");
    }
  }
  if (!options.background.empty() &&
      FAILED(control.Invoke(rk::com::kDispidLoadBackImage, DISPATCH_METHOD,
                            {TextArgument(options.background)}))) {
    Fail("cannot load the background picture " + options.background);
  }
  if (options.tool_tip &&
      FAILED(control.Invoke(rk::com::kDispidToolTipText, DISPATCH_PROPERTYPUT,
                            {TextArgument(*options.tool_tip)}))) {
    Fail("cannot set the tool tip");
  }

  // On a desktop the window is the default; an option of a headless run keeps it away, and
  // where no window can be opened the terminal (or nothing) shows the canvas as before.
  const bool headless = options.virtual_time || options.trace || options.quiet ||
                        !options.dump_folder.empty() || !options.contact_sheet.empty();
  const bool windowed = options.window || (!options.terminal && !headless && DisplayNamed());
  const bool show = ::isatty(STDOUT_FILENO) && !options.trace && !options.quiet;
  std::unique_ptr<rk::tools::TerminalCanvas> terminal;
  std::string status;
  ULONG drawn_refreshes = 0;
  // Redraws when the canvas was refreshed since the last time.
  const auto redraw = [&](bool always) {
    ULONG refreshes = 0;
    host.GetRefreshCount(&refreshes);
    if (terminal && (always || refreshes != drawn_refreshes)) {
      terminal->Draw(Snapshot(host), status);
    }
    drawn_refreshes = refreshes;
  };
  const auto start_terminal = [&] {
    terminal = std::make_unique<rk::tools::TerminalCanvas>();
    sink.click = [&] { status = "Click"; };
    sink.mouse = [&](DISPID event, SHORT button, SHORT, FLOAT x, FLOAT y) {
      if (event != rk::com::kDispidMouseDown) return;
      status = "MouseDown button " + std::to_string(button) + " at " +
               std::to_string(static_cast<int>(x)) + "," + std::to_string(static_cast<int>(y));
    };
    control.Connect(sink);
    std::signal(SIGINT, [](int) { interrupted = 1; });
  };
  if (show && !windowed) start_terminal();

  // Arguments last first: flgLoop, DoNotStart, Filename.
  control.Invoke(
      rk::com::kDispidLoadFile, DISPATCH_METHOD,
      {BoolArgument(options.loop), BoolArgument(options.do_not_start), TextArgument(options.file)});
  // A load that plays has frames. Only a still one can have failed, and only there is the count
  // asked for, since it walks the whole file.
  LONG frame_count = 1, current_frame = 0;
  if (!control.BoolProperty(rk::com::kDispidTimerStatus)) {
    host.GetFrames(&frame_count, &current_frame);
  }
  if (frame_count == 0) {
    terminal.reset();
    Fail(options.file + ": not a GIF, or no frame in it");
  }
  const std::int64_t load_time = control.NowMs();
  std::string no_window = "no display is named (DISPLAY and WAYLAND_DISPLAY are unset)";
  if (windowed) {
    LONG width = 0, height = 0;
    host.GetCanvasSize(&width, &height);
    const auto canvas_rows = [&host](int canvas_width, int canvas_height, int shown_width,
                                     int shown_height, int first, int count,
                                     std::uint32_t* pixels) {
      return host.CopyCanvasScaled(0, 0, canvas_width, canvas_height, shown_width, shown_height,
                                   first, count, pixels,
                                   static_cast<ULONG>(shown_width) * static_cast<ULONG>(count)) ==
             S_OK;
    };
    std::unique_ptr<rk::tools::WindowCanvas> window = rk::tools::WindowCanvas::Open(
        "rkplay: " + std::filesystem::path(options.file).filename().string(), width, height,
        canvas_rows, &no_window);
    if (window) {
      const int played = PlayInWindow(control, sink, *window, options, load_time);
      // Ended without closing the window or the display: the system does both with the process.
      // Closing them here would also read back SDL's last wake-up message to the window, sent on
      // a connection of its own that the server may take after the window has gone, and Xlib
      // ends a program on such an error.
      std::fflush(nullptr);
      std::_Exit(played);
    }
    if (options.window) Fail("cannot open a window: " + no_window);
    if (show) start_terminal();
  }
  // Nothing would show it and nothing would end it: an unseen player that runs for ever.
  if (!terminal && !headless && !options.ticks && !options.until_done) {
    Fail("nothing can show the animation: " + no_window +
         ", and standard output is no terminal; --virtual --dump DIR writes its frames");
  }

  std::vector<CanvasImage> frames;
  const auto dump = [&](long tick) {
    if (!options.dump_folder.empty() || !options.contact_sheet.empty()) {
      CanvasImage image = Snapshot(host);
      if (!options.dump_folder.empty()) {
        char name[32];
        std::snprintf(name, sizeof name, "tick-%04ld.png", tick);
        if (!rk::tools::WritePng((std::filesystem::path(options.dump_folder) / name).string(),
                                 image)) {
          Fail("cannot write " + std::string(name));
        }
      }
      if (!options.contact_sheet.empty() && frames.size() < rk::tools::kMaxContactSheetImages) {
        frames.push_back(rk::tools::Thumbnail(image));
      }
    }
    if (options.trace) TraceTick(control, tick, load_time);
  };
  dump(0);
  redraw(true);

  const auto on_mouse = [&](const rk::tools::TerminalMouse& mouse) {
    const auto send = [&](RKMouseAction action) {
      host.SendMouse(action, mouse.button, mouse.shift, mouse.x, mouse.y);
    };
    if (mouse.kind == rk::tools::TerminalMouse::kDown) {
      send(RKMOUSE_DOWN);
    } else if (mouse.kind == rk::tools::TerminalMouse::kUp) {
      send(RKMOUSE_UP);
      send(RKMOUSE_CLICK);
    } else if (mouse.kind == rk::tools::TerminalMouse::kMove) {
      send(RKMOUSE_MOVE);
    }
    redraw(true);
  };

  for (long tick = 1; !options.ticks || tick <= *options.ticks; ++tick) {
    if (options.virtual_time || !terminal) {
      if (host.RunNextTick() != S_OK) break;  // the timer is off: nothing more can happen
    } else {
      // Wait for the next tick, handling mouse input meanwhile.
      bool ticked = false;
      while (!ticked && !interrupted) {
        LONGLONG due = -1;
        const bool timer_on = host.GetNextDueMs(&due) == S_OK;
        const std::int64_t wait = timer_on ? due - control.NowMs() : -1;
        if (timer_on && wait <= 0) {
          ticked = host.RunNextTick() == S_OK;
        } else if (!terminal->WaitForInput(static_cast<int>(wait), on_mouse)) {
          interrupted = 1;
        }
      }
      if (interrupted) break;
      redraw(false);
    }
    dump(tick);
    if (options.until_done && control.BoolProperty(rk::com::kDispidIsAnimDone)) break;
  }
  terminal.reset();

  if (!options.contact_sheet.empty() &&
      !rk::tools::WritePng(options.contact_sheet, rk::tools::ContactSheet(frames))) {
    Fail("cannot write " + options.contact_sheet);
  }
  // The process ends here: the system takes back its memory and files at once, so the control
  // and its frames are not torn down one by one first (the destructors stay for any other end).
  std::fflush(nullptr);
  std::_Exit(0);
}
