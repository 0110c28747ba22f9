// What it costs to watch a GIF play in a window: rkplay's window against the two players a
// desktop program gets for free, each player alone on a virtual display (Xvfb) of its own.
//   rkplay   rkplay --window FILE (SDL2, the control on the real clock)
//   gtk      bench_gtk_window_player FILE: a GtkImage showing a GdkPixbufAnimation
//   qt       bench_qt_window_player FILE: a QLabel playing a QMovie
// Each player is measured over 8 s of playback, after 2 s to start: the CPU time (user + system,
// all threads, as the scheduler counts it) of the player and of its X server, as fractions of
// one core, and the player's peak resident memory (VmHWM). The X server counts because a player
// that sends more pixels, or sends them less well, makes the server work for it. The players
// take turns on each file for three rounds (RK_ROUNDS), and each player's median round counts.
//
// The files: the bundled sample; an 8192 x 8192 screen of two 1 x 1 frames (written here); six
// real GIFs of the peer corpus (fetch_peer_corpus.sh, at the first run, into the build folder's
// peer-corpus/, or RK_PEER_CORPUS), weighted like real use: two emoticons, three clips and banners
// of a few hundred pixels, one screencast of 1051 x 632; and the one whose delays are all 0 again,
// with those delays made 100 ms, the rate at which both peers show them. The display is 640 x 480 x 24, or
// 1280 x 1024 x 24 for a file larger than that. --benchmark_filter=REGEX keeps the files whose
// name (window/NAME) it matches; the other --benchmark_ flags are taken and ignored.
//
// Printed: each file's figures, rkplay's CPU (player + server) over the cheaper peer's, and the
// bounds rkplay is held to: at most 20 MB on the sample, 64 MB and 0.05 of a core on the 8192 x
// 8192 file, and half the cheaper peer's CPU on every file.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/peer_corpus.h"

