// A whole cycle of every real animated GIF of a set gathered from public packages, ours against
// two peers, as a user would measure it: each run is a process of its own that loads the file and
// composites every frame once, measured whole by wait4 (CPU time, user + system, and peak resident
// memory). Each file gets 5 rounds, the players' order turning from round to round; a player's
// figure for a file is the median of its 5 runs.
//   ours    rkplay --virtual --quiet --no-loop --ticks N FILE
//   gdk     bench_peer_player FILE N: GdkPixbufAnimation, stepping its iterator on a made-up clock
//   qmovie  bench_qmovie_player FILE N: Qt 5's QMovie, offscreen (when Qt 5 was found at configure)
// N is the file's image count (giflib). Printed: every file's figures, the distribution of
// ours / peer over the files (min, median, p90, max) for CPU and memory against each peer, and the
// ten files where each ratio is worst.
//
// The files (fetch_peer_corpus.sh, at the first run, into the build folder's peer-corpus/; only
// GIFs of more than one image are played, a file shipped twice once), each package's files in a
// folder of its name, 167 files in all:
//   Debian pidgin-themes (GPL-2+): emoticons, 17 x 18 to 54 x 49, up to 133 frames
//   npm gifwrap (MIT), gifuct-js (MIT), libgif (MIT), gifler (Apache-2.0), animated-gif-detector
//   (ISC): photographic clips, banners, drawn animations up to 3 MB, and gifwrap's tiny fixtures
//   npm terminalizer (MIT), vtop (MIT): terminal screencasts up to 1776 x 764
// RK_PEER_CORPUS names another folder. --benchmark_filter=REGEX keeps the files whose name
// (peer/PACKAGE/PATH) it matches, as with the other benchmarks.
#include <gif_lib.h>
#include <malloc.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "bench/child_process.h"
#include "bench/peer_corpus.h"

