#include "control/platform/software_gdi.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace rk::control {
namespace {

// Bitmaps are drawn as rows of symbols. The eight colours with every channel 0 or FF are closed
// under the bitwise raster operations, so every expected result can be drawn too.
using Picture = std::vector<std::string>;

constexpr COLORREF kRed = 0x000000FF;
constexpr COLORREF kGreen = 0x0000FF00;
constexpr COLORREF kBlue = 0x00FF0000;
constexpr COLORREF kYellow = 0x0000FFFF;
constexpr COLORREF kMagenta = 0x00FF00FF;
constexpr COLORREF kCyan = 0x00FFFF00;
constexpr COLORREF kOrange = 0x0000A5FF;  // channels neither 0 nor FF
constexpr COLORREF kTeal = 0x00808000;
constexpr COLORREF kCanary = 0x00C0FFEE;  // only where nothing may be written

struct Symbol {
  char symbol;
  COLORREF colour;
};
constexpr Symbol kLegend[] = {
    {'W', kWhite},   {'B', kBlack}, {'R', kRed},    {'G', kGreen}, {'U', kBlue},   {'Y', kYellow},
    {'M', kMagenta}, {'C', kCyan},  {'o', kOrange}, {'t', kTeal},  {'.', kCanary},
};

COLORREF ColourOf(char symbol) {
  for (const Symbol& entry : kLegend) {
    if (entry.symbol == symbol) return entry.colour;
  }
  ADD_FAILURE() << "no colour for '" << symbol << "'";
  return kCanary;
}

char SymbolOf(COLORREF colour) {
  for (const Symbol& entry : kLegend) {
    if (entry.colour == colour) return entry.symbol;
  }
  return '?';
}

class SoftwareGdiTest : public ::testing::Test {
 protected:
  // A new memory context holding a bitmap painted as `rows`; monochrome pictures use W and B only.
  HDC Draw(const Picture& rows, bool monochrome = false, HBITMAP* bitmap_out = nullptr) {
    const auto height = static_cast<std::int32_t>(rows.size());
    const auto width = static_cast<std::int32_t>(rows.at(0).size());
    const HDC dc = gdi_.CreateCompatibleDC(0);
    const HBITMAP bitmap = monochrome ? gdi_.CreateCompatibleBitmap(dc, width, height)
                                      : gdi_.CreateColourBitmap(width, height, kBlack);
    EXPECT_NE(gdi_.SelectObject(dc, bitmap), 0u);
    for (std::int32_t y = 0; y < height; ++y) {
      for (std::int32_t x = 0; x < width; ++x) gdi_.SetPixel(dc, x, y, ColourOf(rows[y][x]));
    }
    if (bitmap_out != nullptr) *bitmap_out = bitmap;
    return dc;
  }

  Picture Read(HDC dc) const {
    Picture rows(gdi_.BitmapHeight(dc), std::string(gdi_.BitmapWidth(dc), ' '));
    for (std::size_t y = 0; y < rows.size(); ++y) {
      for (std::size_t x = 0; x < rows[y].size(); ++x) {
        rows[y][x] =
            SymbolOf(gdi_.GetPixel(dc, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)));
      }
    }
    return rows;
  }

  SoftwareGdi gdi_;
};

struct Rect {
  std::int32_t x, y, width, height, source_x, source_y;
};

struct BlitCase {
  const char* name = "";
  Picture source = {};  // empty: the blit reads from the destination itself
  bool source_mono = false;
  Picture dest = {};
  bool dest_mono = false;
  std::uint32_t rop = SRCCOPY;
  COLORREF source_background = kWhite;
  COLORREF dest_background = kWhite;
  COLORREF dest_text = kBlack;
  Rect rect = {1, 1, 5, 1, 0, 0};
  Picture want = {};
  bool want_result = true;
};
void PrintTo(const BlitCase& c, std::ostream* os) { *os << c.name; }

class BlitTable : public SoftwareGdiTest, public ::testing::WithParamInterface<BlitCase> {};

TEST_P(BlitTable, ProducesThePicture) {
  const BlitCase& c = GetParam();
  const HDC dest = Draw(c.dest, c.dest_mono);
  const HDC source = c.source.empty() ? dest : Draw(c.source, c.source_mono);
  gdi_.SetBkColor(source, c.source_background);
  gdi_.SetBkColor(dest, c.dest_background);
  gdi_.SetTextColor(dest, c.dest_text);
  EXPECT_EQ(gdi_.BitBlt(dest, c.rect.x, c.rect.y, c.rect.width, c.rect.height, source,
                        c.rect.source_x, c.rect.source_y, c.rop),
            c.want_result);
  EXPECT_EQ(Read(dest), c.want);
}

