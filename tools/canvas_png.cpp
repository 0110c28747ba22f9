#include "tools/canvas_png.h"

#include <dlfcn.h>
#include <png.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "tools/library_functions.h"

namespace rk::tools {

namespace {

bool WritePngTo(FILE* file, const CanvasImage& image);

}  // namespace

bool WritePng(const std::string& path, const CanvasImage& image) {
  if (image.width <= 0 || image.height <= 0) return false;
  const std::filesystem::path target(path);
  std::string temporary =
      (target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path()) /
      ".rkplay-XXXXXX";
  const int fd = ::mkstemp(temporary.data());  // created new, never through a link
  if (fd < 0) return false;
  std::unique_ptr<FILE, int (*)(FILE*)> file(::fdopen(fd, "wb"), &std::fclose);
  if (!file) {
    ::close(fd);
    ::unlink(temporary.c_str());
    return false;
  }
  ::fchmod(fd, 0644);
  const bool written = WritePngTo(file.get(), image) && std::fflush(file.get()) == 0;
  file.reset();
  if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

namespace {

// libpng, opened the first time a PNG is written: linked, it and zlib would load with every start
// of rkplay, though most runs write no PNG.
#define RK_PNG_FUNCTIONS(F)   \
  F(png_create_write_struct)  \
  F(png_create_info_struct)   \
  F(png_destroy_write_struct) \
  F(png_set_longjmp_fn)       \
  F(png_init_io)              \
  F(png_set_IHDR)             \
  F(png_write_info)           \
  F(png_write_row)            \
  F(png_write_end)
struct PngLibrary {
  RK_PNG_FUNCTIONS(RK_FUNCTION_POINTER)
};

#define RK_PNG_TEXT(x) #x
#define RK_PNG_SONAME(dll, so) "libpng" RK_PNG_TEXT(dll) ".so." RK_PNG_TEXT(so)

// nullptr when the library of the version rkplay was built against cannot be opened.
const PngLibrary* OpenPng() {
  static const PngLibrary* const opened = []() -> const PngLibrary* {
    void* library =
        ::dlopen(RK_PNG_SONAME(PNG_LIBPNG_VER_DLLNUM, PNG_LIBPNG_VER_SONUM), RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    static PngLibrary table;
    bool found = true;
    RK_PNG_FUNCTIONS(RK_FIND_FUNCTION)
    return found ? &table : nullptr;
  }();
  return opened;
}

bool WritePngTo(FILE* file, const CanvasImage& image) {
  const PngLibrary* lib = OpenPng();
  if (!lib) return false;
  png_structp png = lib->png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? lib->png_create_info_struct(png) : nullptr;
  if (!info) {
    lib->png_destroy_write_struct(&png, nullptr);
    return false;
  }
  std::vector<png_byte> row(static_cast<std::size_t>(image.width) * 3);
  // What png_jmpbuf does, through the opened library.
  if (setjmp(*lib->png_set_longjmp_fn(png, longjmp, sizeof(jmp_buf)))) {
    lib->png_destroy_write_struct(&png, &info);
    return false;
  }
  lib->png_init_io(png, file);
  lib->png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
                    static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_RGB,
                    PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  lib->png_write_info(png, info);
  for (std::int32_t y = 0; y < image.height; ++y) {
    for (std::int32_t x = 0; x < image.width; ++x) {
      const std::uint32_t pixel = image.pixels[static_cast<std::size_t>(y) * image.width + x];
      row[x * 3] = static_cast<png_byte>(pixel & 0xFF);
      row[x * 3 + 1] = static_cast<png_byte>((pixel >> 8) & 0xFF);
      row[x * 3 + 2] = static_cast<png_byte>((pixel >> 16) & 0xFF);
    }
    lib->png_write_row(png, row.data());
  }
  lib->png_write_end(png, nullptr);
  lib->png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

CanvasImage Thumbnail(const CanvasImage& image) {
  const std::int32_t side = std::max(image.width, image.height);
  if (side <= kThumbnailSide) return image;
  CanvasImage small;
  small.width = std::max<std::int32_t>(
      1, static_cast<std::int32_t>(std::int64_t{image.width} * kThumbnailSide / side));
  small.height = std::max<std::int32_t>(
      1, static_cast<std::int32_t>(std::int64_t{image.height} * kThumbnailSide / side));
  small.pixels.resize(static_cast<std::size_t>(small.width) * small.height);
  for (std::int32_t y = 0; y < small.height; ++y) {
    const std::int64_t source_y = std::int64_t{y} * image.height / small.height;
    for (std::int32_t x = 0; x < small.width; ++x) {
      const std::int64_t source_x = std::int64_t{x} * image.width / small.width;
      small.pixels[static_cast<std::size_t>(y) * small.width + x] =
          image.pixels[static_cast<std::size_t>(source_y * image.width + source_x)];
    }
  }
  return small;
}

CanvasImage ContactSheet(const std::vector<CanvasImage>& images) {
  constexpr std::int32_t kGap = 4;
  constexpr std::uint32_t kSheetGrey = 0x808080;
  const std::size_t count = std::min(images.size(), kMaxContactSheetImages);
  // Every row as wide as its images side by side, as high as its highest.
  std::vector<std::int32_t> row_heights((count + kContactSheetColumns - 1) / kContactSheetColumns);
  CanvasImage sheet;
  for (std::size_t row = 0; row < row_heights.size(); ++row) {
    std::int32_t width = kGap;
    for (std::size_t i = row * kContactSheetColumns;
         i < std::min(count, (row + 1) * kContactSheetColumns); ++i) {
      width += images[i].width + kGap;
      row_heights[row] = std::max(row_heights[row], images[i].height);
    }
    sheet.width = std::max(sheet.width, width);
    sheet.height += row_heights[row] + kGap;
  }
  sheet.width = std::max(sheet.width, kGap);
  sheet.height += kGap;
  sheet.pixels.assign(static_cast<std::size_t>(sheet.width) * sheet.height, kSheetGrey);
  std::int32_t top = kGap;
  for (std::size_t row = 0; row < row_heights.size(); ++row) {
    std::int32_t left = kGap;
    for (std::size_t i = row * kContactSheetColumns;
         i < std::min(count, (row + 1) * kContactSheetColumns); ++i) {
      const CanvasImage& image = images[i];
      for (std::int32_t y = 0; y < image.height; ++y) {
        std::copy_n(
            image.pixels.begin() + static_cast<std::ptrdiff_t>(y) * image.width, image.width,
            sheet.pixels.begin() + static_cast<std::ptrdiff_t>(y + top) * sheet.width + left);
      }
      left += image.width + kGap;
    }
    top += row_heights[row] + kGap;
  }
  return sheet;
}

}  // namespace rk::tools