namespace {

constexpr auto kStart = std::chrono::seconds(2);
// RK_MEASURED_SECONDS measures longer: a busy machine's noise weighs most on the smallest files.
const std::chrono::seconds kMeasured = [] {
  const char* seconds = std::getenv("RK_MEASURED_SECONDS");
  const long value = seconds ? std::strtol(seconds, nullptr, 10) : 0;
  return std::chrono::seconds(value > 0 ? value : 8);
}();
// RK_ROUNDS: how many times each player plays each file (3 unless set).
const int kRounds = [] {
  const char* rounds = std::getenv("RK_ROUNDS");
  const long value = rounds ? std::strtol(rounds, nullptr, 10) : 0;
  return value > 0 ? static_cast<int>(std::min(value, 99L)) : 3;
}();
constexpr double kSampleBoundMb = 20;
constexpr double kLargeScreenBoundMb = 64;
constexpr double kLargeScreenBoundCpu = 0.05;
constexpr double kPeerRatioBound = 0.5;

struct Player {
  const char* name;
  const char* path;                    // null when it was not built
  std::vector<std::string> arguments;  // before the file
};

const Player kPlayers[] = {
    {"rkplay", RKPLAY_PATH, {"--window"}},
#ifdef GTK_WINDOW_PLAYER_PATH
    {"gtk", GTK_WINDOW_PLAYER_PATH, {}},
#else
    {"gtk", nullptr, {}},
#endif
#ifdef QT_WINDOW_PLAYER_PATH
    {"qt", QT_WINDOW_PLAYER_PATH, {}},
#else
    {"qt", nullptr, {}},
#endif
};
constexpr int kPlayerCount = static_cast<int>(std::size(kPlayers));

// The corpus files, by their path inside it.
constexpr const char* kCorpusFiles[] = {
    "pidgin-themes/QIP-pidgin/bj.gif",               // 29 x 25, 133 frames
    "pidgin-themes/QIP-pidgin/cx.gif",               // 54 x 49, 34 frames
    "animated-gif-detector/test/files/example.gif",  // 200 x 200, 44 frames
    "gifuct-js/demo/jblack.gif",                     // 337 x 193, 27 frames
    "gifler/site/assets/gif/pots.gif",               // 400 x 400, 58 frames
    "vtop/docs/example.gif",                         // 1051 x 632, 90 frames
};

constexpr const char* kAllDelaysZero = "gifuct-js/demo/jblack.gif";

struct Usage {
  bool ok = false;
  std::string why;        // when not ok
  double player_cpu = 0;  // fractions of one core
  double server_cpu = 0;
  double peak_mb = 0;
  double total() const { return player_cpu + server_cpu; }
};

struct File {
  File(std::string name_in, std::string path_in)
      : name(std::move(name_in)), path(std::move(path_in)) {}
  std::string name;
  std::string path;
  int width = 0;
  int height = 0;
  Usage players[kPlayerCount];
};

// The logical screen's size from the GIF's header: "GIF89a", then width and height, little-endian.
//   0      6      8       10
//   GIF89a width  height  ...
bool ReadScreen(File& file) {
  std::ifstream in(file.path, std::ios::binary);
  unsigned char header[10] = {};
  if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return false;
  file.width = header[6] | (header[7] << 8);
  file.height = header[8] | (header[9] << 8);
  return true;
}

// The GIF with every frame's delay of 0 made `hundredths`: the rate at which both peers show such
// frames, where the control shows them at its timer's least interval. Only the delay bytes of the
// graphic control extensions change.
std::string DelaysOfZeroAs(std::string gif, char hundredths) {
  const auto table = [](char flags) {
    return (flags & 0x80) ? std::size_t{3} << ((flags & 7) + 1) : std::size_t{0};
  };
  if (gif.size() < 13) return gif;
  std::size_t at = 13 + table(gif[10]);
  const auto skip_sub_blocks = [&] {
    while (at < gif.size() && gif[at] != 0) at += 1 + static_cast<unsigned char>(gif[at]);
    ++at;
  };
  while (at + 1 < gif.size()) {
    if (gif[at] == '\x21') {
      // 21 F9 04, the packed fields, the delay (2 bytes), the transparent index, 00
      if (gif[at + 1] == '\xF9' && at + 5 < gif.size() && gif[at + 2] == 4 && gif[at + 4] == 0 &&
          gif[at + 5] == 0) {
        gif[at + 4] = hundredths;
      }
      at += 2;
      skip_sub_blocks();
    } else if (gif[at] == '\x2C' && at + 10 < gif.size()) {
      at += 10 + table(gif[at + 9]) + 1;  // the descriptor, a local table, the LZW code size
      skip_sub_blocks();
    } else {
      break;
    }
  }
  return gif;
}

// An 8192 x 8192 screen holding two frames of 1 x 1, a red one at the top-left corner and a blue
// one at the bottom-right, each shown 100 ms, looping for ever.
std::string LargeScreenOfTwoPixels() {
  std::string gif("GIF89a");
  auto word = [&gif](int value) {
    gif += static_cast<char>(value & 0xFF);
    gif += static_cast<char>(value >> 8);
  };
  word(8192);
  word(8192);
  gif += std::string("\x80\x00\x00", 3);  // a global table of 2 colours; background 0
  gif += std::string("\xFF\x00\x00\x00\x00\xFF", 6);
  gif += std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);  // loop for ever
  // Codes of 3 bits, lowest first: clear (4), the pixel (0 or 1), end (5).
  const char* pixel_data[] = {"\x02\x02\x44\x01\x00", "\x02\x02\x4C\x01\x00"};
  for (int frame = 0; frame < 2; ++frame) {
    gif += std::string("\x21\xF9\x04\x00\x0A\x00\x00\x00", 8);  // 100 ms, no transparency
    gif += '\x2C';
    word(frame * 8191);
    word(frame * 8191);
    word(1);
    word(1);
    gif += '\x00';
    gif += std::string(pixel_data[frame], 5);
  }
  gif += '\x3B';
  return gif;
}

