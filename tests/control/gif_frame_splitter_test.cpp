#include "control/gif_frame_splitter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <random>

#include "tests/control/control_fixture.h"
#include "tests/temp_folder.h"

namespace rk::control {
namespace {

using test_support::GifBuilder;
using test_support::GifFrame;
using test_support::Solid;
using namespace test_support;  // palette indices

struct SlotWant {
  std::string tag;
  std::int16_t draw_style;
  std::int32_t left, top;
};

struct SplitCase {
  const char* name;
  std::vector<std::uint8_t> gif;
  std::vector<SlotWant> slots;  // slots 1..n after the load
};
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

GifBuilder Screen(int width = 40, int height = 30) {
  GifBuilder builder;
  builder.Screen(width, height).GlobalPalette(kPalette);
  return builder;
}

// The frame without its graphic control extension.
GifFrame Plain(GifFrame frame) {
  frame.graphic_control = false;
  return frame;
}

// A frame of 21 x 6 whose image data holds 00 21 F9: with a minimum code size of 7 every code
// is one byte until the table passes 256 entries, so the data is the codes themselves. After a
// clear code, 122 reds fill entries 130 to 250 with "red red"; then white (00), index 33 (21,
// green in its own table) and entry 249 (F9): red red.
GifFrame MarkerInImageData(int delay = 10) {
  GifFrame frame;
  frame.width = 21;
  frame.height = 6;
  frame.delay = delay;
  frame.code_size = 7;
  frame.local_palette = kPalette;
  frame.local_palette.resize(128, 0x00FF00);
  frame.codes = {128};
  frame.codes.insert(frame.codes.end(), 122, R);
  frame.codes.insert(frame.codes.end(), {W, 33, 249, 129});
  return frame;
}

// A 00 and the bytes of one frame as the builder writes it: its graphic control extension to its
// end, so that a marker stands before it.
std::vector<std::uint8_t> AfterAZero(const GifFrame& frame) {
  GifLayout layout;
  const std::vector<std::uint8_t> gif = Screen().Frame(frame).Build(&layout);
  std::vector<std::uint8_t> bytes = {0};
  bytes.insert(bytes.end(),
               gif.begin() + static_cast<std::ptrdiff_t>(layout.frames[0].graphic_control),
               gif.begin() + static_cast<std::ptrdiff_t>(layout.frames[0].end));
  return bytes;
}

std::vector<SplitCase> SplitCases() {
  const GifFrame image87 = Plain(Solid(0, 0, 100, 1, R));
  const GifFrame no_control = Plain(Solid(0, 0, 4, 4, R));
  GifFrame coded = Solid(0, 0, 2, 2, G, 2, 150);
  coded.transparent = 3;  // packed byte 0x09: disposal 2
  // A graphic control extension (disposal 1, 0.3 s) with other blocks between it and its image.
  const std::vector<std::uint8_t> control_only = {0x21, 0xF9, 0x04, 0x04, 30, 0, T, 0};
  const GifFrame behind = Plain(Solid(5, 6, 2, 2, G));
  return {
      {"LoopExtensionThenFramesKeepTheirOwnTiming",
       Screen()
           .Loop(0)
           .Frame(Solid(3, 4, 2, 2, R, 1, 5))
           .Frame(Solid(5, 6, 2, 2, G, 2, 150))
           .Frame(Solid(7, 8, 2, 2, B, 7, 0))
           .Build(),
       {{"50", 1, 3, 4}, {"1500", 2, 5, 6}, {"1", 7, 7, 8}}},
      {"FirstFrameRightBehindTheColourTable",
       Screen().Frame(Solid(1, 1, 2, 2, R, 3, 20)).Frame(Solid(261, 16, 2, 2, G, 0, 6554)).Build(),
       {{"200", 3, 1, 1}, {"65535", 0, 261, 16}}},
      {"FirstImageWithoutControlExtensionGetsTheDefaults",
       Screen().Frame(no_control).Frame(Solid(2, 3, 2, 2, G, 1, 7)).Build(),
       {{"10", 0, 0, 0}, {"70", 1, 2, 3}}},
      {"SingleFrame", Screen().Frame(coded).Build(), {{"1500", 2, 0, 0}}},
      // An image without a graphic control extension has no timing of its own, where the fixed
      // offsets would read its descriptor as one (top 0, width 100: disposal 0, delay 65535).
      // The first slot of several keeps the first piece's 10 ms.
      {"Gif87aStillHasNoTimingOfItsOwn",
       GifBuilder().Version("87a").Screen(100, 1).GlobalPalette(kPalette).Frame(image87).Build(),
       {{"1", 0, 0, 0}}},
      {"Gif87aAnimationFillsASlotAnImage",
       GifBuilder()
           .Version("87a")
           .Screen(100, 9)
           .GlobalPalette(kPalette)
           .Frame(image87)
           .Frame(Plain(Solid(2, 3, 2, 2, G)))
           .Frame(Plain(Solid(4, 5, 2, 2, B)))
           .Build(),
       {{"10", 0, 0, 0}, {"1", 0, 2, 3}, {"1", 0, 4, 5}}},
      {"ImageWithoutControlExtensionAmongFrames",
       Screen()
           .Frame(Solid(0, 0, 2, 2, R, 1, 5))
           .Comment("between")
           .Frame(Plain(Solid(1, 2, 2, 2, G, 3, 9)))
           .Frame(Solid(3, 4, 2, 2, B, 2, 7))
           .Build(),
       {{"50", 1, 0, 0}, {"1", 0, 1, 2}, {"70", 2, 3, 4}}},
      {"MarkerInsideImageDataCutsNothing",
       Screen()
           .Frame(Solid(0, 0, 2, 2, R))
           .Frame(MarkerInImageData(5))
           .Frame(Solid(3, 1, 2, 2, G, 0, 7))
           .Build(),
       {{"100", 0, 0, 0}, {"50", 0, 0, 0}, {"70", 0, 3, 1}}},
      {"FrameAfterTheTrailerIsNotShown",
       Screen()
           .Frame(Solid(0, 0, 2, 2, R))
           .Frame(Solid(0, 0, 2, 2, G))
           .AfterTrailer(AfterAZero(Solid(0, 0, 2, 2, B)))
           .Build(),
       {{"100", 0, 0, 0}, {"100", 0, 0, 0}}},
      {"FinalPieceThatDoesNotDecodeIsDropped",
       Screen()
           .Loop(0)
           .Frame(Solid(0, 0, 2, 2, R))
           .Frame(Solid(0, 0, 2, 2, G))
           .Raw({0x21, 0xF9, 0x04, 0x00, 0x05, 0x00, 0x00, 0x00})
           .Build(),
       {{"100", 0, 0, 0}, {"100", 0, 0, 0}}},
      // The bytes of a graphic control extension (disposal 3, 20 ms) inside a comment.
      {"MarkerBytesInsideACommentCutNothing",
       Screen()
           .Frame(Solid(0, 0, 2, 2, R, 0, 1))
           .Comment(std::string("ab\0\x21\xF9\x04\x0C\x02\x00", 9))
           .Frame(Solid(0, 0, 2, 2, G, 0, 4))
           .Build(),
       {{"10", 0, 0, 0}, {"40", 0, 0, 0}}},
      // Timing comes from the graphic control extension, the place from the descriptor behind the
      // comment and the application block.
      {"FrameBehindOtherExtensionsIsPlacedByItsOwnDescriptor",
       Screen()
           .Frame(Solid(0, 0, 2, 2, R))
           .Raw(control_only)
           .Comment("abc")
           .Extension(0xFF, {{'X', 'M', 'P', ' ', 'D', 'a', 't', 'a', 'X', 'M', 'P'}, {1, 2}})
           .Frame(behind)
           .Build(),
       {{"100", 0, 0, 0}, {"300", 1, 5, 6}}},
      // A graphic control extension of an odd size is walked by its own size byte.
      {"LongGraphicControlExtensionIsWalkedByItsSize",
       Screen()
           .Frame(Solid(0, 0, 2, 2, R))
           .Raw({0x21, 0xF9, 0x05, 0x04, 30, 0, T, 0xEE, 0})
           .Frame(behind)
           .Build(),
       {{"100", 0, 0, 0}, {"300", 1, 5, 6}}},
      // No descriptor behind the blocks (here a stray byte after the comment): the position is
      // read at the fixed offsets as ever, from the comment's bytes (left FE 04, top 01 00).
      {"NoDescriptorBehindTheBlocksKeepsTheFixedOffsets",
       Screen()
           .Frame(Solid(0, 0, 2, 2, R))
           .Raw(control_only)
           .Raw({0x21, 0xFE, 0x04, 1, 0, 2, 0, 0, 0x99})
           .Frame(behind)
           .Frame(Solid(0, 0, 2, 2, B))
           .Build(),
       {{"100", 0, 0, 0}, {"300", 1, 1278, 1}, {"100", 0, 0, 0}}},
  };
}

class SplitterTest : public test_support::ControlFixture,
                     public ::testing::WithParamInterface<SplitCase> {};

TEST_P(SplitterTest, FillsOneSlotAFrameWithItsTimingAndPlace) {
  const SplitCase& c = GetParam();
  control->LoadFile(Write(c.gif), kVbTrue);
  ASSERT_EQ(control->FrameCount(), static_cast<std::int32_t>(c.slots.size()));
  EXPECT_EQ(control->Slots().Count(), control->FrameCount() + 1);
  for (std::size_t k = 1; k <= c.slots.size(); ++k) {
    const Surface* slot = control->Slots().Item(static_cast<std::int32_t>(k));
    ASSERT_NE(slot, nullptr) << "slot " << k;
    const SlotWant& want = c.slots[k - 1];
    EXPECT_EQ(slot->Tag, want.tag) << "slot " << k;
    EXPECT_EQ(slot->DrawStyle, want.draw_style) << "slot " << k;
    EXPECT_EQ(slot->Left(), want.left) << "slot " << k;
    EXPECT_EQ(slot->Top(), want.top) << "slot " << k;
    EXPECT_TRUE(slot->Visible());
  }
}

INSTANTIATE_TEST_SUITE_P(Files, SplitterTest, ::testing::ValuesIn(SplitCases()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Files that a byte search for 00 21 F9 cuts wrongly, and the canvas after each frame as a
// browser composes it: each image at its own place, over the back colour ('.').
struct CanvasCase {
  const char* name;
  std::vector<std::uint8_t> gif;
  std::vector<std::vector<std::string>> canvases;
  // Where the file holds a 00 21 F9 that begins no graphic control extension, if it should.
  std::size_t marker_from = 0, marker_to = 0;
};
void PrintTo(const CanvasCase& c, std::ostream* os) { *os << c.name; }

std::vector<CanvasCase> CanvasCases() {
  std::vector<CanvasCase> cases;
  GifLayout at;
  const std::string reds(21, 'R');
  std::vector<std::uint8_t> gif =
      Screen(21, 6).Frame(MarkerInImageData()).Frame(Solid(1, 1, 2, 2, B)).Build(&at);
  cases.push_back({"MarkerInsideImageData",
                   gif,
                   {{reds, reds, reds, reds, reds, "RRRRRRRRRRRRRRRRRWGRR"},
                    {reds, "RBBRRRRRRRRRRRRRRRRRR", "RBBRRRRRRRRRRRRRRRRRR", reds, reds,
                     "RRRRRRRRRRRRRRRRRWGRR"}},
                   at.frames[0].code_size,
                   at.frames[0].end});

  // Without a graphic control extension an image keeps what it covers, and its key colour is a
  // colour like any other.
  GifFrame first = Solid(0, 0, 3, 2, R);
  first.indices = {R, T, R, R, R, R};
  GifFrame second = Solid(1, 0, 2, 1, G);
  second.indices = {G, T};
  cases.push_back({"Gif87aAnimation",
                   GifBuilder()
                       .Version("87a")
                       .Screen(3, 2)
                       .GlobalPalette(kPalette)
                       .Frame(Plain(first))
                       .Frame(Plain(second))
                       .Frame(Plain(Solid(0, 1, 1, 1, B)))
                       .Build(),
                   {{"RTR", "RRR"}, {"RGT", "RRR"}, {"RGT", "BRR"}}});
  GifFrame third = Solid(1, 0, 2, 1, B);
  third.indices = {T, B};
  cases.push_back({"ImageWithoutControlExtensionAmongFrames",
                   Screen(3, 1)
                       .Frame(Solid(0, 0, 3, 1, R, 1))
                       .Comment("no extension for the next image")
                       .Frame(Plain(second))
                       .Frame(third)
                       .Build(),
                   {{"RRR"}, {"RGT"}, {"RGB"}}});

  // A spinner whose frames all sit at (1, 1) and restore the background after them.
  GifFrame spoke = Solid(1, 1, 2, 1, G, 2);
  spoke.indices = {G, T};
  cases.push_back({"FirstFrameOffTheOrigin",
                   Screen(4, 3)
                       .Frame(Solid(1, 1, 2, 1, R, 2))
                       .Frame(spoke)
                       .Frame(Solid(1, 1, 2, 1, B, 2))
                       .Build(),
                   {{"....", ".RR.", "...."}, {"....", ".G..", "...."}, {"....", ".BB.", "...."}}});

  const std::string control_bytes("ab\0\x21\xF9\x04\x0C\x02\x00", 9);
  gif = Screen(2, 1)
            .Frame(Solid(0, 0, 2, 1, R))
            .Comment(control_bytes)
            .Frame(Solid(1, 0, 1, 1, G))
            .Build(&at);
  cases.push_back({"MarkerInsideAComment",
                   gif,
                   {{"RR"}, {"RG"}},
                   at.frames[0].end,
                   at.frames[1].graphic_control});

  GifFrame own_colours = Solid(1, 0, 1, 1, 3);
  own_colours.local_palette = {0xFFFFFF, 0x123400, 0x21F956, 0x0000FF};  // 12 34 00 21 F9 56
  gif = Screen(2, 1).Frame(Solid(0, 0, 2, 1, R)).Frame(own_colours).Build(&at);
  cases.push_back({"MarkerInsideALocalColourTable",
                   gif,
                   {{"RR"}, {"RB"}},
                   at.frames[1].local_palette,
                   at.frames[1].code_size});
  return cases;
}

class CanvasTest : public test_support::ControlFixture,
                   public ::testing::WithParamInterface<CanvasCase> {};

TEST_P(CanvasTest, EachFrameShowsWhatABrowserShows) {
  const CanvasCase& c = GetParam();
  if (c.marker_to > 0) {
    const std::optional<std::size_t> marker = FindGifMarker(c.gif, c.marker_from);
    ASSERT_TRUE(marker && *marker < c.marker_to) << "the fixture holds no stray marker";
  }
  ASSERT_EQ(control->SetBackColor(kGrey), CallResult::kOk);
  control->LoadFile(Write(c.gif), kVbTrue, kVbFalse);
  ASSERT_EQ(control->FrameCount(), static_cast<std::int32_t>(c.canvases.size()));
  for (std::size_t k = 0; k < c.canvases.size(); ++k) {
    if (k > 0) control->NextFrame();
    EXPECT_EQ(Canvas(), c.canvases[k]) << "frame " << k + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, CanvasTest, ::testing::ValuesIn(CanvasCases()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

using SplitterEdges = test_support::ControlFixture;

TEST_F(SplitterEdges, FilesThatAreNoGifKeepOrDropTheOldSlotsAsTheLoadGot) {
  control->LoadFile(WriteAnimation(40, 30, {Solid(0, 0, 2, 2, R), Solid(0, 0, 2, 2, G)}), kVbTrue);
  ASSERT_EQ(control->Slots().Count(), 3);

  control->LoadFile(Write({}, "missing.gif") + ".not-there", kVbTrue);
  EXPECT_EQ(control->FrameCount(), 0);
  EXPECT_EQ(control->Slots().Count(), 3);  // a missing file leaves the slots alone

  std::vector<std::uint8_t> lower = GifBuilder().Screen(320, 240).Build();
  lower[0] = 'g';
  control->LoadFile(Write(lower, "lower.gif"), kVbTrue);
  EXPECT_EQ(control->FrameCount(), 0);
  EXPECT_EQ(control->Slots().Count(), 1);  // read, so the old slots are gone
  EXPECT_EQ(control->GifWidth(), 40);      // the size is that of the last real GIF

  control->LoadFile(Write(GifBuilder().Screen(320, 240).Build(), "empty.gif"), kVbTrue);
  EXPECT_EQ(control->FrameCount(), 0);
  EXPECT_EQ(control->GifWidth(), 320);  // set once the signature matched
  EXPECT_EQ(control->GifHeight(), 240);

  control->LoadFile(Write({'G', 'I', 'F', '8', '9'}, "short.gif"), kVbTrue);
  EXPECT_EQ(control->FrameCount(), 0);
  EXPECT_EQ(control->GifWidth(), 320);
}

TEST_F(SplitterEdges, MarkerEndingInTheColourTableIsNotSeen) {
  // The last colour's blue byte is 00, so 00 21 F9 straddles the end of the table.
  std::vector<std::uint32_t> palette = kPalette;
  palette.back() = 0x123400;
  const std::string name = Write(
      GifBuilder().Screen(4, 4).GlobalPalette(palette).Frame(Solid(0, 0, 2, 2, R, 1, 30)).Build());
  control->LoadFile(name, kVbTrue);
  ASSERT_EQ(control->FrameCount(), 1);
  EXPECT_EQ(control->Slots().Item(1)->Tag, "300");
}

// A load writes nothing: where no file can grow by a byte (a full disk, wherever a file could
// go), a GIF still loads whole, and nothing appears in the program's folder or the temporary one.
TEST_F(SplitterEdges, ALoadNeedsNoWritablePlace) {
  const std::string name = WriteAnimation(
      8, 8, {Solid(0, 0, 2, 2, R), Solid(0, 0, 2, 2, G), Solid(0, 0, 2, 2, B)});
  rk::test_support::TempFolder temp("rk-temp");
  const std::filesystem::path program =
      std::filesystem::read_symlink("/proc/self/exe").parent_path();
  const auto entries = [](const std::filesystem::path& where) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(where)) {
      found.push_back(entry.path().filename().string());
    }
    std::sort(found.begin(), found.end());
    return found;
  };
  const std::vector<std::string> program_before = entries(program);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of ending the process
    const struct rlimit no_growth = {0, 0};
    ::setrlimit(RLIMIT_FSIZE, &no_growth);
    ::setenv("TMPDIR", temp.path().c_str(), 1);
    control->LoadFile(name, kVbTrue);
    int with_picture = 0;
    for (std::int32_t k = 1; k <= control->FrameCount(); ++k) {
      with_picture += control->Slots().Item(k)->GetPicture().Handle() != 0;
    }
    ::_exit(with_picture);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3) << "frames with a picture";
  EXPECT_EQ(entries(program), program_before);
  EXPECT_TRUE(entries(temp.path()).empty());
}

// Memory runs out on the `fail_at`-th decode of a piece.
class OutOfMemoryOnPiece final : public PictureLoader {
 public:
  OutOfMemoryOnPiece(PictureLoader& pictures, int fail_at)
      : pictures_(pictures), fail_at_(fail_at) {}
  std::optional<Picture> LoadPicture(const std::string& name,
                                     std::int64_t max_stored_pixels) override {
    return pictures_.LoadPicture(name, max_stored_pixels);
  }
  std::optional<Picture> LoadFramePicture(std::span<const std::uint8_t> header_block,
                                          GifFrameBody body, std::int64_t max_stored_pixels,
                                          std::int64_t max_decoded_pixels) override {
    if (++decodes_ == fail_at_) throw std::bad_alloc();
    return pictures_.LoadFramePicture(header_block, std::move(body), max_stored_pixels,
                                      max_decoded_pixels);
  }

 private:
  PictureLoader& pictures_;
  int fail_at_;
  int decodes_ = 0;
};

TEST_F(SplitterEdges, OutOfMemoryDecodingAPieceIsAFailedStep) {
  const std::string name = WriteAnimation(
      8, 8, {Solid(0, 0, 2, 2, R), Solid(0, 0, 2, 2, G), Solid(0, 0, 2, 2, B)});
  DecodingPictureLoader real_pictures(host.files());
  OutOfMemoryOnPiece pictures(real_pictures, 2);
  ControlPlatform platform = host.platform();
  ControlPlatform failing{platform.gdi, platform.surfaces, platform.timers, platform.files,
                          pictures};
  ctlRKAnimate isolated(failing);
  ASSERT_NO_THROW(isolated.LoadFile(name, kVbTrue));
  ASSERT_EQ(isolated.FrameCount(), 3);
  int without_picture = 0;
  for (std::int32_t i = 1; i <= isolated.FrameCount(); ++i) {
    without_picture += isolated.Slots().Item(i)->GetPicture().Handle() == 0;
  }
  EXPECT_EQ(without_picture, 1);
}

TEST(FindGifMarkerTest, FindsTheFirstMarkerAtOrAfterAnOffset) {
  const std::vector<std::uint8_t> data = {0x21, 0xF9, 0x00, 0x21, 0xF9, 0x00, 0x00, 0x21, 0xF9};
  EXPECT_EQ(FindGifMarker(data, 0), 2u);
  EXPECT_EQ(FindGifMarker(data, 2), 2u);
  EXPECT_EQ(FindGifMarker(data, 3), 6u);
  EXPECT_EQ(FindGifMarker(data, 7), std::nullopt);
  EXPECT_EQ(FindGifMarker(data, 100), std::nullopt);
  EXPECT_EQ(FindGifMarker({}, 0), std::nullopt);
}

enum class Kind { kMiddle, kLeading, kFinal };
GifPiece Piece(std::size_t start, std::size_t end, Kind kind,
               std::optional<GifImagePosition> image = std::nullopt) {
  GifPiece piece;
  piece.start = start;
  piece.end = end;
  piece.leading = kind == Kind::kLeading;
  piece.final = kind == Kind::kFinal;
  piece.image = image;
  return piece;
}

// The pieces of a plain byte search: cut at every 00 21 F9 after the header block.
std::vector<GifPiece> ByteSearchPieces(std::span<const std::uint8_t> data, std::size_t header) {
  const std::size_t last = data.empty() ? 0 : data.size() - 1;
  std::optional<std::size_t> marker = FindGifMarker(data, header);
  if (!marker) return {Piece(header, std::max(header, last), Kind::kFinal)};
  std::vector<GifPiece> pieces = {Piece(header, *marker + 1, Kind::kLeading)};
  for (std::size_t start = *marker + 1;; start = *marker + 1) {
    marker = FindGifMarker(data, start + 1);
    if (!marker) {
      pieces.push_back(Piece(start, std::max(start, last), Kind::kFinal));
      return pieces;
    }
    pieces.push_back(Piece(start, *marker + 1, Kind::kMiddle));
  }
}

// Every piece of `data`, which the cutter gets in a buffer of exactly its size, so that a read
// past it is caught by the sanitizers.
std::vector<GifPiece> CutPieces(std::span<const std::uint8_t> data, std::size_t header) {
  const auto exact = std::make_unique<std::uint8_t[]>(data.size());
  std::copy(data.begin(), data.end(), exact.get());
  GifFileWindow window(std::span<const std::uint8_t>(exact.get(), data.size()));
  GifPieceCutter cutter(window, header);
  std::vector<GifPiece> pieces;
  while (std::optional<GifPiece> piece = cutter.Next()) pieces.push_back(*piece);
  return pieces;
}

}  // namespace

void PrintTo(const GifPiece& piece, std::ostream* os) {
  *os << "[" << piece.start << ", " << piece.end << ")" << (piece.leading ? " leading" : "")
      << (piece.final ? " final" : "");
  if (piece.image) *os << " image at " << piece.image->left << "," << piece.image->top;
}

namespace {

std::vector<GifPiece> WithoutImages(std::vector<GifPiece> pieces) {
  for (GifPiece& piece : pieces) piece.image.reset();
  return pieces;
}

// A well-formed GIF of random frames and extensions, with 00 21 F9 put into every kind of block
// if asked: comments, application and other extensions, a graphic control extension (disposal
// 0 and a delay of F921), an image descriptor (a top of F921), a local colour table, image data.
struct Generated {
  std::vector<std::uint8_t> gif;
  std::vector<GifPiece> pieces;  // what the cutter must give, from the builder's layout
  bool every_image_has_control = true;
  std::vector<std::size_t> controls;  // offsets of the graphic control extensions
};

Generated Generate(std::mt19937& random, bool stray_markers, bool images_without_control) {
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  // Never empty: an empty sub-block would end its chain.
  const auto bytes = [&](int most) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(1 + pick(most)));
    for (std::uint8_t& byte : out) byte = static_cast<std::uint8_t>(random());
    if (stray_markers && out.size() >= 3 && pick(3) == 0) {
      const std::size_t at = static_cast<std::size_t>(pick(static_cast<int>(out.size()) - 2));
      out[at] = 0x00;
      out[at + 1] = 0x21;
      out[at + 2] = 0xF9;
    }
    return out;
  };
  const auto colours = [&](int count) {
    std::vector<std::uint32_t> out(static_cast<std::size_t>(count));
    for (std::uint32_t& colour : out) colour = random() & 0xFFFFFF;
    if (stray_markers && count >= 4 && pick(2) == 0) {
      const std::size_t at = static_cast<std::size_t>(pick(count - 1));
      out[at] = 0x123400;      // 12 34 00
      out[at + 1] = 0x21F956;  // 21 F9 56
    }
    return out;
  };

  GifBuilder builder;
  builder.Version(pick(2) ? "89a" : "87a").Screen(1 + pick(300), 1 + pick(300));
  int bits = 2;
  if (pick(4) != 0) {
    bits = 1 + pick(8);
    builder.GlobalPalette(colours(1 << bits));
  }
  if (pick(2)) builder.Loop(pick(3));
  const int frames = 1 + pick(6);
  for (int f = 0; f < frames; ++f) {
    for (int e = pick(3); e > 0; --e) {
      switch (pick(3)) {
        case 0: {
          const std::vector<std::uint8_t> text = bytes(600);
          builder.Comment(std::string(text.begin(), text.end()));
          break;
        }
        case 1:
          builder.Extension(0xFF,
                            {{'X', 'M', 'P', ' ', 'D', 'a', 't', 'a', 'X', 'M', 'P'}, bytes(255)});
          break;
        default:
          builder.Extension(static_cast<std::uint8_t>(pick(2) ? 0x01 : 0x42),
                            {bytes(255), bytes(255)});
          break;
      }
    }
    GifFrame frame;
    if (stray_markers && pick(6) == 0) {
      frame = MarkerInImageData();
    } else {
      frame.width = 1 + pick(8);
      frame.height = 1 + pick(8);
      for (int i = 0; i < frame.width * frame.height; ++i) {
        frame.indices.push_back(static_cast<std::uint8_t>(pick(1 << bits)));
      }
      if (pick(3) == 0) frame.local_palette = colours(1 << (1 + pick(8)));
    }
    frame.graphic_control = !images_without_control || pick(3) != 0;
    frame.disposal = pick(8);
    frame.delay = pick(500);
    frame.transparent = pick(2) ? -1 : pick(4);
    if (stray_markers && pick(4) == 0) {
      frame.disposal = 0;  // packed byte 00
      frame.transparent = -1;
      frame.delay = 0xF921;
    }
    frame.left = pick(300);
    frame.top = pick(300);
    if (stray_markers && pick(4) == 0) {
      frame.left = pick(256);  // its high byte 00
      frame.top = 0xF921;
    }
    frame.sub_block_size = 1 + pick(255);
    builder.Frame(frame);
  }
  if (pick(3) == 0) builder.Comment("the end");

  Generated out;
  GifLayout layout;
  out.gif = builder.Build(&layout);
  const std::size_t header = GifHeaderBlockLength(out.gif);
  const std::size_t last = out.gif.size() - 1;
  // A frame begins at its graphic control extension, or just past the image before it.
  std::vector<std::size_t> starts;
  for (std::size_t f = 0; f < layout.frames.size(); ++f) {
    const GifLayout::Frame& at = layout.frames[f];
    out.every_image_has_control &= at.graphic_control != GifLayout::npos;
    if (at.graphic_control != GifLayout::npos) out.controls.push_back(at.graphic_control);
    starts.push_back(at.graphic_control != GifLayout::npos ? at.graphic_control
                     : f == 0                              ? header
                                                           : layout.frames[f - 1].end);
  }
  const auto image = [&](std::size_t f) {
    const std::size_t at = layout.frames[f].descriptor;
    return GifImagePosition{static_cast<std::uint16_t>(out.gif[at + 1] | out.gif[at + 2] << 8),
                            static_cast<std::uint16_t>(out.gif[at + 3] | out.gif[at + 4] << 8)};
  };
  if (starts[0] > header) {
    out.pieces.push_back(Piece(header, starts[0], Kind::kLeading));
  }
  for (std::size_t f = 0; f < starts.size(); ++f) {
    const bool final = f + 1 == starts.size();
    const Kind kind = final                           ? Kind::kFinal
                      : f == 0 && starts[0] == header ? Kind::kLeading
                                                      : Kind::kMiddle;
    out.pieces.push_back(Piece(starts[f], final ? last : starts[f + 1], kind, image(f)));
  }
  return out;
}

TEST(GifPieceCutterTest, CutsWhereTheFramesBeginAndAsTheByteSearchWhereEveryMarkerIsReal) {
  std::mt19937 random(23);
  int all_real = 0;
  for (int file = 0; file < 400; ++file) {
    const Generated g = Generate(random, random() % 2 == 0, random() % 2 == 0);
    SCOPED_TRACE("file " + std::to_string(file));
    const std::size_t header = GifHeaderBlockLength(g.gif);
    const std::vector<GifPiece> have = CutPieces(g.gif, header);
    ASSERT_EQ(have, g.pieces);

    bool every_marker_real = g.every_image_has_control;
    for (std::optional<std::size_t> m = FindGifMarker(g.gif, header); m && every_marker_real;
         m = FindGifMarker(g.gif, *m + 1)) {
      every_marker_real =
          std::find(g.controls.begin(), g.controls.end(), *m + 1) != g.controls.end();
    }
    if (!every_marker_real) continue;
    ++all_real;
    EXPECT_EQ(WithoutImages(have), ByteSearchPieces(g.gif, header));
    // So is a file cut short anywhere.
    for (int i = 0; i < 8; ++i) {
      const std::span<const std::uint8_t> cut =
          std::span(g.gif).first(random() % (g.gif.size() + 1));
      const std::size_t cut_header = std::min(header, cut.size());
      EXPECT_EQ(WithoutImages(CutPieces(cut, cut_header)), ByteSearchPieces(cut, cut_header))
          << "cut to " << cut.size() << " bytes";
    }
  }
  EXPECT_GE(all_real, 50);
}

// Files cut short or with bytes changed anywhere: the pieces still tile the file after the
// header block, each within the data, and the cutter ends.
TEST(GifPieceCutterTest, BrokenFilesAreTiledWithinTheirData) {
  std::mt19937 random(7);
  for (int file = 0; file < 300; ++file) {
    std::vector<std::uint8_t> gif = Generate(random, random() % 2 == 0, random() % 2 == 0).gif;
    for (int changes = 1 + static_cast<int>(random() % 4); changes > 0; --changes) {
      gif[13 + random() % (gif.size() - 13)] = static_cast<std::uint8_t>(random());
    }
    gif.resize(13 + random() % (gif.size() - 12));
    SCOPED_TRACE("file " + std::to_string(file));
    const std::size_t header = GifHeaderBlockLength(gif);
    const std::vector<GifPiece> pieces = CutPieces(gif, header);
    ASSERT_FALSE(pieces.empty());
    std::size_t start = header;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      EXPECT_EQ(pieces[i].start, start);
      EXPECT_LE(pieces[i].start, pieces[i].end);
      EXPECT_LE(pieces[i].end, gif.size());
      EXPECT_EQ(pieces[i].final, i + 1 == pieces.size());
      EXPECT_EQ(pieces[i].leading, i == 0 && !pieces[i].final);
      start = pieces[i].end;
    }
  }
}

}  // namespace
}  // namespace rk::control
