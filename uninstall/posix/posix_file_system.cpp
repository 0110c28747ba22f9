#include "uninstall/posix/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "uninstall/posix/posix_paths.h"

namespace rk::uninstall::posix {

struct PosixFileSystem::Entry {
  int folder_fd;
  std::string name;
  EntryStatus status;
  bool mounted = false;              // on another mount than its folder
  std::optional<std::uint32_t> dos;  // the DOS attribute bits, once read
};

struct PosixFileSystem::RememberedEntry {
  Text path;
  Entry entry;
};

namespace {

constexpr char kDosAttributeName[] = "user.DOSATTRIB";
constexpr std::uint32_t kAttrNormal = 0x80;
constexpr std::uint32_t kClearedByReset = kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive;
// Marks that cannot be read are not known to be absent: the entry is taken to be hidden and
// system, so it is never listed for removal, and the marks are never written back.
constexpr std::uint32_t kUnreadableMarks = 0x80000000u | kAttrHidden | kAttrSystem;

bool IsDotOrDotDot(const std::string& name) { return name == "." || name == ".."; }

// "/a//b" -> {"/", "a", "b"}; "a/b" -> {".", "a", "b"}: the first component is where the path
// starts.
std::vector<std::string> SplitNative(const std::string& native) {
  std::vector<std::string> components{native.starts_with('/') ? "/" : "."};
  std::size_t start = 0;
  while (start <= native.size()) {
    std::size_t end = native.find('/', start);
    if (end == std::string::npos) end = native.size();
    if (end > start) components.push_back(native.substr(start, end - start));
    start = end + 1;
  }
  return components;
}

std::string JoinNative(const std::vector<std::string>& components, std::size_t count) {
  std::string path = components[0];
  for (std::size_t i = 1; i < count; ++i) {
    if (!path.ends_with('/')) path += '/';
    path += components[i];
  }
  return path;
}

bool OutOfDescriptors() { return errno == EMFILE || errno == ENFILE; }

// A mount id that is never used again (Linux 6.8 and later), asked for beside the plain one.
#ifndef STATX_MNT_ID_UNIQUE
#define STATX_MNT_ID_UNIQUE 0x00004000U
#endif

// Calls that some kernels lack or some sandboxes refuse (with ENOSYS, EPERM or anything else),
// each with an older way to the same answer. Once the older way answers where the newer call did
// not, the newer one is not tried again.
template <class Newer, class Older, class Answered>
long NewerOrOlder(std::atomic<bool>& newer_refused, Newer newer, Older older, Answered answered) {
  if (!newer_refused) {
    const long result = newer();
    if (answered(result)) return result;
  }
  const long result = older();
  if (answered(result)) newer_refused = true;
  return result;
}

// The extended-attribute calls that take a folder and a name (Linux 6.13 and later); older
// kernels reach the same entry through the folder's /proc/self/fd link, which costs a path walk.
#ifndef SYS_setxattrat
#define SYS_setxattrat 463
#endif
#ifndef SYS_getxattrat
#define SYS_getxattrat 464
#endif
#ifndef SYS_removexattrat
#define SYS_removexattrat 466
#endif
struct XattrArguments {
  std::uint64_t value;
  std::uint32_t size;
  std::uint32_t flags;
};
std::atomic<bool> xattr_at_refused{false};

std::string InFolder(int folder_fd, const std::string& name) {
  return "/proc/self/fd/" + std::to_string(folder_fd) + "/" + name;
}

// An answer about the marks: read, or none there. A file system that keeps no extended attributes
// keeps no marks either.
bool MarksAnswered(long result) { return result >= 0 || errno == ENODATA || errno == ENOTSUP; }

// getxattrat or setxattrat of the marks of `name` in `folder_fd`, never through a link.
long XattrAt(long call, int folder_fd, const std::string& name, const void* value,
             std::size_t size) {
  XattrArguments arguments{reinterpret_cast<std::uintptr_t>(value),
                           static_cast<std::uint32_t>(size), 0};
  return ::syscall(call, folder_fd, name.c_str(), AT_SYMLINK_NOFOLLOW, kDosAttributeName,
                   &arguments, sizeof arguments);
}

ssize_t GetXattrAt(int folder_fd, const std::string& name, char* value, std::size_t size) {
  return NewerOrOlder(
      xattr_at_refused, [&] { return XattrAt(SYS_getxattrat, folder_fd, name, value, size); },
      [&] {
        return static_cast<long>(
            ::lgetxattr(InFolder(folder_fd, name).c_str(), kDosAttributeName, value, size));
      },
      MarksAnswered);
}

bool SetXattrAt(int folder_fd, const std::string& name, const char* value, std::size_t size) {
  return NewerOrOlder(
             xattr_at_refused,
             [&] { return XattrAt(SYS_setxattrat, folder_fd, name, value, size); },
             [&] {
               return static_cast<long>(::lsetxattr(InFolder(folder_fd, name).c_str(),
                                                    kDosAttributeName, value, size, 0));
             },
             [](long result) { return result == 0; }) == 0;
}

bool RemoveXattrAt(int folder_fd, const std::string& name) {
  const auto removed = [](long result) { return result == 0 || errno == ENODATA; };
  return removed(NewerOrOlder(
      xattr_at_refused,
      [&] {
        return ::syscall(SYS_removexattrat, folder_fd, name.c_str(), AT_SYMLINK_NOFOLLOW,
                         kDosAttributeName);
      },
      [&] {
        return static_cast<long>(
            ::lremovexattr(InFolder(folder_fd, name).c_str(), kDosAttributeName));
      },
      removed));
}

std::uint32_t ParseDosAttributes(char* value, ssize_t length) {
  if (length <= 0) return 0;
  value[length] = '\0';
  return static_cast<std::uint32_t>(std::strtoul(value, nullptr, 16));  // "0x22" or "22"
}

// The marks of an entry; nullopt when they cannot be read (no right to read them, a value of
// another form), which is not the same as none.
std::optional<std::uint32_t> ReadDosAttributesAt(int folder_fd, const std::string& name) {
  char value[64];
  const ssize_t length = GetXattrAt(folder_fd, name, value, sizeof value - 1);
  if (length < 0) return MarksAnswered(length) ? std::optional<std::uint32_t>(0) : std::nullopt;
  return ParseDosAttributes(value, length);
}

bool WriteDosAttributesAt(int folder_fd, const std::string& name, std::uint32_t attributes) {
  if (attributes == 0) return RemoveXattrAt(folder_fd, name);
  char value[16];
  const int length = std::snprintf(value, sizeof value, "0x%x", attributes);
  return SetXattrAt(folder_fd, name, value, static_cast<std::size_t>(length));
}

// The permission bits of an entry, never through a link: fchmodat2 (Linux 6.6 and later) does it
// in one call; the C library's no-follow fchmodat opens a descriptor of its own, so it runs where
// descriptors can be made room for (`with_room`).
#ifndef SYS_fchmodat2
#define SYS_fchmodat2 452
#endif
std::atomic<bool> fchmodat2_refused{false};

template <class WithRoom>
bool ChangeModeAt(int folder_fd, const std::string& name, unsigned mode, WithRoom with_room) {
  return NewerOrOlder(
             fchmodat2_refused,
             [&] {
               return ::syscall(SYS_fchmodat2, folder_fd, name.c_str(), mode,
                                AT_SYMLINK_NOFOLLOW);
             },
             [&] {
               return static_cast<long>(with_room([&] {
                 return ::fchmodat(folder_fd, name.c_str(), mode, AT_SYMLINK_NOFOLLOW);
               }));
             },
             [](long result) { return result == 0; }) == 0;
}

// A link to a folder, or to nothing, stands for a folder.
bool LinkStandsForFolder(int folder_fd, const std::string& name) {
  struct stat target;
  return ::fstatat(folder_fd, name.c_str(), &target, 0) != 0 || S_ISDIR(target.st_mode);
}

// The identity of what `path` names, links followed.
std::optional<std::pair<dev_t, ino_t>> Identity(const std::string& path) {
  struct stat status;
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return std::pair{status.st_dev, status.st_ino};
}

bool SameFile(const std::string& a, const std::string& b) {
  const auto first = Identity(a);
  return first && first == Identity(b);
}

// "/a/b" -> "/a", "/a" -> "/", "/" -> "/".
std::string ParentPath(const std::string& absolute) {
  const std::size_t slash = absolute.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : absolute.substr(0, slash);
}

// The running executable as the system resolved it, while that path still names it (not once it
// has been moved or deleted).
std::optional<std::string> RunningExecutable() {
  char buffer[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer) return std::nullopt;
  std::string executable(buffer, static_cast<std::size_t>(length));
  if (!executable.starts_with('/') || !SameFile(executable, "/proc/self/exe")) return std::nullopt;
  return executable;
}

// The other paths by which the program can see its executable: the path it was started by, and
// for a relative one that path taken from the working folder as the system and as the shell
// name it ($PWD, when it names the same folder).
std::vector<std::string> PathsStartedBy(const StartedAs& started_as) {
  const std::string& invocation = started_as.invocation;
  if (invocation.find('/') == std::string::npos) return {};  // found on PATH: no path of its own
  if (invocation.starts_with('/')) return {invocation};
  std::vector<std::string> paths;
  char cwd[PATH_MAX];
  if (::getcwd(cwd, sizeof cwd) != nullptr) paths.push_back(std::string(cwd) + "/" + invocation);
  if (const auto& shell = started_as.shell_working_folder;
      shell && shell->starts_with('/') && SameFile(*shell, ".")) {
    paths.push_back(*shell + "/" + invocation);
  }
  return paths;
}

}  // namespace

std::uint32_t ReadDosAttributes(const std::string& native) {
  char value[64];
  return ParseDosAttributes(
      value, ::lgetxattr(native.c_str(), kDosAttributeName, value, sizeof value - 1));
}

bool WriteDosAttributes(const std::string& native, std::uint32_t attributes) {
  if (attributes == 0) {
    return ::lremovexattr(native.c_str(), kDosAttributeName) == 0 || errno == ENODATA;
  }
  char value[16];
  const int length = std::snprintf(value, sizeof value, "0x%x", attributes);
  return ::lsetxattr(native.c_str(), kDosAttributeName, value, static_cast<std::size_t>(length),
                     0) == 0;
}

namespace {

// The status of `name` in `folder_fd` (or of the folder itself, for ""), links not followed.
bool StatusAt(int folder_fd, const std::string& name, EntryStatus& status) {
  struct statx result;
  const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (name.empty() ? AT_EMPTY_PATH : 0);
  if (::statx(folder_fd, name.c_str(), flags,
              STATX_TYPE | STATX_MODE | STATX_INO | STATX_MNT_ID | STATX_MNT_ID_UNIQUE,
              &result) != 0) {
    return false;
  }
  status.mode = result.stx_mode;
  status.device = makedev(result.stx_dev_major, result.stx_dev_minor);
  status.inode = result.stx_ino;
  status.mount =
      (result.stx_mask & (STATX_MNT_ID | STATX_MNT_ID_UNIQUE)) != 0 ? result.stx_mnt_id : 0;
  return true;
}

// The mount decides where the kernel names it. The device alone would split one mount in two
// where its files report the devices of the layers they come from (an overlay whose layers lie
// on several file systems).
bool SameMount(const EntryStatus& a, const EntryStatus& b) {
  return a.mount != 0 && b.mount != 0 ? a.mount == b.mount : a.device == b.device;
}

bool SameFolder(const EntryStatus& a, const EntryStatus& b) {
  return SameMount(a, b) && a.device == b.device && a.inode == b.inode;
}

// Opens a subfolder of `parent` that lies on the parent's own mount, never through a link.
int OpenSubfolder(int parent, const EntryStatus& parent_status, const std::string& name,
                  EntryStatus& status) {
  int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && errno == EACCES) {  // searchable but not readable: still a folder to walk
    fd = ::openat(parent, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  }
  if (fd < 0) return -1;
  if (!StatusAt(fd, "", status) || !SameMount(status, parent_status)) {
    ::close(fd);
    errno = EXDEV;
    return -1;
  }
  return fd;
}

}  // namespace

PosixFileSystem::PosixFileSystem(StartedAs started_as, std::size_t listing_batch)
    : started_as_(std::move(started_as)),
      listing_batch_(std::max<std::size_t>(listing_batch, 1)) {}

PosixFileSystem::~PosixFileSystem() {
  CloseChainFrom(0);
  if (listing_fd_ >= 0) ::close(listing_fd_);
}

void PosixFileSystem::Remember(Text path, const Entry& entry) {
  if (!remembered_) remembered_ = std::make_unique<RememberedEntry>();
  remembered_->path = std::move(path);
  remembered_->entry = entry;
}

void PosixFileSystem::Forget() {
  if (remembered_) remembered_->path.clear();
}

void PosixFileSystem::CloseChainFrom(std::size_t index) {
  if (index < chain_.size()) Forget();
  for (std::size_t i = index; i < chain_.size(); ++i) {
    if (chain_[i].fd >= 0) ::close(chain_[i].fd);
  }
  chain_.resize(std::min(index, chain_.size()));
  chain_components_.resize(chain_.empty() ? 0 : chain_.back().depth);
}

bool PosixFileSystem::ReleaseChain(std::size_t from, std::size_t to) {
  bool released = false;
  for (std::size_t i = from; i < std::min(to, chain_.size()); ++i) {
    if (chain_[i].fd < 0) continue;
    ::close(chain_[i].fd);
    chain_[i].fd = -1;
    released = true;
  }
  if (released) Forget();
  return released;
}

template <class Open>
int PosixFileSystem::OpenWithRoom(Open open, std::size_t keep_from) {
  int fd = open();
  if (fd >= 0 || !OutOfDescriptors()) return fd;
  // The chain's first folder and everything from `keep_from` on stay. Of the rest, the upper
  // half goes first, so that a walk back up finds the lower half still open; all of it when that
  // frees nothing.
  if (keep_from <= 1) return fd;
  const std::size_t half = 1 + keep_from / 2;
  if (!ReleaseChain(1, half) && !ReleaseChain(half, keep_from)) return fd;
  return open();
}

bool PosixFileSystem::ReacquireChain(std::size_t index) {
  // The chain's first folder is never let go, so some folder above is held.
  std::size_t held = index;
  while (chain_[held].fd < 0) --held;
  for (std::size_t i = held + 1; i <= index; ++i) {
    const std::string& name = chain_components_[chain_[i].depth - 1];
    EntryStatus status;
    const int fd = OpenWithRoom(
        [&] { return OpenSubfolder(chain_[i - 1].fd, chain_[i - 1].status, name, status); }, i - 1);
    // Another folder under the same name is not the one this chain went down through.
    if (fd < 0 || !SameFolder(status, chain_[i].status)) {
      if (fd >= 0) ::close(fd);
      CloseChainFrom(i);
      return false;
    }
    chain_[i].fd = fd;
  }
  return true;
}

int PosixFileSystem::OpenFolder(const std::vector<std::string>& components, std::size_t count) {
  // Keep the open folders that lead towards this one.
  std::size_t common = 0;
  while (common < count && common < chain_components_.size() &&
         chain_components_[common] == components[common]) {
    ++common;
  }
  std::size_t keep = 0;
  while (keep < chain_.size() && chain_[keep].depth <= common) ++keep;
  CloseChainFrom(keep);

  if (chain_.empty()) {
    // The first folder of a chain is opened by its path, links and all.
    std::string path = JoinNative(components, count);
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
      path = ResolveCaseInsensitive(path);
      fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    if (fd < 0) return -1;
    EntryStatus status;
    if (!StatusAt(fd, "", status)) {
      ::close(fd);
      return -1;
    }
    chain_.push_back({count, fd, status});
    chain_components_.assign(components.begin(), components.begin() + static_cast<long>(count));
    return fd;
  }
  if (chain_.back().fd < 0 && !ReacquireChain(chain_.size() - 1)) return -1;
  // Below it, every folder is opened from its parent and never through a link.
  for (std::size_t i = chain_.back().depth; i < count; ++i) {
    const std::string& name = components[i];
    if (IsDotOrDotDot(name)) return -1;
    const std::size_t parent = chain_.size() - 1;
    const auto open = [&](const std::string& spelled, EntryStatus& status) {
      return OpenWithRoom(
          [&] { return OpenSubfolder(chain_[parent].fd, chain_[parent].status, spelled, status); },
          parent);
    };
    EntryStatus status;
    int fd = open(name, status);
    if (fd < 0 && errno == ENOENT) {
      if (const std::optional<std::string> match = MatchIgnoringCase(parent, name)) {
        fd = open(*match, status);
      }
    }
    if (fd < 0) return -1;
    chain_.push_back({i + 1, fd, status});
    chain_components_.push_back(name);
  }
  return chain_.back().fd;
}

std::optional<std::string> PosixFileSystem::MatchIgnoringCase(std::size_t index,
                                                              const std::string& name) {
  std::optional<std::string> match;
  // Reading the folder takes a descriptor too.
  OpenWithRoom(
      [&] {
        match = FindEntryIgnoringCase(chain_[index].fd, name);
        return match || !OutOfDescriptors() ? 0 : -1;
      },
      index);
  return match;
}

std::optional<PosixFileSystem::Entry> PosixFileSystem::FindEntry(const Text& path) {
  if (remembered_ && !remembered_->path.empty() && remembered_->path == path) {
    return remembered_->entry;
  }
  const std::optional<std::string> native = NativePath(path);
  if (!native || native->empty()) return std::nullopt;
  const std::vector<std::string> components = SplitNative(*native);
  if (components.size() < 2 || IsDotOrDotDot(components.back())) return std::nullopt;
  const int folder = OpenFolder(components, components.size() - 1);
  if (folder < 0) return std::nullopt;
  const EntryStatus& folder_status = chain_.back().status;
  Entry entry{folder, components.back(), {}, false, std::nullopt};
  if (!StatusAt(folder, entry.name, entry.status)) {
    // Not the exact name: the one entry that matches without regard to letter case.
    if (errno != ENOENT) return std::nullopt;
    std::optional<std::string> match = MatchIgnoringCase(chain_.size() - 1, entry.name);
    if (!match || !StatusAt(folder, *match, entry.status)) return std::nullopt;
    entry.name = std::move(*match);
  }
  entry.mounted = !SameMount(entry.status, folder_status);
  Remember(path, entry);
  return entry;
}

std::optional<Text> PosixFileSystem::AppFolder() {
  const std::optional<std::string> executable = RunningExecutable();
  if (!executable || !IsRepresentable(*executable)) return std::nullopt;
  const std::string folder = ParentPath(*executable);
  const std::string family = ParentPath(folder);
  // The same folder reached by two paths has two parents, and nothing tells which one the user
  // meant: where a path the program was started by puts it in another family folder, the family
  // folder is in doubt and none is given. Folders are compared as folders, so a family folder
  // reached through a linked parent is the same one.
  for (const std::string& path : PathsStartedBy(started_as_)) {
    if (!SameFile(path, *executable)) continue;  // names some other file: no path of ours
    const std::string seen_folder = ParentPath(NormalizeLexically(path));
    if (!SameFile(seen_folder, folder) || !SameFile(ParentPath(seen_folder), family)) {
      return std::nullopt;
    }
  }
  return TextPath(folder);
}

std::optional<Text> PosixFileSystem::ListFirst(const Text& pattern, std::uint32_t mask) {
  Forget();
  listing_.clear();
  next_ = 0;
  listing_dir_.reset();
  if (listing_fd_ >= 0) ::close(listing_fd_);
  listing_fd_ = -1;
  const std::size_t separator = pattern.rfind(L'\\');
  listing_folder_ = separator == Text::npos ? L"" : pattern.substr(0, separator + 1);
  name_pattern_ = separator == Text::npos ? pattern : pattern.substr(separator + 1);
  with_folders_ = (mask & kListFolders) != 0;
  every_entry_ = (mask & kListEveryEntry) == kListEveryEntry;

  const std::optional<std::string> native =
      NativePath(listing_folder_.empty() ? L"." : listing_folder_);
  if (!native || native->empty()) return std::nullopt;
  const std::vector<std::string> components = SplitNative(*native);
  const int folder = OpenFolder(components, components.size());
  if (folder < 0) return std::nullopt;
  listing_status_ = chain_.back().status;
  const std::size_t held = chain_.size() - 1;
  // Descriptions of the listing's own, so the chain may move on while the listing goes on.
  listing_fd_ = OpenWithRoom(
      [&] { return ::openat(chain_.back().fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }, held);
  if (listing_fd_ < 0) return std::nullopt;
  const int read_fd = OpenWithRoom(
      [&] { return ::openat(listing_fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }, held);
  if (read_fd < 0) return std::nullopt;
  listing_dir_.reset(::fdopendir(read_fd));
  if (!listing_dir_) {
    ::close(read_fd);
    return std::nullopt;
  }
  listing_root_ = components.size() == 1 && components[0] == "/";
  if (!ReadListingBatch()) return std::nullopt;
  return ListNext();
}

bool PosixFileSystem::ReadListingBatch() {
  listing_.clear();
  next_ = 0;
  errno = 0;
  while (listing_.size() < listing_batch_) {
    const dirent* entry = ::readdir(listing_dir_.get());
    if (entry == nullptr) {
      const bool failed = errno != 0;
      listing_dir_.reset();
      if (failed) return false;
      break;
    }
    const std::string_view name = entry->d_name;
    if (!(listing_root_ && (name == "." || name == ".."))) {
      listing_.push_back({std::string(name), entry->d_type, entry->d_ino});
    }
  }
  // In the order of their inodes, as the file system stores them: the entries are then looked at
  // and removed with far fewer trips through its tables than in the folder's own order.
  std::sort(listing_.begin(), listing_.end(),
            [](const ListedName& a, const ListedName& b) { return a.inode < b.inode; });
  return true;
}

std::optional<Text> PosixFileSystem::ListNext() {
  for (;;) {
    if (next_ == listing_.size()) {
      if (!listing_dir_) return Text();
      if (!ReadListingBatch()) return std::nullopt;
      continue;
    }
    const ListedName& listed = listing_[next_++];
    if (IsDotOrDotDot(listed.name)) {
      if (!with_folders_) continue;
      Text name = FromNative(listed.name);
      if (MatchesPattern(name, name_pattern_)) return name;
      continue;
    }
    if (!IsRepresentable(listed.name)) {
      if (every_entry_) return Text(kNameWithoutText);
      continue;  // it has no text of its own to be named by
    }
    if (listed.type == DT_DIR && !with_folders_) continue;
    Text name = FromNative(listed.name);
    if (!MatchesPattern(name, name_pattern_)) continue;
    // What the listing learns of an entry serves the queries of it that follow.
    Entry entry{listing_fd_, listed.name, {}, false, std::nullopt};
    // An entry gone meanwhile is listed all the same: the listing is the folder as it was.
    const bool known = StatusAt(listing_fd_, listed.name, entry.status);
    const bool link = known ? S_ISLNK(entry.status.mode) : listed.type == DT_LNK;
    if (link) {
      if (!with_folders_ && LinkStandsForFolder(listing_fd_, listed.name)) continue;
    } else if (known) {
      if (S_ISDIR(entry.status.mode) && !with_folders_) continue;
      entry.dos = ReadDosAttributesAt(listing_fd_, listed.name).value_or(kUnreadableMarks);
      if (!every_entry_ && (*entry.dos & (kAttrHidden | kAttrSystem)) != 0) continue;
    }
    if (known) {
      entry.mounted = !SameMount(entry.status, listing_status_);
      Remember(listing_folder_ + name, entry);
    }
    return name;
  }
}

std::optional<std::uint32_t> PosixFileSystem::GetAttributes(const Text& path) {
  std::optional<Entry> entry = FindEntry(path);
  if (!entry) return std::nullopt;
  const bool folder = S_ISDIR(entry->status.mode);
  if (S_ISLNK(entry->status.mode)) {
    return LinkStandsForFolder(entry->folder_fd, entry->name) ? kAttrReparsePoint | kAttrDirectory
                                                              : kAttrReparsePoint;
  }
  // Another file system's entry is a boundary, as a link is.
  if (entry->mounted) return folder ? kAttrReparsePoint | kAttrDirectory : kAttrReparsePoint;
  std::uint32_t attributes = 0;
  if (folder) attributes |= kAttrDirectory;
  if ((entry->status.mode & S_IWUSR) == 0) attributes |= kAttrReadOnly;
  if (!entry->dos) {
    entry->dos = ReadDosAttributesAt(entry->folder_fd, entry->name).value_or(kUnreadableMarks);
    Remember(path, *entry);
  }
  attributes |= *entry->dos & (kAttrHidden | kAttrSystem | kAttrArchive);
  if (!folder && IsResetFile(entry->status)) attributes &= ~kClearedByReset;
  return attributes == 0 ? kAttrNormal : attributes;
}

bool PosixFileSystem::SetNormalAttributes(const Text& path) {
  std::optional<Entry> entry = FindEntry(path);
  // A link has no attributes of its own here, and its target is not ours to change; nor is
  // another file system's entry.
  if (!entry || S_ISLNK(entry->status.mode) || entry->mounted) return false;
  if (!entry->dos) {
    entry->dos = ReadDosAttributesAt(entry->folder_fd, entry->name).value_or(kUnreadableMarks);
  }
  // Marks that cannot be read cannot be cleared either: the entry keeps them and its mode.
  if (*entry->dos == kUnreadableMarks) return false;
  const unsigned mode = entry->status.mode;
  if (!S_ISDIR(mode)) {
    // A file's mode and marks belong to the file, which other names (hard links) may share, and
    // removing a name needs the right to write its folder only: the reset is kept here, for the
    // removal that follows, and nothing of the file changes.
    reset_files_.insert({entry->status.device, entry->status.inode});
    Remember(path, *entry);
    return true;
  }
  if ((mode & S_IWUSR) == 0) {
    Forget();
    // No-follow: an entry swapped for a link meanwhile is refused, not followed.
    const std::size_t held = chain_.empty() ? 0 : chain_.size() - 1;
    if (!ChangeModeAt(entry->folder_fd, entry->name, (mode & 07777) | S_IWUSR,
                      [&](auto change) { return OpenWithRoom(change, held); })) {
      return false;
    }
  } else {
    Remember(path, *entry);
  }
  if ((*entry->dos & kClearedByReset) == 0) return true;
  Forget();
  return WriteDosAttributesAt(entry->folder_fd, entry->name, *entry->dos & ~kClearedByReset);
}

bool PosixFileSystem::IsResetFile(const EntryStatus& status) const {
  return reset_files_.contains({status.device, status.inode});
}

bool PosixFileSystem::RemoveFile(const Text& path) {
  const std::optional<Entry> entry = FindEntry(path);
  if (!entry) return false;
  const unsigned mode = entry->status.mode;
  if (S_ISDIR(mode) || entry->mounted) return false;
  // The permission bits alone would not stop a privileged process, so read-only is checked here.
  if (!S_ISLNK(mode) && (mode & S_IWUSR) == 0 && !IsResetFile(entry->status)) return false;
  Forget();
  if (::unlinkat(entry->folder_fd, entry->name.c_str(), 0) != 0) return false;
  reset_files_.erase({entry->status.device, entry->status.inode});
  return true;
}

bool PosixFileSystem::RemoveFolder(const Text& path) {
  const std::optional<Entry> entry = FindEntry(path);
  if (!entry) return false;
  Forget();
  // A link goes as the link; a folder swapped for a link meanwhile fails with ENOTDIR, and a
  // mounted one with EBUSY.
  const int flags = S_ISLNK(entry->status.mode) ? 0 : AT_REMOVEDIR;
  return ::unlinkat(entry->folder_fd, entry->name.c_str(), flags) == 0;
}

bool PosixFileSystem::IsSameEntry(const Text& a, const Text& b) {
  const std::optional<Entry> first = FindEntry(a);
  if (!first) return false;
  const std::optional<Entry> second = FindEntry(b);
  return second && first->status.device == second->status.device &&
         first->status.inode == second->status.inode;
}

bool PosixFileSystem::ProbeEntry(const Text& path) {
  // A directory search refuses a name that ends in a separator.
  if (path.empty() || path.back() == L'\\' || path.back() == L'/') return false;
  return FindEntry(path).has_value();
}

}  // namespace rk::uninstall::posix