// CPU time (user + system) of a process's threads, in seconds; nullopt when it is gone. The
// scheduler's own count, in nanoseconds, where the kernel keeps it: /proc/PID/stat's clock ticks
// (10 ms) are a fifth of what an emoticon's player costs in 8 s.
//   /proc/PID/task/TID/schedstat: time on the CPU (ns), time waiting for it, times run
//   /proc/PID/stat: pid (comm) state ... utime (field 14) stime (field 15), in clock ticks
std::optional<double> SchedulerCpuSeconds(pid_t pid) {
  std::error_code error;
  std::filesystem::directory_iterator tasks("/proc/" + std::to_string(pid) + "/task", error);
  if (error) return std::nullopt;
  unsigned long long nanoseconds = 0;
  bool any = false;
  for (const auto& task : tasks) {
    std::ifstream in(task.path() / "schedstat");
    unsigned long long on_cpu = 0;
    if (!(in >> on_cpu)) continue;  // a thread that has just ended
    nanoseconds += on_cpu;
    any = true;
  }
  if (!any) return std::nullopt;
  return static_cast<double>(nanoseconds) / 1e9;
}

std::optional<double> TickCpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return std::nullopt;
  const auto after_name = stat.rfind(')');
  if (after_name == std::string::npos) return std::nullopt;
  std::istringstream fields(stat.substr(after_name + 2));  // from field 3, the state
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int number = 3; number <= 15 && fields >> field; ++number) {
    if (number == 14) utime = std::stoull(field);
    if (number == 15) stime = std::stoull(field);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

const bool kSchedulerCounts = SchedulerCpuSeconds(::getpid()).has_value();

std::optional<double> CpuSeconds(pid_t pid) {
  return kSchedulerCounts ? SchedulerCpuSeconds(pid) : TickCpuSeconds(pid);
}

// The process's peak resident memory (VmHWM) in MB.
double PeakMb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

pid_t Spawn(const std::vector<std::string>& argv, int keep_fd = -1) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    for (int fd = 3; fd < 256; ++fd) {
      if (fd != keep_fd) ::close(fd);
    }
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  return child;
}

void Stop(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  for (int i = 0; i < 50; ++i) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

bool Exited(pid_t pid) {
  int status = 0;
  return ::waitpid(pid, &status, WNOHANG) == pid;
}

// A private Xvfb; its display number through -displayfd. pid 0 when it did not start.
struct Server {
  pid_t pid = 0;
  std::string display;
};

Server StartServer(int width, int height) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return {};
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  Server server;
  server.pid = Spawn({"Xvfb", "-displayfd", std::to_string(pipe_fds[1]), "-screen", "0", screen,
                      "-nolisten", "tcp", "-noreset"},
                     pipe_fds[1]);
  ::close(pipe_fds[1]);
  std::string number;
  pollfd wait_for{pipe_fds[0], POLLIN, 0};
  char c = 0;
  while (::poll(&wait_for, 1, 10000) > 0 && ::read(pipe_fds[0], &c, 1) == 1 && c != '\n') {
    number += c;
  }
  ::close(pipe_fds[0]);
  if (number.empty()) {
    Stop(server.pid);
    return {};
  }
  server.display = ":" + number;
  return server;
}

