// The raster operations' expected results as drawn pictures, shared by the tests of every
// platform's implementation (in memory on Linux, the real gdi32 under Wine): the same table must
// give the same pixels everywhere.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "control/platform/gdi.h"

namespace rk::control::test_support {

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

// A new memory context holding a bitmap painted as `rows`; monochrome pictures use W and B only.
template <typename RasterGdi>
HDC DrawPicture(RasterGdi& gdi, const Picture& rows, bool monochrome = false,
                HBITMAP* bitmap_out = nullptr) {
  const auto height = static_cast<std::int32_t>(rows.size());
  const auto width = static_cast<std::int32_t>(rows.at(0).size());
  const HDC dc = gdi.CreateCompatibleDC(0);
  const HBITMAP bitmap = monochrome ? gdi.CreateCompatibleBitmap(dc, width, height)
                                    : gdi.CreateColourBitmap(width, height, kBlack);
  EXPECT_NE(gdi.SelectObject(dc, bitmap), 0u);
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < width; ++x) gdi.SetPixel(dc, x, y, ColourOf(rows[y][x]));
  }
  if (bitmap_out != nullptr) *bitmap_out = bitmap;
  return dc;
}

template <typename RasterGdi>
Picture ReadPicture(const RasterGdi& gdi, HDC dc) {
  Picture rows(gdi.BitmapHeight(dc), std::string(gdi.BitmapWidth(dc), ' '));
  for (std::size_t y = 0; y < rows.size(); ++y) {
    for (std::size_t x = 0; x < rows[y].size(); ++x) {
      rows[y][x] =
          SymbolOf(gdi.GetPixel(dc, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)));
    }
  }
  return rows;
}

struct Rect {
  std::int32_t x, y, width, height, source_x, source_y;
};

struct BlitCase {
  const char* name = "";
  // Our own answer where GDI's is another (negative or extreme extents, an operation the
  // compositor never uses): not asked of the real one.
  bool software_only = false;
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

// Draws the case's pictures, blits and answers what the destination shows.
template <typename RasterGdi>
void ExpectBlitCase(RasterGdi& gdi, const BlitCase& c) {
  const HDC dest = DrawPicture(gdi, c.dest, c.dest_mono);
  const HDC source = c.source.empty() ? dest : DrawPicture(gdi, c.source, c.source_mono);
  gdi.SetBkColor(source, c.source_background);
  gdi.SetBkColor(dest, c.dest_background);
  gdi.SetTextColor(dest, c.dest_text);
  EXPECT_EQ(gdi.BitBlt(dest, c.rect.x, c.rect.y, c.rect.width, c.rect.height, source,
                       c.rect.source_x, c.rect.source_y, c.rop),
            c.want_result);
  EXPECT_EQ(ReadPicture(gdi, dest), c.want);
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

inline std::vector<BlitCase> BlitCases() {
  return {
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
                 .software_only = true,
                 .source = kClipSource,
                 .dest = kClipDest,
                 .rect = {0, 0, kMax, kMax, 0, 0},
                 .want = {"RGU.", "YMC.", "...."}},
        BlitCase{.name = "ExtremePositions",
                 .software_only = true,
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
                 .software_only = true,
                 .source = kClipSource,
                 .dest = kClipDest,
                 .rect = {0, 0, 2, -1, 0, 0},
                 .want = kClipDest},
        BlitCase{.name = "UnsupportedRopFails",
                 .software_only = true,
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
                 .want = {"RGU", "YRG", "WYM"}}};
}

// The compositor's recipe for drawing a frame with transparency, in Gdi operations only.
inline void MakeMask(Gdi& gdi, HDC surface, HDC picture, std::int32_t width,
                     std::int32_t height) {
  const HDC scratch = gdi.CreateCompatibleDC(0);
  const HBITMAP mask = gdi.CreateCompatibleBitmap(scratch, width, height);
  const HGDIOBJ previous = gdi.SelectObject(scratch, mask);
  EXPECT_TRUE(gdi.BitBlt(scratch, 0, 0, width, height, surface, 0, 0, SRCCOPY));
  EXPECT_TRUE(gdi.BitBlt(picture, 0, 0, width, height, scratch, 0, 0, SRCCOPY));
  EXPECT_EQ(gdi.SelectObject(scratch, previous), mask);
  EXPECT_TRUE(gdi.DeleteObject(mask));
  EXPECT_TRUE(gdi.DeleteDC(scratch));
}

// The whole recipe on the four kinds of frame pixel (transparent, opaque white, opaque black,
// opaque orange) over a teal canvas: the surface shows the frame over white, then over black.
template <typename RasterGdi>
void ExpectCompositorRecipe(RasterGdi& gdi) {
  const HDC over_white = DrawPicture(gdi, {"WWBo"});
  const HDC over_black = DrawPicture(gdi, {"BWBo"});
  // The surface's back colour is the one the frame was drawn over: that colour becomes the mask.
  gdi.SetBkColor(over_white, kWhite);
  gdi.SetBkColor(over_black, kBlack);
  const HDC picture5 = DrawPicture(gdi, {"...."});
  const HDC picture2 = DrawPicture(gdi, {"...."});
  const HDC picture6 = DrawPicture(gdi, {"...."});
  const HDC canvas = DrawPicture(gdi, {"tttt"});
  Gdi& raster = gdi;

  MakeMask(raster, over_white, picture5, 4, 1);
  EXPECT_EQ(ReadPicture(gdi, picture5), Picture{"WWBB"});
  MakeMask(raster, over_black, picture2, 4, 1);
  EXPECT_EQ(ReadPicture(gdi, picture2), Picture{"WBWB"});
  EXPECT_TRUE(raster.BitBlt(picture5, 0, 0, 4, 1, picture2, 0, 0, SRCAND));
  EXPECT_EQ(ReadPicture(gdi, picture5), Picture{"WBBB"});
  EXPECT_TRUE(raster.BitBlt(picture6, 0, 0, 4, 1, picture5, 0, 0, SRCCOPY));
  EXPECT_TRUE(raster.BitBlt(picture6, 0, 0, 4, 1, over_black, 0, 0, SRCERASE));
  EXPECT_EQ(ReadPicture(gdi, picture6), Picture{"BWBo"});
  EXPECT_TRUE(raster.BitBlt(canvas, 0, 0, 4, 1, picture5, 0, 0, SRCAND));
  EXPECT_TRUE(raster.BitBlt(canvas, 0, 0, 4, 1, picture6, 0, 0, SRCPAINT));
  EXPECT_EQ(ReadPicture(gdi, canvas), Picture{"tWBo"});
}

}  // namespace rk::control::test_support
