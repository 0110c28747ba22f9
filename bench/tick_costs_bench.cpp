// What the first tick of a real animated GIF costs against the tick that draws the same frame
// again a loop later, and whether any call of the first loop stands out from the second's: every
// file of the peer benchmark's set (fetched the same way) and its joined screencast (twelve copies
// of gifffer's image-big.gif, about 40 MB, made into the build folder's peer-joined/), each played
// by a process of its own, as a fresh host would. Each file is loaded and played two whole loops
// on the host's thread, on a virtual clock: the first loop ends where the frame shown wraps to the
// first, and the second is as many ticks as the control's frame count after the first. Times are
// the thread's CPU time (user + system, page faults included) and, for the longest calls, the wall
// clock too. Printed: every file's figures (the load, the first tick, the first frame's tick in the
// second loop, the median of the other ticks, the longest call of each loop), the distribution of
// first tick / the same frame's later tick over the files (min, median, p90, max) and the ten
// files where it is worst; then, for image-big.gif and its joined screencast, LoadFile, the longest
// call of the first loop (LoadFile included) and the longest tick of the second. The target: the
// longest call of the first loop at most 2 x the longest tick of the second, so that reading the
// file as it plays never shows as a stall. --benchmark_filter=REGEX keeps the files whose name
// (peer/PACKAGE/PATH, the joined file's peer/joined/NAME) it matches, as with the other benchmarks.
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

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
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "bench/peer_corpus.h"
#include "control/ctl_rk_animate.h"
#include "control/posix/posix_control_platform.h"

namespace {

using rk::bench::Median;
using rk::bench::Quantile;
using rk::control::ctlRKAnimate;
using rk::control::PosixControlPlatform;

constexpr int kRounds = 5;

long ThreadFaults() {
  rusage usage{};
  ::getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt + usage.ru_majflt;
}

double ThreadCpuMs() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double WallMs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Ticks a first loop may take before the file is taken for one that never wraps.
constexpr int kMaxLoopTicks = 1 << 20;
// The longest call of the first loop against the longest tick of the second.
constexpr double kLoopTarget = 2;

struct Timed {  // one call on the host's thread, ms
  double cpu = 0;
  double wall = 0;
};

template <typename Call>
Timed TimeCall(Call call) {
  const double cpu = ThreadCpuMs(), wall = WallMs();
  call();
  return {ThreadCpuMs() - cpu, WallMs() - wall};
}

struct Longest {  // the longest call of a loop, by either clock
  double cpu_ms = 0;
  double wall_ms = 0;
  int at = 0;  // the call longest in CPU time: 0 LoadFile, else the tick of its loop
  void Add(const Timed& call, int call_at) {
    if (call.cpu > cpu_ms) {
      cpu_ms = call.cpu;
      at = call_at;
    }
    wall_ms = std::max(wall_ms, call.wall);
  }
};

struct Costs {
  double load_ms = 0;
  double load_wall_ms = 0;
  double first_tick_ms = 0;
  double again_ms = 0;  // the first frame's tick in the second loop
  double other_ms = 0;  // median of every other tick of both loops
  long first_tick_faults = 0;  // pages the first tick faults in
  long again_faults = 0;
  int frames = 0;  // the control's frame count after the first loop
  int first_loop_ticks = 0;
  bool whole = false;  // two whole loops were played
  Longest first_loop;  // LoadFile included
  Longest second_loop;
};

// Loads and plays two loops of `path` in this process.
Costs Play(const std::string& path) {
  PosixControlPlatform host(PosixControlPlatform::Time::kVirtual);
  ctlRKAnimate control(host.platform());
  Costs costs;
  const Timed load = TimeCall([&] { control.LoadFile(path, rk::control::kVbFalse); });
  costs.load_ms = load.cpu;
  costs.load_wall_ms = load.wall;
  costs.first_loop.Add(load, 0);
  std::vector<double> others;
  bool ran = false;
  // The first loop: until the frame shown wraps; the tick that wraps is the second loop's first.
  Timed wrap;
  for (std::int32_t shown = control.CurrentFrame();;) {
    const long faults = ThreadFaults();
    const Timed tick = TimeCall([&] { ran = host.loop().RunNext(); });
    if (!ran || costs.first_loop_ticks == kMaxLoopTicks) {  // stopped, or never wraps
      costs.frames = control.FrameCount();
      return costs;
    }
    if (control.CurrentFrame() < shown) {
      wrap = tick;
      costs.again_faults = ThreadFaults() - faults;
      break;
    }
    shown = control.CurrentFrame();
    if (++costs.first_loop_ticks == 1) {
      costs.first_tick_ms = tick.cpu;
      costs.first_tick_faults = ThreadFaults() - faults;
    } else {
      others.push_back(tick.cpu);
    }
    costs.first_loop.Add(tick, costs.first_loop_ticks);
  }
  costs.frames = control.FrameCount();
  costs.again_ms = wrap.cpu;
  costs.second_loop.Add(wrap, 1);
  for (int tick = 2; tick <= costs.frames; ++tick) {
    const Timed call = TimeCall([&] { ran = host.loop().RunNext(); });
    if (!ran) return costs;
    others.push_back(call.cpu);
    costs.second_loop.Add(call, tick);
  }
  costs.other_ms = Median(others);
  costs.whole = true;
  return costs;
}

// Plays `path` in a child process, so that each run starts as fresh as a host does.
bool PlayInChild(const std::string& path, Costs& costs) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return false;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_ends[0]);
    const Costs played = Play(path);
    const bool written = ::write(pipe_ends[1], &played, sizeof played) == sizeof played;
    ::_exit(written ? 0 : 1);
  }
  ::close(pipe_ends[1]);
  const bool read = child > 0 && ::read(pipe_ends[0], &costs, sizeof costs) == sizeof costs;
  ::close(pipe_ends[0]);
  int status = 0;
  if (child > 0) ::waitpid(child, &status, 0);
  return read && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct FileCosts {
  std::string name;
  Costs median;
  double ratio = 0;       // first tick / the same frame's later tick
  double loop_ratio = 0;  // the longest call of the first loop / the longest tick of the second
};

