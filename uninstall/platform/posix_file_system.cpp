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

// The native path of `text`, resolved without regard to letter case.
std::optional<std::string> Resolve(const Text& text) {
  std::optional<std::string> native = NativePath(text);
  if (!native || native->empty()) return std::nullopt;
  return ResolveCaseInsensitive(*native);
}

std::optional<struct stat> StatNoFollow(const std::string& native) {
  struct stat st;
  if (::lstat(native.c_str(), &st) != 0) return std::nullopt;
  return st;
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
  const Text name_pattern = separator == Text::npos ? pattern : pattern.substr(separator + 1);
  const std::optional<std::string> folder = Resolve(folder_text);
  if (!folder) return std::nullopt;

  // O_NOFOLLOW: a folder that is a symbolic link is never listed through.
  std::string folder_path = *folder;
  while (folder_path.size() > 1 && folder_path.ends_with('/')) folder_path.pop_back();
  const int fd = ::open(folder_path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(fd), &::closedir);
  if (!dir) {
    ::close(fd);
    return std::nullopt;
  }
  const bool with_folders = (mask & kListFolders) != 0;
  const bool is_root = folder_path == "/";
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string name = entry->d_name;
    const bool dot_entry = name == "." || name == "..";
    if (dot_entry) {
      if (with_folders && !is_root && MatchesPattern(FromNative(name), name_pattern)) {
        listing_.push_back(FromNative(name));
      }
      continue;
    }
    const std::string path = JoinNative(folder_path, entry->d_name);
    bool is_folder = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN) {
      const std::optional<struct stat> st = StatNoFollow(path);
      if (!st) continue;
      is_folder = S_ISDIR(st->st_mode);
    }
    if (is_folder && !with_folders) continue;
    if (entry->d_type != DT_LNK && (ReadDosAttributes(path) & (kAttrHidden | kAttrSystem)) != 0) {
      continue;
    }
    Text text_name = FromNative(name);
    if (MatchesPattern(text_name, name_pattern)) listing_.push_back(std::move(text_name));
  }
  return ListNext();
}

std::optional<Text> PosixFileSystem::ListNext() {
  if (next_ >= listing_.size()) return Text();
  return listing_[next_++];
}

std::optional<std::uint32_t> PosixFileSystem::GetAttributes(const Text& path) {
  const std::optional<std::string> native = Resolve(path);
  if (!native) return std::nullopt;
  const std::optional<struct stat> st = StatNoFollow(*native);
  if (!st) return std::nullopt;
  std::uint32_t attributes = 0;
  if (S_ISDIR(st->st_mode)) attributes |= kAttrDirectory;
  if (!S_ISLNK(st->st_mode)) {
    if ((st->st_mode & S_IWUSR) == 0) attributes |= kAttrReadOnly;
    attributes |= ReadDosAttributes(*native) & (kAttrHidden | kAttrSystem | kAttrArchive);
  }
  return attributes == 0 ? kAttrNormal : attributes;
}

bool PosixFileSystem::SetNormalAttributes(const Text& path) {
  const std::optional<std::string> native = Resolve(path);
  if (!native) return false;
  const std::optional<struct stat> st = StatNoFollow(*native);
  // A link has no attributes of its own here, and its target is not ours to change.
  if (!st || S_ISLNK(st->st_mode)) return false;
  if ((st->st_mode & S_IWUSR) == 0 && ::chmod(native->c_str(), (st->st_mode & 07777) | S_IWUSR) != 0) {
    return false;
  }
  const std::uint32_t dos = ReadDosAttributes(*native);
  return (dos & kClearedByReset) == 0 || WriteDosAttributes(*native, dos & ~kClearedByReset);
}

bool PosixFileSystem::RemoveFile(const Text& path) {
  const std::optional<std::string> native = Resolve(path);
  if (!native) return false;
  const std::optional<struct stat> st = StatNoFollow(*native);
  if (!st || S_ISDIR(st->st_mode)) return false;
  // The permission bits alone would not stop a privileged process, so read-only is checked here.
  if (!S_ISLNK(st->st_mode) && (st->st_mode & S_IWUSR) == 0) return false;
  return ::unlink(native->c_str()) == 0;
}

bool PosixFileSystem::RemoveFolder(const Text& path) {
  const std::optional<std::string> native = Resolve(path);
  return native && ::rmdir(native->c_str()) == 0;  // rmdir never removes through a link
}

bool PosixFileSystem::ProbeEntry(const Text& path) {
  // A directory search refuses a name that ends in a separator.
  if (path.empty() || path.back() == L'\\' || path.back() == L'/') return false;
  const std::optional<std::string> native = Resolve(path);
  return native && StatNoFollow(*native).has_value();
}

}  // namespace rk::uninstall::posix
