// Real folder trees in a private temporary folder, described by short layout lines:
//   "a/b/"            a folder
//   "a/b.txt"         a file
//   "a/c [ro]"        read-only (no owner write bit); also "[hidden]", "[system]", flags combine
//   "a/link -> /x"    a symbolic link; a relative target is taken inside the tree
//   "a/name => b/f"   a second name (hard link) of the file b/f, made earlier in the layout
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/temp_folder.h"
#include "uninstall/posix/posix_file_system.h"
#include "uninstall/posix/posix_paths.h"

namespace rk::uninstall::test_support {

using rk::test_support::TempFolder;

class TempTree {
 public:
  TempTree() = default;
  // Read-only folders are made writable again so that the folder can be removed.
  ~TempTree() { MakeWritable(root_); }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path operator/(const std::string& relative) const { return root_ / relative; }
  // The uninstaller's text for a path in the tree: "Z:\tmp\rk-tree-...\a".
  Text TextOf(const std::string& relative) const {
    std::string native = relative.empty() ? root_.string() : (root_ / relative).string();
    while (native.ends_with('/')) native.pop_back();
    return posix::TextPath(native);
  }

  void Build(const std::vector<std::string>& layout) const {
    std::vector<std::filesystem::path> read_only;  // applied last, so children can be made first
    for (std::string line : layout) {
      std::uint32_t dos = 0;
      bool ro = false;
      for (std::size_t open; (open = line.rfind(" [")) != std::string::npos;) {
        const std::string flag = line.substr(open + 2, line.size() - open - 3);
        line.erase(open);
        if (flag == "ro") ro = true;
        if (flag == "hidden") dos |= kAttrHidden;
        if (flag == "system") dos |= kAttrSystem;
      }
      const std::size_t arrow = line.find(" -> ");
      const std::size_t hard_arrow = line.find(" => ");
      const std::filesystem::path path =
          root_ / line.substr(0, std::min(arrow, hard_arrow));
      std::filesystem::create_directories(path.parent_path());
      if (hard_arrow != std::string::npos) {
        std::filesystem::create_hard_link(root_ / line.substr(hard_arrow + 4), path);
      } else if (arrow != std::string::npos) {
        std::filesystem::path target = line.substr(arrow + 4);
        std::filesystem::create_symlink(target.is_absolute() ? target : root_ / target, path);
      } else if (line.ends_with('/')) {
        std::filesystem::create_directories(path);
      } else {
        std::ofstream(path) << "data of " << line << '\n';
      }
      if (dos != 0) posix::WriteDosAttributes(path.string(), dos);
      if (ro) read_only.push_back(path);
    }
    for (const auto& path : read_only) {
      std::filesystem::permissions(path,
                                   std::filesystem::perms::owner_write |
                                       std::filesystem::perms::group_write |
                                       std::filesystem::perms::others_write,
                                   std::filesystem::perm_options::remove);
    }
  }

  // Every entry below the root, relative, folders with a trailing "/"; links are not followed,
  // and folders that cannot be listed are shown without their content.
  std::set<std::string> Snapshot() const {
    std::set<std::string> entries;
    for (const auto& [entry, status] : Contents()) entries.insert(entry);
    return entries;
  }
  // The same entries, each with its mode and, for a file, its size: "0644 12".
  std::map<std::string, std::string> Contents() const {
    std::map<std::string, std::string> entries;
    for (auto it = std::filesystem::recursive_directory_iterator(
             root_, std::filesystem::directory_options::skip_permission_denied);
         it != std::filesystem::recursive_directory_iterator(); ++it) {
      std::string relative = it->path().lexically_relative(root_).string();
      struct stat status;
      if (::lstat(it->path().c_str(), &status) != 0) continue;
      char mode[8];
      std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
      std::string description = mode;
      if (S_ISDIR(status.st_mode)) {
        relative += '/';
      } else if (S_ISREG(status.st_mode)) {
        description += " " + std::to_string(status.st_size);
      }
      entries.emplace(std::move(relative), std::move(description));
    }
    return entries;
  }

 private:
  static void MakeWritable(const std::filesystem::path& folder) {
    std::error_code ignored;
    ::chmod(folder.c_str(), 0700);
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
      if (!it->is_symlink()) ::chmod(it->path().c_str(), it->is_directory() ? 0700 : 0600);
    }
  }

  TempFolder folder_{"rk-tree"};
  const std::filesystem::path& root_ = folder_.path();
};

}  // namespace rk::uninstall::test_support
