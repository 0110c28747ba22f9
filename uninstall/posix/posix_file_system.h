// The uninstaller's file-system operations on POSIX.
//
// Read-only is a missing owner write bit. Hidden, system and archive are the DOS attribute bits
// kept in the extended attribute "user.DOSATTRIB" as hexadecimal text ("0x22"), as Wine writes
// it. An entry whose marks cannot be read (reading them needs the right to read the entry) is
// taken to be hidden and system: it is not known to be unmarked, so it is never removed. Resetting
// a folder's attributes gives it its owner write bit and clears its marks; resetting a file's
// changes nothing of the file (other names may share it), it only lets the file's name be removed.
// A symbolic link is a link entry: one to a folder (or to nothing) reports the directory and
// reparse-point bits, one to a file the reparse-point bit; nothing is ever listed, reset or
// deleted through a link, and removing one removes the link.
//
// Race safety: the folders of the path worked on are held open, each opened from its parent
// without following links, and every operation acts relative to its folder's descriptor. A
// folder swapped for a link while the run goes on is therefore met as the link it now is, never
// followed. Only the first folder of a chain (the family folder in a run) is opened by its full
// path, links and all. When descriptors run short, the upper part of the chain is let go and
// reopened later by name from the nearest folder still held, each folder checked to be the very
// one met on the way down; so a tree of any depth can be walked.
//
// File-system boundaries: an entry on another mount than its folder (a mount point, a file bound
// over another; told by the kernel's mount id, by the device only where the kernel gives none)
// is met as a link is: reported with the reparse-point bit, never listed, entered or reset, and
// removed only as an empty folder would be, which fails while it is mounted.
#pragma once

#include <dirent.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "uninstall/file_system.h"

namespace rk::uninstall::posix {

// How the program was started: the path it was started by (argv[0]) and the working folder as the
// shell that started it named it ($PWD), when there is one.
struct StartedAs {
  std::string invocation;
  std::optional<std::string> shell_working_folder;
};

// What the layer knows of an entry from one look at it, links not followed.
struct EntryStatus {
  unsigned mode = 0;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t mount = 0;  // 0 where the kernel gives no mount id
};

class PosixFileSystem final : public FileSystem {
 public:
  static constexpr std::size_t kListingBatch = 100'000;

  // The program's folder is the folder of its executable as the system resolved it. The paths it
  // was started by (`started_as`) only ever take it away: where one of them puts that folder in
  // another family folder, AppFolder fails. `listing_batch` is how many names a listing reads at
  // a time.
  explicit PosixFileSystem(StartedAs started_as = {}, std::size_t listing_batch = kListingBatch);
  ~PosixFileSystem() override;
  PosixFileSystem(const PosixFileSystem&) = delete;
  PosixFileSystem& operator=(const PosixFileSystem&) = delete;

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
  // An entry found in an open folder: the folder's descriptor (owned by the chain), the entry's
  // native name as it is on disk, and its status (links not followed).
  struct Entry;
  // What the last call learnt of one path, so that the run's queries of an entry in a row cost
  // one look at it. Anything this object changes or closes forgets it.
  struct RememberedEntry;
  std::optional<Entry> FindEntry(const Text& path);
  void Remember(Text path, const Entry& entry);
  void Forget();
  // Opens the folder named by the first `count` components, reusing the chain; -1 on failure.
  int OpenFolder(const std::vector<std::string>& components, std::size_t count);
  void CloseChainFrom(std::size_t index);
  // Closes the held folders among chain_[from, to); false when none was held.
  bool ReleaseChain(std::size_t from, std::size_t to);
  // The one entry of the held folder chain_[index] that matches `name` without regard to letter
  // case; nullopt when none or several do.
  std::optional<std::string> MatchIgnoringCase(std::size_t index, const std::string& name);
  // Opens again chain_[index], which was let go; false when it is no longer the folder it was.
  bool ReacquireChain(std::size_t index);
  // Runs `open`; when descriptors have run out, lets the upper chain go below `keep_from` and
  // runs it once more.
  template <class Open>
  int OpenWithRoom(Open open, std::size_t keep_from);

  StartedAs started_as_;
  std::size_t listing_batch_;

  // The open folders of the path worked on last. chain_[i] is the folder named by the first
  // chain_[i].depth components of chain_components_ (as the caller spelled them).
  struct OpenFolderEntry {
    std::size_t depth;
    int fd;  // -1 while let go
    EntryStatus status;
  };
  std::vector<std::string> chain_components_;
  std::vector<OpenFolderEntry> chain_;

  // The listing: the folder's names are read a batch at a time, each batch handed out in the
  // order of its inodes; which of them are listed is decided as the listing reaches them.
  // Deleting names already handed out does not disturb the reading of the rest, and a folder of
  // any size costs one batch of memory.
  struct ListedName {
    std::string name;
    unsigned char type;  // dirent d_type
    std::uint64_t inode;
  };
  // Reads the listing's next batch; false when reading failed.
  bool ReadListingBatch();
  std::unique_ptr<DIR, int (*)(DIR*)> listing_dir_{nullptr, &::closedir};
  bool listing_root_ = false;  // the root folder lists no "." or ".."
  int listing_fd_ = -1;
  EntryStatus listing_status_;
  Text listing_folder_;  // as the pattern spelled it, with its trailing backslash
  Text name_pattern_;
  bool with_folders_ = false;
  bool every_entry_ = false;
  std::vector<ListedName> listing_;
  std::size_t next_ = 0;

  std::unique_ptr<RememberedEntry> remembered_;

  // Files whose attributes the run has reset: a file's own mode and marks are never changed, so
  // the reset is kept here (device and inode) and counts until the file is removed.
  bool IsResetFile(const EntryStatus& status) const;
  std::set<std::pair<std::uint64_t, std::uint64_t>> reset_files_;
};

// The DOS attribute bits stored for `native` (0 when none are stored), and writing them back.
std::uint32_t ReadDosAttributes(const std::string& native);
bool WriteDosAttributes(const std::string& native, std::uint32_t attributes);

}  // namespace rk::uninstall::posix
