// A file read as it plays against the same file read whole at the load, and against a load that
// keeps no picture, on the Windows platform: the file services on the real file functions (under
// Wine), the canvas on gdi32. Ticks are run as the timer would run them.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "control/ctl_rk_animate.h"
#include "control/win32/win32_control_platform.h"
#include "tests/control/hostile_gifs.h"
#include "tests/control/lazy_walk_plays.h"

namespace rk::control::test_support {
namespace {

struct Player {
  explicit Player(const LoadingOptions& options)
      : control(std::make_unique<ctlRKAnimate>(host.platform())) {
    control->SetLoadingOptions(options);
  }
  ~Player() { control.reset(); }

  // What the timer would run: a tick while it is on, else the next frame.
  void Tick() {
    if (control->TimerStatus()) {
      control->Refresh();
    } else {
      control->NextFrame();
    }
  }
  std::vector<std::uint32_t> Seen() {
    Surface& canvas = control->Canvas();
    std::vector<std::uint32_t> seen = ControlState(*control);
    for (std::int32_t y = 0; y < canvas.Height(); ++y) {
      for (std::int32_t x = 0; x < canvas.Width(); ++x) {
        seen.push_back(host.gdi().GetPixel(canvas.hDC(), x, y));
      }
    }
    return seen;
  }

  Win32ControlPlatform host{TwipsPerPixel{}};
  std::unique_ptr<ctlRKAnimate> control;
};

// Every pixel is read through gdi32, which is slow under an emulator: the scripts that walk the
// file differently from the load (a play, a restart and a stop at frame 1 in the first loop).
const std::vector<Script>& WindowsScripts() {
  static const std::vector<Script> scripts = {Scripts()[0], Scripts()[3], Scripts()[4]};
  return scripts;
}

// Plays the file by those scripts the three ways; returns the frames the whole walk found.
std::int32_t PlayThreeWays(const std::string& path, const std::string& background = "") {
  return test_support::PlayThreeWays<Player>(path, background, WindowsScripts());
}

class Win32LazyWalkDifferential : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              (L"rk-lazy-walk-" + std::to_wstring(std::random_device()()) + L"-\u00e9");
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // The file's name as the control takes it (UTF-8).
  std::string Write(const std::vector<std::uint8_t>& bytes, const std::wstring& name = L"in.gif") {
    const std::filesystem::path path = folder_ / name;
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return *Utf8FromWide(path.wstring());
  }

 private:
  std::filesystem::path folder_;
};

TEST_F(Win32LazyWalkDifferential, EveryDisposalOfTheLastFrameWithAndWithoutABackground) {
  const std::string background = Write(StripedBackground(), L"back.gif");
  for (int disposal = 0; disposal < 8; ++disposal) {
    SCOPED_TRACE(::testing::Message() << "disposal " << disposal);
    const std::string path = Write(FourFrames(disposal, disposal % 2 == 0));
    EXPECT_EQ(PlayThreeWays(path), 4);
    PlayThreeWays(path, background);
  }
}

TEST_F(Win32LazyWalkDifferential, TruncationsBrokenFilesAndRefusedFrames) {
  const std::vector<std::uint8_t> gif = FourFrames(2);
  for (std::size_t length = 0; length <= gif.size(); length += 23) {
    SCOPED_TRACE(::testing::Message() << "cut to " << length);
    PlayThreeWays(Write({gif.begin(), gif.begin() + static_cast<std::ptrdiff_t>(length)}));
  }
  std::mt19937 random(11);
  for (int file = 0; file < 5; ++file) {
    std::vector<std::uint8_t> broken = gif;
    broken[13 + random() % (broken.size() - 13)] = static_cast<std::uint8_t>(random());
    const std::size_t at = 40 + random() % (broken.size() - 44);
    broken[at] = 0x00;
    broken[at + 1] = 0x21;
    broken[at + 2] = 0xF9;
    SCOPED_TRACE(::testing::Message() << "broken file " << file);
    PlayThreeWays(Write(broken));
  }
  EXPECT_EQ(PlayThreeWays(Write(SquaresAfterDenseOnePixelFrames())), 6);
}

// Between two ticks the file is changed, or removed with its folder: the frames made before play
// on, the walk ends there, and nothing the control holds keeps the file or its folder from going.
TEST(Win32FileChangesWhilePlaying, TheWalkEndsAndNothingIsHeld) {
  using std::filesystem::path;
  const auto append = [](const path& file) {
    std::ofstream(file, std::ios::binary | std::ios::app) << "more";
  };
  const std::vector<std::pair<const char*, std::function<void(const path&)>>> changes = {
      {"truncated", [](const path& file) { std::filesystem::resize_file(file, 200); }},
      {"grown", append},
      {"overwritten in place",
       [](const path& file) {
         std::fstream(file, std::ios::binary | std::ios::in | std::ios::out) << "GIF89a";
         std::filesystem::last_write_time(
             file, std::filesystem::last_write_time(file) + std::chrono::seconds(2));
       }},
      {"replaced by rename",
       [](const path& file) {
         std::filesystem::copy_file(file, path(file) += L".new");
         std::filesystem::rename(path(file) += L".new", file);
       }},
      {"deleted", [](const path& file) { EXPECT_TRUE(std::filesystem::remove(file)); }},
      {"its folder removed",
       [](const path& file) { EXPECT_GT(std::filesystem::remove_all(file.parent_path()), 0u); }},
  };
  // Eight frames of noise, each a piece of about 20 KB: more than the load reads ahead.
  std::mt19937 random(3);
  GifBuilder builder;
  builder.Screen(250, 250).GlobalPalette(kLazyWalkColours).Loop(0);
  for (int i = 0; i < 8; ++i) {
    GifFrame frame;
    frame.width = 250;
    frame.height = 250;
    for (int p = 0; p < 250 * 250; ++p) frame.indices.push_back(static_cast<std::uint8_t>(random() % 6));
    builder.Frame(frame);
  }
  const std::vector<std::uint8_t> gif = builder.Build();
  const path root = std::filesystem::temp_directory_path() /
                    (L"rk-changes-" + std::to_wstring(std::random_device()()));
  for (const auto& [what, change] : changes) {
    for (const std::size_t kept : {kMaxKeptFrameBytes, std::size_t{0}}) {
      SCOPED_TRACE(::testing::Message() << what << (kept == 0 ? ", no picture kept" : ""));
      const path folder = root / L"game";
      std::filesystem::create_directories(folder);
      const path file = folder / L"a.gif";
      std::ofstream(file, std::ios::binary)
          .write(reinterpret_cast<const char*>(gif.data()), static_cast<std::streamsize>(gif.size()));
      Player player({.kept_frame_bytes = kept});
      player.control->LoadFile(*Utf8FromWide(file.wstring()), kVbFalse);
      player.Tick();
      change(file);
      for (int tick = 0; tick < 12; ++tick) player.Tick();
      const std::int32_t frames = player.control->FrameCount();
      EXPECT_GE(frames, 2);
      EXPECT_LT(frames, 8);
      std::error_code error;
      std::filesystem::remove_all(folder, error);
      EXPECT_FALSE(error) << error.message();
    }
  }
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace rk::control::test_support
