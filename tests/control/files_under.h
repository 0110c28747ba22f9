// The regular files below a folder, in a stable order, for tests that play whole corpora.
#pragma once

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace rk::control::test_support {

// Every regular file below `folder` (none where it does not exist), sorted; with `extension`,
// only those whose name ends so.
inline std::vector<std::filesystem::path> FilesUnder(const std::filesystem::path& folder,
                                                     const char* extension = nullptr) {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_regular_file() && (!extension || it->path().extension() == extension)) {
      files.push_back(it->path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace rk::control::test_support
