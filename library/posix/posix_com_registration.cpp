#include "library/posix/posix_com_registration.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

#include "library/com/registration_records.h"

namespace rk::com::posix {

// A REGEDIT4 file, split so that every record can be kept byte for byte:
//   REGEDIT4                         the header line, then blank and ";" comment lines
//                                    (the preamble)
//   [HKEY_CLASSES_ROOT\Some\Key]     a chunk: a key line and every line up to the next key line
//   @="default value"                  value lines: @ or "name", then =, then "text", -, dword:
//   "Name"="text with \\ and \""       hhhhhhhh, or hex:/hex(n): bytes, whose lines may end in a
//                                      backslash and go on on the next line
//   [-HKEY_CLASSES_ROOT\Other]       a chunk that deletes a key and everything below it
class RegistrationText {
 public:
  struct Value {
    enum class Kind { kString, kOther, kDelete };
    std::string name;
    Kind kind = Kind::kOther;
    std::string data;
  };
  struct Chunk {
    std::string_view text;
    std::string key;
    bool deletes = false;
    std::vector<Value> values;
  };

  static std::optional<RegistrationText> Parse(std::string_view text);
  RegisteredKeys Keys() const;

  std::string_view preamble;
  std::vector<Chunk> chunks;
};

namespace {

constexpr char kFolderName[] = "RKAnimate2";
constexpr char kFileName[] = "classes.reg";
// Only ever written while the folder is locked, so one that exists before is a crash's leftover
// or someone else's planting: it is removed, never opened.
constexpr char kNewFileName[] = "classes.reg.new";
constexpr std::string_view kHeader = "REGEDIT4";
constexpr std::string_view kClassesRoot = "HKEY_CLASSES_ROOT\\";
constexpr mode_t kDataFolderMode = 0700;
constexpr mode_t kFolderMode = 0755;
constexpr mode_t kFileMode = 0644;

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

bool IsBlank(std::string_view line) {
  return line.find_first_not_of(" \t") == std::string_view::npos;
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A quoted text at `at`, with \\ and \" escapes; `at` ends behind the closing quote.
bool ParseQuoted(std::string_view line, std::size_t& at, std::string& text) {
  if (at >= line.size() || line[at] != '"') return false;
  for (++at; at < line.size(); ++at) {
    char c = line[at];
    if (c == '"') {
      ++at;
      return true;
    }
    if (c == '\\') {
      if (++at == line.size()) return false;
      c = line[at];
    }
    text += c;
  }
  return false;
}

// The bytes of a hex: value: two-digit numbers, commas, blanks, and a final \ that continues it.
bool ParseHexBytes(std::string_view rest, bool& continues) {
  const std::size_t last = rest.find_last_not_of(" \t");
  continues = last != std::string_view::npos && rest[last] == '\\';
  if (continues) rest = rest.substr(0, last);
  for (char c : rest) {
    if (!IsHexDigit(c) && c != ',' && c != ' ' && c != '\t') return false;
  }
  return true;
}

bool ParseValueLine(std::string_view line, RegistrationText::Value& value, bool& continues) {
  using Kind = RegistrationText::Value::Kind;
  continues = false;
  std::size_t at = 0;
  if (line[0] == '@') {
    at = 1;
  } else if (!ParseQuoted(line, at, value.name)) {
    return false;
  }
  if (at >= line.size() || line[at] != '=') return false;
  const std::string_view data = line.substr(at + 1);
  if (!data.empty() && data[0] == '"') {
    std::size_t end = 0;
    value.kind = Kind::kString;
    return ParseQuoted(data, end, value.data) && IsBlank(data.substr(end));
  }
  if (!data.empty() && data[0] == '-') {
    value.kind = Kind::kDelete;
    return IsBlank(data.substr(1));
  }
  value.kind = Kind::kOther;
  if (data.starts_with("dword:")) {
    const std::string_view digits = data.substr(6, data.find_last_not_of(" \t") - 5);
    if (digits.empty() || digits.size() > 8) return false;
    for (char c : digits) {
      if (!IsHexDigit(c)) return false;
    }
    return true;
  }
  if (data.starts_with("hex:")) return ParseHexBytes(data.substr(4), continues);
  if (data.starts_with("hex(")) {
    const std::size_t close = data.find("):");
    if (close == std::string_view::npos || close == 4) return false;
    for (char c : data.substr(4, close - 4)) {
      if (!IsHexDigit(c)) return false;
    }
    return ParseHexBytes(data.substr(close + 2), continues);
  }
  return false;
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  // Closes now, so that a failing close (a late write error) is seen.
  bool Close() {
    const int fd = std::exchange(fd_, -1);
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_;
};

std::int32_t ErrorFromErrno(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
    case ELOOP:  // a link where the file should be: not followed
      return kAccessDenied;
    case ENOSPC:
    case EDQUOT:
      return kDiskFull;
    case EFBIG:
      return kRegistrationFileTooLarge;
    default:
      return kFailed;
  }
}

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return home;
  passwd entry;
  passwd* found = nullptr;
  std::vector<char> buffer(16 * 1024);
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
      found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] == '/') {
    return found->pw_dir;
  }
  return "";
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Creates `folder` and any missing parents; the parents get `parent_mode`.
bool MakeFolders(const std::string& folder, mode_t parent_mode, mode_t mode) {
  for (std::size_t slash = folder.find('/', 1); slash != std::string::npos;
       slash = folder.find('/', slash + 1)) {
    if (::mkdir(folder.substr(0, slash).c_str(), parent_mode) != 0 && errno != EEXIST) return false;
  }
  return ::mkdir(folder.c_str(), mode) == 0 || errno == EEXIST;
}

// The registration file read whole, or an error. A missing file reads as empty.
struct FileContents {
  std::int32_t result = kOk;
  bool exists = false;
  std::string text;
  // The file's mode and owner, which its replacement keeps (a private file stays private).
  mode_t mode = kFileMode;
  uid_t owner = 0;
  gid_t group = 0;
};

FileContents ReadBounded(int folder_fd, const char* name) {
  FileContents contents;
  // Non-blocking, so that a planted FIFO cannot hang the open; it is refused below.
  FileDescriptor fd(::openat(folder_fd, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) {
    if (errno != ENOENT) contents.result = ErrorFromErrno(errno);
    return contents;
  }
  contents.exists = true;
  struct stat status;
  if (::fstat(fd.get(), &status) != 0) {
    contents.result = ErrorFromErrno(errno);
    return contents;
  }
  if (!S_ISREG(status.st_mode)) {
    contents.result = kAccessDenied;
    return contents;
  }
  contents.mode = status.st_mode & 07777;
  contents.owner = status.st_uid;
  contents.group = status.st_gid;
  if (static_cast<std::uint64_t>(status.st_size) > kMaxRegistrationFileBytes) {
    contents.result = kRegistrationFileTooLarge;
    return contents;
  }
  // The file may grow while it is read: reading stops one byte past the bound.
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      contents.result = ErrorFromErrno(errno);
      return contents;
    }
    if (n == 0) return contents;
    if (static_cast<std::size_t>(n) > kMaxRegistrationFileBytes - contents.text.size()) {
      contents.result = kRegistrationFileTooLarge;
      contents.text.clear();
      return contents;
    }
    contents.text.append(buffer, static_cast<std::size_t>(n));
  }
}

