#include <gtest/gtest.h>

#include <random>

#include "control/pictures/picture_decoders.h"

namespace rk::control {
namespace {

// A bitmap to write: `pixels` are palette indices (up to 8 bits per pixel) or 0xRRGGBB colours,
// row by row from the top.
struct Bitmap {
  int bits = 24;
  int width = 0;
  int height = 0;
  bool top_down = false;
  bool core_header = false;
  std::vector<std::uint32_t> palette = {};  // 0xRRGGBB
  std::vector<std::uint32_t> pixels = {};
  std::uint32_t compression = 0;
};

void Put(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::vector<std::uint8_t> Write(const Bitmap& bmp) {
  const int header_size = bmp.core_header ? 12 : 40;
  const int entry_size = bmp.core_header ? 3 : 4;
  const std::size_t stride = (std::size_t(bmp.width) * bmp.bits + 31) / 32 * 4;
  const std::uint32_t pixels_at = 14 + header_size + entry_size * bmp.palette.size();
  std::vector<std::uint8_t> out = {'B', 'M'};
  Put(out, pixels_at + stride * bmp.height, 4);
  Put(out, 0, 4);
  Put(out, pixels_at, 4);
  Put(out, header_size, 4);
  const int height = bmp.top_down ? -bmp.height : bmp.height;
  if (bmp.core_header) {
    Put(out, bmp.width, 2);
    Put(out, height, 2);
    Put(out, 1, 2);
    Put(out, bmp.bits, 2);
  } else {
    Put(out, bmp.width, 4);
    Put(out, static_cast<std::uint32_t>(height), 4);
    Put(out, 1, 2);
    Put(out, bmp.bits, 2);
    Put(out, bmp.compression, 4);
    out.insert(out.end(), 12, 0);  // image size, resolution
    Put(out, bmp.palette.size(), 4);
    Put(out, 0, 4);
  }
  for (std::uint32_t rgb : bmp.palette) Put(out, rgb, entry_size);  // B, G, R (, 0)
  for (int r = 0; r < bmp.height; ++r) {
    const int row = bmp.top_down ? r : bmp.height - 1 - r;
    std::vector<std::uint8_t> line(stride, 0);
    for (int x = 0; x < bmp.width; ++x) {
      const std::uint32_t p = bmp.pixels[std::size_t(row) * bmp.width + x];
      if (bmp.bits < 8) {
        const int shift = 8 - bmp.bits - (x * bmp.bits) % 8;
        line[x * bmp.bits / 8] |= static_cast<std::uint8_t>(p << shift);
      } else {
        for (int b = 0; b < bmp.bits / 8; ++b)
          line[x * bmp.bits / 8 + b] = (b < 3 ? p >> 8 * b : 0x5A) & 0xFF;
      }
    }
    out.insert(out.end(), line.begin(), line.end());
  }
  return out;
}

std::uint32_t Rgba(std::uint32_t rgb) {
  return kOpaque | (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF);
}

// What the decoder must show for `bmp` when only its first `file_rows` rows (in file order) are
// in the file; -1 for all.
std::vector<std::uint32_t> Expected(const Bitmap& bmp, int file_rows = -1) {
  std::vector<std::uint32_t> pixels(bmp.pixels.size());
  for (int r = 0; r < (file_rows < 0 ? bmp.height : file_rows); ++r) {
    const int row = bmp.top_down ? r : bmp.height - 1 - r;
    for (int x = 0; x < bmp.width; ++x) {
      const std::size_t i = std::size_t(row) * bmp.width + x;
      const std::uint32_t p = bmp.pixels[i];
      pixels[i] = bmp.bits > 8 ? Rgba(p) : p < bmp.palette.size() ? Rgba(bmp.palette[p]) : kOpaque;
    }
  }
  return pixels;
}

Bitmap Random(int bits, int width, int height, int colours = 0) {
  std::mt19937 random(bits * 1000 + width);
  Bitmap bmp{.bits = bits, .width = width, .height = height};
  const int most = bits <= 8 ? 1 << bits : 0;
  for (int i = 0; i < (colours ? colours : most); ++i) bmp.palette.push_back(random() & 0xFFFFFF);
  for (int i = 0; i < width * height; ++i) {
    bmp.pixels.push_back(bits <= 8 ? random() % most : random() & 0xFFFFFF);
  }
  return bmp;
}

struct Case {
  const char* name;
  Bitmap bmp;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class BmpDecodes : public ::testing::TestWithParam<Case> {};

TEST_P(BmpDecodes, EveryPixel) {
  const Bitmap& bmp = GetParam().bmp;
  const DecodeResult result = DecodeBmp(Write(bmp));
  ASSERT_EQ(result.status, DecodeStatus::kOk);
  EXPECT_EQ(result.image.Width(), bmp.width);
  EXPECT_EQ(result.image.Height(), bmp.height);
  EXPECT_EQ(result.image.AllPixels(), Expected(bmp));
}

Bitmap TopDown(Bitmap bmp) {
  bmp.top_down = true;
  return bmp;
}
Bitmap Core(Bitmap bmp) {
  bmp.core_header = true;
  return bmp;
}

INSTANTIATE_TEST_SUITE_P(Formats, BmpDecodes,
                         ::testing::Values(Case{"Bits1", Random(1, 37, 5)},
                                           Case{"Bits4", Random(4, 9, 4)},
                                           Case{"Bits8", Random(8, 7, 3)},
                                           Case{"Bits24", Random(24, 5, 6)},
                                           Case{"Bits32", Random(32, 3, 3)},
                                           Case{"Bits8TopDown", TopDown(Random(8, 6, 5))},
                                           Case{"Bits24TopDown", TopDown(Random(24, 7, 2))},
                                           Case{"IndicesPastShortPalette", Random(4, 8, 8, 5)},
                                           Case{"CoreHeaderBits8", Core(Random(8, 5, 5))},
                                           Case{"CoreHeaderBits24", Core(Random(24, 3, 7))}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(BmpDecoder, TruncatedFileKeepsTheRowsItHas) {
  for (const Bitmap& bmp : {Random(24, 10, 8), TopDown(Random(8, 10, 8))}) {
    std::vector<std::uint8_t> file = Write(bmp);
    const std::size_t stride = bmp.bits == 24 ? 32 : 12;
    file.resize(file.size() - 5 * stride + 3);  // 3 rows whole, the 4th cut short
    const DecodeResult result = DecodeBmp(file);
    ASSERT_EQ(result.status, DecodeStatus::kOk);
    EXPECT_EQ(result.image.AllPixels(), Expected(bmp, 3));
  }
}

TEST(BmpDecoder, RefusesWhatItCannotShow) {
  auto with = [](auto change) {
    Bitmap bmp = Random(8, 4, 4);
    change(bmp);
    return Write(bmp);
  };
  const std::vector<std::uint8_t> plain = with([](Bitmap&) {});
  std::vector<std::uint8_t> huge = plain;
  huge[18] = huge[22] = 0;  // width and height of 65536
  huge[20] = huge[24] = 1;
  const struct {
    const char* name;
    std::vector<std::uint8_t> file;
    DecodeStatus want;
  } cases[] = {
      {"Empty", {}, DecodeStatus::kNotRecognised},
      {"NotABitmap", {'P', 'K', 3, 4}, DecodeStatus::kNotRecognised},
      {"HeaderCut",
       {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0},
       DecodeStatus::kMalformed},
      {"InfoHeaderCut", {plain.begin(), plain.begin() + 40}, DecodeStatus::kMalformed},
      {"Compressed", with([](Bitmap& b) { b.compression = 1; }), DecodeStatus::kMalformed},
      {"Bits16", with([](Bitmap& b) { b.bits = 16; }), DecodeStatus::kMalformed},
      {"ZeroWidth", with([](Bitmap& b) { b.width = 0; }), DecodeStatus::kMalformed},
      {"PaletteCut", {plain.begin(), plain.begin() + 60}, DecodeStatus::kMalformed},
      {"TooLarge", huge, DecodeStatus::kTooLarge},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const DecodeResult result = DecodeBmp(c.file);
    EXPECT_EQ(result.status, c.want);
    EXPECT_TRUE(result.image.AllPixels().empty());
  }
}

}  // namespace
}  // namespace rk::control
