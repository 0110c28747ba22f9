// The uninstaller's file-system operations on Windows, through the wide-character functions (the
// ANSI ones turn characters outside the code page into "?", a wildcard). Reparse points
// (junctions, symbolic links) are links: one to a folder keeps its directory bit (so a game moved
// elsewhere and linked back counts as a game), but nothing is ever listed through, reset or
// deleted inside one, and removing it removes the link. Resets and removals act on a handle
// opened without following a reparse point and checked before acting, so an entry swapped for a
// link meanwhile is met as that link.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "uninstall/file_system.h"

namespace rk::uninstall::win32 {

class Win32FileSystem final : public FileSystem {
 public:
  // A file's identity: its volume's serial number and its index there.
  using FileId = std::pair<std::uint32_t, std::uint64_t>;

  // The folder of the program's executable as the system resolves it (links followed); it fails
  // where the path the program was loaded by puts that folder in another family folder.
  std::optional<Text> AppFolder() override;
  std::optional<Text> ListFirst(const Text& pattern, std::uint32_t mask) override;
  std::optional<Text> ListNext() override;
  std::optional<std::uint32_t> GetAttributes(const Text& path) override;
  bool SetNormalAttributes(const Text& path) override;
  bool RemoveFile(const Text& path) override;
  bool RemoveFolder(const Text& path) override;
  bool IsSameEntry(const Text& a, const Text& b) override;
  bool ProbeEntry(const Text& path) override;

 private:
  // Files with several names whose attributes the run has reset: their attributes stay as they
  // are for the other names, and the reset only lets this name be removed.
  std::set<FileId> reset_files_;
  // The listing is read whole when it starts, so deletions meanwhile cannot disturb it.
  std::vector<Text> listing_;
  std::size_t next_ = 0;
};

}  // namespace rk::uninstall::win32
