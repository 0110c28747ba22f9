// Each cap of the control just under and just over: picture and screen sizes, the pixels one load
// keeps, the slot index, the file size and the frame-marker flood. Every file loads and plays 20
// ticks; what it leaves is checked here, its time and memory are measured by bench_hostile_files.
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "control/pictures/gif_lzw.h"
#include "control/platform/splitter_files.h"
#include "tests/control/control_fixture.h"
#include "tests/control/hostile_gifs.h"

namespace rk::control::test_support {
namespace {

// What a load left.
struct Outcome {
  std::int32_t frames = 0;
  std::int32_t with_picture = 0;   // slots holding a picture; the others show nothing
  // Pixels all slots' pictures give together, measured where a picture keeps only a bound of it
  // (the picture itself left as the load left it).
  std::int64_t stored_pixels = 0;
};

// What playing may cost at most; -1: not checked.
struct Costs {
  // Bytes all pictures keep between draws: their image data or their indices, whichever is
  // smaller.
  std::int64_t kept_bytes = -1;
  // Pixels all bitmaps store after 20 ticks: the canvas and the scratch bitmaps store only the
  // rows drawn into.
  std::int64_t bitmap_pixels = -1;
  // Pixels all pictures keep decoded.
  std::int64_t decoded_pixels = -1;
};

struct LimitCase {
  const char* name;
  std::function<std::vector<std::uint8_t>()> file;
  Outcome want;
  // Bytes of zeros written after the file, as a hole that costs no disk.
  std::uint64_t padded_to = 0;
  Costs costs = {};
  // Ticks played before the costs are checked; 0 plays a whole cycle and the wrap after it.
  int ticks = 0;
};

class Limits : public ControlFixture, public ::testing::WithParamInterface<LimitCase> {
 protected:
  // The pixels frame k's data gives, measured where its count is still a bound.
  std::int64_t GivenPixels(std::int32_t k) { return control->MeasuredFramePixels(k); }
  Outcome Load(const LimitCase& c) {
    const std::string path = Write(c.file());
    if (c.padded_to > 0) {
      EXPECT_EQ(::truncate(path.c_str(), static_cast<off_t>(c.padded_to)), 0);
    }
    control->LoadFile(path, kVbFalse);
    Outcome outcome;
    outcome.frames = control->FrameCount();
    for (std::int32_t i = 1; i <= outcome.frames; ++i) {
      const Surface* slot = control->Slots().Item(i);
      if (slot == nullptr) continue;
      outcome.with_picture += slot->GetPicture().Handle() != 0;
      outcome.stored_pixels += GivenPixels(i);
    }
    return outcome;
  }
  std::int64_t DecodedPixels() {
    std::int64_t decoded = 0;
    for (std::int32_t i = 1; i <= control->FrameCount(); ++i) {
      const Surface* slot = control->Slots().Item(i);
      const DecodedImage* image = slot ? slot->GetPicture().Image() : nullptr;
      if (image != nullptr) decoded += static_cast<std::int64_t>(image->ReadablePixels());
    }
    return decoded;
  }
  std::int64_t KeptBytes() {
    std::int64_t kept = 0;
    for (std::int32_t i = 1; i <= control->FrameCount(); ++i) {
      const Surface* slot = control->Slots().Item(i);
      const DecodedImage* image = slot ? slot->GetPicture().Image() : nullptr;
      if (image == nullptr) continue;
      kept += static_cast<std::int64_t>(image->KeptBytes());
    }
    return kept;
  }
};

constexpr std::int64_t kSide = 8192;  // kMaxPicturePixels is kSide * kSide
static_assert(kSide * kSide == kMaxPicturePixels);
constexpr std::int32_t kMax16 = 65535;
// The two masks and the sprite, a band of 64 K pixels each.
constexpr std::int64_t kScratchBands = 3 * (std::int64_t{1} << 16);

std::vector<LimitCase> Cases() {
  const std::int64_t budget_frames = kMaxLoadPixels / kMaxPicturePixels;
  // A million pixels (a few more: the last code's run) from the top of an interlaced image.
  GifFrame interlaced = MaximallyExpanding(kSide, 128);
  interlaced.height = kSide;
  interlaced.interlaced = true;
  std::int64_t interlaced_pixels = 1;  // the first code after the clear code is one pixel
  for (std::size_t i = 2; i + 1 < interlaced.codes.size(); ++i) {
    interlaced_pixels += interlaced.codes[i] - 4;  // code c is c - 4 pixels long
  }
  return {
      // Picture size: frames at the cap load, each keeping only the one pixel it gave; frames
      // over it get no picture (and a last piece without one is dropped).
      {"ImagesAtThePictureCap", [] { return Repeated(16, 16, Announcing(kSide, kSide), 40); },
       {40, 40, 40}},
      {"ImagesJustOverThePictureCap",
       [] { return Repeated(16, 16, Announcing(kSide + 1, kSide), 3); }, {2, 0, 0}},
      {"ImageOf65535By1", [] { return Repeated(16, 16, Announcing(kMax16, 1), 2); }, {2, 2, 2}},
      {"ImageOf65535By65535", [] { return Repeated(16, 16, Announcing(kMax16, kMax16), 2); },
       {1, 0, 0}},
      // Screen size: a screen over the canvas cap leaves the canvas at its size.
      {"ScreenOf65535By65535", [] { return Repeated(kMax16, kMax16, Announcing(1, 1), 2); },
       {2, 2, 2}},
      // The load's pixel budget: frames that really decode to the largest picture fill it, and
      // the next one gets no picture (the last piece without one is dropped).
      {"PixelBudget",
       [=] { return Repeated(16, 16, MaximallyExpanding(kSide, kSide), budget_frames + 2); },
       {static_cast<std::int32_t>(budget_frames + 1), static_cast<std::int32_t>(budget_frames),
        kMaxLoadPixels}},
      // The slot index: the count stops at the last slot.
      {"FramesUpToTheLastSlot", [] { return TinyFrames(kMaxSlotIndex); },
       {kMaxSlotIndex, kMaxSlotIndex, kMaxSlotIndex}},
      {"FramesPastTheLastSlot", [] { return TinyFrames(kMaxSlotIndex + 10); },
       {kMaxSlotIndex, kMaxSlotIndex, kMaxSlotIndex}},
      {"ImagesWithoutControlExtensionPastTheLastSlot",
       [] { return TinyFrames(kMaxSlotIndex + 10, false); },
       {kMaxSlotIndex, kMaxSlotIndex, kMaxSlotIndex}},
      // 98 KB of 00 21 F9: as many empty slots as the index holds, none with a picture or a
      // bitmap of its own.
      {"MarkerFlood", [] { return MarkerFlood(98 * 1024); }, {kMaxSlotIndex, 0, 0}},
      // File size: the largest file is read whole; one byte more is not read at all.
      {"FileAtTheSizeCap", [] { return TinyFrames(2); }, {2, 2, 2}, kMaxFileBytes},
      {"FileJustOverTheSizeCap", [] { return TinyFrames(2); }, {0, 0, 0}, kMaxFileBytes + 1},
      // Frames that decode to little cost little to keep and to draw, whatever they announce:
      // on the largest screen only the rows their data reaches are drawn and stored.
      {"FramesAnnouncingThePictureCapOnTheLargestScreen",
       [] { return Repeated(kSide, kSide, Announcing(kSide, kSide), 40); }, {40, 40, 40}, 0,
       {.kept_bytes = 40, .bitmap_pixels = 8 * kSide}},
      // Interlaced, its million pixels land on every eighth row: only those rows are drawn.
      {"InterlacedFramesStoppingInTheFirstPass",
       [=] { return Repeated(kSide, kSide, interlaced, 4); }, {4, 4, 4 * interlaced_pixels}, 0,
       {.bitmap_pixels = 300 * kSide}},
      // Whatever the frame's shape, the scratch surfaces store a band each: a frame touching
      // every row of the screen costs the canvas's rows and those bands, one touching few rows
      // those rows.
      {"ColumnsTouchingEveryRowOfTheLargestScreen",
       [] { return Repeated(kSide, kSide, MaximallyExpanding(1, kSide), 2); },
       {2, 2, 2 * kSide}, 0, {.bitmap_pixels = kSide * kSide + kScratchBands}},
      {"ColumnsTouchingFewRowsOfTheLargestScreen",
       [] { return Repeated(kSide, kSide, Announcing(1, kSide), 40); }, {40, 40, 40}, 0,
       {.bitmap_pixels = 8 * kSide}},
      // Small frames keep their pixels decoded once drawn, so that drawing them again decodes
      // nothing, until the load has kept as many as it may; later ones keep their data.
      {"SmallFramesKeptDecodedUpToTheLoadsShare",
       [] { return Repeated(64, 64, MaximallyExpanding(64, 64), 300); }, {300, 300, 300 * 4096},
       0, {.decoded_pixels = kMaxKeptDecodedPixels}, 300},
      // Data of a byte or more for every eight pixels is kept unmeasured, its picture's size
      // charged as the bound of what it gives; once that bound would refuse a frame, such
      // frames are measured and charged the one pixel each gives, so the squares after them
      // keep their pictures.
      {"FramesAfterDenseDataGivingOnePixel", [] { return SquaresAfterDenseOnePixelFrames(); },
       {6, 6, 4 + 2 * 50 * 50}},
      // Drawn, such a frame learns the rows its data reaches: only those are drawn and stored,
      // not every row of the screen at every draw.
      {"DenseDataGivingOnePixelOnTheLargestScreen", [] { return DenseOnePixelOnScreen(kSide); },
       {2, 2, 2}, 0, {.bitmap_pixels = 8 * kSide}},
      {"FramesBehindAFloodOfClearCodes",
       [] { return ClearCodeFloods(1, 1, 1 << 20, Announcing(1, 1), 2); }, {2, 2, 2}, 0,
       {.kept_bytes = 2}},
  };
}

TEST_P(Limits, LoadsAndPlaysWithinTheCaps) {
  const LimitCase& c = GetParam();
  const Outcome outcome = Load(c);
  EXPECT_EQ(outcome.frames, c.want.frames);
  EXPECT_EQ(outcome.with_picture, c.want.with_picture);
  EXPECT_EQ(outcome.stored_pixels, c.want.stored_pixels);
  const int ticks = c.ticks > 0 ? c.ticks : outcome.frames + 1;
  for (int tick = 0; tick < ticks && Tick(); ++tick) {
  }
  // Frame slots hold no drawing context between draws: whatever the count, only the control's
  // own surfaces and a saved area have one.
  EXPECT_LE(host.gdi().LiveContexts(), 7u);
  EXPECT_LE(control->Canvas().Width() * std::int64_t{control->Canvas().Height()},
            kMaxPicturePixels);
  if (c.costs.kept_bytes >= 0) {
    EXPECT_LE(KeptBytes(), c.costs.kept_bytes);
  }
  if (c.costs.decoded_pixels >= 0) {
    EXPECT_EQ(DecodedPixels(), c.costs.decoded_pixels);
  }
  if (c.costs.bitmap_pixels >= 0) {
    EXPECT_LE(static_cast<std::int64_t>(host.gdi().StoredPixels()), c.costs.bitmap_pixels);
  }
}

// The squares after frames whose dense data gives one pixel show, each on its own tick, and the
// cycle is done only with the last.
TEST_F(ControlFixture, SquaresAfterDenseFramesShowOnTheirTicks) {
  control->LoadFile(Write(SquaresAfterDenseOnePixelFrames()), kVbFalse);
  ASSERT_EQ(control->FrameCount(), 6);
  // The dense frames' one pixel is red, at the origin.
  std::vector<std::string> dense(50, std::string(50, 'W'));
  dense[0][0] = 'R';
  const std::vector<std::string> red(50, std::string(50, 'R')), green(50, std::string(50, 'G'));
  const std::vector<std::vector<std::string>> want = {dense, dense, dense, dense, red, green};
  std::vector<bool> done;
  for (std::size_t tick = 0; tick < want.size() && Tick(); ++tick) {
    EXPECT_TRUE(Canvas() == want[tick]) << "tick " << tick + 1;
    done.push_back(control->IsAnimDone() != 0);
  }
  EXPECT_EQ(done, (std::vector<bool>{false, false, false, false, false, true}));
}

std::string CaseName(const ::testing::TestParamInfo<LimitCase>& test) { return test.param.name; }

INSTANTIATE_TEST_SUITE_P(Caps, Limits, ::testing::ValuesIn(Cases()), CaseName);

}  // namespace
}  // namespace rk::control::test_support
