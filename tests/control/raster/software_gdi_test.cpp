#include "control/raster/software_gdi.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/control/raster/raster_cases.h"

namespace rk::control {
namespace {

using namespace test_support;  // the pictures' legend and the shared cases
using test_support::Picture;

class SoftwareGdiTest : public ::testing::Test {
 protected:
  // A new memory context holding a bitmap painted as `rows`; monochrome pictures use W and B only.
  HDC Draw(const Picture& rows, bool monochrome = false, HBITMAP* bitmap_out = nullptr) {
    return DrawPicture(gdi_, rows, monochrome, bitmap_out);
  }
  Picture Read(HDC dc) const { return ReadPicture(gdi_, dc); }

  SoftwareGdi gdi_;
};

class BlitTable : public SoftwareGdiTest, public ::testing::WithParamInterface<BlitCase> {};

TEST_P(BlitTable, ProducesThePicture) { test_support::ExpectBlitCase(gdi_, GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Rops, BlitTable,
    ::testing::ValuesIn(test_support::BlitCases()),
    [](const ::testing::TestParamInfo<BlitCase>& test_info) {
      return std::string(test_info.param.name);
    });

// Wide rows go through the vectorised blocks, single pixels through the plain loop: both must
// agree for every format pair and operation.
TEST_F(SoftwareGdiTest, WideBlitsMatchPixelByPixelBlits) {
  const Picture colour_source = {"RGUYMCWBoRRGUYMCWBoR"};
  const Picture mono_source = {"WWBWBBWBWWWBBWBWBBWW"};
  const Picture colour_dest = {".YMCWRGUBoYYMCWRGUBoY."};
  const Picture mono_dest = {"BWBBWWBWWBBBWWBWWBWBWB"};
  const auto width = static_cast<std::int32_t>(colour_source[0].size());
  for (const bool source_mono : {false, true}) {
    for (const bool dest_mono : {false, true}) {
      for (const std::uint32_t rop : {SRCCOPY, SRCAND, SRCERASE, SRCPAINT}) {
        SCOPED_TRACE(::testing::Message() << "source mono " << source_mono << ", destination mono "
                                          << dest_mono << ", rop " << std::hex << rop);
        const HDC source = Draw(source_mono ? mono_source : colour_source, source_mono);
        const HDC wide = Draw(dest_mono ? mono_dest : colour_dest, dest_mono);
        const HDC narrow = Draw(dest_mono ? mono_dest : colour_dest, dest_mono);
        gdi_.SetBkColor(source, kRed);
        for (const HDC dest : {wide, narrow}) {
          gdi_.SetBkColor(dest, kMagenta);
          gdi_.SetTextColor(dest, kGreen);
        }
        EXPECT_TRUE(gdi_.BitBlt(wide, 1, 0, width, 1, source, 0, 0, rop));
        for (std::int32_t x = 0; x < width; ++x) {
          EXPECT_TRUE(gdi_.BitBlt(narrow, 1 + x, 0, 1, 1, source, x, 0, rop));
        }
        EXPECT_EQ(Read(wide), Read(narrow));
      }
    }
  }
}

TEST_F(SoftwareGdiTest, CompositorRecipeOnDrawnPictures) { ExpectCompositorRecipe(gdi_); }

TEST_F(SoftwareGdiTest, CompositorRecipeDrawsOpaquePixelsAndKeepsTheCanvasUnderTransparentOnes) {
  // Frame pixels: transparent, opaque white, opaque black, opaque orange.
  const DecodedImage frame{
      4, 1, {0x00FFFFFF, kOpaque | kWhite, kOpaque | kBlack, kOpaque | kOrange}};
  const HDC surface = Draw({"...."});
  const auto render_over = [&](COLORREF background) {
    gdi_.SetBkColor(surface, background);
    gdi_.FillBox(surface, 0, 0, 3, 0, background);
    gdi_.DrawImage(surface, frame, 0, 0);
  };
  const HDC picture5 = Draw({"...."});
  const HDC picture2 = Draw({"...."});
  const HDC picture6 = Draw({"...."});
  const HDC canvas = Draw({"tttt"});
  const std::size_t contexts = gdi_.LiveContexts();
  const std::size_t bitmaps = gdi_.LiveBitmaps();
  Gdi& gdi = gdi_;

  render_over(kWhite);
  MakeMask(gdi, surface, picture5, 4, 1);
  EXPECT_EQ(Read(picture5), Picture{"WWBB"});

  render_over(kBlack);
  MakeMask(gdi, surface, picture2, 4, 1);
  EXPECT_EQ(Read(picture2), Picture{"WBWB"});

  EXPECT_TRUE(gdi.BitBlt(picture5, 0, 0, 4, 1, picture2, 0, 0, SRCAND));
  EXPECT_EQ(Read(picture5), Picture{"WBBB"});

  EXPECT_TRUE(gdi.BitBlt(picture6, 0, 0, 4, 1, picture5, 0, 0, SRCCOPY));
  EXPECT_TRUE(gdi.BitBlt(picture6, 0, 0, 4, 1, surface, 0, 0, SRCERASE));
  EXPECT_EQ(Read(picture6), Picture{"BWBo"});

  EXPECT_TRUE(gdi.BitBlt(canvas, 0, 0, 4, 1, picture5, 0, 0, SRCAND));
  EXPECT_TRUE(gdi.BitBlt(canvas, 0, 0, 4, 1, picture6, 0, 0, SRCPAINT));
  EXPECT_EQ(Read(canvas), Picture{"tWBo"});

  EXPECT_EQ(gdi_.LiveContexts(), contexts);
  EXPECT_EQ(gdi_.LiveBitmaps(), bitmaps);
}

TEST_F(SoftwareGdiTest, SelectDeleteCyclesLeaveNothingAlive) {
  for (int round = 0; round < 3; ++round) {
    const HDC dc = gdi_.CreateCompatibleDC(0);
    const HBITMAP bitmap = gdi_.CreateCompatibleBitmap(dc, 8, 8);
    ASSERT_NE(bitmap, 0u);
    EXPECT_EQ(gdi_.LiveContexts(), 1u);
    EXPECT_EQ(gdi_.LiveBitmaps(), 1u);
    const HGDIOBJ stock = gdi_.SelectObject(dc, bitmap);
    ASSERT_NE(stock, 0u);
    EXPECT_FALSE(gdi_.DeleteObject(bitmap)) << "still selected";
    EXPECT_EQ(gdi_.SelectObject(dc, stock), bitmap);
    EXPECT_TRUE(gdi_.DeleteObject(bitmap));
    EXPECT_TRUE(gdi_.DeleteDC(dc));
    EXPECT_EQ(gdi_.LiveContexts(), 0u);
    EXPECT_EQ(gdi_.LiveBitmaps(), 0u);
  }
}

TEST_F(SoftwareGdiTest, ABitmapIsSelectedIntoOneContextAtATime) {
  const HDC first = gdi_.CreateCompatibleDC(0);
  const HDC second = gdi_.CreateCompatibleDC(first);
  const HBITMAP bitmap = gdi_.CreateColourBitmap(2, 2, kRed);
  const HGDIOBJ first_stock = gdi_.SelectObject(first, bitmap);
  ASSERT_NE(first_stock, 0u);
  EXPECT_EQ(gdi_.SelectObject(second, bitmap), 0u);
  EXPECT_EQ(gdi_.SelectObject(second, first_stock), 0u) << "a context's own bitmap stays with it";

  // Deleting the context lets go of the bitmap, which lives on.
  EXPECT_TRUE(gdi_.DeleteDC(first));
  EXPECT_EQ(gdi_.LiveBitmaps(), 1u);
  const HGDIOBJ second_stock = gdi_.SelectObject(second, bitmap);
  ASSERT_NE(second_stock, 0u);
  EXPECT_EQ(gdi_.GetPixel(second, 1, 1), kRed);
  EXPECT_EQ(gdi_.SelectObject(second, second_stock), bitmap);
  EXPECT_TRUE(gdi_.DeleteObject(bitmap));
  EXPECT_TRUE(gdi_.DeleteDC(second));
  EXPECT_EQ(gdi_.LiveContexts(), 0u);
  EXPECT_EQ(gdi_.LiveBitmaps(), 0u);
}

TEST_F(SoftwareGdiTest, StaleAndMistakenHandlesFail) {
  HBITMAP bitmap = 0;
  const HDC dc = Draw({"RG"}, false, &bitmap);
  const HDC other = Draw({"UY"});
  EXPECT_EQ(gdi_.SelectObject(dc, gdi_.CreateColourBitmap(1, 1, kBlack)), bitmap);
  EXPECT_FALSE(gdi_.DeleteObject(dc)) << "a context is not a bitmap";
  EXPECT_EQ(gdi_.SelectObject(dc, other), 0u);
  EXPECT_TRUE(gdi_.DeleteObject(bitmap));
  EXPECT_TRUE(gdi_.DeleteDC(dc));

  EXPECT_EQ(gdi_.CreateCompatibleDC(dc), 0u);
  EXPECT_EQ(gdi_.CreateCompatibleBitmap(dc, 1, 1), 0u);
  EXPECT_EQ(gdi_.SelectObject(dc, bitmap), 0u);
  EXPECT_EQ(gdi_.SelectObject(other, bitmap), 0u);
  EXPECT_EQ(gdi_.SetBkColor(dc, kRed), CLR_INVALID);
  EXPECT_EQ(gdi_.SetTextColor(dc, kRed), CLR_INVALID);
  EXPECT_EQ(gdi_.GetBkColor(dc), CLR_INVALID);
  EXPECT_FALSE(gdi_.BitBlt(dc, 0, 0, 1, 1, other, 0, 0, SRCCOPY));
  EXPECT_FALSE(gdi_.BitBlt(other, 0, 0, 1, 1, dc, 0, 0, SRCCOPY));
  EXPECT_FALSE(gdi_.DeleteObject(bitmap));
  EXPECT_FALSE(gdi_.DeleteDC(dc));
  EXPECT_FALSE(gdi_.FillBox(dc, 0, 0, 1, 1, kRed));
  EXPECT_EQ(gdi_.GetPixel(dc, 0, 0), CLR_INVALID);
  EXPECT_EQ(gdi_.ColourPixels(dc), nullptr);
  EXPECT_EQ(Read(other), Picture{"UY"});

  // New objects never take an old number.
  const HDC next_dc = gdi_.CreateCompatibleDC(0);
  const HBITMAP next_bitmap = gdi_.CreateColourBitmap(1, 1, kBlack);
  for (const std::uintptr_t stale : {dc, bitmap}) {
    EXPECT_NE(next_dc, stale);
    EXPECT_NE(next_bitmap, stale);
  }
}

TEST_F(SoftwareGdiTest, CompatibleBitmapsTakeTheFormatOfTheSelectedOne) {
  const HDC memory = gdi_.CreateCompatibleDC(0);
  EXPECT_EQ(gdi_.BitmapWidth(memory), 1);
  EXPECT_EQ(gdi_.BitmapHeight(memory), 1);
  EXPECT_EQ(gdi_.ColourPixels(memory), nullptr);
  EXPECT_EQ(gdi_.GetBkColor(memory), kWhite);
  EXPECT_EQ(gdi_.GetTextColor(memory), kBlack);
  EXPECT_EQ(gdi_.SetBkColor(memory, kRed), kWhite);
  EXPECT_EQ(gdi_.SetBkColor(memory, kGreen), kRed);
  EXPECT_EQ(gdi_.SetTextColor(memory, kBlue), kBlack);
  EXPECT_EQ(gdi_.GetTextColor(memory), kBlue);

  const HDC colour = Draw({"RGU", "YMC"});
  for (const HDC dc : {memory, colour}) {
    const HDC target = gdi_.CreateCompatibleDC(0);
    const HBITMAP bitmap = gdi_.CreateCompatibleBitmap(dc, 2, 1);
    ASSERT_NE(gdi_.SelectObject(target, bitmap), 0u);
    EXPECT_EQ(gdi_.ColourPixels(target) == nullptr, dc == memory);
    EXPECT_EQ(Read(target), Picture{"BB"});
  }
  const std::uint32_t* pixels = gdi_.ColourPixels(colour);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(pixels[1 * 3 + 2], kCyan) << "rows top first";

  const std::int32_t side = 8 * 1024;
  ASSERT_EQ(static_cast<std::int64_t>(side) * side, kMaxPicturePixels);
  EXPECT_EQ(gdi_.CreateCompatibleBitmap(colour, 0, 1), 0u);
  EXPECT_EQ(gdi_.CreateCompatibleBitmap(colour, 1, -1), 0u);
  EXPECT_EQ(gdi_.CreateCompatibleBitmap(colour, side + 1, side), 0u);
  EXPECT_EQ(gdi_.CreateCompatibleBitmap(colour, kMax, kMax), 0u);
  EXPECT_EQ(gdi_.CreateColourBitmap(side, side + 1, kBlack), 0u);
  EXPECT_EQ(gdi_.CreateCompatibleDC(0x7), 0u);
}

TEST_F(SoftwareGdiTest, SurfaceDrawingIsClipped) {
  const HDC dc = Draw({"....", "....", "...."});
  EXPECT_TRUE(gdi_.FillBox(dc, 5, -1, 2, 0, kRed));  // corners in either order
  EXPECT_TRUE(gdi_.FillBox(dc, 0, 2, 0, 2, kGreen));
  EXPECT_TRUE(gdi_.FillBox(dc, 9, 9, 12, 12, kBlue));
  EXPECT_EQ(Read(dc), (Picture{"..RR", "....", "G..."}));

  // Opaque R . G / U Y . where . is transparent.
  const DecodedImage image{3,
                        2,
                        {kOpaque | kRed, kWhite, kOpaque | kGreen,  //
                         kOpaque | kBlue, kOpaque | kYellow, kBlack}};
  EXPECT_TRUE(gdi_.DrawImage(dc, image, 2, 1));
  EXPECT_TRUE(gdi_.DrawImage(dc, image, -1, -1));
  EXPECT_EQ(Read(dc), (Picture{"Y.RR", "..R.", "G.UY"}));

  EXPECT_FALSE(gdi_.SetPixel(dc, 4, 0, kRed));
  EXPECT_FALSE(gdi_.SetPixel(dc, 0, -1, kRed));
  EXPECT_EQ(gdi_.GetPixel(dc, -1, 0), CLR_INVALID);
  EXPECT_EQ(gdi_.GetPixel(dc, 0, 3), CLR_INVALID);
}

// A bitmap that shows exactly a picture of its size keeps no pixels of its own; every read and
// every drawing into it must behave as if the picture had been painted over the colour.
TEST_F(SoftwareGdiTest, PictureOverBackColourReadsAndDrawsLikePaintedPixels) {
  // Opaque R and G, transparent in between.
  const auto image = std::make_shared<const DecodedImage>(
      DecodedImage{3, 1, {kOpaque | kRed, kYellow, kOpaque | kGreen}});
  const HDC view = Draw({"..."});
  ASSERT_TRUE(gdi_.FillAndDrawImage(view, kBlue, image));
  EXPECT_EQ(Read(view), Picture{"RUG"});

  const HDC colour = Draw({"WWWWW"});
  EXPECT_TRUE(gdi_.BitBlt(colour, 1, 0, 3, 1, view, 0, 0, SRCPAINT));
  EXPECT_EQ(Read(colour), Picture{"WWWWW"});
  EXPECT_TRUE(gdi_.BitBlt(colour, 1, 0, 3, 1, view, 0, 0, SRCCOPY));
  EXPECT_EQ(Read(colour), Picture{"WRUGW"});

  const HDC mono = Draw({"WWW"}, true);
  gdi_.SetBkColor(view, kBlue);  // the key colour of a colour-to-monochrome copy
  EXPECT_TRUE(gdi_.BitBlt(mono, 0, 0, 3, 1, view, 0, 0, SRCCOPY));
  EXPECT_EQ(Read(mono), Picture{"BWB"});

  ASSERT_TRUE(gdi_.FillAndDrawImage(view, kBlack, image));  // a new back colour costs nothing
  EXPECT_EQ(Read(view), Picture{"RBG"});
  EXPECT_TRUE(gdi_.SetPixel(view, 0, 0, kCyan));  // drawing into it keeps the rest
  EXPECT_EQ(Read(view), Picture{"CBG"});
  EXPECT_TRUE(gdi_.BitBlt(view, 1, 0, 2, 1, view, 0, 0, SRCCOPY));  // within itself
  EXPECT_EQ(Read(view), Picture{"CCB"});
  EXPECT_EQ(gdi_.ColourPixels(view)[2], kBlack);
}

// A large bitmap stores only the rows drawn into; every other row reads as it was, and reading,
// filling and resizing it store nothing more.
TEST_F(SoftwareGdiTest, ABitmapStoresOnlyTheRowsDrawnInto) {
  const HDC source = Draw({"RG", "YM"});
  const std::size_t before = gdi_.StoredPixels();
  constexpr std::int32_t kSide = 4096;
  const HDC big = gdi_.CreateCompatibleDC(0);
  const HBITMAP bitmap = gdi_.CreateColourBitmap(kSide, kSide, kBlue);
  ASSERT_NE(gdi_.SelectObject(big, bitmap), 0u);
  EXPECT_EQ(gdi_.StoredPixels(), before);

  EXPECT_TRUE(gdi_.BitBlt(big, 10, 100, 2, 2, source, 0, 0, SRCCOPY));
  EXPECT_EQ(gdi_.StoredPixels(), before + 2 * kSide);
  const HDC window = Draw({"...", "...", "...", "..."});
  EXPECT_TRUE(gdi_.BitBlt(window, 0, 0, 3, 4, big, 9, 99, SRCCOPY));  // rows stored and not
  EXPECT_EQ(Read(window), (Picture{"UUU", "URG", "UYM", "UUU"}));
  EXPECT_TRUE(gdi_.BitBlt(window, 0, 0, 3, 4, big, 10, 101, SRCPAINT));
  EXPECT_EQ(Read(window), (Picture{"WMU", "UMC", "UWM", "UUU"}));
  EXPECT_EQ(gdi_.GetPixel(big, kSide - 1, kSide - 1), kBlue);
  EXPECT_EQ(gdi_.StoredPixels(), before + 2 * kSide + 12);

  // Drawn back into all of it, it stores nothing again; a resize to the same colour neither.
  EXPECT_TRUE(gdi_.FillBox(big, 0, 0, kSide - 1, kSide - 1, kGreen));
  EXPECT_EQ(gdi_.StoredPixels(), before + 12);
  EXPECT_EQ(gdi_.GetPixel(big, 10, 100), kGreen);
  EXPECT_TRUE(gdi_.ResizeBitmap(bitmap, 2 * kSide, kSide / 2, kGreen));
  EXPECT_EQ(gdi_.StoredPixels(), before + 12);
  EXPECT_EQ(gdi_.GetPixel(big, 2 * kSide - 1, 0), kGreen);
  EXPECT_TRUE(gdi_.FillBox(big, 5, 7, 6, 8, kRed));
  EXPECT_EQ(gdi_.StoredPixels(), before + 12 + 2 * 2 * kSide);
  EXPECT_EQ(gdi_.GetPixel(big, 6, 8), kRed);
  EXPECT_EQ(gdi_.GetPixel(big, 7, 8), kGreen);

  // Once every row is stored it is a plain bitmap.
  const HDC small = gdi_.CreateCompatibleDC(0);
  ASSERT_NE(gdi_.SelectObject(small, gdi_.CreateColourBitmap(2, 2, kBlue)), 0u);
  EXPECT_TRUE(gdi_.SetPixel(small, 1, 0, kRed));
  EXPECT_TRUE(gdi_.SetPixel(small, 0, 1, kGreen));
  EXPECT_EQ(Read(small), (Picture{"UR", "GU"}));
  EXPECT_EQ(gdi_.ColourPixels(small)[3], kBlue);
}

TEST_F(SoftwareGdiTest, ResizeKeepsTheCommonAreaAndFillsTheRest) {
  HBITMAP bitmap = 0;
  const HDC dc = Draw({"RGU", "YMC"}, false, &bitmap);
  EXPECT_TRUE(gdi_.ResizeBitmap(bitmap, 2, 3, kBlue));
  EXPECT_EQ(Read(dc), (Picture{"RG", "YM", "UU"}));
  EXPECT_TRUE(gdi_.ResizeBitmap(bitmap, 4, 1, kWhite));
  EXPECT_EQ(Read(dc), Picture{"RGWW"});
  EXPECT_FALSE(gdi_.ResizeBitmap(bitmap, 0, 1, kWhite));
  EXPECT_FALSE(gdi_.ResizeBitmap(dc, 1, 1, kWhite));
  EXPECT_EQ(Read(dc), Picture{"RGWW"});
}

}  // namespace
}  // namespace rk::control
