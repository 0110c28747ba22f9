// Real animated GIFs from public packages, ours against two peers, as a user would measure them:
// each run is a process of its own, measured whole by wait4 (CPU time, user + system, and peak
// resident memory). Three runs a file and player:
//   first frame    load and show the first frame (one tick)
//   first cycle    load and show every frame once (N ticks, N the file's image count)
//   playing        load and play K + 1 cycles
// and a cycle once playing costs (playing - first cycle) / K. The net first frame is a player's
// first frame less its own first frame of a GIF of two 1 x 1 frames (made at the run): what the
// file's first frame costs beyond the program's start, the load of a large file above all. A
// peer's net figure under 1 ms counts as 1 ms, so that no ratio divides by noise; ours is taken
// as it is.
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
// A class of its own, "40 MB screencast", stands for the long recordings users play, which no
// package ships: made at the run into the build folder's peer-joined/, twelve copies of gifffer's
// image-big.gif (3.3 MB, 135 frames; else the corpus's largest animated GIF) joined into one
// animation, joined/image-big-x12.gif (about 40 MB, 1,620 frames, as giflib checks), played as
// every other file and counted in every summary.
// Packages, each in a folder of its name:
//   Debian pidgin-themes (GPL-2+): emoticons, 17 x 18 to 54 x 49, up to 133 frames
//   Debian gdk-pixbuf-tests (LGPL-2+): real animations up to 660 x 666 (not its conformance suite)
//   npm gifwrap (MIT), gifuct-js (MIT), libgif (MIT), gifler (Apache-2.0), animated-gif-detector
//   (ISC), gifffer (MIT), x-gif (MIT), gif.js (MIT): photographic clips, banners, drawn animations
//   up to 3 MB, and gifwrap's tiny fixtures
//   npm terminalizer (MIT), vtop (MIT): terminal screencasts up to 1776 x 764
//
// Printed: every file's figures, by class, with its peak memory less the cheaper peer's; for each
// measure and peer the distribution of ours / peer over the files (min, median, p90, max) and the
// files above the target, each with the cost of an empty program (an empty dynamic C program, and
// each player on two 1 x 1 frames) beside it; peak memory, ours less each peer's and less the
// cheaper peer's, in MB, and the files above its target. The targets: the first frame and the net
// first frame at most 0.5 of either peer's; a first cycle at most 0.5 of GdkPixbufAnimation's and
// 0.35 of QMovie's; a cycle once playing at most 0.35 of either's; peak memory at most the cheaper
// peer's + 3 MB.
// RK_PEER_CORPUS names another folder. --benchmark_filter=REGEX keeps the files whose name
// (peer/PACKAGE/PATH, the joined file's peer/joined/NAME) it matches, as with the other benchmarks.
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
#include <optional>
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

// The classes the corpus is drawn over, then the joined screencast's.
enum class SizeClass { kTiny, kMedium, kLarge, kScreencast, kJoined };
constexpr int kDrawnClassCount = 4;
constexpr int kClassCount = 5;
constexpr const char* kClassNames[kClassCount] = {"tiny", "medium", "large", "screencast",
                                                  "40 MB screencast"};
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

// The measures reported; the net first frame and a cycle once playing are derived.
enum Measure { kFrameMeasure, kNetFrameMeasure, kCycleMeasure, kSteadyMeasure, kMeasureCount };
constexpr const char* kMeasureNames[kMeasureCount] = {"first frame", "net first frame",
                                                      "first cycle", "a cycle once playing"};

