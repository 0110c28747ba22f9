#include "tools/canvas_png.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace rk::tools {

bool WritePng(const std::string& path, const CanvasImage& image) {
  if (image.width <= 0 || image.height <= 0) return false;
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  std::vector<png_byte> row(static_cast<std::size_t>(image.width) * 3);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
               static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (std::int32_t y = 0; y < image.height; ++y) {
    for (std::int32_t x = 0; x < image.width; ++x) {
      const std::uint32_t pixel = image.pixels[static_cast<std::size_t>(y) * image.width + x];
      row[x * 3] = static_cast<png_byte>(pixel & 0xFF);
      row[x * 3 + 1] = static_cast<png_byte>((pixel >> 8) & 0xFF);
      row[x * 3 + 2] = static_cast<png_byte>((pixel >> 16) & 0xFF);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

CanvasImage ContactSheet(const std::vector<CanvasImage>& images) {
  constexpr std::int32_t kGap = 4;
  constexpr std::uint32_t kSheetGrey = 0x808080;
  CanvasImage sheet;
  sheet.width = kGap;
  for (const CanvasImage& image : images) {
    sheet.width += image.width + kGap;
    sheet.height = std::max(sheet.height, image.height);
  }
  sheet.height += 2 * kGap;
  sheet.pixels.assign(static_cast<std::size_t>(sheet.width) * sheet.height, kSheetGrey);
  std::int32_t left = kGap;
  for (const CanvasImage& image : images) {
    for (std::int32_t y = 0; y < image.height; ++y) {
      std::copy_n(
          image.pixels.begin() + static_cast<std::ptrdiff_t>(y) * image.width, image.width,
          sheet.pixels.begin() + static_cast<std::ptrdiff_t>(y + kGap) * sheet.width + left);
    }
    left += image.width + kGap;
  }
  return sheet;
}

}  // namespace rk::tools
