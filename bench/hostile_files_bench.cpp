// Hostile files, each played by a host program through a whole cycle and its wrap (a tick for
// every piece the splitter cuts the file into, and one more) and measured whole: wall time, peak
// resident memory and the longest tick, the gap between two trace lines (counters seconds,
// peak_MB, load_s and worst_tick_ms). On Linux the host is rkplay on a virtual clock; with the
// Windows builds configured, rkhost.exe of each architecture also plays every file under Wine,
// stepping it with its N key. What a file makes the control take is the peak over the host's
// own, its peak on a GIF of two 1 x 1 frames (counter over_host_MB): a file with a memory bound
// fails its row when that goes over it. What each load leaves is checked by the limit tests;
// these are the files a user could be handed.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/child_process.h"
#include "control/ctl_rk_animate.h"
#include "control/gif_frame_splitter.h"
#include "tests/control/hostile_gifs.h"

namespace {

using namespace rk::control::test_support;

// A big first frame and many small ones, the shape of screen recordings.
std::vector<std::uint8_t> BigFirstFrameThenSmallOnes() {
  GifBuilder builder;
  builder.Screen(4096, 4096).GlobalPalette(kFourColours).Loop(0);
  builder.Frame(MaximallyExpanding(4096, 4096));
  GifFrame small;
  small.width = 8;
  small.height = 8;
  small.delay = 4;
  small.indices.assign(64, 2);
  for (int i = 0; i < 3000; ++i) builder.Frame(small);
  return builder.Build();
}

// Bounds on peak memory, in MB, as the README gives them.
constexpr double kDecodesToLittle = 80;  // whatever the frames announce
constexpr double kCanvasAndABand = 320;  // frames touching every row of the largest screen
constexpr double kCanvasAndTwoFrames = 768;  // frames decoding to 8192 x 8192 at 4 bytes a pixel
constexpr double kUnbounded = 0;

const struct {
  const char* name;
  std::function<std::vector<std::uint8_t>()> file;
  double peak_mb_bound;
} kFiles[] = {
    {"40FramesAnnouncing8192x8192", [] { return Repeated(129, 105, Announcing(8192, 8192), 40); },
     kDecodesToLittle},
    {"4FramesAnnouncing8192x8192", [] { return Repeated(129, 105, Announcing(8192, 8192), 4); },
     kDecodesToLittle},
    {"MarkerFlood98KB", [] { return MarkerFlood(98 * 1024); }, kUnbounded},
    {"PixelBudgetFilledBy8192x8192Frames",
     [] {
       return Repeated(129, 105, MaximallyExpanding(8192, 8192),
                       static_cast<int>(rk::control::kMaxLoadPixels /
                                        rk::control::kMaxPicturePixels) + 2);
     },
     kUnbounded},
    {"40000TinyFrames", [] { return TinyFrames(40000); }, kUnbounded},
    {"4096x4096ScreenAnd60Frames", [] { return Repeated(4096, 4096, Announcing(1, 1), 60); },
     kUnbounded},
    {"BigFirstFrameThen3000SmallOnes", BigFirstFrameThenSmallOnes, kUnbounded},
    // Frames that decode to little whatever they announce, on the largest screen, in every
    // shape: wide, tall and thin, interlaced with data for the first pass.
    {"40FramesAnnouncing8192x8192On8192x8192Screen",
     [] { return Repeated(8192, 8192, Announcing(8192, 8192), 40); }, kDecodesToLittle},
    {"40ColumnsAnnouncing1x8192On8192x8192Screen",
     [] { return Repeated(8192, 8192, Announcing(1, 8192), 40); }, kDecodesToLittle},
    {"4InterlacedFramesOf1MPixelsOn8192x8192Screen",
     [] {
       GifFrame frame = MaximallyExpanding(8192, 128);  // every eighth row of the first 1024
       frame.height = 8192;
       frame.interlaced = true;
       return Repeated(8192, 8192, frame, 4);
     },
     kDecodesToLittle},
    {"4InterlacedFramesFillingTheFirstPassOn8192x8192Screen",
     [] {
       GifFrame frame = MaximallyExpanding(8192, 1024);  // every eighth row of the screen
       frame.height = 8192;
       frame.interlaced = true;
       return Repeated(8192, 8192, frame, 4);
     },
     kDecodesToLittle},
    {"2FramesOf1x1Behind8MBOfClearCodes",
     [] { return ClearCodeFloods(1, 1, 8 << 20, Announcing(1, 1), 2); }, kDecodesToLittle},
    // Dense data (a byte or more for every eight pixels) that gives one pixel: drawn, such a
    // frame costs the rows its data reaches, not the screen's; and frames after as much of it
    // as the load's pixel budget still show.
    {"DenseDataGivingOnePixelAnd1x1FrameOn8192x8192Screen",
     [] { return DenseOnePixelOnScreen(8192); }, kDecodesToLittle},
    {"DenseDataGivingOnePixelAnd1x1FrameOn4096x4096Screen",
     [] { return DenseOnePixelOnScreen(4096); }, kDecodesToLittle},
    {"4FramesOfDenseDataGivingOnePixelThen2Squares", SquaresAfterDenseOnePixelFrames, kUnbounded},
    // A screen over the size cap: the canvas keeps its size.
    {"2FramesOf1000x1000On9000x9000Screen",
     [] { return Repeated(9000, 9000, MaximallyExpanding(1000, 1000), 2); }, kDecodesToLittle},
    // Frames touching every row of the largest screen: the canvas's rows and a band.
    {"2ColumnsOf1x8192On8192x8192Screen",
     [] { return Repeated(8192, 8192, MaximallyExpanding(1, 8192), 2); }, kCanvasAndABand},
    {"40ColumnsOf1x8192On8192x8192Screen",
     [] { return Repeated(8192, 8192, MaximallyExpanding(1, 8192), 40); }, kCanvasAndABand},
    // Frames that really decode to the caps.
    {"2FramesDecodingTo8192x8192On8192x8192Screen",
     [] { return Repeated(8192, 8192, MaximallyExpanding(8192, 8192), 2); }, kCanvasAndTwoFrames},
    {"2FramesOf8192x8192Behind120MBOfClearCodes",
     [] { return ClearCodeFloods(8192, 8192, 120 << 20, MaximallyExpanding(8192, 8192), 2); },
     kCanvasAndTwoFrames},
};

// A tick for every piece the file is cut into (its frames, and a leading piece that may be
// none), and one for the wrap.
int CycleTicks(const std::vector<std::uint8_t>& bytes) {
  rk::control::GifFileWindow window(bytes);
  rk::control::GifPieceCutter cutter(window, rk::control::GifHeaderBlockLength(bytes));
  int pieces = 0;
  while (cutter.Next()) ++pieces;
  return pieces + 1;
}

// A host program and how its trace lines end: one after the load, one a tick, then
// `closing_lines` more.
struct Host {
  std::string name;
  std::function<std::vector<std::string>(const std::string& gif, int ticks)> command;
  std::size_t closing_lines = 0;
  double own_mb = 0;  // peak on a GIF of two 1 x 1 frames
};

Host Rkplay() {
  return {"", [](const std::string& gif, int ticks) {
            return std::vector<std::string>{RKPLAY_PATH, "--virtual", "--trace", "--ticks",
                                            std::to_string(ticks), gif};
          },
          0};
}

// rkhost.exe under Wine, where there are Windows builds: after the S key, which stops the timer,
// one line a tick for the N keys, then one for Esc.
[[maybe_unused]] Host Rkhost(const std::string& arch, const std::string& loader,
                             const std::string& program) {
  return {"win" + arch + "/",
          [=](const std::string& gif, int ticks) {
            const std::string keys = "S,N*" + std::to_string(ticks) + ",Esc";
            std::string windows_path = "Z:" + gif;
            std::replace(windows_path.begin(), windows_path.end(), '/', '\\');
            return std::vector<std::string>{"/usr/bin/env", "WINELOADER=" + loader,
                                            "/usr/bin/timeout", "600", loader, program,
                                            "--trace", "--keys", keys, "--exit-after-ms",
                                            "600000", windows_path};
          },
          1};
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

void BM_Hostile(benchmark::State& state, const Host& host,
                const std::function<std::vector<std::uint8_t>()>& make, double peak_mb_bound) {
  const std::string path =
      (std::filesystem::temp_directory_path() / "rk-bench-hostile.gif").string();
  int ticks = 0;
  {
    const std::vector<std::uint8_t> bytes = make();
    WriteFile(path, bytes);
    state.counters["file_KB"] = static_cast<double>(bytes.size()) / 1024.0;
    ticks = CycleTicks(bytes);
    state.counters["ticks"] = ticks;
  }
  for (auto _ : state) {
    const rk::bench::ChildRun run = rk::bench::RunChild(host.command(path, ticks), true);
    const std::vector<double>& lines = run.line_seconds;
    const auto played = static_cast<std::size_t>(ticks);
    if (!run.ok || lines.size() < 1 + played + host.closing_lines) {
      state.SkipWithError("the host failed");
      break;
    }
    const std::size_t load_line = lines.size() - 1 - played - host.closing_lines;
    state.counters["seconds"] = run.seconds;
    state.counters["peak_MB"] = run.peak_mb;
    state.counters["over_host_MB"] = run.peak_mb - host.own_mb;
    state.counters["load_s"] = lines[load_line];
    double worst = 0;
    for (std::size_t i = load_line + 1; i <= load_line + played; ++i) {
      worst = std::max(worst, lines[i] - lines[i - 1]);
    }
    state.counters["worst_tick_ms"] = worst * 1000;
    if (peak_mb_bound > 0 && run.peak_mb - host.own_mb > peak_mb_bound) {
      std::ostringstream why;
      why << "peak memory " << run.peak_mb << " MB, " << run.peak_mb - host.own_mb
          << " MB over the host's own, over its bound of " << peak_mb_bound
          << " MB (longest tick " << worst * 1000 << " ms)";
      state.SkipWithError(why.str().c_str());
    }
  }
  std::filesystem::remove(path);
}

// The Windows hosts: "ARCH|LOADER|RKHOST.EXE" entries separated by commas, where configured.
std::vector<Host> WindowsHosts() {
  std::vector<Host> hosts;
#ifdef RK_WINDOWS_HOSTS
  std::istringstream entries(RK_WINDOWS_HOSTS);
  for (std::string entry; std::getline(entries, entry, ',');) {
    const std::size_t first = entry.find('|');
    const std::size_t second = entry.find('|', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    hosts.push_back(Rkhost(entry.substr(0, first), entry.substr(first + 1, second - first - 1),
                           entry.substr(second + 1)));
  }
#endif
  return hosts;
}

}  // namespace

int main(int argc, char** argv) {
  const rk::bench::PrivateRegistration registration;
#ifdef RK_WINE_PREFIX
  ::setenv("WINEPREFIX", RK_WINE_PREFIX, 1);
  ::setenv("WINEDEBUG", "-all", 1);
#endif
  std::vector<Host> hosts = {Rkplay()};
  for (Host& host : WindowsHosts()) hosts.push_back(std::move(host));
  const std::string tiny =
      (std::filesystem::temp_directory_path() / "rk-bench-two-pixels.gif").string();
  WriteFile(tiny, TinyFrames(2));
  for (Host& host : hosts) {
    // The first run registers the library (and starts Wine's server); the second is the host's
    // own peak.
    rk::bench::RunChild(host.command(tiny, 3), true);
    host.own_mb = rk::bench::RunChild(host.command(tiny, 3), true).peak_mb;
  }
  std::filesystem::remove(tiny);
  for (const Host& host : hosts) {
    for (const auto& file : kFiles) {
      benchmark::RegisterBenchmark(("BM_Hostile/" + host.name + file.name).c_str(), BM_Hostile,
                                   host, file.file, file.peak_mb_bound)
          ->Unit(benchmark::kMillisecond)
          ->Iterations(1);
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
