// rkplay as a user runs it: a small animation played on the virtual clock, its canvas dumps read
// back as pictures and its trace lines checked; bad input ends with one line and a failure.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/control/gif_builder.h"
#include "tests/temp_folder.h"

namespace {

using rk::control::test_support::GifBuilder;
using rk::control::test_support::GifFrame;

struct PlayResult {
  int exit_code;
  std::string out, err;
};

class RkplayTest : public ::testing::Test {
 protected:
  // `environment` is what env(1) takes before the program: "-u NAME", "NAME=VALUE".
  PlayResult Play(const std::string& arguments, const std::string& environment = "") {
    const std::string command = "env " + environment + " timeout 60 '" + RKPLAY_PATH + "' " +
                                arguments + " >'" +
                                (folder / "out").string() + "' 2>'" + (folder / "err").string() +
                                "' </dev/null";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Read(folder / "out"),
            Read(folder / "err")};
  }
  static std::string Read(const std::filesystem::path& path) {
    std::stringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
  }
  // The PNG as rows of letters: R red, G green, W white, ? anything else.
  static std::vector<std::string> Picture(const std::filesystem::path& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {"unreadable"};
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
    png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
    std::vector<std::string> rows;
    for (png_uint_32 y = 0; y < image.height; ++y) {
      std::string row;
      for (png_uint_32 x = 0; x < image.width; ++x) {
        const png_byte* p = &pixels[(y * image.width + x) * 3];
        row += p[0] == 255 && p[1] == 0 && p[2] == 0       ? 'R'
               : p[0] == 0 && p[1] == 255 && p[2] == 0     ? 'G'
               : p[0] == 255 && p[1] == 255 && p[2] == 255 ? 'W'
                                                           : '?';
      }
      rows.push_back(row);
    }
    return rows;
  }
  std::string WriteGif() {
    GifFrame red;
    red.width = 1;
    red.height = 1;
    red.delay = 5;
    red.indices = {1};
    GifFrame green = red;
    green.left = 1;
    green.delay = 20;
    green.indices = {2};
    const std::vector<std::uint8_t> bytes = GifBuilder()
                                                .Screen(2, 1)
                                                .GlobalPalette({0xFFFFFF, 0xFF0000, 0x00FF00})
                                                .Loop(0)
                                                .Frame(red)
                                                .Frame(green)
                                                .Build();
    const std::string name = (folder / "two.gif").string();
    std::ofstream(name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return name;
  }
  rk::test_support::TempFolder temp{"rk-play"};
  const std::filesystem::path& folder = temp.path();
};

TEST_F(RkplayTest, VirtualRunDumpsEveryTickAndTracesIt) {
  const std::string gif = WriteGif();
  const PlayResult run =
      Play("--virtual --ticks 3 --trace --dump '" + (folder / "dump").string() + "' '" + gif + "'");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // The first tick comes after the design interval, later ones after each frame's delay.
  EXPECT_EQ(run.out,
            "{\"tick\":0,\"time_ms\":0,\"timer\":true,\"done\":false}\n"
            "{\"tick\":1,\"time_ms\":10,\"timer\":true,\"done\":false}\n"
            "{\"tick\":2,\"time_ms\":60,\"timer\":true,\"done\":true}\n"
            "{\"tick\":3,\"time_ms\":260,\"timer\":true,\"done\":true}\n");
  // Tick 3 begins the second loop on the cleared canvas.
  const std::vector<std::vector<std::string>> want = {{"WW"}, {"RW"}, {"RG"}, {"RW"}};
  for (std::size_t tick = 0; tick < want.size(); ++tick) {
    char name[32];
    std::snprintf(name, sizeof name, "tick-%04zu.png", tick);
    EXPECT_EQ(Picture(folder / "dump" / name), want[tick]) << name;
  }
}

TEST_F(RkplayTest, DoNotStartEndsAsSoonAsTheTimerIsOff) {
  const PlayResult run = Play("--virtual --do-not-start --trace '" + WriteGif() + "'");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "{\"tick\":0,\"time_ms\":0,\"timer\":false,\"done\":false}\n");
}

