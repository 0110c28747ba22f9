// The uninstaller's file-system operations on Windows, through the wide-character functions (the
// ANSI ones turn characters outside the code page into "?", a wildcard). Reparse points
// (junctions, symbolic links) are plain entries: never listed through, entered or reset.
#pragma once

#include <cstddef>
#include <vector>

#include "uninstall/file_system.h"

namespace rk::uninstall::win32 {

class Win32FileSystem final : public FileSystem {
 public:
  std::optional<Text> AppFolder() override;
  std::optional<Text> ListFirst(const Text& pattern, std::uint32_t mask) override;
  std::optional<Text> ListNext() override;
  std::optional<std::uint32_t> GetAttributes(const Text& path) override;
  bool SetNormalAttributes(const Text& path) override;
  bool RemoveFile(const Text& path) override;
  bool RemoveFolder(const Text& path) override;
  bool ProbeEntry(const Text& path) override;

 private:
  // The listing is read whole when it starts, so deletions meanwhile cannot disturb it.
  std::vector<Text> listing_;
  std::size_t next_ = 0;
};

}  // namespace rk::uninstall::win32