std::int32_t WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return ErrorFromErrno(n < 0 ? errno : ENOSPC);
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return kOk;
}

// Writes `text` beside the file and renames it into place. The new file takes the old one's mode
// and owner; it stays private to the user until it has them.
std::int32_t ReplaceFile(int folder_fd, std::string_view text, const FileContents& old) {
  if (::unlinkat(folder_fd, kNewFileName, 0) != 0 && errno != ENOENT) return ErrorFromErrno(errno);
  FileDescriptor fd(::openat(folder_fd, kNewFileName,
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                             old.exists ? 0600 : kFileMode));
  if (fd.get() < 0) return ErrorFromErrno(errno);
  std::int32_t result = WriteAll(fd.get(), text);
  if (result == kOk && old.exists) {
    struct stat status;
    if (::fstat(fd.get(), &status) != 0) {
      result = ErrorFromErrno(errno);
    } else if ((status.st_uid != old.owner || status.st_gid != old.group) &&
               ::fchown(fd.get(), old.owner, old.group) != 0) {
      result = ErrorFromErrno(errno);  // never hand someone's file over to another owner
    }
    if (result == kOk && ::fchmod(fd.get(), old.mode) != 0) result = ErrorFromErrno(errno);
  }
  if (result == kOk && ::fsync(fd.get()) != 0) result = ErrorFromErrno(errno);
  if (!fd.Close() && result == kOk) result = ErrorFromErrno(errno);
  if (result == kOk && ::renameat(folder_fd, kNewFileName, folder_fd, kFileName) != 0) {
    result = ErrorFromErrno(errno);
  }
  if (result != kOk) {
    ::unlinkat(folder_fd, kNewFileName, 0);
    return result;
  }
  ::fsync(folder_fd);  // the rename itself survives a power cut
  return kOk;
}

