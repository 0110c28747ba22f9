#include "uninstall/posix/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "uninstall/posix/posix_paths.h"

namespace rk::uninstall::posix {

struct PosixFileSystem::Entry {
  int folder_fd;
  std::string name;
  struct stat status;
};

namespace {

constexpr char kDosAttributeName[] = "user.DOSATTRIB";
constexpr std::uint32_t kAttrNormal = 0x80;
constexpr std::uint32_t kClearedByReset = kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive;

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

// A name inside an open folder as a path that the *xattr calls take: the folder part is the
// descriptor's own folder, and the l* calls do not follow a link in the last component.
std::string InFolder(int folder_fd, const std::string& name) {
  return "/proc/self/fd/" + std::to_string(folder_fd) + "/" + name;
}

// A link to a folder, or to nothing, stands for a folder.
bool LinkStandsForFolder(int folder_fd, const std::string& name) {
  struct stat target;
  return ::fstatat(folder_fd, name.c_str(), &target, 0) != 0 || S_ISDIR(target.st_mode);
}

int OpenSubfolder(int folder_fd, const std::string& name) {
  int fd = ::openat(folder_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && errno == EACCES) {  // searchable but not readable: still a folder to walk
    fd = ::openat(folder_fd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  }
  return fd;
}

bool SameFile(const char* a, const char* b) {
  struct stat sa, sb;
  return ::stat(a, &sa) == 0 && ::stat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

std::optional<std::string> RunningExecutable() {
  char buffer[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer) return std::nullopt;
  return std::string(buffer, static_cast<std::size_t>(length));
}

// The path the program was started by, made absolute, when it names this very program.
std::optional<std::string> InvokedExecutable(const std::string& invocation) {
  if (invocation.find('/') == std::string::npos) return std::nullopt;  // found on PATH
  std::string absolute = invocation;
  if (!absolute.starts_with('/')) {
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) == nullptr) return std::nullopt;
    absolute = std::string(cwd) + "/" + absolute;
  }
  absolute = NormalizeLexically(absolute);
  if (!SameFile(absolute.c_str(), "/proc/self/exe")) return std::nullopt;
  return absolute;
}

}  // namespace

std::uint32_t ReadDosAttributes(const std::string& native) {
  char value[64];
  const ssize_t length = ::lgetxattr(native.c_str(), kDosAttributeName, value, sizeof value - 1);
  if (length <= 0) return 0;
  value[length] = '\0';
  return static_cast<std::uint32_t>(std::strtoul(value, nullptr, 16));  // "0x22" or "22"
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

PosixFileSystem::PosixFileSystem(std::string invocation) : invocation_(std::move(invocation)) {}

PosixFileSystem::~PosixFileSystem() {
  CloseChainFrom(0);
  if (listing_fd_ >= 0) ::close(listing_fd_);
}

void PosixFileSystem::CloseChainFrom(std::size_t index) {
  for (std::size_t i = index; i < chain_.size(); ++i) ::close(chain_[i].fd);
  chain_.resize(std::min(index, chain_.size()));
  chain_components_.resize(chain_.empty() ? 0 : chain_.back().depth);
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
    chain_.push_back({count, fd});
    chain_components_.assign(components.begin(), components.begin() + static_cast<long>(count));
    return fd;
  }
  // Below it, every folder is opened from its parent and never through a link.
  for (std::size_t i = chain_.back().depth; i < count; ++i) {
    const std::string& name = components[i];
    if (IsDotOrDotDot(name)) return -1;
    const int parent = chain_.back().fd;
    int fd = OpenSubfolder(parent, name);
    if (fd < 0 && errno == ENOENT) {
      if (const std::optional<std::string> match = FindEntryIgnoringCase(parent, name)) {
        fd = OpenSubfolder(parent, *match);
      }
    }
    if (fd < 0) return -1;
    chain_.push_back({i + 1, fd});
    chain_components_.push_back(name);
  }
  return chain_.back().fd;
}

std::optional<PosixFileSystem::Entry> PosixFileSystem::FindEntry(const Text& path) {
  const std::optional<std::string> native = NativePath(path);
  if (!native || native->empty()) return std::nullopt;
  const std::vector<std::string> components = SplitNative(*native);
  if (components.size() < 2 || IsDotOrDotDot(components.back())) return std::nullopt;
  const int folder = OpenFolder(components, components.size() - 1);
  if (folder < 0) return std::nullopt;
  Entry entry{folder, components.back(), {}};
  if (::fstatat(folder, entry.name.c_str(), &entry.status, AT_SYMLINK_NOFOLLOW) == 0) {
    return entry;  // the exact name: the common case
  }
  if (errno != ENOENT) return std::nullopt;
  std::optional<std::string> match = FindEntryIgnoringCase(folder, entry.name);
  if (!match || ::fstatat(folder, match->c_str(), &entry.status, AT_SYMLINK_NOFOLLOW) != 0) {
    return std::nullopt;
  }
  entry.name = std::move(*match);
  return entry;
}

std::optional<Text> PosixFileSystem::AppFolder() {
  std::optional<std::string> executable = InvokedExecutable(invocation_);
  if (!executable) executable = RunningExecutable();
  if (!executable || !IsRepresentable(*executable)) return std::nullopt;
  const std::size_t slash = executable->rfind('/');
  if (slash == std::string::npos) return std::nullopt;
  return TextPath(slash == 0 ? "/" : executable->substr(0, slash));
}

std::optional<Text> PosixFileSystem::ListFirst(const Text& pattern, std::uint32_t mask) {
  listing_.clear();
  next_ = 0;
  if (listing_fd_ >= 0) ::close(listing_fd_);
  listing_fd_ = -1;
  const std::size_t separator = pattern.rfind(L'\\');
  const Text folder_text = separator == Text::npos ? L"." : pattern.substr(0, separator + 1);
  name_pattern_ = separator == Text::npos ? pattern : pattern.substr(separator + 1);
  with_folders_ = (mask & kListFolders) != 0;

  const std::optional<std::string> native = NativePath(folder_text);
  if (!native || native->empty()) return std::nullopt;
  const std::vector<std::string> components = SplitNative(*native);
  const int folder = OpenFolder(components, components.size());
  if (folder < 0) return std::nullopt;
  // Descriptions of the listing's own, so the chain may move on while the listing goes on.
  listing_fd_ = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing_fd_ < 0) return std::nullopt;
  const int read_fd = ::openat(listing_fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (read_fd < 0) return std::nullopt;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(read_fd), &::closedir);
  if (!dir) {
    ::close(read_fd);
    return std::nullopt;
  }
  const bool is_root = components.size() == 1 && components[0] == "/";
  errno = 0;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (!(IsDotOrDotDot(name) && is_root)) listing_.push_back({name, entry->d_type});
  }
  if (errno != 0) return std::nullopt;
  return ListNext();
}

