// The splitter's file services on the real Windows file functions, run under Wine.
#include "control/win32/win32_splitter_files.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <set>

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
  std::string Read(const std::string& name) {
    std::ifstream in(std::filesystem::path(*WideFromUtf8(name)), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::filesystem::path folder_;
  std::string folder;  // UTF-8, with a character outside every ANSI code page's ASCII
  Win32SplitterFiles files;
};

TEST_F(Win32SplitterFilesTest, UniqueEmptyFilesAreNewAndNamedFromThePrefix) {
  std::set<std::string> names;
  for (int i = 0; i < 50; ++i) {
    const std::optional<std::string> name =
        files.CreateUniqueEmptyFile(folder + "\\", std::string("p\0", 2));
    ASSERT_TRUE(name.has_value());
    const std::string prefix = folder + "\\p";
    ASSERT_TRUE(name->starts_with(prefix) && name->ends_with(".TMP")) << *name;
    const std::string digits = name->substr(prefix.size(), name->size() - prefix.size() - 4);
    EXPECT_TRUE(!digits.empty() && digits.size() <= 4 &&
                digits.find_first_not_of("0123456789ABCDEF") == std::string::npos)
        << *name;
    EXPECT_EQ(std::filesystem::file_size(*WideFromUtf8(*name)), 0u);
    names.insert(*name);
  }
  EXPECT_EQ(names.size(), 50u);
  EXPECT_EQ(files.CreateUniqueEmptyFile(folder + "\\missing", "p"), std::nullopt);
}

TEST_F(Win32SplitterFilesTest, FrameFileIsNewAndHoldsExactlyTheLastPiece) {
  const std::string name = folder + "\\pA.GIF";
  {
    std::unique_ptr<FrameFile> file = files.CreateFrameFile(name);
    ASSERT_NE(file, nullptr);
    const std::vector<std::uint8_t> longer = {'1', '2', '3', '4', '5', '6'};
    const std::vector<std::uint8_t> shorter = {'a', 'b'};
    EXPECT_TRUE(file->Rewrite(longer));
    EXPECT_TRUE(file->Rewrite(shorter));
  }
  EXPECT_EQ(Read(name), "ab");  // exactly the last piece
  EXPECT_EQ(files.CreateFrameFile(name), nullptr);  // never an existing file
  EXPECT_TRUE(files.RemoveFile(name));
  EXPECT_FALSE(files.RemoveFile(name));
  EXPECT_EQ(files.CreateFrameFile("bad\xff.GIF"), nullptr);  // not UTF-8: no name at all
}

TEST_F(Win32SplitterFilesTest, UnnamedFrameFileIsRandomPrivateAndGoesWithItsHandle) {
  std::unique_ptr<FrameFile> file = files.CreateUnnamedFrameFile(folder);
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(file->Rewrite(std::vector<std::uint8_t>{'1', '2', '3', '4'}));
  EXPECT_TRUE(file->Rewrite(std::vector<std::uint8_t>{'a', 'b'}));
  // While open it has a random name that nobody else can open, and holds exactly the last piece.
  std::vector<std::filesystem::path> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
    names.push_back(entry.path());
  }
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(std::filesystem::file_size(names[0]), 2u);
  const std::wstring name = names[0].filename().wstring();
  EXPECT_EQ(name.size(), 1u + 16u + 4u);
  EXPECT_TRUE(name.starts_with(L"p") && name.ends_with(L".GIF"));
  const HANDLE other = ::CreateFileW(names[0].c_str(), GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_EQ(other, INVALID_HANDLE_VALUE);
  if (other != INVALID_HANDLE_VALUE) ::CloseHandle(other);
  std::unique_ptr<FrameFile> second = files.CreateUnnamedFrameFile(folder + "\\");
  ASSERT_NE(second, nullptr);  // another name
  file.reset();
  second.reset();
  EXPECT_TRUE(std::filesystem::is_empty(folder_));
  EXPECT_EQ(files.CreateUnnamedFrameFile(folder + "\\missing"), nullptr);
}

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
  EXPECT_FALSE(files.RemoveFile(with_nul));
  EXPECT_EQ(files.CreateFrameFile(with_nul), nullptr);
  EXPECT_TRUE(files.FileExists(folder + "\\a.gif"));
}

TEST_F(Win32SplitterFilesTest, FoldersOfTheProcess) {
  const std::optional<std::string> library = files.LibraryFolder();
  ASSERT_TRUE(library.has_value());
  EXPECT_TRUE(std::filesystem::is_directory(*WideFromUtf8(*library)));
  EXPECT_FALSE(library->ends_with('\\'));
  EXPECT_EQ(files.CurrentDirectory(), Utf8FromWide(std::filesystem::current_path().wstring()));
  const std::optional<std::string> temp = files.TempFolder();
  ASSERT_TRUE(temp.has_value());
  EXPECT_FALSE(temp->ends_with('\\'));
}

}  // namespace
}  // namespace rk::control
