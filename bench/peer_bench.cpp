// Real animated GIFs from public packages, ours against two peers, as a user would measure them:
// each run is a process of its own, measured whole by wait4 (CPU time, user + system, and peak
// resident memory). Three runs a file and player:
//   first frame    load and show the first frame (one tick)
//   first cycle    load and show every frame once (N ticks, N the file's image count)
//   playing        load and play K + 1 cycles
// and a cycle once playing costs (playing - first cycle) / K.
// Each file gets 5 rounds; in a round every player makes the three runs, the players' order
// turning from round to round. A player's figure for a file is the median of its 5 runs.
//   ours    rkplay --virtual --quiet [--no-loop] --ticks T FILE
//   gdk     bench_peer_player FILE T: GdkPixbufAnimation, stepping its iterator on a made-up clock
//   qmovie  bench_qmovie_player FILE T: Qt 5's QMovie, offscreen (when Qt 5 was found at configure)
// A peer that stops before K + 1 cycles (the file's loop count ran out; ours loops on) has no cycle
// once playing for that file, which is then left out of that measure only.
//
// The set. The packages (fetch_peer_corpus.sh, at the first run, into the build folder's
// peer-corpus/) ship far more emoticons than anything else; played as shipped, four files in five
// would be tiny. The files are sorted into size classes by the pixels of their screen (canvas):
//   tiny        up to 4,096 (64 x 64): emoticons, spinners, icons
//   medium      up to 100,000 (about 316 x 316): stickers, small clips and banners
//   large       up to 400,000 (about 730 x 548): photographic clips and drawn animations
//   screencast  above 400,000: screen and terminal recordings and screen-sized animations
// and every class is drawn down to the same cap, the largest for which no class holds more than a
// third of the set; within a class the files kept are spread evenly over its sizes (sorted by
// screen pixels, then bytes), so that a class drawn down keeps its smallest and its largest.
// Only GIFs of more than one image are played (giflib's count), a file shipped twice once.
// Packages, each in a folder of its name:
//   Debian pidgin-themes (GPL-2+): emoticons, 17 x 18 to 54 x 49, up to 133 frames
//   Debian gdk-pixbuf-tests (LGPL-2+): real animations up to 660 x 666 (not its conformance suite)
//   npm gifwrap (MIT), gifuct-js (MIT), libgif (MIT), gifler (Apache-2.0), animated-gif-detector
//   (ISC), gifffer (MIT), x-gif (MIT), gif.js (MIT): photographic clips, banners, drawn animations
//   up to 3 MB, and gifwrap's tiny fixtures
//   npm terminalizer (MIT), vtop (MIT): terminal screencasts up to 1776 x 764
//
// Printed: every file's figures; for each measure and peer the distribution of ours / peer over
// the files (min, median, p90, max) and the files above the target, each with the cost of an empty
// program (an empty dynamic C program, and rkplay on two 1 x 1 frames) beside it; peak memory, ours
// less the peer's, in MB. The targets: the first frame at most 0.5 of either peer's; a first cycle
// at most 0.5 of GdkPixbufAnimation's and 0.35 of QMovie's; a cycle once playing at most 0.35 of
// either's; peak memory at most the peer's + 3 MB.
// RK_PEER_CORPUS names another folder. --benchmark_filter=REGEX keeps the files whose name
// (peer/PACKAGE/PATH) it matches, as with the other benchmarks.
#include <gif_lib.h>
#include <malloc.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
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

enum class SizeClass { kTiny, kMedium, kLarge, kScreencast };
constexpr int kClassCount = 4;
constexpr const char* kClassNames[kClassCount] = {"tiny", "medium", "large", "screencast"};
constexpr long kTinyMaxPixels = 64 * 64;
constexpr long kMediumMaxPixels = 100'000;
constexpr long kLargeMaxPixels = 400'000;

