#include "control/posix/posix_splitter_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "tests/temp_folder.h"

namespace rk::control {
namespace {

class PosixSplitterFilesTest : public ::testing::Test {
 protected:
  std::string Read(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  rk::test_support::TempFolder temp{"rk-files"};
  const std::filesystem::path& folder = temp.path();
  PosixSplitterFiles files;
};

TEST_F(PosixSplitterFilesTest, UniqueEmptyFilesAreNewAndNamedFromThePrefix) {
  std::set<std::string> names;
  for (int i = 0; i < 50; ++i) {
    const std::optional<std::string> name =
        files.CreateUniqueEmptyFile(folder.string() + "/", std::string("p\0", 2));
    ASSERT_TRUE(name.has_value());
    // folder + "p" + one to four hexadecimal digits + ".TMP"
    const std::string prefix = folder.string() + "/p";
    ASSERT_TRUE(name->starts_with(prefix) && name->ends_with(".TMP")) << *name;
    const std::string digits = name->substr(prefix.size(), name->size() - prefix.size() - 4);
    EXPECT_TRUE(!digits.empty() && digits.size() <= 4 &&
                digits.find_first_not_of("0123456789ABCDEF") == std::string::npos)
        << *name;
    EXPECT_EQ(std::filesystem::file_size(*name), 0u);
    names.insert(*name);
  }
  EXPECT_EQ(names.size(), 50u);
  EXPECT_EQ(files.CreateUniqueEmptyFile((folder / "missing").string(), "p"), std::nullopt);
}

TEST_F(PosixSplitterFilesTest, FrameFileIsNewPrivateAndHoldsExactlyTheLastPiece) {
  const std::string name = (folder / "pA.GIF").string();
  {
    std::unique_ptr<FrameFile> file = files.CreateFrameFile(name);
    ASSERT_NE(file, nullptr);
    const std::vector<std::uint8_t> longer = {'1', '2', '3', '4', '5', '6'};
    const std::vector<std::uint8_t> shorter = {'a', 'b'};
    EXPECT_TRUE(file->Rewrite(longer));
    EXPECT_TRUE(file->Rewrite(shorter));
  }
  EXPECT_EQ(Read(name), "ab");  // exactly the last piece
  struct stat st;
  ASSERT_EQ(::stat(name.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(files.CreateFrameFile(name), nullptr);  // never an existing file
  std::filesystem::create_symlink(folder / "target", folder / "link.GIF");
  EXPECT_EQ(files.CreateFrameFile((folder / "link.GIF").string()), nullptr);
  EXPECT_FALSE(std::filesystem::exists(folder / "target"));
  EXPECT_TRUE(files.RemoveFile(name));
  EXPECT_FALSE(files.RemoveFile(name));
}

// What the unnamed file that this process holds open in `folder` holds, read through /proc.
std::string UnnamedFileContent(const std::filesystem::path& folder) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    if (!error && target.starts_with(folder.string() + "/") && target.ends_with(" (deleted)")) {
      std::ifstream in(entry.path(), std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), {});
    }
  }
  return "(no unnamed file open)";
}

TEST_F(PosixSplitterFilesTest, UnnamedFrameFileHoldsTheLastPieceAndNeverShowsInItsFolder) {
  std::unique_ptr<FrameFile> file = files.CreateUnnamedFrameFile(folder.string() + "/");
  if (!file) GTEST_SKIP() << "this file system makes no unnamed files";
  EXPECT_TRUE(file->Rewrite(std::vector<std::uint8_t>{'1', '2', '3', '4'}));
  EXPECT_TRUE(file->Rewrite(std::vector<std::uint8_t>{'a', 'b'}));
  EXPECT_EQ(UnnamedFileContent(folder), "ab");  // exactly the last piece
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  file.reset();
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  EXPECT_EQ(files.CreateUnnamedFrameFile((folder / "missing").string()), nullptr);
  std::ofstream(folder / "plain") << "x";
  EXPECT_EQ(files.CreateUnnamedFrameFile((folder / "plain").string()), nullptr);
}

TEST_F(PosixSplitterFilesTest, ExistenceAndWholeReads) {
  std::ofstream(folder / "a.gif") << "GIF89a";
  EXPECT_TRUE(files.FileExists((folder / "a.gif").string()));
  EXPECT_FALSE(files.FileExists(folder.string()));  // a folder is no file
  EXPECT_FALSE(files.FileExists((folder / "b.gif").string()));
  EXPECT_FALSE(files.FileExists(""));
  const auto content = files.ReadWholeFile((folder / "a.gif").string());
  ASSERT_TRUE(content.has_value());
  EXPECT_EQ(std::string(content->begin(), content->end()), "GIF89a");
  EXPECT_EQ(files.ReadWholeFile((folder / "b.gif").string()), std::nullopt);
  EXPECT_EQ(files.ReadWholeFile(folder.string()), std::nullopt);
  // A FIFO nobody writes to: refused at once, never waited on.
  ASSERT_EQ(::mkfifo((folder / "fifo.gif").c_str(), 0600), 0);
  EXPECT_EQ(files.ReadWholeFile((folder / "fifo.gif").string()), std::nullopt);
  // A name holding a NUL names no file, not the file named by the part before it.
  const std::string with_nul = (folder / "a.gif").string() + std::string(1, '\0') + "x.txt";
  EXPECT_FALSE(files.FileExists(with_nul));
  EXPECT_EQ(files.ReadWholeFile(with_nul), std::nullopt);
  EXPECT_FALSE(files.RemoveFile(with_nul));
  EXPECT_EQ(files.CreateFrameFile(with_nul), nullptr);
  EXPECT_TRUE(std::filesystem::exists(folder / "a.gif"));
}

TEST_F(PosixSplitterFilesTest, FoldersOfTheProcess) {
  const std::optional<std::string> library = files.LibraryFolder();
  ASSERT_TRUE(library.has_value());
  EXPECT_TRUE(std::filesystem::is_directory(*library));
  EXPECT_FALSE(library->ends_with('/'));
  EXPECT_EQ(files.CurrentDirectory(), std::filesystem::current_path().string());
  EXPECT_TRUE(files.TempFolder().has_value());
}

}  // namespace
}  // namespace rk::control