// Without a display that opens, a window is never faked off the screen: --window fails with the
// reason, and a plain start with neither a window nor a terminal says so instead of playing
// unseen for ever. (No server listens on display 65535.)
TEST_F(RkplayTest, NoDisplayIsSaidNeverPlayedUnseen) {
  const std::string gif = "'" + WriteGif() + "'";
  const struct {
    const char* environment;
    std::string arguments;
    const char* want_error;
  } cases[] = {
      {"-u WAYLAND_DISPLAY DISPLAY=:65535", "--window --ticks 3 " + gif,
       "rkplay: cannot open a window: no display opens (DISPLAY=:65535)"},
      {"-u WAYLAND_DISPLAY -u DISPLAY", "--window --ticks 3 " + gif,
       "rkplay: cannot open a window: no display is named"},
      {"-u WAYLAND_DISPLAY DISPLAY=:65535", gif,
       "rkplay: nothing can show the animation: no display opens (DISPLAY=:65535)"},
      {"-u WAYLAND_DISPLAY -u DISPLAY", gif,
       "rkplay: nothing can show the animation: no display is named"},
  };
  for (const auto& c : cases) {
    const PlayResult run = Play(c.arguments, c.environment);
    EXPECT_EQ(run.exit_code, 1) << c.environment << " " << c.arguments;
    EXPECT_THAT(run.err, ::testing::StartsWith(c.want_error)) << c.environment;
    EXPECT_EQ(run.out, "");
  }
}

TEST_F(RkplayTest, HelpSaysWhatEveryOptionDoesWithExamples) {
  for (const std::string arguments : {"--help", "-h"}) {
    const PlayResult run = Play(arguments);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(run.out.starts_with("usage: rkplay ")) << run.out;
    // Every option of the usage line has a line of its own that starts with it.
    const std::string usage = run.out.substr(0, run.out.find("\n\n"));
    for (std::size_t at = usage.find("[--"); at != std::string::npos;
         at = usage.find("[--", at + 1)) {
      const std::string option = usage.substr(at + 1, usage.find_first_of(" ]", at) - at - 1);
      EXPECT_NE(run.out.find("\n  " + option + " "), std::string::npos) << option;
    }
    EXPECT_NE(run.out.find("examples:\n  rkplay "), std::string::npos);
  }
}

TEST_F(RkplayTest, BadInputGetsOneLineAndAFailure) {
  std::ofstream(folder / "text.gif") << "not a picture";
  for (const std::string& arguments :
       {"'" + (folder / "missing.gif").string() + "'", "'" + (folder / "text.gif").string() + "'",
        std::string("--no-such-option"), std::string("--back-color blue"),
        std::string("--back-color -12345"), std::string("--back-color ' 12345'"),
        std::string("--back-color 0x1234")}) {
    const PlayResult run = Play("--virtual " + arguments);
    EXPECT_NE(run.exit_code, 0) << arguments;
    EXPECT_EQ(run.out, "") << arguments;
    EXPECT_TRUE(run.err.starts_with("rkplay: ")) << run.err;
  }
}

TEST_F(RkplayTest, DumpsReplaceALinkPlantedAtTheirNameAndNeverWriteThroughIt) {
  std::filesystem::create_directory(folder / "dump");
  std::ofstream(folder / "victim.txt") << "keep me";
  std::filesystem::create_symlink(folder / "victim.txt", folder / "dump" / "tick-0001.png");
  const PlayResult run = Play("--virtual --ticks 2 --quiet --dump '" + (folder / "dump").string() +
                              "' '" + WriteGif() + "'");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(Read(folder / "victim.txt"), "keep me");
  EXPECT_FALSE(std::filesystem::is_symlink(folder / "dump" / "tick-0001.png"));
  EXPECT_EQ(Picture(folder / "dump" / "tick-0001.png"), std::vector<std::string>{"RW"});
}

TEST_F(RkplayTest, ContactSheetHasSmallThumbnailsAndABoundedCount) {
  GifFrame dot;
  dot.width = 1;
  dot.height = 1;
  dot.delay = 1;
  dot.indices = {1};
  GifBuilder builder;
  builder.Screen(400, 300).GlobalPalette({0xFFFFFF, 0xFF0000}).Loop(0);
  for (int i = 0; i < 3; ++i) builder.Frame(dot);
  const std::vector<std::uint8_t> bytes = builder.Build();
  std::ofstream(folder / "huge.gif", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  const PlayResult run = Play("--virtual --ticks 270 --quiet --contact-sheet '" +
                              (folder / "sheet.png").string() + "' '" +
                              (folder / "huge.gif").string() + "'");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, (folder / "sheet.png").c_str()));
  png_image_free(&image);
  // The first 256 canvases as thumbnails of 160 x 120, in rows of 16, with 4-pixel gaps.
  EXPECT_EQ(image.width, 16u * (160 + 4) + 4);
  EXPECT_EQ(image.height, 16u * (120 + 4) + 4);
}

}  // namespace
