// rkplay: a host window for one animated picture control. It creates the control, sizes it,
// runs the message loop, shows the canvas and feeds it mouse input.
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "control/ctl_rk_animate.h"
#include "control/platform/posix_control_platform.h"
#include "tools/canvas_png.h"
#include "tools/terminal_canvas.h"

namespace {

using rk::control::ctlRKAnimate;
using rk::control::PosixControlPlatform;
using rk::tools::CanvasImage;

constexpr char kUsage[] =
    "usage: rkplay [--no-loop] [--do-not-start] [--background FILE] [--back-color RRGGBB]\n"
    "              [--virtual] [--ticks N] [--until-done] [--dump DIR] [--contact-sheet FILE]\n"
    "              [--trace] [--quiet] [FILE]\n";
constexpr long kVirtualTickLimit = 100;

struct Options {
  std::string file;
  bool loop = true;
  bool do_not_start = false;
  std::string background;
  std::optional<std::uint32_t> back_colour;
  bool virtual_time = false;
  std::optional<long> ticks;
  bool until_done = false;
  std::string dump_folder;
  std::string contact_sheet;
  bool trace = false;
  bool quiet = false;
};

volatile std::sig_atomic_t interrupted = 0;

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
      char* end = nullptr;
      const unsigned long rgb = std::strtoul(text.c_str(), &end, 16);
      if (text.size() != 6 || *end != '\0') Fail("--back-color takes RRGGBB in hex", 2);
      // RRGGBB on the command line, 00BBGGRR in the control.
      options.back_colour =
          static_cast<std::uint32_t>(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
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
      std::exit(0);
    } else if (arg.starts_with("--") || !options.file.empty()) {
      Fail("unexpected argument " + arg + "\n" + kUsage, 2);
    } else {
      options.file = arg;
    }
  }
  if (options.virtual_time && !options.ticks) options.ticks = kVirtualTickLimit;
  return options;
}

std::string SamplePath() {
  std::error_code error;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  return (exe.parent_path() / "sample.gif").string();
}

