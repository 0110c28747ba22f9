// GIF decoding speed, ours against giflib on the same files in the same run, in megapixels per
// second (MP/s):
//   ours/FILE          DecodeGifFirstImage: the first image, as palette indices and colours
//   giflib_first/FILE  giflib's first image only, as palette indices, read the way DGifSlurp does
//   giflib_slurp/FILE  DGifSlurp: every image of the file, as palette indices
// Files: two generated 1024 x 1024 images (8-bit noise, the hardest case for LZW, and a dithered
// gradient) and, when the fetched corpus is there, photographic animations from it. The corpus
// folder is RK_GIF_CORPUS, or else the one the tests fetch into the build folder
// (tests/control/pictures/fetch_gif_corpus.sh DEST fetches it anywhere).
#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "control/pictures/picture_decoders.h"
#include "tests/control/gif_builder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using rk::control::test_support::GifBuilder;

constexpr const char* kCorpusFiles[] = {
    "gifwrap/nburling-public.gif",
    "gifwrap/rnaples-offsets-public.gif",
    "gdk-pixbuf/1_partyanimsm2.gif",
};

Bytes Generated(bool noise) {
  constexpr int kSide = 1024;
  std::mt19937 random(42);
  std::vector<std::uint8_t> indices(kSide * kSide);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const unsigned value = noise ? random() : (x + y) / 8 + random() % 3;
      indices[std::size_t(y) * kSide + x] = static_cast<std::uint8_t>(value);
    }
  }
  std::vector<std::uint32_t> palette(256);
  for (std::uint32_t i = 0; i < 256; ++i) palette[i] = i * 0x010101;
  return GifBuilder()
      .Screen(kSide, kSide)
      .GlobalPalette(palette)
      .Frame({.width = kSide, .height = kSide, .indices = indices})
      .Build();
}

int ReadFromMemory(GifFileType* gif, GifByteType* to, int size) {
  auto* rest = static_cast<std::span<const std::uint8_t>*>(gif->UserData);
  const std::size_t n = std::min<std::size_t>(size, rest->size());
  if (n > 0) std::memcpy(to, rest->data(), n);
  *rest = rest->subspan(n);
  return static_cast<int>(n);
}

// Pixels decoded, or 0 when giflib fails.
std::int64_t GiflibSlurp(const Bytes& file) {
  std::span<const std::uint8_t> rest(file);
  GifFileType* gif = DGifOpen(&rest, ReadFromMemory, nullptr);
  if (gif == nullptr) return 0;
  std::int64_t pixels = 0;
  if (DGifSlurp(gif) == GIF_OK) {
    for (int i = 0; i < gif->ImageCount; ++i) {
      pixels +=
          std::int64_t{gif->SavedImages[i].ImageDesc.Width} * gif->SavedImages[i].ImageDesc.Height;
    }
  }
  DGifCloseFile(gif, nullptr);
  return pixels;
}

std::int64_t GiflibFirstImage(const Bytes& file) {
  std::span<const std::uint8_t> rest(file);
  GifFileType* gif = DGifOpen(&rest, ReadFromMemory, nullptr);
  if (gif == nullptr) return 0;
  std::int64_t pixels = 0;
  GifRecordType type;
  while (DGifGetRecordType(gif, &type) == GIF_OK && type == EXTENSION_RECORD_TYPE) {
    int label;
    GifByteType* block;
    if (DGifGetExtension(gif, &label, &block) == GIF_ERROR) break;
    while (block != nullptr && DGifGetExtensionNext(gif, &block) == GIF_OK) {
    }
  }
  if (type == IMAGE_DESC_RECORD_TYPE && DGifGetImageDesc(gif) == GIF_OK) {
    const int width = gif->Image.Width;
    const int height = gif->Image.Height;
    std::vector<GifPixelType> raster(std::size_t(width) * height);
    bool ok = true;
    if (gif->Image.Interlace) {
      for (auto [first, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}}) {
        for (int row = first; ok && row < height; row += step) {
          ok = DGifGetLine(gif, &raster[std::size_t(row) * width], width) == GIF_OK;
        }
      }
    } else {
      ok = DGifGetLine(gif, raster.data(), width * height) == GIF_OK;
    }
    benchmark::DoNotOptimize(raster.data());
    if (ok) pixels = std::int64_t{width} * height;
  }
  DGifCloseFile(gif, nullptr);
  return pixels;
}

std::int64_t Ours(const Bytes& file) {
  const rk::control::DecodeResult result = rk::control::DecodeGifFirstImage(file);
  benchmark::DoNotOptimize(result.image.Indices());
  return result.status == rk::control::DecodeStatus::kOk
             ? static_cast<std::int64_t>(result.image.StoredPixels())
             : 0;
}

void Register(const std::string& name, const Bytes& file) {
  const struct {
    const char* label;
    std::int64_t (*decode)(const Bytes&);
  } decoders[] = {
      {"ours", Ours}, {"giflib_first", GiflibFirstImage}, {"giflib_slurp", GiflibSlurp}};
  for (const auto& decoder : decoders) {
    benchmark::RegisterBenchmark((std::string(decoder.label) + "/" + name).c_str(),
                                 [file, decode = decoder.decode](benchmark::State& state) {
                                   std::int64_t pixels = 0;
                                   for (auto _ : state) pixels = decode(file);
                                   if (pixels == 0) state.SkipWithError("decoding failed");
                                   state.counters["MP/s"] = benchmark::Counter(
                                       double(pixels) / 1e6,
                                       benchmark::Counter::kIsIterationInvariantRate);
                                 })
        ->Unit(benchmark::kMillisecond);
  }
}

// The console table, then each file's speed relative to giflib (medians over repetitions).
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const auto speed = run.counters.find("MP/s");
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.error_occurred || speed == run.counters.end() ||
          (run.run_type != Run::RT_Iteration && !median)) {
        continue;
      }
      const std::string& name = run.run_name.function_name;  // "decoder/file"
      const auto slash = name.find('/');
      std::vector<double>& speeds = speeds_[name.substr(slash + 1)][name.substr(0, slash)];
      if (median) speeds.clear();
      speeds.push_back(speed->second.value);
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-28s %8s %13s %13s %9s %9s\n", "MP/s", "ours", "giflib first", "giflib slurp",
                "vs first", "vs slurp");
    for (auto& [file, by_decoder] : speeds_) {
      const double ours = Median(by_decoder["ours"]);
      const double first = Median(by_decoder["giflib_first"]);
      const double slurp = Median(by_decoder["giflib_slurp"]);
      std::printf("%-28s %8.1f %13.1f %13.1f %8.2fx %8.2fx\n", file.c_str(), ours, first, slurp,
                  ours / first, ours / slurp);
    }
  }

 private:
  static double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
  }
  std::map<std::string, std::map<std::string, std::vector<double>>> speeds_;
};

}  // namespace

int main(int argc, char** argv) {
  Register("noise-1024x1024", Generated(true));
  Register("gradient-1024x1024", Generated(false));
  const char* corpus = std::getenv("RK_GIF_CORPUS");
  const std::filesystem::path root = corpus ? corpus : RK_DEFAULT_GIF_CORPUS;
  for (const char* name : kCorpusFiles) {
    std::ifstream in(root / name, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "bench_gif_decode: %s not found, skipped\n", (root / name).c_str());
      continue;
    }
    Register(std::filesystem::path(name).filename().string(),
             Bytes{std::istreambuf_iterator<char>(in), {}});
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
