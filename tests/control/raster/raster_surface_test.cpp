#include "control/raster/raster_surface.h"

#include <gtest/gtest.h>

#include "control/platform/slot_array.h"
#include "control/raster/software_gdi.h"

namespace rk::control {
namespace {

constexpr COLORREF kRed = 0x0000FF;
constexpr COLORREF kGreen = 0x00FF00;

// A 2 x 1 picture: red, then transparent.
Picture RedAndTransparent() {
  return Picture(
      std::make_shared<DecodedImage>(2, 1, std::vector<std::uint32_t>{kOpaque | kRed, 0}));
}

class RasterSurfaceTest : public ::testing::Test {
 protected:
  COLORREF At(Surface& s, int x, int y) { return gdi.GetPixel(s.hDC(), x, y); }
  SoftwareGdi gdi;
  RasterSurfaceFactory factory{gdi, 15};
};

TEST_F(RasterSurfaceTest, BackColourRedrawsThePictureOverIt) {
  SurfaceOptions options;
  options.auto_size = true;
  auto surface = factory.CreateSurface(options);
  ASSERT_TRUE(surface->SetPicture(RedAndTransparent()));
  EXPECT_EQ(surface->Width(), 2);  // sized to its picture
  EXPECT_EQ(surface->Height(), 1);
  EXPECT_EQ(At(*surface, 0, 0), kRed);
  EXPECT_EQ(At(*surface, 1, 0), kWhite);
  gdi.SetPixel(surface->hDC(), 0, 0, kGreen);  // drawn into the persistent image
  ASSERT_TRUE(surface->SetBackColor(kBlack));
  EXPECT_EQ(At(*surface, 0, 0), kRed);  // erased, picture redrawn
  EXPECT_EQ(At(*surface, 1, 0), kBlack);
  EXPECT_EQ(gdi.GetBkColor(surface->hDC()), kBlack);  // the context carries the colour
  EXPECT_FALSE(surface->SetBackColor(0x01000000));    // no colour
  EXPECT_FALSE(surface->SetBackColor(0x80000019));    // no such system colour
  EXPECT_EQ(surface->BackColor(), kBlack);
  EXPECT_TRUE(surface->SetBackColor(kSystemWindowText));
  EXPECT_EQ(surface->BackColor(), kBlack);
}

TEST_F(RasterSurfaceTest, TwipsScaleAndInclusiveBoxes) {
  SurfaceOptions options;
  options.scale = ScaleMode::kTwips;
  options.width = 4;
  options.height = 3;
  auto twips = factory.CreateSurface(options);
  EXPECT_EQ(twips->ScaleWidth(), 60);
  EXPECT_EQ(twips->ScaleHeight(), 45);

  options.scale = ScaleMode::kPixels;
  auto pixels = factory.CreateSurface(options);
  pixels->FillBox(1, 1, 2, 1, kRed);
  const COLORREF want[3][4] = {{kWhite, kWhite, kWhite, kWhite},
                               {kWhite, kRed, kRed, kWhite},
                               {kWhite, kWhite, kWhite, kWhite}};
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) EXPECT_EQ(At(*pixels, x, y), want[y][x]) << x << "," << y;
  }
  pixels->Cls();
  EXPECT_EQ(At(*pixels, 1, 1), kWhite);
}

TEST_F(RasterSurfaceTest, RefusesSizesOverTheCap) {
  auto surface = factory.CreateSurface({});
  EXPECT_TRUE(surface->Move(5, 6, 65535, 1));
  EXPECT_FALSE(surface->Move(0, 0, 65535, 65535));
  EXPECT_FALSE(surface->SetWidth(-1));
  EXPECT_EQ(surface->Width(), 65535);
  EXPECT_EQ(surface->Left(), 5);
}

// A surface makes its context and bitmap only when drawn into or read, and gives them up on
// request: what is made again shows the back colour and the picture, not what was drawn.
TEST_F(RasterSurfaceTest, ImageIsMadeWhenNeededAndReleasedOnRequest) {
  SurfaceOptions options;
  options.auto_size = true;
  auto surface = factory.CreateSurface(options);
  ASSERT_TRUE(surface->SetPicture(RedAndTransparent()));
  ASSERT_TRUE(surface->SetBackColor(kGreen));
  EXPECT_EQ(gdi.LiveContexts(), 0u);  // nothing made yet

  gdi.SetPixel(surface->hDC(), 1, 0, kBlack);
  EXPECT_EQ(gdi.LiveContexts(), 1u);
  EXPECT_EQ(At(*surface, 1, 0), kBlack);
  surface->ReleaseImage();
  surface->ReleaseImage();  // twice is harmless
  EXPECT_EQ(gdi.LiveContexts(), 0u);
  EXPECT_EQ(gdi.LiveBitmaps(), 0u);
  EXPECT_EQ(At(*surface, 0, 0), kRed);
  EXPECT_EQ(At(*surface, 1, 0), kGreen);  // the drawing went with the image
}

TEST_F(RasterSurfaceTest, SlotArrayCopiesItsTemplate) {
  SurfaceOptions options;
  options.auto_size = true;
  options.back_colour = kGreen;
  auto element0 = factory.CreateSurface(options);
  element0->Tag = "t";
  element0->SetVisible(true);
  SlotArray slots(std::move(element0));
  const std::size_t contexts = gdi.LiveContexts();

  EXPECT_EQ(slots.Count(), 1);
  EXPECT_TRUE(slots.Load(1));
  EXPECT_FALSE(slots.Load(1));  // exists already
  EXPECT_TRUE(slots.Load(3));
  EXPECT_FALSE(slots.Load(32768));  // outside the 16-bit index
  EXPECT_EQ(slots.Count(), 3);
  Surface* copy = slots.Item(3);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Tag, "t");
  EXPECT_EQ(copy->BackColor(), kGreen);
  EXPECT_FALSE(copy->Visible());
  EXPECT_EQ(slots.Item(2), nullptr);
  EXPECT_EQ(slots.Item(65537), nullptr);  // would wrap to 1 in 16 bits

  EXPECT_TRUE(slots.Unload(3));
  EXPECT_FALSE(slots.Unload(3));
  EXPECT_FALSE(slots.Unload(0));  // the template stays
  EXPECT_TRUE(slots.Unload(1));
  EXPECT_EQ(gdi.LiveContexts(), contexts);  // nothing of an unloaded element is left
}

}  // namespace
}  // namespace rk::control
