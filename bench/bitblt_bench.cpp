// BitBlt of a whole 640 x 480 picture for each raster operation and format pair, with memcpy of
// the same 640 * 480 * 4 bytes in the same run as the yardstick.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "control/raster/software_gdi.h"

namespace {

using rk::control::HDC;
using rk::control::SoftwareGdi;

constexpr std::int32_t kWidth = 640;
constexpr std::int32_t kHeight = 480;
constexpr std::int64_t kPixels = std::int64_t{kWidth} * kHeight;
constexpr std::int64_t kBytes = kPixels * 4;

void Report(benchmark::State& state) {
  state.SetBytesProcessed(state.iterations() * kBytes);
  state.counters["pixels/s"] = benchmark::Counter(static_cast<double>(kPixels),
                                                  benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Memcpy(benchmark::State& state) {
  std::vector<std::uint32_t> source(kPixels, 0x00336699);
  std::vector<std::uint32_t> dest(kPixels);
  for (auto _ : state) {
    std::memcpy(dest.data(), source.data(), kBytes);
    benchmark::ClobberMemory();
  }
  Report(state);
}
BENCHMARK(BM_Memcpy);

// A memory context holding a 640 x 480 bitmap, colour or monochrome, with a mixed picture.
HDC Surface(SoftwareGdi& gdi, bool monochrome) {
  const HDC dc = gdi.CreateCompatibleDC(0);
  const auto bitmap = monochrome ? gdi.CreateCompatibleBitmap(dc, kWidth, kHeight)
                                 : gdi.CreateColourBitmap(kWidth, kHeight, 0x00336699);
  gdi.SelectObject(dc, bitmap);
  for (std::int32_t y = 0; y < kHeight; y += 3) {
    gdi.FillBox(dc, y % 7, y, kWidth - 1 - y % 5, y, rk::control::kWhite);
  }
  return dc;
}

void BM_BitBlt(benchmark::State& state, std::uint32_t rop, bool mono_source, bool mono_dest) {
  SoftwareGdi gdi;
  const HDC source = Surface(gdi, mono_source);
  const HDC dest = Surface(gdi, mono_dest);
  for (auto _ : state) {
    benchmark::DoNotOptimize(gdi.BitBlt(dest, 0, 0, kWidth, kHeight, source, 0, 0, rop));
    benchmark::ClobberMemory();
  }
  Report(state);
}
BENCHMARK_CAPTURE(BM_BitBlt, SRCCOPY_colour, rk::control::SRCCOPY, false, false);
BENCHMARK_CAPTURE(BM_BitBlt, SRCAND_colour, rk::control::SRCAND, false, false);
BENCHMARK_CAPTURE(BM_BitBlt, SRCERASE_colour, rk::control::SRCERASE, false, false);
BENCHMARK_CAPTURE(BM_BitBlt, SRCPAINT_colour, rk::control::SRCPAINT, false, false);
BENCHMARK_CAPTURE(BM_BitBlt, SRCCOPY_colour_to_mono, rk::control::SRCCOPY, false, true);
BENCHMARK_CAPTURE(BM_BitBlt, SRCCOPY_mono_to_colour, rk::control::SRCCOPY, true, false);

}  // namespace

BENCHMARK_MAIN();
