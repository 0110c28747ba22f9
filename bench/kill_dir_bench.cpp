// Removing a generated tree (20,000 files in 2,000 folders) with KillDir, and with `rm -rf` on an
// identical tree in the same run for comparison.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <string>

#include "uninstall/kill_dir.h"
#include "uninstall/platform/posix_file_system.h"
#include "uninstall/platform/posix_paths.h"

namespace {

constexpr int kFolders = 2000;
constexpr int kFilesPerFolder = 10;

std::filesystem::path MakeScratch() {
  std::string pattern = (std::filesystem::temp_directory_path() / "rk-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  return pattern;
}

// 40 top folders of 50 subfolders each, 10 small files in every subfolder.
void BuildTree(const std::filesystem::path& root) {
  for (int f = 0; f < kFolders; ++f) {
    const auto folder = root / ("top" + std::to_string(f / 50)) / ("sub" + std::to_string(f));
    std::filesystem::create_directories(folder);
    for (int i = 0; i < kFilesPerFolder; ++i) {
      std::ofstream(folder / ("file" + std::to_string(i) + ".dat")) << "0123456789";
    }
  }
}

void BM_KillDir(benchmark::State& state) {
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
  state.counters["files/s"] =
      benchmark::Counter(kFolders * kFilesPerFolder, benchmark::Counter::kIsIterationInvariantRate);
  std::filesystem::remove_all(scratch);
}

void BM_RmRf(benchmark::State& state) {
  const std::filesystem::path scratch = MakeScratch();
  const std::string command = "rm -rf '" + (scratch / "tree").string() + "'";
  for (auto _ : state) {
    state.PauseTiming();
    BuildTree(scratch / "tree");
    state.ResumeTiming();
    benchmark::DoNotOptimize(std::system(command.c_str()));
  }
  state.counters["files/s"] =
      benchmark::Counter(kFolders * kFilesPerFolder, benchmark::Counter::kIsIterationInvariantRate);
  std::filesystem::remove_all(scratch);
}

BENCHMARK(BM_KillDir)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_RmRf)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