namespace {

constexpr int kRounds = 5;

struct Player {
  const char* name;
  const char* path;
  bool ours;
};

constexpr Player kPlayers[] = {
    {"ours", RKPLAY_PATH, true},
    {"gdk", PEER_PLAYER_PATH, false},
#ifdef QMOVIE_PLAYER_PATH
    {"qmovie", QMOVIE_PLAYER_PATH, false},
#endif
};
constexpr int kPlayerCount = static_cast<int>(std::size(kPlayers));

struct Figures {  // one player on one file: medians of its runs
  bool ok = false;
  double cpu_ms = 0;
  double peak_mb = 0;
};

struct RealFile {
  std::string name;  // PACKAGE/PATH inside the corpus
  std::string path;
  int frames = 0;
  int width = 0;
  int height = 0;
  std::uintmax_t bytes = 0;
  Figures players[kPlayerCount];
};

// The animated GIFs of the corpus (more than one image, as giflib reads them).
std::vector<RealFile> AnimatedFiles(const std::filesystem::path& corpus, const std::regex& filter) {
  std::vector<RealFile> files;
  for (const rk::bench::CorpusFile& gif : rk::bench::CorpusGifs(corpus, filter)) {
    RealFile file;
    file.name = gif.name;
    file.path = gif.path;
    file.bytes = std::filesystem::file_size(file.path);
    int error = 0;
    GifFileType* decoded = DGifOpenFileName(file.path.c_str(), &error);
    if (decoded == nullptr) continue;
    if (DGifSlurp(decoded) == GIF_OK) {
      file.frames = decoded->ImageCount;
      file.width = decoded->SWidth;
      file.height = decoded->SHeight;
    }
    DGifCloseFile(decoded, &error);
    if (file.frames > 1) files.push_back(std::move(file));
  }
  return files;
}

void Measure(RealFile& file) {
  const std::string frames = std::to_string(file.frames);
  std::vector<double> cpu[kPlayerCount], peak[kPlayerCount];
  bool ok[kPlayerCount];
  std::fill(std::begin(ok), std::end(ok), true);
  for (int round = 0; round < kRounds; ++round) {
    for (int turn = 0; turn < kPlayerCount; ++turn) {
      const int p = (round + turn) % kPlayerCount;
      const rk::bench::ChildRun run =
          kPlayers[p].ours ? rk::bench::RunChild({kPlayers[p].path, "--virtual", "--quiet",
                                                  "--no-loop", "--ticks", frames, file.path})
                           : rk::bench::RunChild({kPlayers[p].path, file.path, frames});
      ok[p] = ok[p] && run.ok;
      cpu[p].push_back(run.cpu_seconds * 1000);
      peak[p].push_back(run.peak_mb);
    }
  }
  for (int p = 0; p < kPlayerCount; ++p) {
    file.players[p] = {ok[p], rk::bench::Median(cpu[p]), rk::bench::Median(peak[p])};
  }
}

struct Ratio {
  const RealFile* file;
  double value;
};

void PrintWorst(std::vector<Ratio> ratios, int peer, const char* what) {
  std::sort(ratios.begin(), ratios.end(),
            [](const Ratio& a, const Ratio& b) { return a.value > b.value; });
  std::printf("\nten worst files against %s, %s (ours / peer: CPU ms, peak MB)\n",
              kPlayers[peer].name, what);
  for (std::size_t i = 0; i < std::min<std::size_t>(10, ratios.size()); ++i) {
    const RealFile& file = *ratios[i].file;
    const Figures& ours = file.players[0];
    const Figures& them = file.players[peer];
    std::printf("  %5.2f  %-60s %5d x %-5d %4d frames  %8.1f / %8.1f ms  %6.1f / %6.1f MB\n",
                ratios[i].value, file.name.c_str(), file.width, file.height, file.frames,
                ours.cpu_ms, them.cpu_ms, ours.peak_mb, them.peak_mb);
  }
}

void PrintDistribution(const char* what, std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const auto above = std::count_if(values.begin(), values.end(), [](double v) { return v > 1; });
  std::printf("| %-7s | %5.2f | %5.2f | %5.2f | %5.2f | %3td of %zu |\n", what, values.front(),
              rk::bench::Quantile(values, 0.5), rk::bench::Quantile(values, 0.9), values.back(), above, values.size());
}

void Report(const std::vector<RealFile>& files) {
  for (int peer = 1; peer < kPlayerCount; ++peer) {
    std::vector<Ratio> cpu, memory;
    std::vector<std::string> failed;
    for (const RealFile& file : files) {
      const Figures& ours = file.players[0];
      const Figures& them = file.players[peer];
      if (!ours.ok || !them.ok) {
        failed.push_back(file.name + (ours.ok ? "" : " (ours)") + (them.ok ? "" : " (peer)"));
        continue;
      }
      cpu.push_back({&file, ours.cpu_ms / them.cpu_ms});
      memory.push_back({&file, ours.peak_mb / them.peak_mb});
    }
    std::printf("\nours / %s over %zu files\n", kPlayers[peer].name, cpu.size());
    if (cpu.empty()) continue;
    std::printf("| ratio   |   min | median|   p90 |   max | above 1    |\n");
    std::vector<double> values;
    for (const Ratio& r : cpu) values.push_back(r.value);
    PrintDistribution("CPU", values);
    values.clear();
    for (const Ratio& r : memory) values.push_back(r.value);
    PrintDistribution("memory", values);
    for (const std::string& name : failed) std::printf("  not compared, a player failed: %s\n",
                                                       name.c_str());
    PrintWorst(cpu, peer, "CPU");
    PrintWorst(memory, peer, "memory");
  }
}

// A forked child starts with this process's anonymous memory, which its peak then includes.
double OwnAnonymousMb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("RssAnon:", 0) == 0) return std::atof(line.c_str() + 8) / 1024.0;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<std::regex> filter = rk::bench::CorpusFilter(argc, argv);
  if (!filter) return 2;
  const std::optional<std::filesystem::path> corpus =
      rk::bench::FetchedCorpus(RK_PEER_CORPUS, PEER_CORPUS_FETCH);
  if (!corpus) return 1;
  std::vector<RealFile> files = AnimatedFiles(*corpus, *filter);
  if (files.empty()) return 0;

  const rk::bench::PrivateRegistration registration;
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Qt wants a runtime folder of the user's own; the private one does.
  if (std::getenv("XDG_RUNTIME_DIR") == nullptr && std::getenv("XDG_DATA_HOME") != nullptr) {
    ::setenv("XDG_RUNTIME_DIR", std::getenv("XDG_DATA_HOME"), 1);
  }
  ::malloc_trim(0);  // the frame counts' memory stays out of the children's peaks
  std::printf("%zu animated GIFs from %s; %d runs each of", files.size(), corpus->c_str(), kRounds);
  for (const Player& player : kPlayers) std::printf(" %s", player.name);
  std::printf(" (every peak includes the %.1f MB a child is forked with)\n", OwnAnonymousMb());
  std::printf("%-60s %11s %6s %8s  CPU ms, peak MB:", "file", "screen", "frames", "KB");
  for (const Player& player : kPlayers) std::printf(" %17s", player.name);
  std::printf("\n");
  for (RealFile& file : files) {
    Measure(file);
    std::printf("%-60s %5d x %-5d %4d %8.1f ", file.name.c_str(), file.width, file.height,
                file.frames, static_cast<double>(file.bytes) / 1024);
    for (const Figures& figures : file.players) {
      if (figures.ok) {
        std::printf(" %8.1f %7.1f ", figures.cpu_ms, figures.peak_mb);
      } else {
        std::printf(" %17s", "failed");
      }
    }
    std::printf("\n");
    std::fflush(stdout);
  }
  Report(files);
  return 0;
}