std::optional<Text> PosixFileSystem::ListNext() {
  while (next_ < listing_.size()) {
    const ListedName& entry = listing_[next_++];
    if (IsListed(entry.name, entry.type)) {
      Text name = FromNative(entry.name);
      if (MatchesPattern(name, name_pattern_)) return name;
    }
  }
  return Text();
}

bool PosixFileSystem::IsListed(const std::string& name, unsigned char type) const {
  if (IsDotOrDotDot(name)) return with_folders_;
  if (!IsRepresentable(name)) return false;  // it would have no text of its own
  if (type == DT_UNKNOWN) {
    struct stat status;
    if (::fstatat(listing_fd_, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return false;
    type = S_ISDIR(status.st_mode) ? DT_DIR : S_ISLNK(status.st_mode) ? DT_LNK : DT_REG;
  }
  if (type == DT_LNK) return with_folders_ || !LinkStandsForFolder(listing_fd_, name);
  if (type == DT_DIR && !with_folders_) return false;
  return (ReadDosAttributes(InFolder(listing_fd_, name)) & (kAttrHidden | kAttrSystem)) == 0;
}

std::optional<std::uint32_t> PosixFileSystem::GetAttributes(const Text& path) {
  const std::optional<Entry> entry = FindEntry(path);
  if (!entry) return std::nullopt;
  if (S_ISLNK(entry->status.st_mode)) {
    return LinkStandsForFolder(entry->folder_fd, entry->name) ? kAttrReparsePoint | kAttrDirectory
                                                              : kAttrReparsePoint;
  }
  std::uint32_t attributes = 0;
  if (S_ISDIR(entry->status.st_mode)) attributes |= kAttrDirectory;
  if ((entry->status.st_mode & S_IWUSR) == 0) attributes |= kAttrReadOnly;
  attributes |= ReadDosAttributes(InFolder(entry->folder_fd, entry->name)) &
                (kAttrHidden | kAttrSystem | kAttrArchive);
  return attributes == 0 ? kAttrNormal : attributes;
}

bool PosixFileSystem::SetNormalAttributes(const Text& path) {
  const std::optional<Entry> entry = FindEntry(path);
  // A link has no attributes of its own here, and its target is not ours to change.
  if (!entry || S_ISLNK(entry->status.st_mode)) return false;
  const mode_t mode = entry->status.st_mode;
  // No-follow: an entry swapped for a link meanwhile is refused, not followed.
  if ((mode & S_IWUSR) == 0 && ::fchmodat(entry->folder_fd, entry->name.c_str(),
                                          (mode & 07777) | S_IWUSR, AT_SYMLINK_NOFOLLOW) != 0) {
    return false;
  }
  const std::string native = InFolder(entry->folder_fd, entry->name);
  const std::uint32_t dos = ReadDosAttributes(native);
  return (dos & kClearedByReset) == 0 || WriteDosAttributes(native, dos & ~kClearedByReset);
}

bool PosixFileSystem::RemoveFile(const Text& path) {
  const std::optional<Entry> entry = FindEntry(path);
  if (!entry) return false;
  const mode_t mode = entry->status.st_mode;
  if (S_ISDIR(mode)) return false;
  // The permission bits alone would not stop a privileged process, so read-only is checked here.
  if (!S_ISLNK(mode) && (mode & S_IWUSR) == 0) return false;
  return ::unlinkat(entry->folder_fd, entry->name.c_str(), 0) == 0;
}

bool PosixFileSystem::RemoveFolder(const Text& path) {
  const std::optional<Entry> entry = FindEntry(path);
  if (!entry) return false;
  // A link goes as the link; a folder swapped for a link meanwhile fails with ENOTDIR.
  const int flags = S_ISLNK(entry->status.st_mode) ? 0 : AT_REMOVEDIR;
  return ::unlinkat(entry->folder_fd, entry->name.c_str(), flags) == 0;
}

bool PosixFileSystem::IsSameEntry(const Text& a, const Text& b) {
  const std::optional<Entry> first = FindEntry(a);
  if (!first) return false;
  const std::optional<Entry> second = FindEntry(b);
  return second && first->status.st_dev == second->status.st_dev &&
         first->status.st_ino == second->status.st_ino;
}

bool PosixFileSystem::ProbeEntry(const Text& path) {
  // A directory search refuses a name that ends in a separator.
  if (path.empty() || path.back() == L'\\' || path.back() == L'/') return false;
  return FindEntry(path).has_value();
}

}  // namespace rk::uninstall::posix