// Holds the folder's lock, so that registrations in several processes follow each other. A
// holder that never lets go makes the registration fail after a while instead of hanging it.
class LockedFolder {
 public:
  explicit LockedFolder(const std::string& folder)
      : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_.get() < 0) {
      result_ = ErrorFromErrno(errno);
      return;
    }
    for (int waited_ms = 0; ::flock(fd_.get(), LOCK_EX | LOCK_NB) != 0; waited_ms += kPollMs) {
      if (errno == EINTR) continue;
      // A file system without locks still gets the rename's all-or-nothing.
      if (errno != EWOULDBLOCK) return;
      if (waited_ms >= kPatienceMs) {
        result_ = kRegistrationFileLocked;
        return;
      }
      ::usleep(kPollMs * 1000);
    }
  }
  std::int32_t result() const { return result_; }
  int fd() const { return fd_.get(); }

 private:
  static constexpr int kPollMs = 10;
  static constexpr int kPatienceMs = 2000;
  FileDescriptor fd_;
  std::int32_t result_ = kOk;
};

bool IsOwned(const RegistrationText::Chunk& chunk, const std::vector<std::string>& roots) {
  if (chunk.deletes) return false;
  const std::string key = Lower(chunk.key);
  for (const std::string& root : roots) {
    const std::string owned = Lower(std::string(kClassesRoot) + root);
    if (key == owned || (key.starts_with(owned) && key[owned.size()] == '\\')) return true;
  }
  return false;
}

// The file's text without this library's records; `removed` tells whether it held any.
std::string WithoutOwnRecords(const RegistrationText& parsed, bool& removed) {
  const std::vector<std::string> roots = RegistrationRoots();
  std::string kept(parsed.preamble);
  removed = false;
  for (const RegistrationText::Chunk& chunk : parsed.chunks) {
    if (IsOwned(chunk, roots)) {
      removed = true;
    } else {
      kept += chunk.text;
    }
  }
  return kept;
}

std::string Escaped(std::string_view text) {
  std::string escaped;
  for (char c : text) {
    if (c == '\\' || c == '"') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

std::string RecordsText(const std::vector<RegistryKey>& keys) {
  std::string text;
  for (const RegistryKey& key : keys) {
    text += "[" + std::string(kClassesRoot) + key.path + "]\n";
    for (const RegistryValue& value : key.values) {
      text += value.name.empty() ? std::string("@") : "\"" + Escaped(value.name) + "\"";
      text += "=\"" + Escaped(value.data) + "\"\n";
    }
    text += "\n";
  }
  return text;
}

bool HasControlCharacters(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  }
  return false;
}

// Makes `path` absolute against the current folder, without resolving links.
std::optional<std::string> AbsolutePath(const std::string& path) {
  if (path[0] == '/') return path;
  std::string folder(4096, '\0');
  if (::getcwd(folder.data(), folder.size()) == nullptr) return std::nullopt;
  folder.resize(folder.find('\0'));
  std::string_view rest = path;
  while (rest.starts_with("./")) rest.remove_prefix(2);
  return (folder == "/" ? "" : folder) + "/" + std::string(rest);
}

}  // namespace

