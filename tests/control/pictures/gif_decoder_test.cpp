// The GIF decoder against giflib as the oracle, on hand-made files and, in the corpus build of
// this file, on every GIF of the fetched corpus.
//
// giflib leaves undecoded pixels undefined where we make them transparent, stops at a partly
// present sub-block where we decode it, and goes on after a code naming an undefined entry where
// we stop (as browsers do). So pixels are compared where giflib defines them, in the order the
// file sends them; a case that may meet an undefined code also accepts our image turning
// transparent for good at the first difference.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <set>
#include <string>

#include "control/pictures/picture_decoders.h"
#include "tests/control/gif_builder.h"

namespace rk::control {
namespace {

using test_support::GifBuilder;
using test_support::GifFrame;
using test_support::GifLayout;

constexpr std::uint32_t kBlack = kOpaque;

// giflib's first image, read with the calls DGifSlurp makes but one pixel at a time, so that on a
// broken image we know how far giflib got. `stream` holds the pixels it decoded, in file order,
// mapped through the colour table as we map them.
struct GiflibImage {
  bool found = false;  // giflib read the image descriptor
  int width = 0;
  int height = 0;
  bool interlaced = false;
  std::vector<std::uint32_t> stream;
  int error = 0;
};

int ReadFromMemory(GifFileType* gif, GifByteType* to, int size) {
  auto* rest = static_cast<std::span<const std::uint8_t>*>(gif->UserData);
  const std::size_t n = std::min<std::size_t>(size, rest->size());
  if (n > 0) std::memcpy(to, rest->data(), n);
  *rest = rest->subspan(n);
  return static_cast<int>(n);
}

struct GifFile {
  explicit GifFile(std::span<const std::uint8_t> data) : rest(data) {
    gif = DGifOpen(&rest, ReadFromMemory, &open_error);
  }
  ~GifFile() {
    if (gif != nullptr) DGifCloseFile(gif, nullptr);
  }
  std::span<const std::uint8_t> rest;
  int open_error = 0;
  GifFileType* gif = nullptr;
};

std::uint32_t MapIndex(const ColorMapObject* map, int index, int transparent) {
  if (index == transparent) return 0;
  if (map == nullptr || index >= map->ColorCount) return kBlack;
  const GifColorType& c = map->Colors[index];
  return kOpaque | std::uint32_t{c.Blue} << 16 | std::uint32_t{c.Green} << 8 | c.Red;
}

// Display rows in the order the file sends them.
std::vector<int> RowsInFileOrder(int height, bool interlaced) {
  std::vector<int> rows;
  if (!interlaced) {
    for (int row = 0; row < height; ++row) rows.push_back(row);
    return rows;
  }
  for (auto [first, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}}) {
    for (int row = first; row < height; row += step) rows.push_back(row);
  }
  return rows;
}

GiflibImage GiflibFirstImage(std::span<const std::uint8_t> data) {
  GiflibImage result;
  GifFile file(data);
  GifFileType* gif = file.gif;
  if (gif == nullptr) {
    result.error = file.open_error;
    return result;
  }
  int transparent = NO_TRANSPARENT_COLOR;
  bool graphic_control_seen = false;
  GifRecordType type;
  for (;;) {
    if (DGifGetRecordType(gif, &type) == GIF_ERROR || type != EXTENSION_RECORD_TYPE) break;
    int label = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &label, &block) == GIF_ERROR) break;
    // DGifSavedExtensionToGCB takes the first graphic control block.
    if (label == GRAPHICS_EXT_FUNC_CODE && block != nullptr && !graphic_control_seen) {
      graphic_control_seen = true;
      GraphicsControlBlock control;
      if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) {
        transparent = control.TransparentColor;
      }
    }
    bool read_failed = false;
    while (block != nullptr && !read_failed) {
      read_failed = DGifGetExtensionNext(gif, &block) == GIF_ERROR;
    }
    if (read_failed) break;
  }
  if (gif->Error != 0 || type != IMAGE_DESC_RECORD_TYPE || DGifGetImageDesc(gif) == GIF_ERROR) {
    result.error = gif->Error;
    return result;
  }
  result.found = true;
  result.width = gif->Image.Width;
  result.height = gif->Image.Height;
  result.interlaced = gif->Image.Interlace;
  const ColorMapObject* map = gif->Image.ColorMap ? gif->Image.ColorMap : gif->SColorMap;
  const std::int64_t count = std::int64_t{result.width} * result.height;
  // DGifGetLine reports a missing block terminator after the last pixel as an error; that pixel
  // then counts as undecoded.
  for (std::int64_t i = 0; i < count; ++i) {
    GifPixelType index;
    if (DGifGetLine(gif, &index, 1) == GIF_ERROR) break;
    result.stream.push_back(MapIndex(map, index, transparent));
  }
  result.error = gif->Error;

  // The same file through DGifSlurp itself must give the same first image.
  if (std::int64_t(result.stream.size()) == count && count > 0) {
    GifFile slurped(data);
    if (slurped.gif != nullptr && DGifSlurp(slurped.gif) == GIF_OK) {
      const SavedImage& image = slurped.gif->SavedImages[0];
      std::size_t i = 0;
      for (int row : RowsInFileOrder(result.height, result.interlaced)) {
        for (int x = 0; x < result.width; ++x, ++i) {
          const int index = image.RasterBits[std::size_t(row) * result.width + x];
          if (MapIndex(map, index, transparent) != result.stream[i]) {
            ADD_FAILURE() << "DGifSlurp differs from stepping giflib at pixel " << i;
            return result;
          }
        }
      }
    }
  }
  return result;
}