Usage Measure(const Player& player, const File& file) {
  Usage usage;
  if (!player.path) {
    usage.why = "not built";
    return usage;
  }
  const bool large = file.width > 640 || file.height > 480;
  Server server = StartServer(large ? 1280 : 640, large ? 1024 : 480);
  if (!server.pid) {
    usage.why = "Xvfb did not start";
    return usage;
  }
  ::setenv("DISPLAY", server.display.c_str(), 1);
  std::vector<std::string> argv{player.path};
  argv.insert(argv.end(), player.arguments.begin(), player.arguments.end());
  argv.push_back(file.path);
  const pid_t pid = Spawn(argv);
  std::this_thread::sleep_for(kStart);
  const auto player_before = CpuSeconds(pid), server_before = CpuSeconds(server.pid);
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(kMeasured);
  const auto player_after = CpuSeconds(pid), server_after = CpuSeconds(server.pid);
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  usage.peak_mb = PeakMb(pid);
  if (Exited(pid)) {
    usage.why = "ended before the measure did";
  } else if (!player_before || !player_after || !server_before || !server_after) {
    usage.why = "its /proc entries could not be read";
  } else {
    usage.ok = true;
    usage.player_cpu = (*player_after - *player_before) / seconds.count();
    usage.server_cpu = (*server_after - *server_before) / seconds.count();
  }
  Stop(pid);
  Stop(server.pid);
  return usage;
}

