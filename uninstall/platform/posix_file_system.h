// The uninstaller's file-system operations on POSIX.
//
// Read-only is a missing owner write bit. Hidden, system and archive are the DOS attribute bits
// kept in the extended attribute "user.DOSATTRIB" as hexadecimal text ("0x22"), as Wine writes
// it. Symbolic links are plain entries: never listed through, entered, reset or deleted inside.
// Every path is resolved without regard to letter case.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "uninstall/file_system.h"

namespace rk::uninstall::posix {

class PosixFileSystem final : public FileSystem {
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
  struct ListedName {
    std::string name;
    unsigned char type;  // dirent d_type
  };
  bool IsListed(const ListedName& entry) const;

  // The folder's names are read whole when the listing starts, so deletions meanwhile cannot
  // disturb it.
  std::string folder_;
  Text name_pattern_;
  bool with_folders_ = false;
  std::vector<ListedName> listing_;
  std::size_t next_ = 0;
};

// The DOS attribute bits stored for `native` (0 when none are stored), and writing them back.
std::uint32_t ReadDosAttributes(const std::string& native);
bool WriteDosAttributes(const std::string& native, std::uint32_t attributes);

}  // namespace rk::uninstall::posix
