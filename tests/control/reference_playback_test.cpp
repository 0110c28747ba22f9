// The whole control against a reference on real files: after each tick the canvas must equal the
// frames composited by the GIF rules (giflib decodes them) over the white canvas, and the timer
// must wait each frame's delay. Files where the control's own rules part from the GIF rules are
// passed over: a frame count that differs (a broken file, whose rest the splitter cuts by its
// byte search, or a graphic control extension without an image of its own), zero-size images,
// colour indices beyond the table (which the GIF rules leave undefined), files giflib refuses.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "control/ctl_rk_animate.h"
#include "control/posix/posix_control_platform.h"

namespace rk::control {
namespace {

constexpr std::uint32_t kCanvasWhite = 0xFFFFFF;
constexpr int kMaxFramesCompared = 40;

struct Reference {
  int width = 0, height = 0;
  std::vector<std::vector<COLORREF>> canvases;  // after each frame
  std::vector<std::int32_t> delays_ms;
};

// Composites the frames by the GIF rules, read the way the control reads the disposal values
// (4 as 3, 5 to 7 as 1), over a white canvas.
std::optional<Reference> Composite(const std::string& path, std::string& why_not) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (!gif) return why_not = "giflib cannot open it", std::nullopt;
  std::unique_ptr<GifFileType, void (*)(GifFileType*)> closer(gif, [](GifFileType* g) {
    int e = 0;
    DGifCloseFile(g, &e);
  });
  if (DGifSlurp(gif) != GIF_OK || gif->ImageCount == 0)
    return why_not = "giflib refuses it", std::nullopt;
  Reference ref;
  ref.width = gif->SWidth;
  ref.height = gif->SHeight;
  if (ref.width <= 0 || ref.height <= 0 || ref.width * ref.height > 4'000'000) {
    return why_not = "screen size", std::nullopt;
  }
  std::vector<COLORREF> canvas(static_cast<std::size_t>(ref.width * ref.height), kCanvasWhite);
  std::vector<COLORREF> saved;
  int previous_disposal = 0;
  GifImageDesc previous{};
  const int frames = std::min(gif->ImageCount, kMaxFramesCompared);
  for (int k = 0; k < frames; ++k) {
    const SavedImage& image = gif->SavedImages[k];
    const GifImageDesc& desc = image.ImageDesc;
    if (desc.Width <= 0 || desc.Height <= 0) return why_not = "zero-size image", std::nullopt;
    GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    // A first image without its own graphic control extension waits the control's default 10 ms.
    if (DGifSavedExtensionToGCB(gif, k, &control) != GIF_OK && k == 0) control.DelayTime = 1;
    const auto clip = [&](const GifImageDesc& d, auto&& each) {
      for (int y = std::max(0, d.Top); y < std::min(ref.height, d.Top + d.Height); ++y) {
        for (int x = std::max(0, d.Left); x < std::min(ref.width, d.Left + d.Width); ++x)
          each(x, y);
      }
    };
    if (k > 0 && previous_disposal == 2) {
      clip(previous, [&](int x, int y) {
        canvas[static_cast<std::size_t>(y * ref.width + x)] = kCanvasWhite;
      });
    } else if (k > 0 && (previous_disposal == 3 || previous_disposal == 4) && !saved.empty()) {
      canvas = saved;
    }
    const int disposal = control.DisposalMode;
    saved = disposal == 3 || disposal == 4 ? canvas : std::vector<COLORREF>();
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!map) return why_not = "no colour table", std::nullopt;
    bool undefined_colour = false;
    clip(desc, [&](int x, int y) {
      const int index = image.RasterBits[(y - desc.Top) * desc.Width + (x - desc.Left)];
      if (index == control.TransparentColor) return;
      if (index >= map->ColorCount) {
        undefined_colour = true;
        return;
      }
      const GifColorType c = map->Colors[index];
      canvas[static_cast<std::size_t>(y * ref.width + x)] =
          static_cast<COLORREF>(c.Red | (c.Green << 8) | (c.Blue << 16));
    });
    if (undefined_colour) return why_not = "indices beyond the colour table", std::nullopt;
    ref.canvases.push_back(canvas);
    ref.delays_ms.push_back(std::clamp(control.DelayTime * 10, 1, 65535));
    previous_disposal = disposal;
    previous = desc;
  }
  if (gif->ImageCount > kMaxFramesCompared) ref.delays_ms.back() = -1;  // not checked
  ref.canvases.shrink_to_fit();
  return ref;
}

std::vector<std::string> CorpusFiles() {
  std::vector<std::string> files;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(RK_GIF_CORPUS_DIR, error);
       it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (it->path().extension() == ".gif") files.push_back(it->path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(ReferencePlayback, CanvasFollowsTheGifRulesFrameByFrame) {
  const std::vector<std::string> files = CorpusFiles();
  ASSERT_FALSE(files.empty()) << "no corpus in " << RK_GIF_CORPUS_DIR;
  int compared = 0;
  for (const std::string& path : files) {
    std::string why_not;
    const std::optional<Reference> ref = Composite(path, why_not);
    if (!ref) continue;
    PosixControlPlatform host(PosixControlPlatform::Time::kVirtual);
    ctlRKAnimate control(host.platform());
    control.LoadFile(path, kVbTrue, kVbFalse);
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    DGifSlurp(gif);
    const int image_count = gif->ImageCount;
    DGifCloseFile(gif, &error);
    if (control.FrameCount() != image_count) continue;
    ++compared;
    for (std::size_t k = 0; k < ref->canvases.size(); ++k) {
      if (k > 0) control.NextFrame();
      std::size_t wrong = 0;
      std::string first_wrong;
      for (int y = 0; y < ref->height; ++y) {
        for (int x = 0; x < ref->width; ++x) {
          const COLORREF have = host.gdi().GetPixel(control.Canvas().hDC(), x, y);
          const COLORREF want = ref->canvases[k][static_cast<std::size_t>(y * ref->width + x)];
          if (have != want && wrong++ == 0) {
            char text[80];
            std::snprintf(text, sizeof text, " at %d,%d: have %06X, want %06X", x, y, have, want);
            first_wrong = text;
          }
        }
      }
      EXPECT_EQ(wrong, 0u) << path << " frame " << k + 1 << first_wrong;
      if (ref->delays_ms[k] >= 0) {
        EXPECT_EQ(control.PlaybackTimer().Interval(),
                  k + 1 == ref->canvases.size() && image_count == 1 ? 1 : ref->delays_ms[k])
            << path << " frame " << k + 1;
      }
      if (wrong != 0) break;
    }
  }
  std::printf("compared %d of %zu corpus files\n", compared, files.size());
  EXPECT_GE(compared, 20);
}

}  // namespace
}  // namespace rk::control
