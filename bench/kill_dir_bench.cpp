// Removing generated trees with KillDir, and with `rm -rf` on an identical tree in the same run
// for comparison: 200,000 files in 200 folders and 200,000 files in one folder (the two taken in
// turns, each on a fresh tree, the ratio of their times reported as `vs_rm_rf`); 20,000 files in
// 2,000 folders, and 10,000 empty subfolders of one folder (which shows whether the time grows with
// the tree or with its square). Then the program as users run it: RKUninstall, last of its
// family, on a Common Files of 1,000,000 files in one folder, against `rm -rf` of that folder,
// each a process of its own (time and peak memory of each). Last, the swap race, 1,000 rounds: a
// canary file lost fails the benchmark.
//
// Where the time and memory of 1,000,000 files in one folder go (measured with TMPDIR on an ext4
// file system kept in memory: on this machine's disk, mounted with discard, either run is mostly
// waiting for the disk, 117 s to 373 s from run to run while other work ran, for about 25 s of
// CPU). Both programs spend most of it in the kernel, taking names out of the folder's tree and
// inodes out of their table: rm -rf 21.1 s (16.3 s of CPU), RKUninstall 22.8 s (19.7 s), 1.08x
// as at 200,000 files. Ours adds to each file a look at its inode (statx) and a read of its marks
// (getxattrat), which the rules need: whether it is read-only, hidden or system, or on another
// mount. Memory was ours: a listing read whole held 48 bytes a name, 52 MB at this size against
// rm's 32 MB; read 100,000 names at a time, it holds 9.5 MB whatever the folder's size.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/child_process.h"
#include "uninstall/kill_dir.h"
#include "uninstall/posix/posix_file_system.h"
#include "uninstall/posix/posix_paths.h"
#include "tests/uninstall/swap_race.h"

namespace {

constexpr int kFolders = 2000;
constexpr int kFilesPerFolder = 10;

std::filesystem::path MakeScratch() {
  std::string pattern = (std::filesystem::temp_directory_path() / "rk-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  return pattern;
}

// 40 top folders of 50 subfolders each, 10 small files in every subfolder.
void BuildFilesTree(const std::filesystem::path& root) {
  for (int f = 0; f < kFolders; ++f) {
    const auto folder = root / ("top" + std::to_string(f / 50)) / ("sub" + std::to_string(f));
    std::filesystem::create_directories(folder);
    for (int i = 0; i < kFilesPerFolder; ++i) {
      std::ofstream(folder / ("file" + std::to_string(i) + ".dat")) << "0123456789";
    }
  }
}

// `files` small files in `folder`, made with it.
void WriteSmallFiles(const std::filesystem::path& folder, int files) {
  std::filesystem::create_directories(folder);
  for (int i = 0; i < files; ++i) {
    const std::string name = (folder / ("file" + std::to_string(i) + ".dat")).string();
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, "0123456789", 10) != 10) std::abort();
    ::close(fd);
  }
}

// `folders` folders of `files` small files each.
template <int folders, int files>
void BuildFlatTree(const std::filesystem::path& root) {
  for (int f = 0; f < folders; ++f) WriteSmallFiles(root / ("folder" + std::to_string(f)), files);
}

void BuildWideTree(const std::filesystem::path& root) {
  for (int f = 0; f < 10000; ++f) std::filesystem::create_directories(root / std::to_string(f));
}

using TreeBuilder = void (*)(const std::filesystem::path&);

void BM_KillDir(benchmark::State& state, TreeBuilder BuildTree) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  const std::filesystem::path scratch = MakeScratch();
  rk::uninstall::posix::PosixFileSystem fs;
  for (auto _ : state) {
    state.PauseTiming();
    BuildTree(scratch / "tree");
    const std::wstring text = rk::uninstall::posix::TextPath((scratch / "tree").string());
    state.ResumeTiming();
    benchmark::DoNotOptimize(rk::uninstall::KillDir(fs, text));
  }
  std::filesystem::remove_all(scratch);
}

