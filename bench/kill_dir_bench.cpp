// Removing generated trees with KillDir, and with `rm -rf` on an identical tree in the same run
// for comparison: 20,000 files in 2,000 folders, and 10,000 empty subfolders of one folder (which
// shows whether the time grows with the tree or with its square). Last, the swap race, 1,000
// rounds: a canary file lost fails the benchmark.
#include <benchmark/benchmark.h>
#include <stdlib.h>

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

void BM_SwapRace(benchmark::State& state) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  const std::filesystem::path scratch = MakeScratch();
  int lost = 0;
  for (auto _ : state) lost += rk::uninstall::test_support::RunSwapRaceRound(scratch);
  state.counters["canary_files_lost"] = lost;
  if (lost != 0) state.SkipWithError("a swapped link led KillDir outside its tree");
  std::filesystem::remove_all(scratch);
}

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
