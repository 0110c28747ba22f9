// The splitter's file services on the real Windows file functions, run under Wine.
#include "control/win32/win32_splitter_files.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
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

// A changed file keeps all but one of its traits (its number, size and time), so that each refusal
// shows that one trait is compared.
TEST_F(Win32SplitterFilesTest, ReadsAtAnOffsetOnlyWhileTheFileIsTheSame) {
  using std::filesystem::path;
  const std::string content = "GIF89a and ten frames";
  const auto then = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  const auto write = [&](const path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
    std::filesystem::last_write_time(file, then);
  };
  struct Case {
    const char* what;
    std::function<void(const path&)> change;
    std::uint64_t offset;
    std::size_t count;
    std::optional<std::string> read;
  };
  const Case cases[] = {
      {"in the middle", nullptr, 3, 5, "89a a"},
      {"past the end", nullptr, 16, 10, "rames"},
      {"at the end", nullptr, content.size(), 4, ""},
      {"after the end", nullptr, content.size() + 5, 4, ""},
      {"overwritten in place",
       [&](const path& file) {
         std::fstream(file, std::ios::in | std::ios::out | std::ios::binary) << "GIF87a";
         std::filesystem::last_write_time(file, then + std::chrono::minutes(1));
       },
       0, 6, std::nullopt},
      {"cut",
       [&](const path& file) {
         std::filesystem::resize_file(file, content.size() - 1);
         std::filesystem::last_write_time(file, then);
       },
       0, 6, std::nullopt},
      {"grown",
       [&](const path& file) {
         std::ofstream(file, std::ios::binary | std::ios::app) << "!";
         std::filesystem::last_write_time(file, then);
       },
       0, 6, std::nullopt},
      {"replaced",
       [&](const path& file) {
         const path replacement = path(file) += L".new";
         write(replacement, content);
         ASSERT_TRUE(::MoveFileExW(replacement.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING));
       },
       0, 6, std::nullopt},
      {"deleted", [](const path& file) { ASSERT_TRUE(::DeleteFileW(file.c_str())); }, 0, 6,
       std::nullopt},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "case" + std::to_string(n++) + ".gif";
    write(folder_ / name, content);
    const std::optional<FileIdentity> identity = files.IdentifyFile(folder + "\\" + name);
    ASSERT_TRUE(identity.has_value());
    if (c.change) c.change(folder_ / name);
    std::vector<std::uint8_t> into(c.count, '?');
    const std::optional<std::size_t> read =
        files.ReadFileAt(folder + "\\" + name, *identity, c.offset, into);
    EXPECT_EQ(read.has_value(), c.read.has_value());
    if (read && c.read) {
      EXPECT_EQ(std::string(into.begin(), into.begin() + *read), *c.read);
    }
  }

  // Only a file on a disk has an identity: a pipe nobody writes to is refused at once.
  write(folder_ / "a.gif", content);
  const std::wstring pipe = L"\\\\.\\pipe\\rk-files-" + std::to_wstring(::GetCurrentProcessId());
  const HANDLE server =
      ::CreateNamedPipeW(pipe.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 0, 0, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  const std::string with_nul = folder + "\\a.gif" + std::string(1, '\0') + "x.txt";
  for (const std::string& name :
       {*Utf8FromWide(pipe), std::string("NUL"), folder, folder + "\\b.gif", with_nul}) {
    EXPECT_EQ(files.IdentifyFile(name), std::nullopt) << name;
  }
  ::CloseHandle(server);
  // Nor does a name holding a NUL read the file named by the part before it.
  const std::optional<FileIdentity> identity = files.IdentifyFile(folder + "\\a.gif");
  ASSERT_TRUE(identity.has_value());
  std::vector<std::uint8_t> into(6);
  EXPECT_EQ(files.ReadFileAt(with_nul, *identity, 0, into), std::nullopt);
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