void BM_RmRf(benchmark::State& state, TreeBuilder BuildTree) {
  const std::filesystem::path scratch = MakeScratch();
  const std::string command = "rm -rf '" + (scratch / "tree").string() + "'";
  for (auto _ : state) {
    state.PauseTiming();
    BuildTree(scratch / "tree");
    state.ResumeTiming();
    benchmark::DoNotOptimize(std::system(command.c_str()));
  }
  std::filesystem::remove_all(scratch);
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// KillDir and rm -rf in turns, each on a tree built afresh (not synced: writing it out first would
// make every removal wait for the disk's discards); the time is KillDir's, `vs_rm_rf` the ratio of
// the two totals.
void BM_KillDirAgainstRmRf(benchmark::State& state, TreeBuilder BuildTree) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  const std::filesystem::path scratch = MakeScratch();
  const std::filesystem::path tree = scratch / "tree";
  const std::string command = "rm -rf '" + tree.string() + "'";
  rk::uninstall::posix::PosixFileSystem fs;
  double kill_dir_total = 0;
  double rm_rf_total = 0;
  for (auto _ : state) {
    BuildTree(tree);
    auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(rk::uninstall::KillDir(fs, rk::uninstall::posix::TextPath(tree)));
    const double kill_dir = Seconds(start);
    if (std::filesystem::exists(tree)) state.SkipWithError("KillDir left the tree");
    BuildTree(tree);
    start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(std::system(command.c_str()));
    rm_rf_total += Seconds(start);
    kill_dir_total += kill_dir;
    state.SetIterationTime(kill_dir);
  }
  state.counters["vs_rm_rf"] = kill_dir_total / rm_rf_total;
  std::filesystem::remove_all(scratch);
}

// A family folder whose game is the last: "Game 1" holding the program, "macros.txt", and a
// Common Files of `files` small files.
void BuildLastGameFamily(const std::filesystem::path& family, int files) {
  std::filesystem::create_directories(family / "Game 1");
  std::filesystem::copy_file(RKUNINSTALL_PATH, family / "Game 1" / "RKUninstall");
  std::ofstream(family / "macros.txt") << "macros";
  WriteSmallFiles(family / "Common Files", files);
}

// The program and rm -rf in turns, each on a family built afresh; the time is the program's,
// `vs_rm_rf` the ratio of the two totals, and each one's peak resident memory.
void BM_RKUninstallAgainstRmRf(benchmark::State& state, int files) {
  const std::filesystem::path scratch = MakeScratch();
  const std::filesystem::path family = scratch / "fam";
  double ours_total = 0, rm_rf_total = 0, ours_peak = 0, rm_rf_peak = 0;
  for (auto _ : state) {
    BuildLastGameFamily(family, files);
    const rk::bench::ChildRun ours =
        rk::bench::RunChild({(family / "Game 1/RKUninstall").string()});
    if (std::filesystem::exists(family / "Common Files")) {
      state.SkipWithError("RKUninstall left Common Files");
    }
    std::filesystem::remove_all(family);
    BuildLastGameFamily(family, files);
    const rk::bench::ChildRun rm_rf =
        rk::bench::RunChild({"/bin/rm", "-rf", (family / "Common Files").string()});
    std::filesystem::remove_all(family);
    ours_total += ours.seconds;
    rm_rf_total += rm_rf.seconds;
    ours_peak = std::max(ours_peak, ours.peak_mb);
    rm_rf_peak = std::max(rm_rf_peak, rm_rf.peak_mb);
    state.SetIterationTime(ours.seconds);
  }
  state.counters["vs_rm_rf"] = ours_total / rm_rf_total;
  state.counters["peak_mb"] = ours_peak;
  state.counters["rm_rf_peak_mb"] = rm_rf_peak;
  std::filesystem::remove_all(scratch);
}

void BM_SwapRace(benchmark::State& state) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  const std::filesystem::path scratch = MakeScratch();
  int lost = 0;
  for (auto _ : state) lost += rk::uninstall::test_support::RunSwapRaceRound(scratch);
  state.counters["canary_files_lost"] = lost;
  if (lost != 0) state.SkipWithError("a swapped link led KillDir outside its tree");
  std::filesystem::remove_all(scratch);
}

BENCHMARK_CAPTURE(BM_KillDirAgainstRmRf, files_in_200_folders, BuildFlatTree<200, 1000>)
    ->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK_CAPTURE(BM_KillDirAgainstRmRf, files_in_one_folder, BuildFlatTree<1, 200000>)
    ->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK_CAPTURE(BM_KillDir, files, BuildFilesTree)
    ->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK_CAPTURE(BM_RmRf, files, BuildFilesTree)
    ->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK_CAPTURE(BM_KillDir, wide, BuildWideTree)
    ->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK_CAPTURE(BM_RmRf, wide, BuildWideTree)
    ->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK_CAPTURE(BM_RKUninstallAgainstRmRf, million_files_in_one_folder, 1000000)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_SwapRace)->Iterations(1000)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