SizeClass ClassOf(long screen_pixels) {
  if (screen_pixels <= kTinyMaxPixels) return SizeClass::kTiny;
  if (screen_pixels <= kMediumMaxPixels) return SizeClass::kMedium;
  if (screen_pixels <= kLargeMaxPixels) return SizeClass::kLarge;
  return SizeClass::kScreencast;
}

// The runs each player makes of a file.
enum Run { kFirstFrame, kFirstCycle, kPlaying, kRunCount };

// The measures reported; the third is derived from two runs.
enum Measure { kFrameMeasure, kCycleMeasure, kSteadyMeasure, kMeasureCount };
constexpr const char* kMeasureNames[kMeasureCount] = {"first frame", "first cycle",
                                                      "a cycle once playing"};

// The target for ours / peer, by measure and peer (1 gdk, 2 qmovie).
double Target(int measure, int peer) {
  if (measure == kFrameMeasure) return 0.5;
  if (measure == kCycleMeasure) return peer == 1 ? 0.5 : 0.35;
  return 0.35;
}
constexpr double kMemoryAllowanceMb = 3;

// Enough cycles once playing that their cost stands well above the noise of a process's start:
// about 10^8 frame pixels, 2 to 1,000 cycles.
int PlayingCycles(long screen_pixels, int frames) {
  const double per_cycle = static_cast<double>(screen_pixels) * frames;
  return std::clamp(static_cast<int>(std::ceil(1e8 / std::max(per_cycle, 1.0))), 2, 1000);
}

struct Figures {  // one player on one file: medians of its runs
  bool ok = false;
  bool stopped = false;  // stopped before the playing run's last cycle (its loop count ran out)
  double cpu_ms[kRunCount] = {};
  double peak_mb[kRunCount] = {};
  double Measured(int measure, int cycles) const {
    if (measure == kFrameMeasure) return cpu_ms[kFirstFrame];
    if (measure == kCycleMeasure) return cpu_ms[kFirstCycle];
    return (cpu_ms[kPlaying] - cpu_ms[kFirstCycle]) / cycles;
  }
  double PeakMb() const { return *std::max_element(std::begin(peak_mb), std::end(peak_mb)); }
};