// The target for ours / peer, by measure and peer (1 gdk, 2 qmovie).
double Target(int measure, int peer) {
  if (measure == kFrameMeasure || measure == kNetFrameMeasure) return 0.5;
  if (measure == kCycleMeasure) return peer == 1 ? 0.5 : 0.35;
  return 0.35;
}
// A peer's net first frame counts as at least this, CPU ms.
constexpr double kNetFrameFloorMs = 1;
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
  // `two_pixels_ms`: the same player's first frame of two 1 x 1 frames.
  double Measured(int measure, int cycles, double two_pixels_ms) const {
    if (measure == kFrameMeasure) return cpu_ms[kFirstFrame];
    if (measure == kNetFrameMeasure) return cpu_ms[kFirstFrame] - two_pixels_ms;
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
  SizeClass size_class = SizeClass::kTiny;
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
  std::array<std::vector<RealFile>, kDrawnClassCount> classes;
  for (RealFile& file : files) {
    file.size_class = ClassOf(file.Pixels());
    classes[static_cast<int>(file.size_class)].push_back(std::move(file));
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
  for (int c = 0; c < kDrawnClassCount; ++c) {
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
  return drawn;
}

// The images giflib decodes from `path`, every line of each, one line held at a time (a joined
// file's frames at once would take hundreds of MB); -1 where it fails.
int DecodedImages(const std::string& path) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (gif == nullptr) return -1;
  int images = 0;
  bool ok = true;
  std::vector<GifPixelType> line;
  GifRecordType type = UNDEFINED_RECORD_TYPE;
  while (ok && type != TERMINATE_RECORD_TYPE) {
    ok = DGifGetRecordType(gif, &type) == GIF_OK;
    if (ok && type == IMAGE_DESC_RECORD_TYPE) {
      ok = DGifGetImageDesc(gif) == GIF_OK;
      line.resize(static_cast<std::size_t>(std::max(gif->Image.Width, 1)));
      for (int y = 0; ok && y < gif->Image.Height; ++y) {
        ok = DGifGetLine(gif, line.data(), gif->Image.Width) == GIF_OK;
      }
      ++images;
    } else if (ok && type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* data = nullptr;
      ok = DGifGetExtension(gif, &code, &data) == GIF_OK;
      while (ok && data != nullptr) ok = DGifGetExtensionNext(gif, &data) == GIF_OK;
    }
  }
  DGifCloseFile(gif, &error);
  return ok ? images : -1;
}

// The joined screencast as a file of the set, once giflib decodes it to its copies' frames.
std::optional<RealFile> JoinedFile(const rk::bench::JoinedScreencast& joined) {
  const int source_images = DecodedImages(joined.source.path);
  const int images = DecodedImages(joined.file.path);
  if (source_images < 2 || images != joined.copies * source_images) {
    std::fprintf(stderr, "%s decodes to %d frames, not %d x %d\n", joined.file.path.c_str(),
                 images, joined.copies, source_images);
    return std::nullopt;
  }
  int error = 0;
  GifFileType* gif = DGifOpenFileName(joined.file.path.c_str(), &error);
  if (gif == nullptr) return std::nullopt;
  RealFile file;
  file.name = joined.file.name;
  file.path = joined.file.path;
  file.frames = images;
  file.width = gif->SWidth;
  file.height = gif->SHeight;
  file.bytes = std::filesystem::file_size(file.path);
  file.size_class = SizeClass::kJoined;
  DGifCloseFile(gif, &error);
  return file;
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
  double two_pixels[kPlayerCount] = {};  // each player's first frame of two 1 x 1 frames
  bool two_pixels_ok[kPlayerCount] = {};
};

struct Ratio {
  const RealFile* file;
  double value;
};

struct Compared {  // a measure of ours and of a peer on one file, CPU ms
  double ours;
  double theirs;
};

Compared Compare(const RealFile& file, int measure, int peer, const Floor& floor) {
  const double ours = file.players[0].Measured(measure, file.Cycles(), floor.two_pixels[0]);
  double theirs = file.players[peer].Measured(measure, file.Cycles(), floor.two_pixels[peer]);
  if (measure == kNetFrameMeasure) theirs = std::max(theirs, kNetFrameFloorMs);
  return {ours, theirs};
}

// The peer whose peak memory on `file` is the lower, of those that played it; 0 when none did.
int CheaperPeer(const RealFile& file) {
  int cheaper = 0;
  for (int peer = 1; peer < kPlayerCount; ++peer) {
    if (!file.players[peer].ok) continue;
    if (cheaper == 0 || file.players[peer].PeakMb() < file.players[cheaper].PeakMb()) {
      cheaper = peer;
    }
  }
  return cheaper;
}

void PrintDistribution(const char* what, std::vector<double> values, double target,
                       const char* unit) {
  std::sort(values.begin(), values.end());
  const auto above =
      std::count_if(values.begin(), values.end(), [&](double v) { return v > target; });
  std::printf("| %-22s | %6.2f | %6.2f | %6.2f | %6.2f | %3td of %3zu above %.2f%s |\n", what,
              values.front(), rk::bench::Quantile(values, 0.5), rk::bench::Quantile(values, 0.9),
              values.back(), above, values.size(), target, unit);
}

void PrintTableHead() {
  std::printf("| %-22s | %6s | %6s | %6s | %6s | %-24s |\n", "measure", "min", "median", "p90",
              "max", "files");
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
        if (m == kNetFrameMeasure && !(floor.two_pixels_ok[0] && floor.two_pixels_ok[peer])) {
          continue;
        }
        const Compared compared = Compare(file, m, peer, floor);
        // A cycle the peer plays in no measurable time (the difference of two runs at or below
        // zero) would make the ratio meaningless; it is left out and counted.
        if (compared.theirs <= 0) continue;
        ratios[m].push_back({&file, compared.ours / compared.theirs});
      }
      if (them.stopped) stopped.push_back(file.name);
      memory.push_back({&file, ours.PeakMb() - them.PeakMb()});
    }
    std::printf("\nours / %s\n", kPlayers[peer].name);
    PrintTableHead();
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
      if (m == kNetFrameMeasure) {
        std::printf(
            "files above %.2fx of %s, %s (CPU ms: ours / peer, each less its first frame of two "
            "1 x 1 frames, ours %.2f ms, %s's %.2f ms; the peer's under %.0f ms as %.0f):\n",
            target, kPlayers[peer].name, kMeasureNames[m], floor.two_pixels[0],
            kPlayers[peer].name, floor.two_pixels[peer], kNetFrameFloorMs, kNetFrameFloorMs);
      } else {
        std::printf(
            "files above %.2fx of %s, %s (CPU ms: ours / peer; an empty program %.2f ms, "
            "rkplay on two 1 x 1 frames %.2f ms):\n",
            target, kPlayers[peer].name, kMeasureNames[m], floor.empty_program,
            floor.two_pixels[0]);
      }
      for (const Ratio& r : list) {
        if (r.value <= target) break;
        const RealFile& file = *r.file;
        const Compared compared = Compare(file, m, peer, floor);
        // Where even our empty run costs more than the target allows, only a start cheaper than
        // rkplay's could reach it.
        const bool whole_run = m == kFrameMeasure || m == kCycleMeasure;
        const char* note = whole_run && floor.empty_program > target * compared.theirs
                               ? "  (an empty program already costs more than the target)"
                           : whole_run && floor.two_pixels[0] > target * compared.theirs
                               ? "  (rkplay's empty run already costs more than the target)"
                               : "";
        std::printf("  %5.2f  %-58s %5d x %-5d %4d frames  %8.2f / %8.2f ms%s\n", r.value,
                    file.name.c_str(), file.width, file.height, file.frames, compared.ours,
                    compared.theirs, note);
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

  // The memory target is the cheaper peer's: a user would pick the lighter of the two.
  std::vector<Ratio> memory;
  for (const RealFile& file : files) {
    const int cheaper = CheaperPeer(file);
    if (!file.players[0].ok || cheaper == 0) continue;
    memory.push_back({&file, file.players[0].PeakMb() - file.players[cheaper].PeakMb()});
  }
  if (memory.empty()) return;
  std::printf("\nours against the cheaper peer's peak memory, file by file\n");
  PrintTableHead();
  std::vector<double> values;
  for (const Ratio& r : memory) values.push_back(r.value);
  PrintDistribution("peak memory, MB more", values, kMemoryAllowanceMb, " MB");
  std::sort(memory.begin(), memory.end(),
            [](const Ratio& a, const Ratio& b) { return a.value > b.value; });
  std::printf("files above the cheaper peer's peak memory + %.0f MB (ours / the cheaper's):\n",
              kMemoryAllowanceMb);
  for (const Ratio& r : memory) {
    if (r.value <= kMemoryAllowanceMb) break;
    const int cheaper = CheaperPeer(*r.file);
    std::printf("  %+6.1f  %-58s %6.1f / %6.1f MB (%s)\n", r.value, r.file->name.c_str(),
                r.file->players[0].PeakMb(), r.file->players[cheaper].PeakMb(),
                kPlayers[cheaper].name);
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

// Two 1 x 1 frames, looping: a player's cost of starting, loading and ending.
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

// Every player's first frame of two 1 x 1 frames, in turns, and an empty program.
Floor MeasureFloor() {
  const char* private_folder = std::getenv("XDG_DATA_HOME");
  const std::filesystem::path folder =
      private_folder ? private_folder : std::filesystem::temp_directory_path();
  RealFile two_pixels;
  two_pixels.name = "two-pixels.gif";
  two_pixels.path = (folder / "two-pixels.gif").string();
  two_pixels.frames = 2;
  two_pixels.width = two_pixels.height = 1;
  WriteTwoPixelGif(two_pixels.path);
  std::vector<double> empty, players[kPlayerCount];
  Floor floor;
  std::fill(std::begin(floor.two_pixels_ok), std::end(floor.two_pixels_ok), true);
  for (int i = 0; i < 4 * kRounds; ++i) {
    empty.push_back(rk::bench::RunChild({"/bin/true"}).cpu_seconds * 1000);
    for (int turn = 0; turn < kPlayerCount; ++turn) {
      const int p = (i + turn) % kPlayerCount;
      const rk::bench::ChildRun run =
          rk::bench::RunChild(Command(kPlayers[p], two_pixels, kFirstFrame));
      floor.two_pixels_ok[p] = floor.two_pixels_ok[p] && run.ok;
      players[p].push_back(run.cpu_seconds * 1000);
    }
  }
  if (!private_folder) std::filesystem::remove(two_pixels.path);
  floor.empty_program = rk::bench::Median(empty);
  for (int p = 0; p < kPlayerCount; ++p) {
    floor.two_pixels[p] = rk::bench::Median(players[p]);
    if (!floor.two_pixels_ok[p]) {
      std::printf("%s failed on two 1 x 1 frames: no net first frame against it\n",
                  kPlayers[p].name);
    }
  }
  return floor;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<std::regex> filter = rk::bench::CorpusFilter(argc, argv);
  if (!filter) return 2;
  const std::optional<std::filesystem::path> corpus =
      rk::bench::FetchedCorpus(RK_PEER_CORPUS, PEER_CORPUS_FETCH);
  if (!corpus) return 1;
  std::vector<RealFile> files = DrawBySize(AnimatedFiles(*corpus, *filter));
  if (const auto joined = rk::bench::MakeJoinedScreencast(rk::bench::JoinSource(*corpus),
                                                           RK_PEER_JOINED, *filter)) {
    std::optional<RealFile> file = JoinedFile(*joined);
    if (!file) return 1;
    std::printf(" %s 1 (%d copies of %s joined);",
                kClassNames[static_cast<int>(SizeClass::kJoined)], joined->copies,
                joined->source.name.c_str());
    files.push_back(std::move(*file));
  }
  std::printf("\n");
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
  std::printf(" (every peak includes the %.1f MB a child is forked with); CPU of an empty program "
              "%.2f ms; first frame of two 1 x 1 frames:",
              OwnAnonymousMb(), floor.empty_program);
  for (int p = 0; p < kPlayerCount; ++p) {
    std::printf(" %s %.2f ms", kPlayers[p].name, floor.two_pixels[p]);
  }
  std::printf("\n");
  std::printf(
      "%-58s %11s %6s %5s %8s  per player: first frame, net first frame, first cycle, a cycle "
      "once playing (CPU ms), peak MB; ours less the cheaper peer's peak\n",
      "file", "screen", "frames", "K", "KB");
  int size_class = -1;
  for (RealFile& file : files) {
    if (static_cast<int>(file.size_class) != size_class) {
      size_class = static_cast<int>(file.size_class);
      std::printf("-- %s\n", kClassNames[size_class]);
    }
    Measure(file);
    std::printf("%-58s %5d x %-5d %4d %5d %8.1f", file.name.c_str(), file.width, file.height,
                file.frames, file.Cycles(), static_cast<double>(file.bytes) / 1024);
    for (int p = 0; p < kPlayerCount; ++p) {
      const Figures& figures = file.players[p];
      if (!figures.ok) {
        std::printf("  %s failed", kPlayers[p].name);
        continue;
      }
      std::printf("  %s %.2f %.2f %.2f ", kPlayers[p].name,
                  figures.Measured(kFrameMeasure, 1, floor.two_pixels[p]),
                  figures.Measured(kNetFrameMeasure, 1, floor.two_pixels[p]),
                  figures.Measured(kCycleMeasure, 1, floor.two_pixels[p]));
      if (figures.stopped) {
        std::printf("stops");
      } else {
        std::printf("%.3f", figures.Measured(kSteadyMeasure, file.Cycles(), floor.two_pixels[p]));
      }
      std::printf(" %.1f", figures.PeakMb());
    }
    if (const int cheaper = CheaperPeer(file); cheaper != 0 && file.players[0].ok) {
      const double more = file.players[0].PeakMb() - file.players[cheaper].PeakMb();
      std::printf("  memory %+.1f MB of %s's%s", more, kPlayers[cheaper].name,
                  more > kMemoryAllowanceMb ? " (above)" : "");
    }
    std::printf("\n");
    std::fflush(stdout);
  }
  Report(files, floor);
  return 0;
}
