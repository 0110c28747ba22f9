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

bool WritePng(const std::string& path, const CanvasImage& image);
// Every image side by side, top-aligned, on a grey sheet with a small gap between them.
CanvasImage ContactSheet(const std::vector<CanvasImage>& images);

}  // namespace rk::tools