const char* Name(DecodeStatus status) {
  switch (status) {
    case DecodeStatus::kOk:
      return "ok";
    case DecodeStatus::kNotRecognised:
      return "not recognised";
    case DecodeStatus::kNoImage:
      return "no image";
    case DecodeStatus::kTooLarge:
      return "too large";
    case DecodeStatus::kMalformed:
      return "malformed";
  }
  return "?";
}

// Compares our first image with giflib's and returns a line saying how it went.
std::string CompareWithGiflib(std::span<const std::uint8_t> file, const DecodeResult& ours,
                              bool may_stop_at_undefined_code) {
  const GiflibImage theirs = GiflibFirstImage(file);
  if (!theirs.found) {
    return (theirs.error ? "giflib refuses it (error " + std::to_string(theirs.error) + ")"
                         : std::string("giflib finds no image")) +
           ", we say " + Name(ours.status);
  }
  if (theirs.width == 0 || theirs.height == 0) {
    EXPECT_EQ(ours.status, DecodeStatus::kMalformed);
    return "an empty image";
  }
  if (std::int64_t{theirs.width} * theirs.height > kMaxPicturePixels) {
    EXPECT_EQ(ours.status, DecodeStatus::kTooLarge);
    return "too large";
  }
  EXPECT_EQ(ours.status, DecodeStatus::kOk);
  EXPECT_EQ(ours.image.Width(), theirs.width);
  EXPECT_EQ(ours.image.Height(), theirs.height);
  if (ours.status != DecodeStatus::kOk || ours.image.Width() != theirs.width ||
      ours.image.Height() != theirs.height) {
    return "differs";
  }
  std::vector<std::uint32_t> our_stream;
  const std::vector<std::uint32_t> our_pixels = ours.image.Expanded();
  for (int row : RowsInFileOrder(theirs.height, theirs.interlaced)) {
    const auto begin = our_pixels.begin() + std::ptrdiff_t(row) * theirs.width;
    our_stream.insert(our_stream.end(), begin, begin + theirs.width);
  }
  const auto [ours_at, theirs_at] =
      std::mismatch(our_stream.begin(), our_stream.begin() + theirs.stream.size(),
                    theirs.stream.begin(), theirs.stream.end());
  const std::size_t same = ours_at - our_stream.begin();
  std::string how = theirs.stream.size() == our_stream.size()
                        ? "same image"
                        : "same " + std::to_string(same) + " pixels giflib decodes of " +
                              std::to_string(our_stream.size());
  if (same == theirs.stream.size()) return how;
  const bool we_stopped = std::all_of(ours_at, our_stream.end(), [](auto p) { return p == 0; });
  if (may_stop_at_undefined_code && we_stopped) {
    return "we stop at pixel " + std::to_string(same) + " where giflib decodes " +
           std::to_string(theirs.stream.size());
  }
  ADD_FAILURE() << "first difference at pixel " << same << " (in file order): ours " << std::hex
                << *ours_at << ", giflib " << *theirs_at;
  return "differs";
}