bool OnPath(const char* program) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    if (::access((std::filesystem::path(folder) / program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// The round of median CPU among those measured; the first failed one where none was.
Usage MedianRound(std::vector<Usage> rounds) {
  std::vector<Usage> measured;
  for (const Usage& usage : rounds) {
    if (usage.ok) measured.push_back(usage);
  }
  if (measured.empty()) return rounds.front();
  std::sort(measured.begin(), measured.end(),
            [](const Usage& a, const Usage& b) { return a.total() < b.total(); });
  return measured[measured.size() / 2];
}

std::string Cell(const Usage& usage) {
  char text[64];
  if (!usage.ok) return usage.why;
  std::snprintf(text, sizeof text, "%.4f + %.4f = %.4f, %.1f MB", usage.player_cpu,
                usage.server_cpu, usage.total(), usage.peak_mb);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<std::regex> filter = rk::bench::CorpusFilter(argc, argv);
  if (!filter) return 2;
  std::printf(
      "bench_window_peers: each player alone on an Xvfb of its own, %lld s measured after "
      "%lld s, the median of %d rounds\n",
      static_cast<long long>(kMeasured.count()), static_cast<long long>(kStart.count()), kRounds);
  if (!OnPath("Xvfb")) {
    std::printf("skipped: Xvfb is not installed (Debian package xvfb)\n");
    return 0;
  }
  ::unsetenv("WAYLAND_DISPLAY");
  ::setenv("NO_AT_BRIDGE", "1", 1);  // GTK without the accessibility bus
  ::setenv("GDK_BACKEND", "x11", 1);
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);

  const std::filesystem::path work =
      std::filesystem::temp_directory_path() / ("bench_window_peers." + std::to_string(::getpid()));
  std::filesystem::create_directories(work);
  std::vector<File> files;
  files.emplace_back("sample.gif", RKPLAY_SAMPLE_PATH);
  {
    const std::filesystem::path large = work / "8192x8192-two-1x1-frames.gif";
    std::ofstream(large, std::ios::binary) << LargeScreenOfTwoPixels();
    files.emplace_back(large.filename().string(), large.string());
  }
  const std::string at_peer_rate_name = std::string(kAllDelaysZero) + ", delays of 0 as 10";
  bool corpus_wanted = std::regex_search("window/" + at_peer_rate_name, *filter);
  for (const char* name : kCorpusFiles) {
    corpus_wanted = corpus_wanted || std::regex_search(std::string("window/") + name, *filter);
  }
  if (corpus_wanted) {
    if (auto corpus = rk::bench::FetchedCorpus(RK_PEER_CORPUS, PEER_CORPUS_FETCH)) {
      for (const char* name : kCorpusFiles) files.emplace_back(name, (*corpus / name).string());
      // jblack.gif's frames all have a delay of 0; the same frames at the peers' rate show what
      // each frame costs.
      std::ifstream in(*corpus / kAllDelaysZero, std::ios::binary);
      const std::string gif{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      const std::filesystem::path at_peer_rate = work / "jblack-delays-of-0-as-10.gif";
      std::ofstream(at_peer_rate, std::ios::binary) << DelaysOfZeroAs(gif, 10);
      files.emplace_back(at_peer_rate_name, at_peer_rate.string());
    }
  }
  std::erase_if(
      files, [&](const File& file) { return !std::regex_search("window/" + file.name, *filter); });

  int missed = 0;
  for (File& file : files) {
    if (!ReadScreen(file)) {
      std::printf("%s: cannot be read\n", file.path.c_str());
      continue;
    }
    std::printf("\nwindow/%s, %d x %d (CPU: player + X server, of a core; peak of the player)\n",
                file.name.c_str(), file.width, file.height);
    // The players take turns, round after round, and each keeps its median round: the machine's
    // load drifts over minutes, and on a small file a player's CPU moves by a quarter from one
    // run to the next.
    std::vector<Usage> rounds[kPlayerCount];
    for (int round = 0; round < kRounds; ++round) {
      for (int p = 0; p < kPlayerCount; ++p) {
        rounds[p].push_back(Measure(kPlayers[p], file));
        std::printf("  %-7s %s\n", kPlayers[p].name, Cell(rounds[p].back()).c_str());
        std::fflush(stdout);
      }
    }
    for (int p = 0; p < kPlayerCount; ++p) file.players[p] = MedianRound(std::move(rounds[p]));
  }

  if (kSchedulerCounts) {
    std::printf("\nCPU: player + X server, in cores, as the scheduler counts it (ns)");
  } else {
    std::printf("\nCPU: player + X server, in cores, in clock ticks of /proc (one is %.5f of a "
                "core here)",
                1.0 / static_cast<double>(::sysconf(_SC_CLK_TCK)) /
                    static_cast<double>(kMeasured.count()));
  }
  std::printf("; peak MB: the player's\n%-56s %21s %21s %21s %8s\n", "file", "rkplay", "gtk",
              "qt", "rk/peer");
  for (const File& file : files) {
    if (file.width == 0) continue;
    std::printf(
        "%-56s",
        (file.name + " " + std::to_string(file.width) + "x" + std::to_string(file.height)).c_str());
    double cheaper = -1;
    for (int p = 0; p < kPlayerCount; ++p) {
      const Usage& usage = file.players[p];
      if (!usage.ok) {
        std::printf(" %21s", "-");
        continue;
      }
      char cell[32];
      std::snprintf(cell, sizeof cell, "%.4f %7.1f MB", usage.total(), usage.peak_mb);
      std::printf(" %21s", cell);
      if (p > 0 && (cheaper < 0 || usage.total() < cheaper)) cheaper = usage.total();
    }
    const Usage& ours = file.players[0];
    if (ours.ok && cheaper > 0) {
      const double ratio = ours.total() / cheaper;
      std::printf(" %7.3fx", ratio);
      if (ratio > kPeerRatioBound) {
        ++missed;
        std::printf("  over the bound of %.1fx", kPeerRatioBound);
      }
    }
    std::printf("\n");
    if (!ours.ok) continue;
    if (file.name == "sample.gif" && ours.peak_mb > kSampleBoundMb) {
      ++missed;
      std::printf("  rkplay's peak %.1f MB is over the bound of %.0f MB\n", ours.peak_mb,
                  kSampleBoundMb);
    }
    if (file.width == 8192 && file.height == 8192 &&
        (ours.peak_mb > kLargeScreenBoundMb || ours.total() > kLargeScreenBoundCpu)) {
      ++missed;
      std::printf("  rkplay's %.1f MB and %.3f of a core are over the bounds of %.0f MB and %.2f\n",
                  ours.peak_mb, ours.total(), kLargeScreenBoundMb, kLargeScreenBoundCpu);
    }
  }
  std::printf("bounds missed: %d\n", missed);
  std::filesystem::remove_all(work);
  return 0;
}
