// Reading a file as its frames come up must never change what a host sees. The control as it
// loads (frame 1 and the next at the load, one frame ahead at every tick, frames past what a load
// keeps read again from the file) is played beside the same control reading its file whole and
// walking it to the end at the load, and beside one that keeps no frame's picture at all; after
// the load and after every call, through two loops and a little more, their canvases, frames,
// timers and done flags must be the same, and so must the frame count at the end. Hosts call what
// a user's keys call: ticks, a restart, a stop at frame 1 (at once or at its tick), the next
// frame, a fast finish, a new back colour. The inputs are generated edge cases (every truncation
// of an animation, a final piece without a picture, every disposal of the last frame with and
// without a background picture, broken files cut at every 00 21 F9, frames the load's budget
// refuses and frames after them), the fuzz corpus's fixtures and the real files of the GIF corpus
// when it is fetched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "control/ctl_rk_animate.h"
#include "control/posix/posix_control_platform.h"
#include "tests/control/files_under.h"
#include "tests/control/gif_builder.h"
#include "tests/control/hostile_gifs.h"
#include "tests/control/lazy_walk_plays.h"
#include "tests/temp_folder.h"

namespace rk::control::test_support {
namespace {

struct Player {
  explicit Player(const LoadingOptions& options)
      : control(std::make_unique<ctlRKAnimate>(host.platform())) {
    control->SetLoadingOptions(options);
  }
  ~Player() { control.reset(); }

  // What a host sees without asking for the count: the canvas, the frame, the timer.
  std::vector<std::uint32_t> Seen() {
    Surface& canvas = control->Canvas();
    std::vector<std::uint32_t> seen = ControlState(*control);
    const std::size_t header = seen.size();
    seen.resize(header + static_cast<std::size_t>(canvas.Width()) * canvas.Height());
    for (std::int32_t y = 0; y < canvas.Height(); ++y) {
      host.gdi().ReadColourRow(canvas.hDC(), y, 0, canvas.Width(),
                               seen.data() + header + static_cast<std::size_t>(y) * canvas.Width());
    }
    return seen;
  }

  // A timer tick, or the next frame where the timer is off.
  void Tick() {
    if (!host.loop().RunNext()) control->NextFrame();
  }

  PosixControlPlatform host{PosixControlPlatform::Time::kVirtual};
  std::unique_ptr<ctlRKAnimate> control;
};

class LazyWalkDifferential : public ::testing::Test {
 protected:
  std::string Write(const std::vector<std::uint8_t>& bytes, const std::string& name = "in.gif") {
    const std::string path = (folder_.path() / name).string();
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
  }

 private:
  rk::test_support::TempFolder folder_{"rk-lazy-walk"};
};

TEST_F(LazyWalkDifferential, EveryDisposalOfTheLastFrameWithAndWithoutABackground) {
  const std::string background = Write(StripedBackground(), "back.gif");
  for (int disposal = 0; disposal < 8; ++disposal) {
    SCOPED_TRACE("disposal " + std::to_string(disposal));
    const std::string path = Write(FourFrames(disposal, disposal % 2 == 0));
    EXPECT_EQ(PlayThreeWays<Player>(path), 4);
    PlayThreeWays<Player>(path, background);
  }
}

TEST_F(LazyWalkDifferential, EveryTruncationAndAFinalPieceWithoutAPicture) {
  const std::vector<std::uint8_t> gif = FourFrames(2);
  for (std::size_t length = 0; length <= gif.size(); ++length) {
    SCOPED_TRACE("cut to " + std::to_string(length));
    PlayThreeWays<Player>(Write({gif.begin(), gif.begin() + static_cast<std::ptrdiff_t>(length)}));
  }
  // A graphic control extension and no image at the end: the last piece is dropped.
  std::vector<std::uint8_t> dangling(gif.begin(), gif.end() - 1);
  for (const std::uint8_t byte : {0x21, 0xF9, 0x04, 0x00, 0x05, 0x00, 0x00, 0x00, 0x3B}) {
    dangling.push_back(byte);
  }
  EXPECT_EQ(PlayThreeWays<Player>(Write(dangling)), 4);
}

TEST_F(LazyWalkDifferential, BrokenFilesCutByTheByteSearch) {
  std::mt19937 random(11);
  const std::vector<std::uint8_t> gif = FourFrames(1);
  for (int file = 0; file < 40; ++file) {
    std::vector<std::uint8_t> broken = gif;
    for (int changes = 1 + static_cast<int>(random() % 3); changes > 0; --changes) {
      broken[13 + random() % (broken.size() - 13)] = static_cast<std::uint8_t>(random());
    }
    // A marker inside data the walk cannot go through.
    const std::size_t at = 40 + random() % (broken.size() - 44);
    broken[at] = 0x00;
    broken[at + 1] = 0x21;
    broken[at + 2] = 0xF9;
    SCOPED_TRACE("file " + std::to_string(file));
    PlayThreeWays<Player>(Write(broken));
  }
}

TEST_F(LazyWalkDifferential, FramesTheBudgetRefusesAndFramesAfterThem) {
  // Dense frames charged at their bound until a frame would be refused, then measured; the
  // squares after them keep their pictures.
  EXPECT_EQ(PlayThreeWays<Player>(Write(SquaresAfterDenseOnePixelFrames())), 6);
  // Frames over the picture cap get no picture, and the last one without a picture is dropped.
  EXPECT_EQ(PlayThreeWays<Player>(Write(Repeated(16, 16, Announcing(8193, 8192), 3))), 2);
  // Many tiny frames, each a piece of its own.
  EXPECT_EQ(PlayThreeWays<Player>(Write(TinyFrames(150))), 150);
}

// The fuzz targets' files: GIFs, and the control target's, whose first byte steers its host.
TEST_F(LazyWalkDifferential, FuzzCorpusFiles) {
  const std::vector<std::filesystem::path> files = FilesUnder(RK_FIXTURE_GIF_DIR);
  ASSERT_FALSE(files.empty()) << "no fixtures in " << RK_FIXTURE_GIF_DIR;
  for (const std::filesystem::path& file : files) {
    if (file.parent_path().filename() != "gif" && file.parent_path().filename() != "control") {
      continue;
    }
    SCOPED_TRACE(file.string());
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    if (file.parent_path().filename() == "control" && !bytes.empty()) bytes.erase(bytes.begin());
    PlayThreeWays<Player>(Write(bytes));
  }
}

TEST(LazyWalkDifferentialFiles, RealFiles) {
  const std::vector<std::filesystem::path> files = FilesUnder(RK_GIF_CORPUS_DIR, ".gif");
  if (files.empty()) GTEST_SKIP() << "the GIF corpus is not fetched into " << RK_GIF_CORPUS_DIR;
  for (const std::filesystem::path& file : files) {
    SCOPED_TRACE(file.string());
    PlayThreeWays<Player>(file.string());
  }
}

}  // namespace
}  // namespace rk::control::test_support