std::optional<RegistrationText> RegistrationText::Parse(std::string_view text) {
  RegistrationText parsed;
  if (text.empty()) return parsed;  // as good as no file
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  bool first = true;
  bool continues = false;
  std::size_t chunk_start = std::string_view::npos;
  std::size_t at = 0;
  auto close_chunk = [&](std::size_t end) {
    if (chunk_start == std::string_view::npos) {
      parsed.preamble = text.substr(0, end);
    } else {
      parsed.chunks.back().text = text.substr(chunk_start, end - chunk_start);
    }
  };
  while (at < text.size()) {
    const std::size_t newline = text.find('\n', at);
    const std::size_t next = newline == std::string_view::npos ? text.size() : newline + 1;
    std::string_view line = text.substr(at, next - at);
    if (line.ends_with('\n')) line.remove_suffix(1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    const std::size_t line_start = at;
    at = next;
    if (first) {
      if (line != kHeader) return std::nullopt;
      first = false;
      continue;
    }
    if (continues) {
      if (!ParseHexBytes(line, continues)) return std::nullopt;
      continue;
    }
    if (IsBlank(line) || line[0] == ';') continue;
    if (line[0] == '[') {
      const std::size_t close = line.find_last_not_of(" \t");
      if (line[close] != ']' || close < 2) return std::nullopt;
      close_chunk(line_start);
      chunk_start = line_start;
      Chunk chunk;
      chunk.deletes = line[1] == '-';
      chunk.key = std::string(line.substr(chunk.deletes ? 2 : 1, close - (chunk.deletes ? 2 : 1)));
      if (chunk.key.empty()) return std::nullopt;
      parsed.chunks.push_back(std::move(chunk));
      continue;
    }
    if ((line[0] != '@' && line[0] != '"') || parsed.chunks.empty()) return std::nullopt;
    Value value;
    if (!ParseValueLine(line, value, continues)) return std::nullopt;
    parsed.chunks.back().values.push_back(std::move(value));
  }
  if (first || continues) return std::nullopt;
  close_chunk(text.size());
  return parsed;
}

RegisteredKeys RegistrationText::Keys() const {
  RegisteredKeys keys;
  for (const Chunk& chunk : chunks) {
    const std::string key = Lower(chunk.key);
    if (chunk.deletes) {
      // A deleted key takes everything below it; values under a deleting line are ignored. The
      // keys below it sort together, from key + "\\" up to key + "]" ("]" follows "\\"), so
      // only they are visited, never the whole map.
      keys.keys_.erase(key);
      keys.keys_.erase(keys.keys_.lower_bound(key + '\\'), keys.keys_.lower_bound(key + ']'));
      continue;
    }
    auto& values = keys.keys_[key];
    for (const Value& value : chunk.values) {
      const std::string name = Lower(value.name);
      switch (value.kind) {
        case Value::Kind::kString:
          values[name] = value.data;
          break;
        case Value::Kind::kOther:
          values[name] = std::nullopt;
          break;
        case Value::Kind::kDelete:
          values.erase(name);
          break;
      }
    }
  }
  return keys;
}

std::optional<std::string> RegisteredKeys::String(std::string_view key,
                                                  std::string_view name) const {
  const auto found = keys_.find(Lower(std::string(kClassesRoot) + std::string(key)));
  if (found == keys_.end()) return std::nullopt;
  const auto value = found->second.find(Lower(name));
  if (value == found->second.end()) return std::nullopt;
  return value->second;
}

std::optional<RegisteredKeys> ReadRegistrationFile(const std::string& path) {
  if (path.empty() || path[0] != '/') return std::nullopt;
  FileDescriptor folder(::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) return std::nullopt;
  const FileContents contents = ReadBounded(folder.get(), path.substr(path.rfind('/') + 1).c_str());
  if (contents.result != kOk || !contents.exists) return std::nullopt;
  const std::optional<RegistrationText> parsed = RegistrationText::Parse(contents.text);
  if (!parsed) return std::nullopt;
  return parsed->Keys();
}

std::string RegistrationFilePath() {
  std::string data_home;
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg != nullptr && xdg[0] == '/') {
    data_home = xdg;
  } else {
    const std::string home = HomeFolder();
    if (home.empty()) return "";
    data_home = (home == "/" ? "" : home) + "/.local/share";
  }
  while (!data_home.empty() && data_home.back() == '/') data_home.pop_back();
  return data_home + "/" + kFolderName + "/" + kFileName;
}