std::size_t CountOpaque(const DecodedImage& image) {
  const std::vector<std::uint32_t> pixels = image.Expanded();
  return std::count_if(pixels.begin(), pixels.end(),
                       [](std::uint32_t p) { return (p >> 24) == 0xFF; });
}

// ---------------------------------------------------------------------------------------------
// Hand-made files.

constexpr std::size_t kAny = static_cast<std::size_t>(-1);

struct Case {
  std::string name;
  std::vector<std::uint8_t> file;
  DecodeStatus want = DecodeStatus::kOk;
  std::size_t want_opaque = kAny;  // opaque pixels in our image
  bool stops_at_undefined_code = false;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::vector<std::uint8_t> Indices(int count, int colours, unsigned seed = 1) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> indices(count);
  for (auto& index : indices) index = static_cast<std::uint8_t>(random() % colours);
  return indices;
}

std::vector<std::uint32_t> Palette(int colours, unsigned seed = 7) {
  std::mt19937 random(seed);
  std::vector<std::uint32_t> palette(colours);
  for (auto& colour : palette) colour = random() & 0xFFFFFF;
  return palette;
}

// A 13 x 7 image of random indices below `colours`, on a 16 x 8 screen.
GifBuilder Simple(GifFrame frame = {}, int colours = 4) {
  frame.width = frame.width ? frame.width : 13;
  frame.height = frame.height ? frame.height : 7;
  if (frame.indices.empty()) frame.indices = Indices(frame.width * frame.height, colours);
  GifBuilder builder;
  builder.Screen(16, 8).GlobalPalette(Palette(colours)).Frame(std::move(frame));
  return builder;
}

std::vector<Case> ColourCases() {
  std::vector<Case> cases;
  for (int depth = 1; depth <= 8; ++depth) {
    cases.push_back({"Depth" + std::to_string(depth), Simple({}, 1 << depth).Build()});
  }
  cases.push_back({"LocalTable",
                   Simple({.indices = Indices(91, 16), .local_palette = Palette(16, 3)}).Build()});
  cases.push_back(
      {"LocalTableWithoutGlobal",
       GifBuilder()
           .Screen(4, 4)
           .Frame({.width = 4, .height = 4, .indices = Indices(16, 8), .local_palette = Palette(8)})
           .Build()});
  cases.push_back({"NoColourTableIsBlack",
                   GifBuilder()
                       .Screen(4, 4)
                       .Frame({.width = 4, .height = 4, .indices = Indices(16, 4)})
                       .Build(),
                   DecodeStatus::kOk, 16});
  cases.push_back({"IndicesPastTheTableAreBlack",
                   GifBuilder()
                       .Screen(4, 4)
                       .GlobalPalette({0xFF0000, 0x00FF00})
                       .Frame({.width = 4, .height = 4, .indices = Indices(16, 4), .code_size = 2})
                       .Build()});
  cases.push_back({"GifVersion87a", Simple().Version("87a").Build()});
  for (int height : {1, 2, 3, 4, 5, 8, 9, 17, 33}) {
    cases.push_back({"InterlacedHeight" + std::to_string(height),
                     Simple({.width = 5, .height = height, .interlaced = true}).Build()});
  }
  return cases;
}

