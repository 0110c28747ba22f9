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

// A changed file keeps all but one of its traits (its number, size and time), so that each refusal
// shows that one trait is compared.
TEST_F(PosixSplitterFilesTest, ReadsAtAnOffsetOnlyWhileTheFileIsTheSame) {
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
         write(path(file) += ".new", content);
         std::filesystem::rename(path(file) += ".new", file);
       },
       0, 6, std::nullopt},
      {"deleted", [](const path& file) { std::filesystem::remove(file); }, 0, 6, std::nullopt},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const path file = folder / ("case" + std::to_string(n++) + ".gif");
    write(file, content);
    const std::optional<FileIdentity> identity = files.IdentifyFile(file.string());
    ASSERT_TRUE(identity.has_value());
    if (c.change) c.change(file);
    std::vector<std::uint8_t> into(c.count, '?');
    const std::optional<std::size_t> read =
        files.ReadFileAt(file.string(), *identity, c.offset, into);
    EXPECT_EQ(read.has_value(), c.read.has_value());
    if (read && c.read) {
      EXPECT_EQ(std::string(into.begin(), into.begin() + *read), *c.read);
    }
  }

  // Only a regular file has an identity: a FIFO nobody writes to is refused at once.
  const path file = folder / "a.gif";
  write(file, content);
  ASSERT_EQ(::mkfifo((folder / "fifo.gif").c_str(), 0600), 0);
  const std::string with_nul = file.string() + std::string(1, '\0') + "x.txt";
  for (const std::string& name :
       {(folder / "fifo.gif").string(), folder.string(), (folder / "b.gif").string(), with_nul}) {
    EXPECT_EQ(files.IdentifyFile(name), std::nullopt) << name;
  }
  // Nor does a name holding a NUL read the file named by the part before it.
  const std::optional<FileIdentity> identity = files.IdentifyFile(file.string());
  ASSERT_TRUE(identity.has_value());
  std::vector<std::uint8_t> into(6);
  EXPECT_EQ(files.ReadFileAt(with_nul, *identity, 0, into), std::nullopt);
}

}  // namespace
}  // namespace rk::control
