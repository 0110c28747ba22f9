// The long run: ten million ticks of a looping animation on the virtual clock (frames that stay,
// that restore what was under them and that are disposed to the background). Drawing objects,
// open files and resident memory must be the same at the end as after the first cycle; any
// growth fails the benchmark.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "control/ctl_rk_animate.h"
#include "control/posix/posix_control_platform.h"
#include "tests/control/gif_builder.h"

namespace {

using rk::control::ctlRKAnimate;
using rk::control::PosixControlPlatform;
using rk::control::test_support::GifBuilder;
using rk::control::test_support::GifFrame;

constexpr std::int64_t kTicks = 10'000'000;

std::string AnimationFile() {
  const auto frame = [](int left, int disposal, std::uint8_t index) {
    GifFrame f;
    f.left = left;
    f.width = 2;
    f.height = 2;
    f.disposal = disposal;
    f.delay = 1;
    f.transparent = 3;
    f.indices = {index, 3, index, index};
    return f;
  };
  const std::vector<std::uint8_t> bytes = GifBuilder()
                                              .Screen(6, 2)
                                              .GlobalPalette({0xFFFFFF, 0xFF0000, 0x00FF00, 0})
                                              .Loop(0)
                                              .Frame(frame(0, 1, 1))
                                              .Frame(frame(2, 3, 2))
                                              .Frame(frame(4, 2, 0))
                                              .Build();
  const std::string name = (std::filesystem::temp_directory_path() /
                            ("rk-long-run-" + std::to_string(::getpid()) + ".gif"))
                               .string();
  std::ofstream(name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  return name;
}

std::size_t OpenFiles() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

long ResidentPages() {
  long size = 0, resident = 0;
  std::ifstream("/proc/self/statm") >> size >> resident;
  return resident;
}

void BM_LongRun(benchmark::State& state) {
  const std::string name = AnimationFile();
  PosixControlPlatform host(PosixControlPlatform::Time::kVirtual);
  ctlRKAnimate control(host.platform());
  control.LoadFile(name, rk::control::kVbFalse);
  for (int i = 0; i < 30; ++i) host.loop().RunNext();  // a few cycles: every object made once
  const std::size_t contexts = host.gdi().LiveContexts();
  const std::size_t bitmaps = host.gdi().LiveBitmaps();
  const std::size_t files = OpenFiles();
  const long resident = ResidentPages();
  for (auto _ : state) {
    for (std::int64_t tick = 0; tick < kTicks; ++tick) host.loop().RunNext();
  }
  state.counters["ticks/s"] = benchmark::Counter(static_cast<double>(kTicks),
                                                 benchmark::Counter::kIsIterationInvariantRate);
  state.counters["contexts_grown"] = static_cast<double>(host.gdi().LiveContexts() - contexts);
  state.counters["bitmaps_grown"] = static_cast<double>(host.gdi().LiveBitmaps() - bitmaps);
  state.counters["files_grown"] = static_cast<double>(OpenFiles()) - static_cast<double>(files);
  state.counters["resident_kb_grown"] =
      static_cast<double>((ResidentPages() - resident) * (::sysconf(_SC_PAGESIZE) / 1024));
  if (host.gdi().LiveContexts() != contexts || host.gdi().LiveBitmaps() != bitmaps ||
      OpenFiles() != files || ResidentPages() > resident + 256) {  // 1 MB of slack for the heap
    state.SkipWithError("the long run grew");
  }
  std::filesystem::remove(name);
}

BENCHMARK(BM_LongRun)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
