// Finds one of the expected canvas frames, pixel for pixel, anywhere on a screenshot: the on-screen
// test of rkhost.exe takes the screen of a virtual display with xwd and the frames the Linux
// control renders for the same GIF with rkplay. Where the window lands and which frame it shows at
// that moment do not matter; that the canvas shows one of them exactly does.
//
//   screen_frame_match SHOT.xwd FRAME.png...
// Prints the frame and where it was found and exits 0; exits 1 when none is on the screen, 2 when
// a file cannot be read.
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

// Pixels 0x00RRGGBB, row by row from the top.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t at(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
};

std::optional<Image> ReadPng(const std::string& path) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return std::nullopt;
  png.format = PNG_FORMAT_RGB;
  std::vector<png_byte> bytes(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, bytes.data(), 0, nullptr)) return std::nullopt;
  Image image{static_cast<int>(png.width), static_cast<int>(png.height), {}};
  for (std::size_t i = 0; i + 2 < bytes.size(); i += 3) {
    image.pixels.push_back(std::uint32_t{bytes[i]} << 16 | std::uint32_t{bytes[i + 1]} << 8 |
                           bytes[i + 2]);
  }
  return image;
}

// An X window dump as xwd writes it:
//   header, 25 big-endian u32: 0 header size (the window name follows the 100 fixed bytes)
//     2 pixmap format (2 = ZPixmap)   4 width   5 height   7 byte order (0 = LSB first)
//     11 bits per pixel   12 bytes per line   14 red mask   15 green mask   16 blue mask
//     19 colour map entries that follow (12 bytes each)
//   then the colour map, then the rows from the top.
constexpr std::size_t kXwdFields = 25;
constexpr std::uint32_t kZPixmap = 2;
constexpr std::size_t kXwdColourSize = 12;

std::uint32_t BigEndian32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
         std::uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
}

// The channel of `value` under `mask`, as 8 bits.
std::uint32_t Channel(std::uint32_t value, std::uint32_t mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while ((mask >> shift & 1) == 0) ++shift;
  const std::uint32_t channel = (value & mask) >> shift;
  const std::uint32_t maximum = mask >> shift;
  return maximum == 255 ? channel : channel * 255 / maximum;
}

std::optional<Image> ReadXwd(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  if (bytes.size() < kXwdFields * 4) return std::nullopt;
  std::uint32_t field[kXwdFields];
  for (std::size_t i = 0; i < kXwdFields; ++i) field[i] = BigEndian32(bytes, 4 * i);
  const std::uint32_t bits_per_pixel = field[11];
  if (field[2] != kZPixmap || (bits_per_pixel != 32 && bits_per_pixel != 24)) return std::nullopt;
  const std::size_t width = field[4], height = field[5], bytes_per_line = field[12];
  const std::size_t data = std::size_t{field[0]} + kXwdColourSize * field[19];
  if (width * bits_per_pixel / 8 > bytes_per_line || data > bytes.size() ||
      (bytes.size() - data) / bytes_per_line < height) {
    return std::nullopt;
  }
  const bool lsb_first = field[7] == 0;
  const std::size_t pixel_bytes = bits_per_pixel / 8;
  Image image{static_cast<int>(width), static_cast<int>(height), {}};
  image.pixels.reserve(width * height);
  for (std::size_t y = 0; y < height; ++y) {
    for (std::size_t x = 0; x < width; ++x) {
      const std::uint8_t* p = &bytes[data + y * bytes_per_line + x * pixel_bytes];
      std::uint32_t value = 0;
      for (std::size_t b = 0; b < pixel_bytes; ++b) {
        const std::size_t shift = 8 * (lsb_first ? b : pixel_bytes - 1 - b);
        value |= std::uint32_t{p[b]} << shift;
      }
      image.pixels.push_back(Channel(value, field[14]) << 16 | Channel(value, field[15]) << 8 |
                             Channel(value, field[16]));
    }
  }
  return image;
}

bool MatchesAt(const Image& screen, const Image& frame, int left, int top) {
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      if (screen.at(left + x, top + y) != frame.at(x, y)) return false;
    }
  }
  return true;
}

// A frame of one or two colours would be found in any plain area of the screen.
bool Distinctive(const Image& frame) {
  std::set<std::uint32_t> colours(frame.pixels.begin(), frame.pixels.end());
  return colours.size() >= 3;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s SHOT.xwd FRAME.png...\n", argv[0]);
    return 2;
  }
  const std::optional<Image> screen = ReadXwd(argv[1]);
  if (!screen) {
    std::fprintf(stderr, "%s: cannot read the screenshot %s\n", argv[0], argv[1]);
    return 2;
  }
  int compared = 0;
  for (int i = 2; i < argc; ++i) {
    const std::optional<Image> frame = ReadPng(argv[i]);
    if (!frame) {
      std::fprintf(stderr, "%s: cannot read the frame %s\n", argv[0], argv[i]);
      return 2;
    }
    if (!Distinctive(*frame) || frame->width > screen->width || frame->height > screen->height) {
      continue;
    }
    ++compared;
    for (int top = 0; top + frame->height <= screen->height; ++top) {
      for (int left = 0; left + frame->width <= screen->width; ++left) {
        if (MatchesAt(*screen, *frame, left, top)) {
          std::printf("%s on the screen at %d,%d\n", argv[i], left, top);
          return 0;
        }
      }
    }
  }
  std::printf("none of %d frames is on the screen\n", compared);
  return 1;
}