std::vector<std::string> RegistrationSearchPaths() {
  std::vector<std::string> paths;
  if (std::string user = RegistrationFilePath(); !user.empty()) paths.push_back(std::move(user));
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  const std::string_view list =
      dirs != nullptr && dirs[0] != '\0' ? dirs : "/usr/local/share/:/usr/share/";
  for (std::size_t start = 0; start <= list.size();) {
    std::size_t end = list.find(':', start);
    if (end == std::string_view::npos) end = list.size();
    std::string folder(list.substr(start, end - start));
    start = end + 1;
    // Relative entries are not data folders; they would depend on the current folder.
    if (folder.empty() || folder[0] != '/') continue;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    paths.push_back((folder == "/" ? "" : folder) + "/" + kFolderName + "/" + kFileName);
  }
  return paths;
}

std::string RegistrationFileText(const std::string& library_path) {
  const std::size_t slash = library_path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : FolderOf(library_path);
  return std::string(kHeader) + "\n\n" +
         RecordsText(RegistrationRecords(library_path, folder, kTypeLibraryPlatformWin64));
}

namespace {

std::int32_t Register(const std::string& library_path) {
  if (library_path.empty() || HasControlCharacters(library_path)) return kInvalidArgument;
  const std::optional<std::string> absolute = AbsolutePath(library_path);
  if (!absolute) return kFailed;
  const std::string file = RegistrationFilePath();
  if (file.empty()) return kFailed;
  const std::string folder = FolderOf(file);
  if (!MakeFolders(folder, kDataFolderMode, kFolderMode)) return ErrorFromErrno(errno);
  const LockedFolder locked(folder);
  if (locked.result() != kOk) return locked.result();
  const FileContents contents = ReadBounded(locked.fd(), kFileName);
  if (contents.result != kOk) return contents.result;
  const std::optional<RegistrationText> parsed = RegistrationText::Parse(contents.text);
  if (!parsed) return kRegistrationFileCorrupt;

  bool removed = false;
  std::string text =
      contents.text.empty() ? std::string(kHeader) + "\n\n" : WithoutOwnRecords(*parsed, removed);
  if (!text.ends_with('\n')) text += '\n';
  if (!text.ends_with("\n\n")) text += '\n';
  text +=
      RecordsText(RegistrationRecords(*absolute, FolderOf(*absolute), kTypeLibraryPlatformWin64));
  return ReplaceFile(locked.fd(), text, contents);
}

std::int32_t Unregister() {
  const std::string file = RegistrationFilePath();
  if (file.empty()) return kFailed;
  const std::string folder = FolderOf(file);
  struct stat status;
  if (::stat(folder.c_str(), &status) != 0 && errno == ENOENT) return kOk;
  const LockedFolder locked(folder);
  if (locked.result() != kOk) return locked.result();
  const FileContents contents = ReadBounded(locked.fd(), kFileName);
  if (contents.result != kOk) return contents.result;
  if (!contents.exists) return kOk;
  const std::optional<RegistrationText> parsed = RegistrationText::Parse(contents.text);
  if (!parsed) return kRegistrationFileCorrupt;
  bool removed = false;
  const std::string kept = WithoutOwnRecords(*parsed, removed);
  return removed ? ReplaceFile(locked.fd(), kept, contents) : kOk;
}

// Nothing but memory can run out in here; the callers are entry points that must not throw.
template <typename Body>
std::int32_t WithoutExceptions(Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  } catch (...) {
    return kFailed;
  }
}

}  // namespace

std::int32_t RegisterLibrary(const std::string& library_path) {
  return WithoutExceptions([&] { return Register(library_path); });
}

std::int32_t UnregisterLibrary(const std::string&) {
  return WithoutExceptions([] { return Unregister(); });
}

}  // namespace rk::com::posix
