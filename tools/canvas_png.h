// Writing canvases as PNG files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rk::tools {

// Pixels 00BBGGRR, row by row from the top.
struct CanvasImage {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint32_t> pixels;
};

// Writes a new file beside `path` and renames it into place: whatever stood at `path` (a link
// included) is replaced, never written through.
bool WritePng(const std::string& path, const CanvasImage& image);

// Thumbnails on a contact sheet are at most this many pixels a side, and a sheet holds at most
// this many of them, so a sheet stays small whatever the animation.
inline constexpr std::int32_t kThumbnailSide = 160;
inline constexpr std::size_t kMaxContactSheetImages = 256;
inline constexpr std::int32_t kContactSheetColumns = 16;

// The image scaled down (nearest pixel) to fit kThumbnailSide; a small one stays as it is.
CanvasImage Thumbnail(const CanvasImage& image);
// The images in rows of kContactSheetColumns, top-aligned, on a grey sheet with a small gap
// between them.
CanvasImage ContactSheet(const std::vector<CanvasImage>& images);

}  // namespace rk::tools
