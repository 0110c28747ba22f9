// The control end to end: loading (split, decode every frame) against giflib's
// DGifSlurp of the same file, finding the frames against the whole load, ticks a second with
// transparency against the memcpy bound of the bytes a tick touches, and the peak memory of the
// host program playing a 30-frame animation.
#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "bench/child_process.h"
#include "control/ctl_rk_animate.h"
#include "control/gif_frame_splitter.h"
#include "control/posix/posix_control_platform.h"
#include "tests/control/gif_builder.h"
#include "tests/control/hostile_gifs.h"

namespace {

using rk::control::ctlRKAnimate;
using rk::control::PosixControlPlatform;
using rk::control::test_support::GifBuilder;
using rk::control::test_support::GifFrame;

constexpr int kWidth = 480;
constexpr int kHeight = 360;
constexpr int kFrames = 30;

// 30 frames of 480 x 360 in 16 colours: blocky, so it compresses like a drawn animation, with a
// transparent border around a moving area from the second frame on.
const std::string& AnimationFile() {
  static const std::string path = [] {
    std::mt19937 random(7);
    std::vector<std::uint32_t> palette;
    for (int i = 0; i < 16; ++i) palette.push_back(random() & 0xFFFFFF);
    GifBuilder builder;
    builder.Screen(kWidth, kHeight).GlobalPalette(palette).Loop(0);
    for (int f = 0; f < kFrames; ++f) {
      GifFrame frame;
      frame.width = kWidth;
      frame.height = kHeight;
      frame.disposal = 1;
      frame.delay = 4;
      frame.transparent = f == 0 ? -1 : 15;
      frame.indices.resize(static_cast<std::size_t>(kWidth * kHeight));
      for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
          const bool moving = f == 0 || (x / 40 + y / 40 + f) % 3 == 0;
          frame.indices[static_cast<std::size_t>(y * kWidth + x)] =
              moving ? static_cast<std::uint8_t>((x / 8 * 7 + y / 8 * 3 + f) % 15) : 15;
        }
      }
      builder.Frame(frame);
    }
    const std::string name =
        (std::filesystem::temp_directory_path() / "rk-bench-anim.gif").string();
    const std::vector<std::uint8_t> bytes = builder.Build();
    std::ofstream(name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return name;
  }();
  return path;
}