struct RealFile {
  std::string name;  // PACKAGE/PATH inside the corpus
  std::string path;
  int frames = 0;
  int width = 0;
  int height = 0;
  std::uintmax_t bytes = 0;
  long Pixels() const { return static_cast<long>(width) * height; }
  int Cycles() const { return PlayingCycles(Pixels(), frames); }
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

// Draws every size class down to one cap, the largest for which no class holds more than a
// third of the set; a class drawn down keeps files spread evenly over its sizes.
std::vector<RealFile> DrawBySize(std::vector<RealFile> files) {
  std::array<std::vector<RealFile>, kClassCount> classes;
  for (RealFile& file : files) {
    classes[static_cast<int>(ClassOf(file.Pixels()))].push_back(std::move(file));
  }
  std::size_t largest = 0;
  for (const auto& members : classes) largest = std::max(largest, members.size());
  std::size_t cap = largest;
  for (; cap > 0; --cap) {
    std::size_t total = 0, biggest = 0;
    for (const auto& members : classes) {
      total += std::min(cap, members.size());
      biggest = std::max(biggest, std::min(cap, members.size()));
    }
    if (3 * biggest <= total) break;
  }
  // Fewer than three classes (a filter that keeps a few files): no cap can hold each to a third,
  // and every file is played.
  if (cap == 0) cap = largest;
  std::printf("size classes by screen pixels (available -> played):");
  std::vector<RealFile> drawn;
  for (int c = 0; c < kClassCount; ++c) {
    std::vector<RealFile>& members = classes[c];
    std::sort(members.begin(), members.end(), [](const RealFile& a, const RealFile& b) {
      if (a.Pixels() != b.Pixels()) return a.Pixels() < b.Pixels();
      if (a.bytes != b.bytes) return a.bytes < b.bytes;
      return a.name < b.name;
    });
    const std::size_t kept = std::min(cap, members.size());
    std::printf(" %s %zu -> %zu;", kClassNames[c], members.size(), kept);
    for (std::size_t i = 0; i < kept; ++i) {
      // Evenly spread indices from 0 to size - 1.
      const std::size_t at = kept == 1 ? 0 : i * (members.size() - 1) / (kept - 1);
      drawn.push_back(std::move(members[at]));
    }
  }
  std::printf("\n");
  return drawn;
}

std::vector<std::string> Command(const Player& player, const RealFile& file, int run) {
  const int ticks = run == kFirstFrame   ? 1
                    : run == kFirstCycle ? file.frames
                                         : file.frames * (file.Cycles() + 1);
  if (player.ours) {
    std::vector<std::string> command = {player.path, "--virtual", "--quiet"};
    if (run != kPlaying) command.push_back("--no-loop");
    command.insert(command.end(), {"--ticks", std::to_string(ticks), file.path});
    return command;
  }
  return {player.path, file.path, std::to_string(ticks)};
}

void Measure(RealFile& file) {
  std::vector<double> cpu[kPlayerCount][kRunCount], peak[kPlayerCount][kRunCount];
  bool ok[kPlayerCount], stopped[kPlayerCount];
  std::fill(std::begin(ok), std::end(ok), true);
  std::fill(std::begin(stopped), std::end(stopped), false);
  for (int round = 0; round < kRounds; ++round) {
    for (int turn = 0; turn < kPlayerCount; ++turn) {
      const int p = (round + turn) % kPlayerCount;
      for (int run = 0; run < kRunCount; ++run) {
        const rk::bench::ChildRun child = rk::bench::RunChild(Command(kPlayers[p], file, run));
        // A peer stopping early is a failure only where the frames asked for are one cycle's.
        const bool stopped_playing = !kPlayers[p].ours && run == kPlaying && child.exit_code == 3;
        stopped[p] = stopped[p] || stopped_playing;
        ok[p] = ok[p] && (child.ok || stopped_playing);
        cpu[p][run].push_back(child.cpu_seconds * 1000);
        peak[p][run].push_back(child.peak_mb);
      }
    }
  }
  for (int p = 0; p < kPlayerCount; ++p) {
    Figures& figures = file.players[p];
    figures.ok = ok[p];
    figures.stopped = stopped[p];
    for (int run = 0; run < kRunCount; ++run) {
      figures.cpu_ms[run] = rk::bench::Median(cpu[p][run]);
      figures.peak_mb[run] = rk::bench::Median(peak[p][run]);
    }
  }
}

struct Floor {  // what a process costs that does (almost) nothing, CPU ms
  double empty_program = 0;
  double ours_two_pixels = 0;
};

struct Ratio {
  const RealFile* file;
  double value;
};

void PrintDistribution(const char* what, std::vector<double> values, double target,
                       const char* unit) {
  std::sort(values.begin(), values.end());
  const auto above =
      std::count_if(values.begin(), values.end(), [&](double v) { return v > target; });
  std::printf("| %-22s | %6.2f | %6.2f | %6.2f | %6.2f | %3td of %3zu above %.2f%s |\n", what,
              values.front(), rk::bench::Quantile(values, 0.5), rk::bench::Quantile(values, 0.9),
              values.back(), above, values.size(), target, unit);
}

void Report(const std::vector<RealFile>& files, const Floor& floor) {
  for (int peer = 1; peer < kPlayerCount; ++peer) {
    std::vector<Ratio> ratios[kMeasureCount], memory;
    std::vector<std::string> failed, stopped;
    for (const RealFile& file : files) {
      const Figures& ours = file.players[0];
      const Figures& them = file.players[peer];
      if (!ours.ok || !them.ok) {
        failed.push_back(file.name + (ours.ok ? "" : " (ours)") + (them.ok ? "" : " (peer)"));
        continue;
      }
      for (int m = 0; m < kMeasureCount; ++m) {
        if (m == kSteadyMeasure && them.stopped) continue;
        const double theirs = them.Measured(m, file.Cycles());
        // A cycle the peer plays in no measurable time (the difference of two runs at or below
        // zero) would make the ratio meaningless; it is left out and counted.
        if (theirs <= 0) continue;
        ratios[m].push_back({&file, ours.Measured(m, file.Cycles()) / theirs});
      }
      if (them.stopped) stopped.push_back(file.name);
      memory.push_back({&file, ours.PeakMb() - them.PeakMb()});
    }
    std::printf("\nours / %s\n", kPlayers[peer].name);
    std::printf("| %-22s | %6s | %6s | %6s | %6s | %-24s |\n", "measure", "min", "median", "p90",
                "max", "files");
    for (int m = 0; m < kMeasureCount; ++m) {
      if (ratios[m].empty()) continue;
      std::vector<double> values;
      for (const Ratio& r : ratios[m]) values.push_back(r.value);
      PrintDistribution(kMeasureNames[m], values, Target(m, peer), "x");
    }
    if (!memory.empty()) {
      std::vector<double> values;
      for (const Ratio& r : memory) values.push_back(r.value);
      PrintDistribution("peak memory, MB more", values, kMemoryAllowanceMb, " MB");
    }
    for (const std::string& name : failed) {
      std::printf("  not compared, a player failed: %s\n", name.c_str());
    }
    if (!stopped.empty()) {
      std::printf("  no cycle once playing (the peer stops at the file's loop count):");
      for (const std::string& name : stopped) std::printf(" %s", name.c_str());
      std::printf("\n");
    }
    for (int m = 0; m < kMeasureCount; ++m) {
      std::vector<Ratio>& list = ratios[m];
      std::sort(list.begin(), list.end(),
                [](const Ratio& a, const Ratio& b) { return a.value > b.value; });
      const double target = Target(m, peer);
      std::printf(
          "files above %.2fx of %s, %s (CPU ms: ours / peer; an empty program %.2f ms, "
          "rkplay on two 1 x 1 frames %.2f ms):\n",
          target, kPlayers[peer].name, kMeasureNames[m], floor.empty_program,
          floor.ours_two_pixels);
      for (const Ratio& r : list) {
        if (r.value <= target) break;
        const RealFile& file = *r.file;
        const double ours = file.players[0].Measured(m, file.Cycles());
        const double theirs = file.players[peer].Measured(m, file.Cycles());
        // Where even our empty run costs more than the target allows, only a start cheaper than
        // rkplay's could reach it.
        const char* note = m != kSteadyMeasure && floor.empty_program > target * theirs
                               ? "  (an empty program already costs more than the target)"
                           : m != kSteadyMeasure && floor.ours_two_pixels > target * theirs
                               ? "  (rkplay's empty run already costs more than the target)"
                               : "";
        std::printf("  %5.2f  %-58s %5d x %-5d %4d frames  %8.2f / %8.2f ms%s\n", r.value,
                    file.name.c_str(), file.width, file.height, file.frames, ours, theirs, note);
      }
    }
    std::printf("files above %s's peak memory + %.0f MB (ours / peer):\n", kPlayers[peer].name,
                kMemoryAllowanceMb);
    for (const Ratio& r : memory) {
      if (r.value <= kMemoryAllowanceMb) continue;
      std::printf("  %-58s %6.1f / %6.1f MB\n", r.file->name.c_str(), r.file->players[0].PeakMb(),
                  r.file->players[peer].PeakMb());
    }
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

// Two 1 x 1 frames, looping: rkplay's cost of starting, loading and ending.
void WriteTwoPixelGif(const std::string& path) {
  static constexpr unsigned char kFrame[] = {
      0x21, 0xF9, 0x04, 0x00, 0x0A, 0x00, 0x00, 0x00,              // graphic control: 100 ms
      0x2C, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00,  // image 1 x 1 at (0, 0)
      0x02, 0x02, 0x44, 0x01, 0x00};                               // LZW: clear, 0, end
  static constexpr unsigned char kHead[] = {'G',  'I',  'F',  '8',  '9',  'a',  0x01,
                                            0x00, 0x01, 0x00, 0x80, 0x00, 0x00,   // screen 1 x 1
                                            0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF};  // two colours
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(kHead), sizeof kHead);
  for (int i = 0; i < 2; ++i) out.write(reinterpret_cast<const char*>(kFrame), sizeof kFrame);
  out.put(0x3B);
}

Floor MeasureFloor() {
  const std::string gif =
      (std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "two-pixels.gif").string();
  WriteTwoPixelGif(gif);
  std::vector<double> empty, ours;
  for (int i = 0; i < 4 * kRounds; ++i) {
    empty.push_back(rk::bench::RunChild({"/bin/true"}).cpu_seconds * 1000);
    ours.push_back(
        rk::bench::RunChild({RKPLAY_PATH, "--virtual", "--quiet", "--no-loop", "--ticks", "1", gif})
            .cpu_seconds *
        1000);
  }
  return {rk::bench::Median(empty), rk::bench::Median(ours)};
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<std::regex> filter = rk::bench::CorpusFilter(argc, argv);
  if (!filter) return 2;
  const std::optional<std::filesystem::path> corpus =
      rk::bench::FetchedCorpus(RK_PEER_CORPUS, PEER_CORPUS_FETCH);
  if (!corpus) return 1;
  std::vector<RealFile> files = DrawBySize(AnimatedFiles(*corpus, *filter));
  if (files.empty()) return 0;

  const rk::bench::PrivateRegistration registration;
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Qt wants a runtime folder of the user's own; the private one does.
  if (std::getenv("XDG_RUNTIME_DIR") == nullptr && std::getenv("XDG_DATA_HOME") != nullptr) {
    ::setenv("XDG_RUNTIME_DIR", std::getenv("XDG_DATA_HOME"), 1);
  }
  ::malloc_trim(0);  // the frame counts' memory stays out of the children's peaks
  const Floor floor = MeasureFloor();
  std::printf("%zu animated GIFs from %s; %d rounds each of", files.size(), corpus->c_str(),
              kRounds);
  for (const Player& player : kPlayers) std::printf(" %s", player.name);
  std::printf(
      " (every peak includes the %.1f MB a child is forked with); CPU of an empty "
      "program %.2f ms, of rkplay on two 1 x 1 frames %.2f ms\n",
      OwnAnonymousMb(), floor.empty_program, floor.ours_two_pixels);
  std::printf(
      "%-58s %11s %6s %5s %8s  per player: first frame, first cycle, a cycle once "
      "playing (CPU ms), peak MB\n",
      "file", "screen", "frames", "K", "KB");
  for (RealFile& file : files) {
    Measure(file);
    std::printf("%-58s %5d x %-5d %4d %5d %8.1f", file.name.c_str(), file.width, file.height,
                file.frames, file.Cycles(), static_cast<double>(file.bytes) / 1024);
    for (int p = 0; p < kPlayerCount; ++p) {
      const Figures& figures = file.players[p];
      if (!figures.ok) {
        std::printf("  %s failed", kPlayers[p].name);
        continue;
      }
      std::printf("  %s %.2f %.2f ", kPlayers[p].name, figures.Measured(kFrameMeasure, 1),
                  figures.Measured(kCycleMeasure, 1));
      if (figures.stopped) {
        std::printf("stops");
      } else {
        std::printf("%.3f", figures.Measured(kSteadyMeasure, file.Cycles()));
      }
      std::printf(" %.1f", figures.PeakMb());
    }
    std::printf("\n");
    std::fflush(stdout);
  }
  Report(files, floor);
  return 0;
}
