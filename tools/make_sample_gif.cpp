// Writes the bundled sample: a small looping animation that shows what the control does: a
// scene drawn once (kept), a ball that bounces across it with "restore to previous", opaque
// white and black pixels, and a sign that is "restored to background" before the loop starts
// again.
//
// Image data is stored without real compression: every pixel is one literal code and a clear
// code comes before the code table would grow, which any GIF decoder reads.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 96;
constexpr int kHeight = 64;
constexpr std::uint8_t kTransparent = 0;
enum Colour : std::uint8_t { kKey, kWhite, kBlack, kRed, kOrange, kSun, kGrass, kSky, kBlue };
constexpr std::uint8_t kPalette[16][3] = {
    {255, 0, 255}, {255, 255, 255}, {0, 0, 0},     {220, 40, 40}, {250, 150, 40}, {250, 220, 60},
    {70, 170, 70}, {130, 190, 240}, {40, 70, 200}, {0, 0, 0},     {0, 0, 0},      {0, 0, 0},
    {0, 0, 0},     {0, 0, 0},       {0, 0, 0},     {0, 0, 0}};

struct Image {
  int left, top, width, height;
  std::vector<std::uint8_t> pixels;
  std::uint8_t& at(int x, int y) { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

Image Blank(int left, int top, int width, int height, std::uint8_t fill) {
  return {left, top, width, height,
          std::vector<std::uint8_t>(static_cast<std::size_t>(width * height), fill)};
}

void Put16(std::vector<std::uint8_t>& out, int value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// Literal codes of 5 bits for a 4-bit palette: clear 16, end 17, and a clear every 14 pixels
// keeps the decoder's table below the size where its code width would grow.
void AppendImageData(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& pixels) {
  constexpr int kMinCodeSize = 4, kClear = 16, kEnd = 17, kCodeBits = 5, kRun = 14;
  std::vector<std::uint8_t> packed;
  std::uint32_t buffer = 0;
  int bits = 0;
  const auto emit = [&](int code) {
    buffer |= static_cast<std::uint32_t>(code) << bits;
    bits += kCodeBits;
    while (bits >= 8) {
      packed.push_back(static_cast<std::uint8_t>(buffer & 0xFF));
      buffer >>= 8;
      bits -= 8;
    }
  };
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    if (i % kRun == 0) emit(kClear);
    emit(pixels[i]);
  }
  emit(kEnd);
  if (bits > 0) packed.push_back(static_cast<std::uint8_t>(buffer & 0xFF));
  out.push_back(kMinCodeSize);
  for (std::size_t i = 0; i < packed.size(); i += 255) {
    const std::size_t n = std::min<std::size_t>(255, packed.size() - i);
    out.push_back(static_cast<std::uint8_t>(n));
    out.insert(out.end(), packed.begin() + static_cast<std::ptrdiff_t>(i),
               packed.begin() + static_cast<std::ptrdiff_t>(i + n));
  }
  out.push_back(0);
}

void AppendFrame(std::vector<std::uint8_t>& out, const Image& image, int disposal,
                 int delay_centiseconds, bool transparent) {
  out.insert(out.end(), {0x21, 0xF9, 0x04});
  out.push_back(static_cast<std::uint8_t>((disposal << 2) | (transparent ? 1 : 0)));
  Put16(out, delay_centiseconds);
  out.push_back(kTransparent);
  out.push_back(0);
  out.push_back(0x2C);
  Put16(out, image.left);
  Put16(out, image.top);
  Put16(out, image.width);
  Put16(out, image.height);
  out.push_back(0);
  AppendImageData(out, image.pixels);
}

void Disc(Image& image, double cx, double cy, double r, std::uint8_t colour) {
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      if (std::hypot(x + 0.5 - cx, y + 0.5 - cy) <= r) image.at(x, y) = colour;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sample_gif OUT.gif\n");
    return 2;
  }
  std::vector<std::uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
  Put16(out, kWidth);
  Put16(out, kHeight);
  out.insert(out.end(), {0xF3, 0, 0});  // global table of 16 colours
  for (const auto& rgb : kPalette) out.insert(out.end(), rgb, rgb + 3);
  // Loop for ever.
  const std::string loop = "NETSCAPE2.0";
  out.insert(out.end(), {0x21, 0xFF, 0x0B});
  out.insert(out.end(), loop.begin(), loop.end());
  out.insert(out.end(), {0x03, 0x01, 0x00, 0x00, 0x00});

  Image scene = Blank(0, 0, kWidth, kHeight, kSky);
  for (int y = 44; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) scene.at(x, y) = kGrass;
  }
  Disc(scene, 80, 12, 8, kSun);
  AppendFrame(out, scene, 1, 30, false);

  // The ball bounces across the scene; each position is taken back before the next one.
  for (int step = 0; step < 7; ++step) {
    const int x = 4 + step * 12;
    const int y = 28 - static_cast<int>(20 * std::sin(step * 3.14159 / 6));
    Image ball = Blank(x, y, 16, 16, kTransparent);
    Disc(ball, 8, 8, 7.5, kBlack);
    Disc(ball, 8, 8, 6.2, kRed);
    Disc(ball, 6, 6, 2, kWhite);
    AppendFrame(out, ball, 3, 12, true);
  }

  // A chequered flag: opaque white and black pixels, kept on the scene.
  Image flag = Blank(6, 4, 12, 8, kBlack);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 12; ++x) flag.at(x, y) = ((x / 3 + y / 4) % 2) ? kWhite : kBlack;
  }
  AppendFrame(out, flag, 1, 40, false);

  // A sign with a transparent hole, restored to the canvas colour before the loop starts again.
  Image sign = Blank(30, 46, 36, 14, kBlue);
  for (int y = 4; y < 10; ++y) {
    for (int x = 6; x < 30; ++x)
      sign.at(x, y) = (x % 4 == 0) ? kTransparent : std::uint8_t{kOrange};
  }
  AppendFrame(out, sign, 2, 60, true);
  out.push_back(0x3B);

  FILE* file = std::fopen(argv[1], "wb");
  if (!file || std::fwrite(out.data(), 1, out.size(), file) != out.size() || std::fclose(file)) {
    std::fprintf(stderr, "make_sample_gif: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