CanvasImage Snapshot(PosixControlPlatform& host, ctlRKAnimate& control) {
  rk::control::Surface& canvas = control.Canvas();
  const rk::control::HDC dc = canvas.hDC();
  CanvasImage image;
  image.width = canvas.Width();
  image.height = canvas.Height();
  image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
  // The bitmap may be wider than the canvas (a 0-wide canvas keeps a 1-pixel bitmap).
  const std::uint32_t* pixels = host.gdi().ColourPixels(dc);
  const std::size_t stride = static_cast<std::size_t>(host.gdi().BitmapWidth(dc));
  for (std::int32_t y = 0; pixels && y < image.height; ++y) {
    std::copy_n(pixels + static_cast<std::size_t>(y) * stride, image.width,
                image.pixels.begin() + static_cast<std::ptrdiff_t>(y) * image.width);
  }
  return image;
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

  PosixControlPlatform host(options.virtual_time ? PosixControlPlatform::Time::kVirtual
                                                 : PosixControlPlatform::Time::kReal);
  ctlRKAnimate control(host.platform());
  if (options.back_colour &&
      control.SetBackColor(*options.back_colour) != rk::control::CallResult::kOk) {
    Fail("bad back colour");
  }
  if (!options.background.empty() &&
      control.LoadBackImage(options.background) != rk::control::CallResult::kOk) {
    Fail("cannot load the background picture " + options.background);
  }

  const bool show = ::isatty(STDOUT_FILENO) && !options.trace && !options.quiet;
  std::unique_ptr<rk::tools::TerminalCanvas> terminal;
  std::string status;
  if (show) {
    terminal = std::make_unique<rk::tools::TerminalCanvas>();
    auto* canvas = dynamic_cast<rk::control::SoftwareSurface*>(&control.Canvas());
    if (canvas) {
      canvas->refreshed = [&] { terminal->Draw(Snapshot(host, control), status); };
    }
    control.events.Click = [&] { status = "Click"; };
    control.events.MouseDown = [&](std::int16_t& button, std::int16_t&, float& x, float& y) {
      status = "MouseDown button " + std::to_string(button) + " at " +
               std::to_string(static_cast<int>(x)) + "," + std::to_string(static_cast<int>(y));
    };
    std::signal(SIGINT, [](int) { interrupted = 1; });
  }

  control.LoadFile(options.file,
                   options.do_not_start ? rk::control::kVbTrue : rk::control::kVbFalse,
                   options.loop ? rk::control::kVbTrue : rk::control::kVbFalse);
  if (control.FrameCount() == 0) {
    terminal.reset();
    Fail(options.file + ": not a GIF, or no frame in it");
  }
  const std::int64_t load_time = host.loop().clock().NowMs();

  std::vector<CanvasImage> frames;
  const auto dump = [&](long tick) {
    if (!options.dump_folder.empty() || !options.contact_sheet.empty()) {
      CanvasImage image = Snapshot(host, control);
      if (!options.dump_folder.empty()) {
        char name[32];
        std::snprintf(name, sizeof name, "tick-%04ld.png", tick);
        if (!rk::tools::WritePng((std::filesystem::path(options.dump_folder) / name).string(),
                                 image)) {
          Fail("cannot write " + std::string(name));
        }
      }
      if (!options.contact_sheet.empty()) frames.push_back(std::move(image));
    }
    if (options.trace) {
      std::printf("{\"tick\":%ld,\"time_ms\":%lld,\"timer\":%s,\"done\":%s}\n", tick,
                  static_cast<long long>(host.loop().clock().NowMs() - load_time),
                  control.TimerStatus() ? "true" : "false",
                  control.IsAnimDone() ? "true" : "false");
      std::fflush(stdout);
    }
  };
  dump(0);
  if (terminal) terminal->Draw(Snapshot(host, control), status);

  const auto on_mouse = [&](const rk::tools::TerminalMouse& mouse) {
    rk::control::MouseEvent event{mouse.button, mouse.shift, mouse.x, mouse.y};
    rk::control::SurfaceEvents& canvas_events = control.Canvas().events;
    if (mouse.kind == rk::tools::TerminalMouse::kDown && canvas_events.mouse_down) {
      canvas_events.mouse_down(event);
    } else if (mouse.kind == rk::tools::TerminalMouse::kUp) {
      if (canvas_events.mouse_up) canvas_events.mouse_up(event);
      if (canvas_events.click) canvas_events.click();
    } else if (mouse.kind == rk::tools::TerminalMouse::kMove && canvas_events.mouse_move) {
      canvas_events.mouse_move(event);
    }
    if (terminal) terminal->Draw(Snapshot(host, control), status);
  };

  for (long tick = 1; !options.ticks || tick <= *options.ticks; ++tick) {
    if (options.virtual_time || !terminal) {
      if (!host.loop().RunNext()) break;  // the timer is off: nothing more can happen
    } else {
      // Wait for the next tick, handling mouse input meanwhile.
      bool ticked = false;
      while (!ticked && !interrupted) {
        const std::optional<std::int64_t> due = host.loop().NextDueMs();
        const std::int64_t wait = due ? *due - host.loop().clock().NowMs() : -1;
        if (due && wait <= 0) {
          ticked = host.loop().RunNext();
        } else if (!terminal->WaitForInput(static_cast<int>(wait), on_mouse)) {
          interrupted = 1;
        }
      }
      if (interrupted) break;
    }
    dump(tick);
    if (options.until_done && control.IsAnimDone()) break;
  }
  terminal.reset();

  if (!options.contact_sheet.empty() &&
      !rk::tools::WritePng(options.contact_sheet, rk::tools::ContactSheet(frames))) {
    Fail("cannot write " + options.contact_sheet);
  }
  return 0;
}
