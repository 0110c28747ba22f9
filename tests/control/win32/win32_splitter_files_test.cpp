// The splitter's file services on the real Windows file functions, run under Wine.
#include "control/win32/win32_splitter_files.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>

namespace rk::control {
namespace {

class Win32SplitterFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              (L"rk-files-" + std::to_wstring(::GetCurrentProcessId()) + L"-\u00e9");
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    folder = *Utf8FromWide(folder_.wstring());
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::filesystem::path folder_;
  std::string folder;  // UTF-8, with a character outside every ANSI code page's ASCII
  Win32SplitterFiles files;
};

TEST_F(Win32SplitterFilesTest, ExistenceAndWholeReads) {
  std::ofstream(folder_ / "a.gif", std::ios::binary) << "GIF89a";
  EXPECT_TRUE(files.FileExists(folder + "\\a.gif"));
  EXPECT_TRUE(files.FileExists(folder + "\\A.GIF"));
  EXPECT_FALSE(files.FileExists(folder));  // a folder is no file
  EXPECT_FALSE(files.FileExists(folder + "\\b.gif"));
  EXPECT_FALSE(files.FileExists(""));
  const auto content = files.ReadWholeFile(folder + "\\a.gif");
  ASSERT_TRUE(content.has_value());
  EXPECT_EQ(std::string(content->begin(), content->end()), "GIF89a");
  EXPECT_EQ(files.ReadWholeFile(folder + "\\b.gif"), std::nullopt);
  EXPECT_EQ(files.ReadWholeFile(folder), std::nullopt);
  EXPECT_EQ(files.ReadWholeFile("NUL"), std::nullopt);  // a device, not a file on a disk
  // A name holding a NUL names no file, not the file named by the part before it.
  const std::string with_nul = folder + "\\a.gif" + std::string(1, '\0') + "x.txt";
  EXPECT_FALSE(files.FileExists(with_nul));
  EXPECT_EQ(files.ReadWholeFile(with_nul), std::nullopt);
  EXPECT_TRUE(files.FileExists(folder + "\\a.gif"));
}

}  // namespace
}  // namespace rk::control
