// A whole cycle of real animations, ours against a peer, side by side in one run: each process
// loads the file and composites every frame once, and is measured whole (wall time, peak
// resident memory).
//   ours  rkplay --virtual --quiet --no-loop --ticks N FILE
//   peer  bench_peer_player FILE N: GdkPixbufAnimation, stepping its iterator through the N
//         frames on a made-up clock and reading every composited frame
// Counters: time_ratio (of the median run) and memory_ratio (of the largest peak) are ours / peer
// (below 1: we are faster or smaller).
// Files: the photographic and drawn animations of the corpus the tests fetch (RK_GIF_CORPUS, or
// the build folder's).
#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/child_process.h"

namespace {

constexpr const char* kFiles[] = {
    "gifwrap/nburling-public.gif",   "gifwrap/rnaples-offsets-public.gif",
    "gdk-pixbuf/1_partyanimsm2.gif", "gdk-pixbuf/aero.gif",
    "gdk-pixbuf/circular-table.gif",
};

// Process times vary with what else the machine does; the median of several runs each is steady.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

int FrameCount(const std::string& file) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(file.c_str(), &error);
  if (gif == nullptr) return 0;
  const int count = DGifSlurp(gif) == GIF_OK ? gif->ImageCount : 0;
  DGifCloseFile(gif, &error);
  return count;
}

void BM_WholeCycle(benchmark::State& state, const std::string& file) {
  if (!std::filesystem::exists(file)) {
    state.SkipWithError("corpus file missing: run ./dev test first");
    return;
  }
  const std::string frames = std::to_string(FrameCount(file));
  std::vector<double> ours_seconds, peer_seconds;
  double ours_mb = 0, peer_mb = 0;
  for (auto _ : state) {
    const rk::bench::ChildRun ours = rk::bench::RunChild(
        {RKPLAY_PATH, "--virtual", "--quiet", "--no-loop", "--ticks", frames, file});
    const rk::bench::ChildRun peer = rk::bench::RunChild({PEER_PLAYER_PATH, file, frames});
    if (!ours.ok || !peer.ok) state.SkipWithError("a player failed");
    ours_seconds.push_back(ours.seconds);
    peer_seconds.push_back(peer.seconds);
    ours_mb = std::max(ours_mb, ours.peak_mb);
    peer_mb = std::max(peer_mb, peer.peak_mb);
  }
  state.counters["frames"] = std::stod(frames);
  state.counters["time_ratio"] = Median(ours_seconds) / Median(peer_seconds);
  state.counters["ours_MB"] = ours_mb;
  state.counters["peer_MB"] = peer_mb;
  state.counters["memory_ratio"] = ours_mb / peer_mb;
}

}  // namespace

int main(int argc, char** argv) {
  const rk::bench::PrivateRegistration registration;
  const char* corpus = std::getenv("RK_GIF_CORPUS");
  const std::filesystem::path folder = corpus ? corpus : RK_DEFAULT_GIF_CORPUS;
  for (const char* name : kFiles) {
    benchmark::RegisterBenchmark(("BM_WholeCycle/" + std::string(name)).c_str(), BM_WholeCycle,
                                 (folder / name).string())
        ->Unit(benchmark::kMillisecond)
        ->Iterations(11);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
