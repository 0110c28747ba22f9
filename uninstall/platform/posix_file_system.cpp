#include "uninstall/platform/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "uninstall/platform/posix_paths.h"

namespace rk::uninstall::posix {
namespace {

constexpr char kDosAttributeName[] = "user.DOSATTRIB";
constexpr std::uint32_t kAttrNormal = 0x80;
constexpr std::uint32_t kClearedByReset = kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive;

std::optional<struct stat> StatNoFollow(const std::string& native) {
  struct stat st;
  if (::lstat(native.c_str(), &st) != 0) return std::nullopt;
  return st;
}

// A text's native path, resolved without regard to letter case, and its status when it exists.
struct Located {
  std::string native;
  std::optional<struct stat> status;
};

std::optional<Located> Locate(const Text& text) {
  std::optional<std::string> native = NativePath(text);
  if (!native || native->empty()) return std::nullopt;
  if (std::optional<struct stat> status = StatNoFollow(*native)) {
    return Located{std::move(*native), status};  // the exact name exists: the common case
  }
  std::string resolved = ResolveCaseInsensitive(*native);
  std::optional<struct stat> status = StatNoFollow(resolved);
  return Located{std::move(resolved), status};
}

std::string JoinNative(const std::string& folder, const char* name) {
  return folder.ends_with('/') ? folder + name : folder + '/' + name;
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

std::optional<Text> PosixFileSystem::AppFolder() {
  char buffer[4096];
  const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer) return std::nullopt;
  std::string executable(buffer, static_cast<std::size_t>(length));
  const std::size_t slash = executable.rfind('/');
  if (slash == std::string::npos) return std::nullopt;
  return TextPath(slash == 0 ? "/" : executable.substr(0, slash));
}

std::optional<Text> PosixFileSystem::ListFirst(const Text& pattern, std::uint32_t mask) {
  listing_.clear();
  next_ = 0;
  const std::size_t separator = pattern.rfind(L'\\');
  const Text folder_text = separator == Text::npos ? L"." : pattern.substr(0, separator + 1);
  name_pattern_ = separator == Text::npos ? pattern : pattern.substr(separator + 1);
  with_folders_ = (mask & kListFolders) != 0;
  const std::optional<Located> folder = Locate(folder_text);
  if (!folder) return std::nullopt;

  // O_NOFOLLOW: a folder that is a symbolic link is never listed through.
  folder_ = folder->native;
  while (folder_.size() > 1 && folder_.ends_with('/')) folder_.pop_back();
  const int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(fd), &::closedir);
  if (!dir) {
    ::close(fd);
    return std::nullopt;
  }
  // The names are read whole now; which of them are listed is decided as the listing reaches
  // them, so a caller that stops early pays for no attribute reads it does not need.
  const bool is_root = folder_ == "/";
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string name = entry->d_name;
    if ((name == "." || name == "..") && is_root) continue;
    listing_.push_back({name, entry->d_type});
  }
  return ListNext();
}

std::optional<Text> PosixFileSystem::ListNext() {
  while (next_ < listing_.size()) {
    const ListedName& entry = listing_[next_++];
    if (IsListed(entry)) {
      Text name = FromNative(entry.name);
      if (MatchesPattern(name, name_pattern_)) return name;
    }
  }
  return Text();
}

bool PosixFileSystem::IsListed(const ListedName& entry) const {
  if (entry.name == "." || entry.name == "..") return with_folders_;
  const std::string path = JoinNative(folder_, entry.name.c_str());
  unsigned char type = entry.type;
  if (type == DT_UNKNOWN) {
    const std::optional<struct stat> status = StatNoFollow(path);
    if (!status) return false;  // gone meanwhile
    type = S_ISDIR(status->st_mode) ? DT_DIR : S_ISLNK(status->st_mode) ? DT_LNK : DT_REG;
  }
  if (type == DT_DIR && !with_folders_) return false;
  return type == DT_LNK || (ReadDosAttributes(path) & (kAttrHidden | kAttrSystem)) == 0;
}

std::optional<std::uint32_t> PosixFileSystem::GetAttributes(const Text& path) {
  const std::optional<Located> entry = Locate(path);
  if (!entry || !entry->status) return std::nullopt;
  const std::string& native = entry->native;
  const std::optional<struct stat>& st = entry->status;
  std::uint32_t attributes = 0;
  if (S_ISDIR(st->st_mode)) attributes |= kAttrDirectory;
  if (!S_ISLNK(st->st_mode)) {
    if ((st->st_mode & S_IWUSR) == 0) attributes |= kAttrReadOnly;
    attributes |= ReadDosAttributes(native) & (kAttrHidden | kAttrSystem | kAttrArchive);
  }
  return attributes == 0 ? kAttrNormal : attributes;
}

bool PosixFileSystem::SetNormalAttributes(const Text& path) {
  const std::optional<Located> entry = Locate(path);
  if (!entry) return false;
  const std::string& native = entry->native;
  const std::optional<struct stat>& st = entry->status;
  // A link has no attributes of its own here, and its target is not ours to change.
  if (!st || S_ISLNK(st->st_mode)) return false;
  if ((st->st_mode & S_IWUSR) == 0 &&
      ::chmod(native.c_str(), (st->st_mode & 07777) | S_IWUSR) != 0) {
    return false;
  }
  const std::uint32_t dos = ReadDosAttributes(native);
  return (dos & kClearedByReset) == 0 || WriteDosAttributes(native, dos & ~kClearedByReset);
}

bool PosixFileSystem::RemoveFile(const Text& path) {
  const std::optional<Located> entry = Locate(path);
  if (!entry) return false;
  const std::string& native = entry->native;
  const std::optional<struct stat>& st = entry->status;
  if (!st || S_ISDIR(st->st_mode)) return false;
  // The permission bits alone would not stop a privileged process, so read-only is checked here.
  if (!S_ISLNK(st->st_mode) && (st->st_mode & S_IWUSR) == 0) return false;
  return ::unlink(native.c_str()) == 0;
}

bool PosixFileSystem::RemoveFolder(const Text& path) {
  const std::optional<Located> entry = Locate(path);
  // rmdir never removes through a link.
  return entry && entry->status && ::rmdir(entry->native.c_str()) == 0;
}

bool PosixFileSystem::ProbeEntry(const Text& path) {
  // A directory search refuses a name that ends in a separator.
  if (path.empty() || path.back() == L'\\' || path.back() == L'/') return false;
  const std::optional<Located> entry = Locate(path);
  return entry && entry->status.has_value();
}

}  // namespace rk::uninstall::posix