std::vector<Case> TransparencyCases() {
  // Each of the indices 0..3 four times, after the bytes `before`.
  auto four_by_four = [](std::vector<std::uint8_t> before, GifFrame frame) {
    frame.width = 4;
    frame.height = 4;
    frame.indices = {0, 1, 2, 3, 3, 2, 1, 0, 0, 0, 1, 1, 2, 2, 3, 3};
    return GifBuilder()
        .Screen(4, 4)
        .GlobalPalette(Palette(4))
        .Raw(std::move(before))
        .Frame(std::move(frame))
        .Build();
  };
  const GifFrame no_control{.graphic_control = false};
  const DecodeStatus ok = DecodeStatus::kOk;
  return {
      {"Transparent", four_by_four({}, {.transparent = 2}), ok, 12},
      {"TransparentLocalTable",
       Simple({.transparent = 9, .indices = Indices(91, 16), .local_palette = Palette(16)})
           .Build()},
      {"TransparentIndexPastTheTable",
       Simple({.transparent = 7, .indices = Indices(91, 8), .code_size = 3}).Build()},
      {"FlagOffDoesNotHide", four_by_four({0x21, 0xF9, 4, 0x00, 0, 0, 2, 0}, no_control), ok, 16},
      {"FiveByteControlBlockIgnored",
       four_by_four({0x21, 0xF9, 5, 0x01, 0, 0, 2, 0, 0}, no_control), ok, 16},
      {"FirstOfTwoControlBlocksCounts",
       four_by_four({0x21, 0xF9, 4, 0x01, 0, 0, 1, 0}, {.transparent = 2}), ok, 12},
      {"EmptyControlBlockSkipped", four_by_four({0x21, 0xF9, 0}, {.transparent = 2}), ok, 12},
      {"ControlBlockOfLaterFrameIgnored",
       Simple(no_control).Frame({.transparent = 1, .width = 2, .height = 2}).Build(), ok, 91},
  };
}

