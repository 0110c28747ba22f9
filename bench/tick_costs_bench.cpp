// What the first tick of a real animated GIF costs against the tick that draws the same frame
// again a cycle later: every file of the peer benchmark's set (fetched the same way), each played
// by a process of its own, as a fresh host would. Times are the thread's CPU time (user +
// system, page faults included): the load, the first tick, the first frame's tick in the second
// cycle and the median of the other ticks. Printed: every file's figures, the distribution of
// first tick / the same frame's later tick over the files (min, median, p90, max) and the ten
// files where it is worst. --benchmark_filter=REGEX keeps the files whose name
// (peer/PACKAGE/PATH) it matches, as with the other benchmarks.
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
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

struct Costs {
  double load_ms = 0;
  double first_tick_ms = 0;
  double again_ms = 0;  // the first frame's tick in the second cycle
  double other_ms = 0;  // median of every other tick of both cycles
  long first_tick_faults = 0;  // pages the first tick faults in
  long again_faults = 0;
  int frames = 0;
};

// Loads and plays two cycles of `path` in this process.
Costs Play(const std::string& path) {
  PosixControlPlatform host(PosixControlPlatform::Time::kVirtual);
  ctlRKAnimate control(host.platform());
  Costs costs;
  double start = ThreadCpuMs();
  control.LoadFile(path, rk::control::kVbFalse);
  costs.load_ms = ThreadCpuMs() - start;
  costs.frames = control.FrameCount();
  std::vector<double> others;
  for (int tick = 1; tick <= 2 * costs.frames; ++tick) {
    const long faults = ThreadFaults();
    start = ThreadCpuMs();
    host.loop().RunNext();
    const double ms = ThreadCpuMs() - start;
    if (tick == 1) {
      costs.first_tick_ms = ms;
      costs.first_tick_faults = ThreadFaults() - faults;
    } else if (tick == costs.frames + 1) {
      costs.again_ms = ms;
      costs.again_faults = ThreadFaults() - faults;
    } else {
      others.push_back(ms);
    }
  }
  costs.other_ms = Median(others);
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
  double ratio = 0;  // first tick / the same frame's later tick
};

}  // namespace

int main(int argc, char** argv) {
  const std::optional<std::regex> filter = rk::bench::CorpusFilter(argc, argv);
  if (!filter) return 2;
  const std::optional<std::filesystem::path> corpus =
      rk::bench::FetchedCorpus(RK_PEER_CORPUS, PEER_CORPUS_FETCH);
  if (!corpus) return 1;

  std::printf("%-60s %6s %9s %9s %9s %9s %7s %7s  (ms, medians of %d runs; faults)\n", "file",
              "frames", "load", "1st tick", "again", "others", "faults", "again", kRounds);
  std::vector<FileCosts> files;
  for (const rk::bench::CorpusFile& gif : rk::bench::CorpusGifs(*corpus, *filter)) {
    std::vector<double> load, first, again, other, first_faults, again_faults;
    int frames = 0;
    for (int round = 0; round < kRounds; ++round) {
      Costs costs;
      if (!PlayInChild(gif.path, costs)) break;
      frames = costs.frames;
      load.push_back(costs.load_ms);
      first.push_back(costs.first_tick_ms);
      again.push_back(costs.again_ms);
      other.push_back(costs.other_ms);
      first_faults.push_back(static_cast<double>(costs.first_tick_faults));
      again_faults.push_back(static_cast<double>(costs.again_faults));
    }
    if (frames < 2 || first.size() < kRounds) continue;  // animated files only
    FileCosts file{gif.name, {Median(load), Median(first), Median(again), Median(other), frames}, 0};
    file.ratio = file.median.first_tick_ms / std::max(file.median.again_ms, 1e-3);
    std::printf("%-60s %6d %9.3f %9.3f %9.3f %9.3f %7.0f %7.0f\n", gif.name.c_str(), frames,
                file.median.load_ms, file.median.first_tick_ms, file.median.again_ms,
                file.median.other_ms, Median(first_faults), Median(again_faults));
    std::fflush(stdout);
    files.push_back(file);
  }
  if (files.empty()) return 0;

  std::vector<double> ratios;
  for (const FileCosts& file : files) ratios.push_back(file.ratio);
  std::sort(ratios.begin(), ratios.end());
  std::printf("\nfirst tick / the same frame's tick a cycle later, over %zu files\n", files.size());
  std::printf("| min %5.2f | median %5.2f | p90 %5.2f | max %5.2f |\n", ratios.front(),
              Quantile(ratios, 0.5), Quantile(ratios, 0.9), ratios.back());
  std::vector<double> first, again;
  for (const FileCosts& file : files) {
    first.push_back(file.median.first_tick_ms);
    again.push_back(file.median.again_ms);
  }
  std::sort(first.begin(), first.end());
  std::sort(again.begin(), again.end());
  std::printf("first tick: median %.3f ms, p90 %.3f ms; the same frame a cycle later: median %.3f "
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
  return 0;
}
