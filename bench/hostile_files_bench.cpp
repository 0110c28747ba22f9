// Hostile files, each played by the host program for 20 ticks and measured whole: wall time, peak
// resident memory and the longest tick, the gap between two trace lines (counters seconds,
// peak_MB, load_s and worst_tick_ms). What each load leaves is checked by the
// limit tests; these are the files a user could be handed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "bench/child_process.h"
#include "control/ctl_rk_animate.h"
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

const struct {
  const char* name;
  std::function<std::vector<std::uint8_t>()> file;
} kFiles[] = {
    {"40FramesAnnouncing8192x8192", [] { return Repeated(129, 105, Announcing(8192, 8192), 40); }},
    {"4FramesAnnouncing8192x8192", [] { return Repeated(129, 105, Announcing(8192, 8192), 4); }},
    {"MarkerFlood98KB", [] { return MarkerFlood(98 * 1024); }},
    {"PixelBudgetFilledBy8192x8192Frames",
     [] {
       return Repeated(129, 105, MaximallyExpanding(8192, 8192),
                       static_cast<int>(rk::control::kMaxLoadPixels /
                                        rk::control::kMaxPicturePixels) + 2);
     }},
    {"40000TinyFrames", [] { return TinyFrames(40000); }},
    {"4096x4096ScreenAnd60Frames", [] { return Repeated(4096, 4096, Announcing(1, 1), 60); }},
    {"BigFirstFrameThen3000SmallOnes", BigFirstFrameThenSmallOnes},
    // Frames that decode to little whatever they announce, on the largest screen: every tick
    // within 20 ms and the whole run within 320 MB.
    {"40FramesAnnouncing8192x8192On8192x8192Screen",
     [] { return Repeated(8192, 8192, Announcing(8192, 8192), 40); }},
    {"4InterlacedFramesOf1MPixelsOn8192x8192Screen",
     [] {
       GifFrame frame = MaximallyExpanding(8192, 128);  // every eighth row of the first 1024
       frame.height = 8192;
       frame.interlaced = true;
       return Repeated(8192, 8192, frame, 4);
     }},
    {"2FramesOf1x1Behind8MBOfClearCodes",
     [] { return ClearCodeFloods(1, 1, 8 << 20, Announcing(1, 1), 2); }},
    // Frames that really decode to the caps: peak memory at most the canvas and two frames at
    // 4 bytes a pixel (768 MB).
    {"2FramesDecodingTo8192x8192On8192x8192Screen",
     [] { return Repeated(8192, 8192, MaximallyExpanding(8192, 8192), 2); }},
    {"2FramesOf8192x8192Behind120MBOfClearCodes",
     [] { return ClearCodeFloods(8192, 8192, 120 << 20, MaximallyExpanding(8192, 8192), 2); }},
};

void BM_Hostile(benchmark::State& state, const std::function<std::vector<std::uint8_t>()>& make) {
  const std::string path =
      (std::filesystem::temp_directory_path() / "rk-bench-hostile.gif").string();
  {
    const std::vector<std::uint8_t> bytes = make();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    state.counters["file_KB"] = static_cast<double>(bytes.size()) / 1024.0;
  }
  for (auto _ : state) {
    const rk::bench::ChildRun run = rk::bench::RunChild(
        {RKPLAY_PATH, "--virtual", "--trace", "--ticks", "20", path}, true);
    if (!run.ok || run.line_seconds.empty()) state.SkipWithError("rkplay failed");
    state.counters["seconds"] = run.seconds;
    state.counters["peak_MB"] = run.peak_mb;
    // The first line comes after the load, then one after each tick.
    double worst = 0;
    for (std::size_t i = 1; i < run.line_seconds.size(); ++i) {
      worst = std::max(worst, run.line_seconds[i] - run.line_seconds[i - 1]);
    }
    state.counters["load_s"] = run.line_seconds.empty() ? 0 : run.line_seconds.front();
    state.counters["worst_tick_ms"] = worst * 1000;
  }
  std::filesystem::remove(path);
}

}  // namespace

int main(int argc, char** argv) {
  const rk::bench::PrivateRegistration registration;
  for (const auto& file : kFiles) {
    benchmark::RegisterBenchmark((std::string("BM_Hostile/") + file.name).c_str(), BM_Hostile,
                                 file.file)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
