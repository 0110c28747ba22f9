// The splitter's file services on the real Windows file functions, run under Wine.
#include "control/win32/win32_splitter_files.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "tests/control/file_identity_cases.h"
#include <functional>
#include <optional>
#include <string>
#include <vector>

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

TEST_F(Win32SplitterFilesTest, ReadsAtAnOffsetOnlyWhileTheFileIsTheSame) {
  test_support::CheckReadsAtAnOffsetOnlyWhileTheFileIsTheSame(
      files, folder_,
      {[](const std::filesystem::path& file) { return *Utf8FromWide(file.wstring()); },
       [](const std::filesystem::path& replacement, const std::filesystem::path& file) {
         ASSERT_TRUE(::MoveFileExW(replacement.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING));
       },
       [](const std::filesystem::path& file) { ASSERT_TRUE(::DeleteFileW(file.c_str())); }});
  // Only a file on a disk has an identity: a pipe nobody writes to is refused at once.
  const std::wstring pipe = L"\\\\.\\pipe\\rk-files-" + std::to_wstring(::GetCurrentProcessId());
  const HANDLE server =
      ::CreateNamedPipeW(pipe.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 0, 0, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  for (const std::string& name :
       {*Utf8FromWide(pipe), std::string("NUL"), folder, folder + "\\b.gif"}) {
    EXPECT_EQ(files.IdentifyFile(name), std::nullopt) << name;
  }
  ::CloseHandle(server);
}

// Between reads the file is not held open, so the file and then its folder can go.
TEST_F(Win32SplitterFilesTest, HoldsNothingBetweenReads) {
  std::ofstream(folder_ / "a.gif", std::ios::binary) << "GIF89a";
  const std::optional<FileIdentity> identity = files.IdentifyFile(folder + "\\a.gif");
  ASSERT_TRUE(identity.has_value());
  std::vector<std::uint8_t> into(3);
  ASSERT_EQ(files.ReadFileAt(folder + "\\a.gif", *identity, 0, into), 3u);
  EXPECT_TRUE(::DeleteFileW((folder_ / "a.gif").c_str()));
  EXPECT_TRUE(::RemoveDirectoryW(folder_.c_str()));
  EXPECT_EQ(files.ReadFileAt(folder + "\\a.gif", *identity, 3, into), std::nullopt);
}

}  // namespace
}  // namespace rk::control
