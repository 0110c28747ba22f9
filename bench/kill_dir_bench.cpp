// Removing generated trees with KillDir, and with `rm -rf` on an identical tree in the same run
// for comparison: 200,000 files in 200 folders and 200,000 files in one folder (the two taken in
// turns, each on a fresh tree, the ratio of their times reported as `vs_rm_rf`); 20,000 files in
// 2,000 folders, and 10,000 empty subfolders of one folder (which shows whether the time grows with
// the tree or with its square). Last, the swap race, 1,000 rounds: a canary file lost fails the
// benchmark.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <string>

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

// `folders` folders of `files` small files each.
template <int folders, int files>
void BuildFlatTree(const std::filesystem::path& root) {
  for (int f = 0; f < folders; ++f) {
    const auto folder = root / ("folder" + std::to_string(f));
    std::filesystem::create_directories(folder);
    for (int i = 0; i < files; ++i) {
      const std::string name = (folder / ("file" + std::to_string(i) + ".dat")).string();
      const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      if (fd < 0 || ::write(fd, "0123456789", 10) != 10) std::abort();
      ::close(fd);
    }
  }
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
BENCHMARK(BM_SwapRace)->Iterations(1000)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
