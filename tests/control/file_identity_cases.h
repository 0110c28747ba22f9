// The reads at an offset every system's file services must give: in a file as it was identified,
// and refused once it has changed. A changed file keeps all but one of its traits (its number,
// size and time), so that each refusal shows that one trait is compared. Each system's test
// names its files and makes the changes only it can make its own way (a replacement, a delete).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "control/platform/splitter_files.h"

namespace rk::control::test_support {

struct SystemFileChanges {
  // The service's name of a file.
  std::function<std::string(const std::filesystem::path&)> name;
  // Puts `replacement` in the place of `file`, as a new file.
  std::function<void(const std::filesystem::path& replacement, const std::filesystem::path& file)>
      replace;
  std::function<void(const std::filesystem::path& file)> remove;
};

inline void CheckReadsAtAnOffsetOnlyWhileTheFileIsTheSame(SplitterFiles& files,
                                                         const std::filesystem::path& folder,
                                                         const SystemFileChanges& system) {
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
         const path replacement = path(file) += ".new";
         write(replacement, content);
         system.replace(replacement, file);
       },
       0, 6, std::nullopt},
      {"deleted", [&](const path& file) { system.remove(file); }, 0, 6, std::nullopt},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const path file = folder / ("case" + std::to_string(n++) + ".gif");
    write(file, content);
    const std::optional<FileIdentity> identity = files.IdentifyFile(system.name(file));
    ASSERT_TRUE(identity.has_value());
    if (c.change) c.change(file);
    std::vector<std::uint8_t> into(c.count, '?');
    const std::optional<std::size_t> read =
        files.ReadFileAt(system.name(file), *identity, c.offset, into);
    EXPECT_EQ(read.has_value(), c.read.has_value());
    if (read && c.read) {
      EXPECT_EQ(std::string(into.begin(), into.begin() + *read), *c.read);
    }
  }
  // A name holding a NUL reads nothing, not the file named by the part before it.
  const path file = folder / "a.gif";
  write(file, content);
  const std::optional<FileIdentity> identity = files.IdentifyFile(system.name(file));
  ASSERT_TRUE(identity.has_value());
  std::vector<std::uint8_t> into(6);
  const std::string with_nul = system.name(file) + std::string(1, '\0') + "x.txt";
  EXPECT_EQ(files.IdentifyFile(with_nul), std::nullopt);
  EXPECT_EQ(files.ReadFileAt(with_nul, *identity, 0, into), std::nullopt);
}

}  // namespace rk::control::test_support
