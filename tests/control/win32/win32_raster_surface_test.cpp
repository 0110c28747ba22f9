// Surfaces over the real gdi32, run under Wine: the same surface code as on Linux.
#include <gtest/gtest.h>

#include "control/raster/raster_surface.h"
#include "control/win32/win32_gdi.h"

namespace rk::control {
namespace {

constexpr COLORREF kRed = 0x0000FF;
constexpr COLORREF kGreen = 0x00FF00;

class Win32RasterSurfaceTest : public ::testing::Test {
 protected:
  COLORREF At(Surface& s, int x, int y) { return gdi.GetPixel(s.hDC(), x, y); }
  Win32Gdi gdi;
  RasterSurfaceFactory factory{gdi, 15};
};

TEST_F(Win32RasterSurfaceTest, BackColourRedrawsThePictureOverIt) {
  auto image = std::make_shared<DecodedImage>();
  *image = {2, 1, {kOpaque | kRed, 0}};  // red, then transparent
  SurfaceOptions options;
  options.auto_size = true;
  auto surface = factory.CreateSurface(options);
  ASSERT_TRUE(surface->SetPicture(Picture(image)));
  EXPECT_EQ(surface->Width(), 2);
  EXPECT_EQ(At(*surface, 0, 0), kRed);
  EXPECT_EQ(At(*surface, 1, 0), kWhite);
  gdi.SetPixel(surface->hDC(), 0, 0, kGreen);
  ASSERT_TRUE(surface->SetBackColor(kBlack));
  EXPECT_EQ(At(*surface, 0, 0), kRed);
  EXPECT_EQ(At(*surface, 1, 0), kBlack);
}

TEST_F(Win32RasterSurfaceTest, ResizingKeepsTheCommonAreaAndBoxesAreInclusive) {
  SurfaceOptions options;
  options.width = 2;
  options.height = 2;
  auto surface = factory.CreateSurface(options);
  surface->FillBox(0, 0, 0, 0, kRed);
  ASSERT_TRUE(surface->Move(0, 0, 4, 3));
  EXPECT_EQ(At(*surface, 0, 0), kRed);
  EXPECT_EQ(At(*surface, 3, 2), kWhite);
  surface->FillBox(3, 2, 1, 1, kGreen);  // corners in either order, both included
  EXPECT_EQ(At(*surface, 1, 1), kGreen);
  EXPECT_EQ(At(*surface, 3, 2), kGreen);
  EXPECT_EQ(At(*surface, 0, 1), kWhite);
  EXPECT_FALSE(surface->Move(0, 0, 65535, 65535));  // over the cap: refused
  EXPECT_EQ(surface->Width(), 4);
  EXPECT_EQ(At(*surface, 0, 0), kRed);
}

// A DIB section costs only the pages written, so a screen-sized surface paints a row only when
// it is first drawn into or read, keeps only those rows through a resize, and a fill of all of it
// writes nothing.
TEST_F(Win32RasterSurfaceTest, ScreenSizedSurfacesPaintOnlyTheRowsTheyUse) {
  SurfaceOptions options;
  options.width = 8192;
  options.height = 8192;
  auto canvas = factory.CreateSurface(options);
  auto mask = factory.CreateSurface(options);
  canvas->FillBox(1, 100, 1, 100, kRed);
  ASSERT_TRUE(gdi.BitBlt(mask->hDC(), 0, 0, 8192, 2, canvas->hDC(), 0, 99, SRCCOPY));
  EXPECT_EQ(At(*mask, 1, 1), kRed);
  EXPECT_EQ(At(*mask, 0, 1), kWhite);
  EXPECT_EQ(At(*canvas, 1, 5000), kWhite);
  EXPECT_EQ(gdi.PaintedRows(), 5u);  // the canvas's rows 99, 100 and 5000, the mask's 0 and 1
  ASSERT_TRUE(mask->Move(0, 0, 4000, 8192));
  EXPECT_EQ(At(*mask, 1, 1), kRed);
  EXPECT_EQ(At(*mask, 3999, 7000), kWhite);
  EXPECT_EQ(gdi.PaintedRows(), 6u);
  canvas->FillBox(0, 0, 8191, 8191, kGreen);
  EXPECT_EQ(gdi.PaintedRows(), 3u);
  EXPECT_EQ(At(*canvas, 1, 100), kGreen);
}

}  // namespace
}  // namespace rk::control