double Ratio(double a, double b) { return a / std::max(b, 1e-3); }

// The run's longest call that is the median by CPU time, with the median of the wall times.
Longest MedianLongest(std::vector<Longest> runs, double wall_ms) {
  std::sort(runs.begin(), runs.end(),
            [](const Longest& a, const Longest& b) { return a.cpu_ms < b.cpu_ms; });
  Longest median = runs[runs.size() / 2];
  median.wall_ms = wall_ms;
  return median;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<std::regex> filter = rk::bench::CorpusFilter(argc, argv);
  if (!filter) return 2;
  const std::optional<std::filesystem::path> corpus =
      rk::bench::FetchedCorpus(RK_PEER_CORPUS, PEER_CORPUS_FETCH);
  if (!corpus) return 1;
  std::vector<rk::bench::CorpusFile> gifs = rk::bench::CorpusGifs(*corpus, *filter);
  const std::optional<rk::bench::CorpusFile> source = rk::bench::JoinSource(*corpus);
  const std::optional<rk::bench::JoinedScreencast> joined =
      rk::bench::MakeJoinedScreencast(source, RK_PEER_JOINED, *filter);
  if (joined) gifs.push_back(joined->file);

  std::printf("%-60s %6s %9s %9s %9s %9s %9s %9s %7s %7s  (ms, medians of %d runs; faults)\n",
              "file", "frames", "load", "1st tick", "again", "others", "loop 1", "loop 2",
              "faults", "again", kRounds);
  std::vector<FileCosts> files;
  for (const rk::bench::CorpusFile& gif : gifs) {
    std::vector<double> load, load_wall, first, again, other, first_faults, again_faults;
    std::vector<double> first_loop_wall, second_loop_wall;
    std::vector<Longest> first_loop, second_loop;
    int frames = 0, first_loop_ticks = 0;
    bool whole = true;
    for (int round = 0; round < kRounds; ++round) {
      Costs costs;
      if (!PlayInChild(gif.path, costs)) break;
      frames = costs.frames;
      first_loop_ticks = costs.first_loop_ticks;
      whole = whole && costs.whole;
      load.push_back(costs.load_ms);
      load_wall.push_back(costs.load_wall_ms);
      first.push_back(costs.first_tick_ms);
      again.push_back(costs.again_ms);
      other.push_back(costs.other_ms);
      first_faults.push_back(static_cast<double>(costs.first_tick_faults));
      again_faults.push_back(static_cast<double>(costs.again_faults));
      first_loop.push_back(costs.first_loop);
      first_loop_wall.push_back(costs.first_loop.wall_ms);
      second_loop.push_back(costs.second_loop);
      second_loop_wall.push_back(costs.second_loop.wall_ms);
    }
    if (frames < 2 || first.size() < kRounds) continue;  // animated files only
    if (!whole) {
      std::printf("%-60s %6d  did not play two whole loops\n", gif.name.c_str(), frames);
      continue;
    }
    FileCosts file{gif.name, {}, 0, 0};
    Costs& median = file.median;
    median.load_ms = Median(load);
    median.load_wall_ms = Median(load_wall);
    median.first_tick_ms = Median(first);
    median.again_ms = Median(again);
    median.other_ms = Median(other);
    median.frames = frames;
    median.first_loop_ticks = first_loop_ticks;
    median.first_loop = MedianLongest(first_loop, Median(first_loop_wall));
    median.second_loop = MedianLongest(second_loop, Median(second_loop_wall));
    file.ratio = Ratio(median.first_tick_ms, median.again_ms);
    file.loop_ratio = Ratio(median.first_loop.cpu_ms, median.second_loop.cpu_ms);
    std::printf("%-60s %6d %9.3f %9.3f %9.3f %9.3f %9.3f %9.3f %7.0f %7.0f\n", gif.name.c_str(),
                frames, median.load_ms, median.first_tick_ms, median.again_ms, median.other_ms,
                median.first_loop.cpu_ms, median.second_loop.cpu_ms, Median(first_faults),
                Median(again_faults));
    std::fflush(stdout);
    files.push_back(file);
  }
  if (files.empty()) return 0;

  std::vector<double> ratios;
  for (const FileCosts& file : files) ratios.push_back(file.ratio);
  std::sort(ratios.begin(), ratios.end());
  std::printf("\nfirst tick / the same frame's tick a loop later, over %zu files\n", files.size());
  std::printf("| min %5.2f | median %5.2f | p90 %5.2f | max %5.2f |\n", ratios.front(),
              Quantile(ratios, 0.5), Quantile(ratios, 0.9), ratios.back());
  std::vector<double> first, again;
  for (const FileCosts& file : files) {
    first.push_back(file.median.first_tick_ms);
    again.push_back(file.median.again_ms);
  }
  std::sort(first.begin(), first.end());
  std::sort(again.begin(), again.end());
  std::printf("first tick: median %.3f ms, p90 %.3f ms; the same frame a loop later: median %.3f "
              "ms, p90 %.3f ms\n",
              Quantile(first, 0.5), Quantile(first, 0.9), Quantile(again, 0.5),
              Quantile(again, 0.9));

  std::sort(files.begin(), files.end(),
            [](const FileCosts& a, const FileCosts& b) { return a.ratio > b.ratio; });
  std::printf("\nten worst files (first tick / again: ms)\n");
  for (std::size_t i = 0; i < std::min<std::size_t>(10, files.size()); ++i) {
    std::printf("  %6.2f  %-60s %8.3f / %8.3f\n", files[i].ratio, files[i].name.c_str(),
                files[i].median.first_tick_ms, files[i].median.again_ms);
  }

  // The long files, where reading on as the file plays must not stall a tick.
  std::printf("\ntwo whole loops (ms, thread CPU / wall, medians of %d runs); the target: the "
              "longest call of loop 1 (LoadFile included) at most %.0f x the longest tick of loop "
              "2\n",
              kRounds, kLoopTarget);
  std::printf("%-40s %6s %19s %29s %29s %7s\n", "file", "frames", "LoadFile",
              "longest of loop 1 (call)", "longest of loop 2 (tick)", "ratio");
  for (const FileCosts& file : files) {
    const bool long_file = (source && file.name == source->name) ||
                           (joined && file.name == joined->file.name);
    if (!long_file) continue;
    const Costs& median = file.median;
    const std::string first_at = median.first_loop.at == 0
                                     ? "LoadFile"
                                     : "tick " + std::to_string(median.first_loop.at);
    std::printf("%-40s %6d %9.2f / %7.2f %9.2f / %7.2f %-9s %9.2f / %7.2f %-9s %7.2f%s\n",
                file.name.c_str(), median.frames, median.load_ms, median.load_wall_ms,
                median.first_loop.cpu_ms, median.first_loop.wall_ms, first_at.c_str(),
                median.second_loop.cpu_ms, median.second_loop.wall_ms,
                ("tick " + std::to_string(median.second_loop.at)).c_str(), file.loop_ratio,
                file.loop_ratio > kLoopTarget ? "  above the target" : "");
    if (median.first_loop_ticks != median.frames) {
      std::printf("  the first loop took %d ticks, and the control counts %d frames after it\n",
                  median.first_loop_ticks, median.frames);
    }
  }
  return 0;
}