void BM_LoadFile(benchmark::State& state) {
  PosixControlPlatform host(PosixControlPlatform::Time::kVirtual);
  ctlRKAnimate control(host.platform());
  for (auto _ : state) {
    control.LoadFile(AnimationFile(), rk::control::kVbTrue);
    if (control.FrameCount() != kFrames) state.SkipWithError("wrong frame count");
  }
  state.counters["frames/s"] =
      benchmark::Counter(kFrames, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_GiflibSlurp(benchmark::State& state) {
  for (auto _ : state) {
    int error = 0;
    GifFileType* gif = DGifOpenFileName(AnimationFile().c_str(), &error);
    if (!gif || DGifSlurp(gif) != GIF_OK) state.SkipWithError("giflib failed");
    benchmark::DoNotOptimize(gif->ImageCount);
    DGifCloseFile(gif, &error);
  }
  state.counters["frames/s"] =
      benchmark::Counter(kFrames, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Tick(benchmark::State& state) {
  PosixControlPlatform host(PosixControlPlatform::Time::kVirtual);
  ctlRKAnimate control(host.platform());
  control.LoadFile(AnimationFile(), rk::control::kVbTrue);
  for (auto _ : state) control.NextFrame();  // one tick: dispose, composite, refresh
  state.counters["ticks/s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}

// The bound a tick is measured against: the mask-and-sprite recipe makes nine frame-sized raster
// passes (two masks of two copies each, the masks ANDed, the sprite copied and erased, the canvas
// ANDed and ORed), so nine memcpy calls of a frame's bytes. The in-memory layer draws a frame in
// one pass, so a tick there should stay well under it.
void BM_TickMemcpyBound(benchmark::State& state) {
  constexpr std::size_t kPasses = 9;
  std::vector<std::uint32_t> from(std::size_t{kWidth} * kHeight, 0x123456);
  std::vector<std::uint32_t> to(from.size());
  for (auto _ : state) {
    for (std::size_t pass = 0; pass < kPasses; ++pass) {
      std::memcpy(to.data(), from.data(), from.size() * sizeof(std::uint32_t));
      benchmark::ClobberMemory();
    }
  }
  state.counters["ticks/s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}

// Frames that really decode to the largest picture (8192 x 8192), on a screen of that size: kept
// compressed (27 KB of data, decoded again at each draw) or, behind 66 MB of clear codes, kept
// as their indices. A tick against the same bound of nine passes over the frame's bytes.
constexpr int kCapSide = 8192;
const std::string& CapFile(bool behind_clear_codes) {
  static std::string paths[2];
  std::string& path = paths[behind_clear_codes ? 1 : 0];
  if (path.empty()) {
    using namespace rk::control::test_support;
    const GifFrame frame = MaximallyExpanding(kCapSide, kCapSide);
    const std::vector<std::uint8_t> bytes =
        behind_clear_codes ? ClearCodeFloods(kCapSide, kCapSide, 66 << 20, frame, 2)
                           : Repeated(kCapSide, kCapSide, frame, 2);
    path = (std::filesystem::temp_directory_path() /
            (behind_clear_codes ? "rk-bench-cap-flood.gif" : "rk-bench-cap.gif"))
               .string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  return path;
}

void BM_TickAtTheCap(benchmark::State& state) {
  PosixControlPlatform host(PosixControlPlatform::Time::kVirtual);
  ctlRKAnimate control(host.platform());
  control.LoadFile(CapFile(state.range(0) != 0), rk::control::kVbTrue);
  if (control.FrameCount() != 2) state.SkipWithError("wrong frame count");
  control.NextFrame();  // every bitmap made once
  for (auto _ : state) control.NextFrame();
  state.SetLabel(state.range(0) != 0 ? "indices kept" : "data kept");
}

void BM_TickAtTheCapMemcpyBound(benchmark::State& state) {
  constexpr std::size_t kPasses = 9;
  const std::size_t pixels = static_cast<std::size_t>(kCapSide) * kCapSide;
  std::vector<std::uint32_t> from(pixels, 0x123456);
  std::vector<std::uint32_t> to(pixels, 1);
  for (auto _ : state) {
    for (std::size_t pass = 0; pass < kPasses; ++pass) {
      std::memcpy(to.data(), from.data(), pixels * sizeof(std::uint32_t));
      benchmark::ClobberMemory();
    }
  }
}

// Peak resident memory of `rkplay --virtual` playing the animation, against the frames' pixels at
// 4 bytes each.
void BM_RkplayPeakMemory(benchmark::State& state) {
  const std::string rkplay = RKPLAY_PATH;
  for (auto _ : state) {
    const pid_t child = ::fork();
    if (child == 0) {
      ::execl(rkplay.c_str(), "rkplay", "--virtual", "--quiet", "--ticks", "60",
              AnimationFile().c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("rkplay failed");
    const double frame_bytes = 4.0 * kWidth * kHeight * kFrames;
    state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.counters["frames_MB"] = frame_bytes / (1024.0 * 1024.0);
    state.counters["peak/frames"] = static_cast<double>(usage.ru_maxrss) * 1024.0 / frame_bytes;
  }
}

// What finding the frames costs, against the load it is part of: the splitter's walk over the
// blocks, and the plain search for 00 21 F9 it stands in for. Counters: the pieces found, and
// the time of one search as a share of one whole load of the file (split, decode).
double LoadSeconds(const std::string& file) {
  PosixControlPlatform host(PosixControlPlatform::Time::kVirtual);
  ctlRKAnimate control(host.platform());
  std::vector<double> seconds;
  for (int i = 0; i < 7; ++i) {
    const auto start = std::chrono::steady_clock::now();
    control.LoadFile(file, rk::control::kVbTrue);
    seconds.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(seconds.begin(), seconds.end());
  return seconds[seconds.size() / 2];
}

enum class FrameSearch { kWalk, kByteSearch };

void BM_FindFrames(benchmark::State& state, const std::string& file, FrameSearch how) {
  std::ifstream in(file, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  if (bytes.empty()) {
    state.SkipWithError("file missing: run ./dev test first for the corpus");
    return;
  }
  const std::size_t header = rk::control::GifHeaderBlockLength(bytes);
  std::size_t pieces = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    pieces = 0;
    if (how == FrameSearch::kWalk) {
      rk::control::GifFileWindow window(bytes);
      rk::control::GifPieceCutter cutter(window, header);
      while (cutter.Next()) ++pieces;
    } else {
      pieces = 1;
      for (auto m = rk::control::FindGifMarker(bytes, header); m;
           m = rk::control::FindGifMarker(bytes, *m + 2)) {
        ++pieces;
      }
    }
    benchmark::DoNotOptimize(pieces);
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  state.counters["pieces"] = static_cast<double>(pieces);
  state.counters["of_load"] = seconds / static_cast<double>(state.iterations()) / LoadSeconds(file);
}

// rkplay loads the library of this build.
const rk::bench::PrivateRegistration registration;

BENCHMARK(BM_LoadFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GiflibSlurp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TickMemcpyBound)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RkplayPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);
// Last: what they leave in this process would count in the child rkplay forked from it.
BENCHMARK(BM_TickAtTheCap)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TickAtTheCapMemcpyBound)->Unit(benchmark::kMillisecond)->Iterations(5);

// The bench animation and the real animations of the corpus the tests fetch (RK_GIF_CORPUS, or
// the build folder's).
constexpr const char* kCorpusAnimations[] = {
    "gifwrap/nburling-public.gif",   "gifwrap/rnaples-offsets-public.gif",
    "gdk-pixbuf/1_partyanimsm2.gif", "gdk-pixbuf/aero.gif",
    "gdk-pixbuf/circular-table.gif",
};

}  // namespace

int main(int argc, char** argv) {
  const char* corpus = std::getenv("RK_GIF_CORPUS");
  const std::filesystem::path folder = corpus ? corpus : RK_DEFAULT_GIF_CORPUS;
  std::vector<std::pair<std::string, std::string>> files = {{"bench-animation", AnimationFile()}};
  for (const char* name : kCorpusAnimations) files.emplace_back(name, (folder / name).string());
  for (const auto& [name, path] : files) {
    for (const auto& [how, label] :
         {std::pair{FrameSearch::kWalk, "walk"}, {FrameSearch::kByteSearch, "byte_search"}}) {
      benchmark::RegisterBenchmark(("BM_FindFrames/" + std::string(label) + "/" + name).c_str(),
                                   BM_FindFrames, path, how)
          ->Unit(benchmark::kMicrosecond);
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