std::vector<Case> StructureCases() {
  return {
      {"ExtensionsBeforeImage",
       GifBuilder()
           .Screen(8, 8)
           .GlobalPalette(Palette(4))
           .Loop(0)
           .Comment(std::string(600, 'c'))
           .Extension(0x01, {{12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {'h', 'i'}})
           .Extension(0xFF, {{'X', 'M', 'P', ' ', 'D', 'a', 't', 'a', 'X', 'M', 'P'}, {1, 2, 3}})
           .Frame({.width = 8, .height = 8, .indices = Indices(64, 4)})
           .Build()},
      {"ImageLargerThanScreen",
       GifBuilder()
           .Screen(2, 2)
           .GlobalPalette(Palette(4))
           .Frame({.left = 5, .top = 9, .width = 20, .height = 3, .indices = Indices(60, 4)})
           .Build()},
      {"BytesAfterTrailer", Simple().AfterTrailer({0x2C, 0xFF, 0xFF, 0, 0, 0x21}).Build()},
      {"NoTrailer", Simple().Trailer(false).Build()},
      {"BrokenSecondFrame",
       Simple().Frame({.width = 3, .height = 3, .codes = {4, 9, 9, 9}}).Raw({0x21}).Build()},
      {"WidestImage", GifBuilder()
                          .Screen(1, 1)
                          .GlobalPalette(Palette(4))
                          .Frame({.width = 65535, .height = 1, .indices = Indices(65535, 4)})
                          .Build()},
      {"ZeroWidth",
       GifBuilder().Screen(1, 1).GlobalPalette(Palette(2)).Frame({.width = 0, .height = 5}).Build(),
       DecodeStatus::kMalformed},
      {"ZeroHeight",
       GifBuilder().Screen(1, 1).GlobalPalette(Palette(2)).Frame({.width = 5, .height = 0}).Build(),
       DecodeStatus::kMalformed},
      {"OverPixelCap", GifBuilder().Screen(1, 1).Frame({.width = 8193, .height = 8192}).Build(),
       DecodeStatus::kTooLarge},
      {"LargestDimensions",
       GifBuilder().Screen(1, 1).Frame({.width = 65535, .height = 65535}).Build(),
       DecodeStatus::kTooLarge},
      {"Empty", {}, DecodeStatus::kNotRecognised},
      {"NotAGif",
       {'G', 'I', 'X', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0},
       DecodeStatus::kNotRecognised},
      {"SignatureOnly", {'G', 'I', 'F'}, DecodeStatus::kNoImage},
      {"ScreenWithoutImage", GifBuilder().Screen(3, 3).GlobalPalette(Palette(4)).Build(),
       DecodeStatus::kNoImage},
      {"StrayByteBeforeImage",
       GifBuilder().Screen(2, 2).Raw({0x00}).Frame({.width = 2, .height = 2}).Build(),
       DecodeStatus::kNoImage},
  };
}

std::vector<Case> LzwCases() {
  const std::vector<std::uint8_t> noise = Indices(160 * 160, 256, 5);
  auto noisy = [&](GifFrame frame) {
    frame.width = 160;
    frame.height = 160;
    frame.indices = noise;
    return GifBuilder().Screen(160, 160).GlobalPalette(Palette(256)).Frame(std::move(frame));
  };
  // Strings grow long in runs of one colour; in the larger image most lie far from its end.
  auto runs = [](int side) {
    std::vector<std::uint8_t> indices(std::size_t(side) * std::size_t(side));
    for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = (i / 300) % 3;
    return GifBuilder()
        .Screen(side, side)
        .GlobalPalette(Palette(4))
        .Frame({.width = side, .height = side, .indices = std::move(indices)})
        .Build();
  };
  // A 4 x 4 image, code size 2: clear 4, end 5, first free entry 6.
  auto coded = [](std::vector<int> codes) {
    return GifBuilder()
        .Screen(4, 4)
        .GlobalPalette(Palette(4))
        .Frame({.width = 4, .height = 4, .codes = std::move(codes)})
        .Build();
  };
  // Code size 8 (clear 256, end 257): 3839 literals fill entries 258..4095, the last of them
  // pairing the last two literals; then that entry, twice, and with the table frozen more pairs.
  std::vector<int> filling = {256};
  for (int i = 0; i < 3839; ++i) filling.push_back(i * 7 % 256);
  filling.insert(filling.end(), {4095, 4095, 300, 258, 257});
  const int filled_width = 3839 + 2 * 2 + 2 + 2;
  std::vector<Case> cases = {
      {"LastTableEntry",
       GifBuilder()
           .Screen(filled_width, 1)
           .GlobalPalette(Palette(256))
           .Frame({.width = filled_width, .height = 1, .codes = filling})
           .Build(),
       DecodeStatus::kOk, std::size_t(filled_width)},
      {"FullTableFrozen", noisy({.clear_when_full = false}).Build()},
      {"FullTableCleared", noisy({}).Build()},
      {"LongRuns", runs(64)},
      {"LongRunsInALargeImage", runs(192)},
      {"ClearAfterEveryCode", Simple({.clear_every = 1}).Build()},
      {"ClearEveryThreeCodes", Simple({.clear_every = 3}).Build()},
      {"NoEndCode", Simple({.end_code = false}).Build()},
      {"OneByteSubBlocks", Simple({.sub_block_size = 1}).Build()},
      {"ExtraPixels", Simple({.width = 4, .height = 4, .indices = Indices(40, 4)}).Build()},
      {"MissingPixels", Simple({.width = 4, .height = 4, .indices = Indices(10, 4)}).Build(),
       DecodeStatus::kOk, 10},
      {"NoInitialClear", coded({1, 2, 6, 3, 0, 7, 5})},
      {"KwKwK", coded({4, 1, 6, 7, 5}), DecodeStatus::kOk, 6},
      {"EndCodeEarly", coded({4, 1, 2, 5, 3, 3}), DecodeStatus::kOk, 2},
      {"FirstCodeNotLiteral", coded({4, 6, 1, 1}), DecodeStatus::kOk, 0},
      {"UndefinedCode", coded({4, 1, 2, 3, 9, 0, 0, 0, 0}), DecodeStatus::kOk, 3, true},
      {"UndefinedCodeAfterClear", coded({4, 1, 2, 6, 4, 3, 7, 0}), DecodeStatus::kOk, 5, true},
      {"CodeSize0", GifBuilder()
                        .Screen(4, 4)
                        .GlobalPalette(Palette(2))
                        .Frame({.width = 4, .height = 4, .indices = Indices(16, 1), .code_size = 0})
                        .Build()},
      {"CodeSize1", GifBuilder()
                        .Screen(4, 4)
                        .GlobalPalette(Palette(2))
                        .Frame({.width = 4, .height = 4, .indices = Indices(16, 2), .code_size = 1})
                        .Build()},
      {"CodeSize8ForFourColours", Simple({.code_size = 8}).Build()},
      {"CodeSize9", Simple({.code_size = 9}).Build(), DecodeStatus::kMalformed},
      {"CodeSize12", Simple({.code_size = 12}).Build(), DecodeStatus::kMalformed},
      {"CodeSize255", Simple({.code_size = 255}).Build(), DecodeStatus::kMalformed},
      {"NoData",
       GifBuilder()
           .Screen(4, 4)
           .GlobalPalette(Palette(4))
           .Raw({0x2C, 0, 0, 0, 0, 4, 0, 4, 0, 0, 2, 0})
           .Build(),
       DecodeStatus::kOk, 0},
  };
  return cases;
}

// One image with every part present, cut at points inside each part.
std::vector<Case> TruncationCases() {
  const GifBuilder full = GifBuilder()
                              .Screen(40, 30)
                              .GlobalPalette(Palette(4))
                              .Comment("before")
                              .Frame({.transparent = 3,
                                      .width = 40,
                                      .height = 30,
                                      .indices = Indices(1200, 16),
                                      .local_palette = Palette(16),
                                      .sub_block_size = 100});
  GifLayout at;
  const std::vector<std::uint8_t> file = full.Build(&at);
  const GifLayout::Frame& frame = at.frames[0];
  struct Cut {
    const char* name;
    std::size_t size;
    DecodeStatus want;
  };
  const Cut cuts[] = {
      {"InSignature", 2, DecodeStatus::kNotRecognised},
      {"InScreen", 9, DecodeStatus::kNoImage},
      {"InGlobalTable", at.global_palette + 5, DecodeStatus::kNoImage},
      {"InComment", at.global_palette + 12 + 4, DecodeStatus::kNoImage},
      {"InControlBlock", frame.graphic_control + 5, DecodeStatus::kNoImage},
      {"InDescriptor", frame.descriptor + 6, DecodeStatus::kMalformed},
      {"InLocalTable", frame.local_palette + 7, DecodeStatus::kOk},
      {"BeforeCodeSize", frame.code_size, DecodeStatus::kOk},
      {"AfterCodeSize", frame.code_size + 1, DecodeStatus::kOk},
      {"InFirstSubBlock", frame.code_size + 50, DecodeStatus::kOk},
      {"AtSubBlockBoundary", frame.code_size + 1 + 101, DecodeStatus::kOk},
      {"AfterSizeOfSecondSubBlock", frame.code_size + 1 + 101 + 1, DecodeStatus::kOk},
      {"InLastSubBlock", frame.end - 5, DecodeStatus::kOk},
      {"BeforeTerminator", frame.end - 1, DecodeStatus::kOk},
      {"BeforeTrailer", at.trailer, DecodeStatus::kOk},
  };
  std::vector<Case> cases;
  for (const Cut& cut : cuts) {
    cases.push_back({std::string("Truncated") + cut.name,
                     {file.begin(), file.begin() + cut.size},
                     cut.want,
                     cut.size <= frame.code_size + 1 ? 0 : kAny});
  }
  GifLayout interlaced_at;
  const std::vector<std::uint8_t> interlaced =
      Simple({.width = 20, .height = 19, .interlaced = true, .sub_block_size = 10})
          .Build(&interlaced_at);
  const std::size_t middle = (interlaced_at.frames[0].code_size + interlaced_at.frames[0].end) / 2;
  cases.push_back({"TruncatedInterlaced", {interlaced.begin(), interlaced.begin() + middle}});
  return cases;
}

class GifHandMade : public ::testing::TestWithParam<Case> {};

TEST_P(GifHandMade, MatchesGiflib) {
  const Case& c = GetParam();
  const DecodeResult ours = DecodeGifFirstImage(c.file);
  EXPECT_EQ(Name(ours.status), std::string(Name(c.want)));
  if (ours.status == DecodeStatus::kOk) {
    ASSERT_LE(ours.image.StoredPixels(),
              std::size_t(ours.image.Width()) * std::size_t(ours.image.Height()));
    if (c.want_opaque != kAny) {
      EXPECT_EQ(CountOpaque(ours.image), c.want_opaque);
    }
    // Kept in the smaller of its forms, as loaded pictures are: its data where that is smaller
    // than its indices, else its indices alone. Either way it shows the same pixels.
    DecodedImage again = DecodeGifFirstImage(c.file).image;
    const bool data_smaller = again.DataBytes() < again.StoredPixels();
    again.KeepSmallerOfDataAndIndices();
    const auto kept = std::make_shared<DecodedImage>(std::move(again));
    EXPECT_EQ(kept->ReadablePixels(), data_smaller ? 0u : ours.image.StoredPixels());
    EXPECT_EQ(!kept->HoldsData(), !data_smaller);
    EXPECT_EQ(DecodedImage::DecodeForDrawing(kept)->Expanded(), ours.image.Expanded());
    // Loaded as kept: data smaller than the image is kept undecoded, indices only where the
    // data is no smaller than they are, and it shows the same.
    DecodeResult as_kept = DecodeGifFirstImage(c.file, kMaxPicturePixels, GifPixels::kAsKept);
    as_kept.image.KeepSmallerOfDataAndIndices();
    const auto loaded = std::make_shared<DecodedImage>(std::move(as_kept.image));
    if (loaded->HoldsData()) {
      EXPECT_EQ(loaded->ReadablePixels(), 0u);
      EXPECT_LT(loaded->DataBytes(),
                std::size_t(ours.image.Width()) * std::size_t(ours.image.Height()));
    }
    EXPECT_EQ(DecodedImage::DecodeForDrawing(loaded)->Expanded(), ours.image.Expanded());
  } else {
    EXPECT_EQ(ours.image.StoredPixels(), 0u);
  }
  const std::string how = CompareWithGiflib(c.file, ours, c.stops_at_undefined_code);
  if (c.stops_at_undefined_code) {
    EXPECT_EQ(how.rfind("we stop at pixel", 0), 0u) << how;
  }
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Colours, GifHandMade, ::testing::ValuesIn(ColourCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Transparency, GifHandMade, ::testing::ValuesIn(TransparencyCases()),
                         CaseName);
INSTANTIATE_TEST_SUITE_P(Structure, GifHandMade, ::testing::ValuesIn(StructureCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Lzw, GifHandMade, ::testing::ValuesIn(LzwCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Truncation, GifHandMade, ::testing::ValuesIn(TruncationCases()), CaseName);

// Every prefix of a small animated file decodes without harm, and each longer prefix shows at
// least as many pixels.
TEST(GifDecoder, EveryPrefixOfAFile) {
  const std::vector<std::uint8_t> indices = Indices(81, 8, 3);
  const std::vector<std::uint8_t> file =
      GifBuilder()
          .Screen(9, 9)
          .GlobalPalette(Palette(8))
          .Loop(0)
          .Frame({.transparent = 0,
                  .width = 9,
                  .height = 9,
                  .indices = indices,
                  .interlaced = true,
                  .sub_block_size = 7})
          .Frame({.width = 3, .height = 3, .indices = Indices(9, 8)})
          .Build();
  std::size_t shown = 0;
  for (std::size_t size = 0; size <= file.size(); ++size) {
    SCOPED_TRACE(size);
    const DecodeResult result = DecodeGifFirstImage({file.data(), size});
    if (result.status != DecodeStatus::kOk) continue;
    const std::size_t now = CountOpaque(result.image);
    EXPECT_GE(now, shown);
    shown = now;
  }
  EXPECT_EQ(shown, 81u - std::size_t(std::count(indices.begin(), indices.end(), 0)));
}

#ifdef RK_GIF_CORPUS_DIR
// Real files, fetched at test time by fetch_gif_corpus.sh.
// In these files giflib goes on past a code naming an undefined entry.
const std::set<std::string> kStopsAtUndefinedCode = {"gdk-pixbuf/test-images/fail/invalid.4.gif"};

TEST(GifCorpus, FirstImageMatchesGiflib) {
  const std::filesystem::path root = RK_GIF_CORPUS_DIR;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.is_regular_file() && entry.path().extension() == ".gif") files.push_back(entry);
  }
  std::sort(files.begin(), files.end());
  ASSERT_GE(files.size(), 100u) << "corpus missing from " << root;
  for (const auto& path : files) {
    const std::string name = std::filesystem::relative(path, root).string();
    SCOPED_TRACE(name);
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in), {}};
    const DecodeResult ours = DecodeGifFirstImage(file);
    std::cout << name << ": " << CompareWithGiflib(file, ours, kStopsAtUndefinedCode.count(name))
              << "\n";
  }
}
#endif

}  // namespace
}  // namespace rk::control
