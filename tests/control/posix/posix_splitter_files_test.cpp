#include "control/posix/posix_splitter_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/control/file_identity_cases.h"
#include "tests/temp_folder.h"

namespace rk::control {
namespace {

class PosixSplitterFilesTest : public ::testing::Test {
 protected:
  rk::test_support::TempFolder temp{"rk-files"};
  const std::filesystem::path& folder = temp.path();
  PosixSplitterFiles files;
};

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
  EXPECT_TRUE(std::filesystem::exists(folder / "a.gif"));
}

TEST_F(PosixSplitterFilesTest, ReadsAtAnOffsetOnlyWhileTheFileIsTheSame) {
  test_support::CheckReadsAtAnOffsetOnlyWhileTheFileIsTheSame(
      files, folder,
      {[](const std::filesystem::path& file) { return file.string(); },
       [](const std::filesystem::path& replacement, const std::filesystem::path& file) {
         std::filesystem::rename(replacement, file);
       },
       [](const std::filesystem::path& file) { std::filesystem::remove(file); }});
  // Only a regular file has an identity: a FIFO nobody writes to is refused at once.
  ASSERT_EQ(::mkfifo((folder / "fifo.gif").c_str(), 0600), 0);
  for (const std::filesystem::path& name : {folder / "fifo.gif", folder, folder / "b.gif"}) {
    EXPECT_EQ(files.IdentifyFile(name.string()), std::nullopt) << name;
  }
}

}  // namespace
}  // namespace rk::control