// Bits of the colours, as BGR: R 001, G 010, Y 011, U 100, M 101, C 110, W 111.
const Picture kColourDest = {".......", ".RMCGY.", "......."};
const Picture kColourSource = {"YCWBo"};
// The middle four pixels are W B W B; the border shows any write past the rectangle.
const Picture kMonoDest = {"WBWBWB", "BWBWBW", "WBWBWB"};
const Picture kMonoSource = {"WWBB"};
const Picture kMaskSource = {"GBRR"};  // colour, for a monochrome destination
const Picture kColourDestForMono = {"......", ".YYCC.", "......"};
constexpr Rect kMiddleFour = {1, 1, 4, 1, 0, 0};
const Picture kClipSource = {"RGU", "YMC"};
const Picture kClipDest = {"....", "....", "...."};
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::uint32_t kUnsupportedRop = 0x00660046;  // SRCINVERT

INSTANTIATE_TEST_SUITE_P(
    Rops, BlitTable,
    ::testing::Values(
        // colour -> colour
        BlitCase{.name = "ColourCopy",
                 .source = kColourSource,
                 .dest = kColourDest,
                 .want = {".......", ".YCWBo.", "......."}},
        BlitCase{.name = "ColourAnd",
                 .source = kColourSource,
                 .dest = kColourDest,
                 .rop = SRCAND,
                 .want = {".......", ".RUCBo.", "......."}},
        BlitCase{.name = "ColourErase",
                 .source = kColourSource,
                 .dest = kColourDest,
                 .rop = SRCERASE,
                 .want = {".......", ".GGRBB.", "......."}},
        BlitCase{.name = "ColourPaint",
                 .source = kColourSource,
                 .dest = kColourDest,
                 .rop = SRCPAINT,
                 .want = {".......", ".YWWGY.", "......."}},
        BlitCase{.name = "ColourToColourIgnoresContextColours",
                 .source = kColourSource,
                 .dest = kColourDest,
                 .source_background = kYellow,
                 .dest_background = kGreen,
                 .dest_text = kBlue,
                 .want = {".......", ".YCWBo.", "......."}},
        // colour -> monochrome: the source context's background colour becomes 1
        BlitCase{.name = "ToMonoCopy",
                 .source = kMaskSource,
                 .dest = kMonoDest,
                 .dest_mono = true,
                 .source_background = kRed,
                 .rect = kMiddleFour,
                 .want = {"WBWBWB", "BBBWWW", "WBWBWB"}},
        BlitCase{.name = "ToMonoAnd",
                 .source = kMaskSource,
                 .dest = kMonoDest,
                 .dest_mono = true,
                 .rop = SRCAND,
                 .source_background = kRed,
                 .rect = kMiddleFour,
                 .want = {"WBWBWB", "BBBWBW", "WBWBWB"}},
        BlitCase{.name = "ToMonoErase",
                 .source = kMaskSource,
                 .dest = kMonoDest,
                 .dest_mono = true,
                 .rop = SRCERASE,
                 .source_background = kRed,
                 .rect = kMiddleFour,
                 .want = {"WBWBWB", "BBBBWW", "WBWBWB"}},
        BlitCase{.name = "ToMonoPaint",
                 .source = kMaskSource,
                 .dest = kMonoDest,
                 .dest_mono = true,
                 .rop = SRCPAINT,
                 .source_background = kRed,
                 .rect = kMiddleFour,
                 .want = {"WBWBWB", "BWBWWW", "WBWBWB"}},
        BlitCase{.name = "ToMonoUsesTheSourceBackgroundNotTheDestinations",
                 .source = kMaskSource,
                 .dest = kMonoDest,
                 .dest_mono = true,
                 .source_background = kWhite,
                 .dest_background = kRed,
                 .rect = kMiddleFour,
                 .want = {"WBWBWB", "BBBBBW", "WBWBWB"}},
        BlitCase{.name = "ToMonoBlackBackground",
                 .source = kMaskSource,
                 .dest = kMonoDest,
                 .dest_mono = true,
                 .source_background = kBlack,
                 .rect = kMiddleFour,
                 .want = {"WBWBWB", "BBWBBW", "WBWBWB"}},
        BlitCase{.name = "ToMonoGreenBackground",
                 .source = kMaskSource,
                 .dest = kMonoDest,
                 .dest_mono = true,
                 .source_background = kGreen,
                 .rect = kMiddleFour,
                 .want = {"WBWBWB", "BWBBBW", "WBWBWB"}},
        BlitCase{.name = "ToMonoComparesOnlyTheColourBits",
                 .source = kMaskSource,
                 .dest = kMonoDest,
                 .dest_mono = true,
                 .source_background = 0x02000000 | kRed,
                 .rect = kMiddleFour,
                 .want = {"WBWBWB", "BBBWWW", "WBWBWB"}},
        // monochrome -> colour: 1 becomes the destination's background colour, 0 its text colour
        BlitCase{.name = "FromMonoCopyDefaultColours",
                 .source = {"WBWB"},
                 .source_mono = true,
                 .dest = kColourDestForMono,
                 .rect = kMiddleFour,
                 .want = {"......", ".WBWB.", "......"}},
        BlitCase{.name = "FromMonoCopyUsesTheDestinationColours",
                 .source = {"WBWB"},
                 .source_mono = true,
                 .dest = kColourDestForMono,
                 .source_background = kBlue,
                 .dest_background = kRed,
                 .dest_text = kGreen,
                 .rect = kMiddleFour,
                 .want = {"......", ".RGRG.", "......"}},
        BlitCase{.name = "FromMonoAnd",
                 .source = {"WBWB"},
                 .source_mono = true,
                 .dest = kColourDestForMono,
                 .rop = SRCAND,
                 .dest_background = kRed,
                 .dest_text = kGreen,
                 .rect = kMiddleFour,
                 .want = {"......", ".RGBG.", "......"}},
        BlitCase{.name = "FromMonoErase",
                 .source = {"WBWB"},
                 .source_mono = true,
                 .dest = {"......", ".MRWB.", "......"},
                 .rop = SRCERASE,
                 .dest_background = kBlue,
                 .dest_text = kYellow,
                 .rect = kMiddleFour,
                 .want = {"......", ".BGBY.", "......"}},
        BlitCase{.name = "FromMonoPaint",
                 .source = {"WBWB"},
                 .source_mono = true,
                 .dest = {"......", ".GRBU.", "......"},
                 .rop = SRCPAINT,
                 .dest_background = kMagenta,
                 .dest_text = kGreen,
                 .rect = kMiddleFour,
                 .want = {"......", ".WYMC.", "......"}},
        BlitCase{.name = "FromMonoWritesOnlyTheColourBits",
                 .source = {"WBWB"},
                 .source_mono = true,
                 .dest = kColourDestForMono,
                 .dest_background = 0x02000000 | kRed,
                 .dest_text = 0x02000000 | kGreen,
                 .rect = kMiddleFour,
                 .want = {"......", ".RGRG.", "......"}},
        // monochrome -> monochrome
        BlitCase{.name = "MonoCopy",
                 .source = kMonoSource,
                 .source_mono = true,
                 .dest = kMonoDest,
                 .dest_mono = true,
                 .rect = kMiddleFour,
                 .want = {"WBWBWB", "BWWBBW", "WBWBWB"}},
        BlitCase{.name = "MonoAnd",
                 .source = kMonoSource,
                 .source_mono = true,
                 .dest = kMonoDest,
                 .dest_mono = true,
                 .rop = SRCAND,
                 .rect = kMiddleFour,
                 .want = {"WBWBWB", "BWBBBW", "WBWBWB"}},
        BlitCase{.name = "MonoErase",
                 .source = kMonoSource,
                 .source_mono = true,
                 .dest = kMonoDest,
                 .dest_mono = true,
                 .rop = SRCERASE,
                 .rect = kMiddleFour,
                 .want = {"WBWBWB", "BBWBBW", "WBWBWB"}},
        BlitCase{.name = "MonoPaint",
                 .source = kMonoSource,
                 .source_mono = true,
                 .dest = kMonoDest,
                 .dest_mono = true,
                 .rop = SRCPAINT,
                 .rect = kMiddleFour,
                 .want = {"WBWBWB", "BWWWBW", "WBWBWB"}},
        BlitCase{.name = "MonoToMonoIgnoresContextColours",
                 .source = kMonoSource,
                 .source_mono = true,
                 .dest = kMonoDest,
                 .dest_mono = true,
                 .source_background = kRed,
                 .dest_background = kGreen,
                 .dest_text = kWhite,
                 .rect = kMiddleFour,
                 .want = {"WBWBWB", "BWWBBW", "WBWBWB"}},
        BlitCase{.name = "WholeBitmap",
                 .source = kClipSource,
                 .dest = {"...", "..."},
                 .rect = {0, 0, 3, 2, 0, 0},
                 .want = kClipSource},
        // clipping to both bitmaps
        BlitCase{.name = "DestinationLeftOfZero",
                 .source = kClipSource,
                 .dest = kClipDest,
                 .rect = {-1, 0, 3, 2, 0, 0},
                 .want = {"GU..", "MC..", "...."}},
        BlitCase{.name = "SourceLeftOfAndAboveZero",
                 .source = kClipSource,
                 .dest = kClipDest,
                 .rect = {1, 1, 3, 2, -1, -1},
                 .want = {"....", "....", "..RG"}},
        BlitCase{.name = "BothNegative",
                 .source = kClipSource,
                 .dest = kClipDest,
                 .rect = {-1, -1, 4, 4, -1, 0},
                 .want = {"YMC.", "....", "...."}},
        BlitCase{.name = "PastTheDestinationEdge",
                 .source = kClipSource,
                 .dest = kClipDest,
                 .rect = {3, 1, 3, 2, 0, 0},
                 .want = {"....", "...R", "...Y"}},
        BlitCase{.name = "PastTheSourceEdge",
                 .source = kClipSource,
                 .dest = kClipDest,
                 .rect = {0, 0, 5, 5, 1, 1},
                 .want = {"MC..", "....", "...."}},
        BlitCase{.name = "HugeExtents",
                 .source = kClipSource,
                 .dest = kClipDest,
                 .rect = {0, 0, kMax, kMax, 0, 0},
                 .want = {"RGU.", "YMC.", "...."}},
        BlitCase{.name = "ExtremePositions",
                 .source = kClipSource,
                 .dest = kClipDest,
                 .rect = {kMin, kMax, kMax, kMax, kMax, kMin},
                 .want = kClipDest},
        BlitCase{.name = "EntirelyOutside",
                 .source = kClipSource,
                 .dest = kClipDest,
                 .rect = {4, 0, 2, 2, 0, 0},
                 .want = kClipDest},
        BlitCase{.name = "ZeroWidth",
                 .source = kClipSource,
                 .dest = kClipDest,
                 .rect = {0, 0, 0, 2, 0, 0},
                 .want = kClipDest},
        BlitCase{.name = "NegativeHeight",
                 .source = kClipSource,
                 .dest = kClipDest,
                 .rect = {0, 0, 2, -1, 0, 0},
                 .want = kClipDest},
        BlitCase{.name = "UnsupportedRopFails",
                 .source = kClipSource,
                 .dest = kClipDest,
                 .rop = kUnsupportedRop,
                 .rect = {0, 0, 3, 2, 0, 0},
                 .want = kClipDest,
                 .want_result = false},
        // within one bitmap the rectangles may overlap; the source is read as it was
        BlitCase{.name = "OverlapToTheRight",
                 .dest = {"RGUYM"},
                 .rect = {1, 0, 4, 1, 0, 0},
                 .want = {"RRGUY"}},
        BlitCase{.name = "OverlapToTheLeft",
                 .dest = {"RGUYM"},
                 .rect = {0, 0, 4, 1, 1, 0},
                 .want = {"GUYMM"}},
        BlitCase{.name = "OverlapDownAndRight",
                 .dest = {"RGU", "YMC", "WBo"},
                 .rect = {1, 1, 2, 2, 0, 0},
                 .want = {"RGU", "YRG", "WYM"}}),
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

// The compositor's recipe for drawing a frame with transparency, in Gdi operations only.
void MakeMask(Gdi& gdi, HDC surface, HDC picture, std::int32_t width, std::int32_t height) {
  const HDC scratch = gdi.CreateCompatibleDC(0);
  const HBITMAP mask = gdi.CreateCompatibleBitmap(scratch, width, height);
  const HGDIOBJ previous = gdi.SelectObject(scratch, mask);
  EXPECT_TRUE(gdi.BitBlt(scratch, 0, 0, width, height, surface, 0, 0, SRCCOPY));
  EXPECT_TRUE(gdi.BitBlt(picture, 0, 0, width, height, scratch, 0, 0, SRCCOPY));
  EXPECT_EQ(gdi.SelectObject(scratch, previous), mask);
  EXPECT_TRUE(gdi.DeleteObject(mask));
  EXPECT_TRUE(gdi.DeleteDC(scratch));
}

TEST_F(SoftwareGdiTest, CompositorRecipeDrawsOpaquePixelsAndKeepsTheCanvasUnderTransparentOnes) {
  // Frame pixels: transparent, opaque white, opaque black, opaque orange.
  const RgbaImage frame{4, 1, {0x00FFFFFF, kOpaque | kWhite, kOpaque | kBlack, kOpaque | kOrange}};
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
  const RgbaImage image{3,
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
  const auto image = std::make_shared<const RgbaImage>(
      RgbaImage{3, 1, {kOpaque | kRed, kYellow, kOpaque | kGreen}});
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
