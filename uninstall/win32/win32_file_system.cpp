#include "uninstall/win32/win32_file_system.h"

#include <windows.h>

namespace rk::uninstall::win32 {
namespace {

constexpr DWORD kClearedByReset = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                  FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

std::optional<DWORD> RawAttributes(const Text& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  return attributes;
}

bool IsReparsePoint(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }

// FILE_DISPOSITION_INFO_EX and its flags, which older headers declare only for newer targets.
constexpr auto kFileDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
constexpr DWORD kDispositionDelete = 0x1;
constexpr DWORD kDispositionIgnoreReadOnly = 0x10;

Win32FileSystem::FileId IdOf(const BY_HANDLE_FILE_INFORMATION& information) {
  return {information.dwVolumeSerialNumber,
          (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) |
              information.nFileIndexLow};
}

// The entry itself, never what a reparse point leads to; folders too. Without FILE_SHARE_DELETE
// nobody can rename or swap it while the handle is open.
class EntryHandle {
 public:
  EntryHandle(const Text& path, DWORD access)
      : handle_(::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                              nullptr)) {}
  ~EntryHandle() {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }
  EntryHandle(const EntryHandle&) = delete;
  EntryHandle& operator=(const EntryHandle&) = delete;

  std::optional<BY_HANDLE_FILE_INFORMATION> Information() const {
    BY_HANDLE_FILE_INFORMATION information;
    if (handle_ == INVALID_HANDLE_VALUE || !::GetFileInformationByHandle(handle_, &information)) {
      return std::nullopt;
    }
    return information;
  }
  bool SetAttributes(DWORD attributes) const {
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = attributes;  // zero times leave them as they are
    return ::SetFileInformationByHandle(handle_, FileBasicInfo, &basic, sizeof basic) != 0;
  }
  bool MarkForDeletion(bool marked = true) const {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = marked ? TRUE : FALSE;
    return ::SetFileInformationByHandle(handle_, FileDispositionInfo, &disposition,
                                       sizeof disposition) != 0;
  }
  // Deletion that disregards the read-only attribute, where the system offers it (Windows 10
  // 1809 and later).
  bool MarkForDeletionIgnoringReadOnly() const {
    struct {
      DWORD Flags;
    } disposition{kDispositionDelete | kDispositionIgnoreReadOnly};
    return ::SetFileInformationByHandle(handle_, kFileDispositionInfoEx, &disposition,
                                       sizeof disposition) != 0;
  }

 private:
  HANDLE handle_;
};

// The path the running program's module was loaded by.
std::optional<Text> ModulePath() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return std::nullopt;
    if (length < buffer.size()) return Text(buffer.data(), length);
    buffer.resize(buffer.size() * 2);
  }
}

// The path the system resolves `path` to, links followed, as a plain drive or network path.
std::optional<Text> FinalPath(const Text& path) {
  const HANDLE file = ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE |
                                    FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::vector<wchar_t> buffer(MAX_PATH);
  DWORD length = 0;
  for (;;) {
    length = ::GetFinalPathNameByHandleW(file, buffer.data(), static_cast<DWORD>(buffer.size()),
                                         FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length < buffer.size()) break;
    buffer.resize(length + 1);
  }
  ::CloseHandle(file);
  if (length == 0) return std::nullopt;
  Text final_path(buffer.data(), length);
  if (final_path.starts_with(L"\\\\?\\UNC\\")) return L"\\\\" + final_path.substr(8);
  if (final_path.starts_with(L"\\\\?\\")) return final_path.substr(4);
  return final_path;
}

// "C:" -> "C:", "C:" -> "C:", "C:" -> "C:".
Text FolderOf(const Text& path) {
  const std::size_t backslash = path.rfind(L'\\');
  if (backslash == Text::npos) return path;
  const bool root = backslash == 2 && path.size() > 1 && path[1] == L':';
  return path.substr(0, root ? backslash + 1 : backslash);
}

// The identity of the folder `path` names, links followed.
std::optional<Win32FileSystem::FileId> FolderId(const Text& path) {
  const HANDLE folder = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ |
                                      FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION information;
  const bool known = ::GetFileInformationByHandle(folder, &information) != 0;
  ::CloseHandle(folder);
  if (!known || !(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return std::nullopt;
  return IdOf(information);
}

// Deletes the read-only file `id` at `path` where the system cannot disregard the attribute: it
// is cleared for the deletion and set again through the handle that deletes it, before that
// handle closes, so the file's other names keep it; where it cannot be set again, the file is not
// deleted.
bool DeleteKeepingAttributes(const Text& path, const Win32FileSystem::FileId& id) {
  const EntryHandle entry(path, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES);
  const std::optional<BY_HANDLE_FILE_INFORMATION> information = entry.Information();
  if (!information || IdOf(*information) != id) return false;  // another file meanwhile
  const DWORD attributes = information->dwFileAttributes;
  if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) return false;
  DWORD cleared = attributes & ~FILE_ATTRIBUTE_READONLY;
  if (cleared == 0) cleared = FILE_ATTRIBUTE_NORMAL;
  if (!entry.SetAttributes(cleared)) return false;
  const bool marked = entry.MarkForDeletion();
  if (entry.SetAttributes(attributes)) return marked;
  entry.MarkForDeletion(false);
  entry.SetAttributes(attributes);
  return false;
}

}  // namespace

std::optional<Text> Win32FileSystem::AppFolder() {
  const std::optional<Text> loaded = ModulePath();
  if (!loaded) return std::nullopt;
  const std::optional<Text> executable = FinalPath(*loaded);
  if (!executable) return std::nullopt;
  const Text folder = FolderOf(*executable);
  // The same folder reached by two paths (a junction, a symbolic link, a mapped drive) has two
  // parents, and nothing tells which one the user meant: where the path the module was loaded
  // by puts it in another family folder, the family folder is in doubt and none is given.
  // Folders are compared as folders, so a family folder reached through a link is the same one.
  const Text seen_folder = FolderOf(*loaded);
  const std::optional<FileId> folder_id = FolderId(folder);
  const std::optional<FileId> family_id = FolderId(FolderOf(folder));
  if (!folder_id || !family_id || FolderId(seen_folder) != folder_id ||
      FolderId(FolderOf(seen_folder)) != family_id) {
    return std::nullopt;
  }
  return folder;
}

std::optional<Text> Win32FileSystem::ListFirst(const Text& pattern, std::uint32_t mask) {
  listing_.clear();
  next_ = 0;
  const std::size_t separator = pattern.rfind(L'\\');
  // A folder that is a reparse point is never listed through; the handle keeps the folder from
  // being swapped for one while it is read.
  std::optional<EntryHandle> folder_handle;
  if (separator != Text::npos) {
    Text folder = pattern.substr(0, separator + 1);
    if (folder.size() > 3) folder.pop_back();  // "C:\" keeps its backslash
    folder_handle.emplace(folder, FILE_READ_ATTRIBUTES);
    const std::optional<BY_HANDLE_FILE_INFORMATION> information = folder_handle->Information();
    if (information && IsReparsePoint(information->dwFileAttributes)) return std::nullopt;
  }
  const Text search = pattern.ends_with(L'\\') ? pattern + L"*" : pattern;
  WIN32_FIND_DATAW entry;
  HANDLE find = ::FindFirstFileW(search.c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES) return Text();
    return std::nullopt;
  }
  bool failed = false;
  for (;;) {
    const DWORD attributes = entry.dwFileAttributes;
    const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const bool hidden = (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
    const bool wanted_hidden = (mask & kListEveryEntry) == kListEveryEntry;
    if ((!hidden || wanted_hidden) && (!folder || (mask & kListFolders))) {
      listing_.emplace_back(entry.cFileName);
    }
    if (!::FindNextFileW(find, &entry)) {
      failed = ::GetLastError() != ERROR_NO_MORE_FILES;
      break;
    }
  }
  ::FindClose(find);
  if (failed) return std::nullopt;
  return ListNext();
}

std::optional<Text> Win32FileSystem::ListNext() {
  if (next_ >= listing_.size()) return Text();
  return listing_[next_++];
}

std::optional<std::uint32_t> Win32FileSystem::GetAttributes(const Text& path) {
  return RawAttributes(path);
}

bool Win32FileSystem::SetNormalAttributes(const Text& path) {
  const EntryHandle entry(path, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES);
  const std::optional<BY_HANDLE_FILE_INFORMATION> information = entry.Information();
  // A link has no attributes of its own to reset here, and its target is not ours to change.
  if (!information || IsReparsePoint(information->dwFileAttributes)) return false;
  // Attributes belong to the file, not to the name: a file with other names (hard links) keeps
  // them for those, and its reset only lets this name be removed.
  if (!(information->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
      information->nNumberOfLinks > 1) {
    reset_files_.insert(IdOf(*information));
    return true;
  }
  DWORD cleared = information->dwFileAttributes & ~kClearedByReset;
  if (cleared == 0) cleared = FILE_ATTRIBUTE_NORMAL;
  return entry.SetAttributes(cleared);
}

bool Win32FileSystem::RemoveFile(const Text& path) {
  FileId id;
  {
    const EntryHandle entry(path, DELETE | FILE_READ_ATTRIBUTES);
    const std::optional<BY_HANDLE_FILE_INFORMATION> information = entry.Information();
    if (!information) return false;
    const DWORD attributes = information->dwFileAttributes;
    if (IsReparsePoint(attributes)) return entry.MarkForDeletion();  // the link itself
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return false;
    if (!(attributes & FILE_ATTRIBUTE_READONLY)) return entry.MarkForDeletion();
    id = IdOf(*information);
    if (!reset_files_.contains(id)) return false;
    if (entry.MarkForDeletionIgnoringReadOnly()) return true;
  }
  // The handle is closed first: it does not share deletion with another.
  return DeleteKeepingAttributes(path, id);
}

bool Win32FileSystem::RemoveFolder(const Text& path) {
  const EntryHandle entry(path, DELETE | FILE_READ_ATTRIBUTES);
  const std::optional<BY_HANDLE_FILE_INFORMATION> information = entry.Information();
  if (!information || !(information->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  return entry.MarkForDeletion();  // fails for a folder that is not empty
}

bool Win32FileSystem::IsSameEntry(const Text& a, const Text& b) {
  const std::optional<BY_HANDLE_FILE_INFORMATION> first =
      EntryHandle(a, FILE_READ_ATTRIBUTES).Information();
  const std::optional<BY_HANDLE_FILE_INFORMATION> second =
      EntryHandle(b, FILE_READ_ATTRIBUTES).Information();
  return first && second && first->dwVolumeSerialNumber == second->dwVolumeSerialNumber &&
         first->nFileIndexHigh == second->nFileIndexHigh &&
         first->nFileIndexLow == second->nFileIndexLow;
}

bool Win32FileSystem::ProbeEntry(const Text& path) {
  WIN32_FIND_DATAW entry;
  HANDLE find = ::FindFirstFileW(path.c_str(), &entry);
  const bool found = find != INVALID_HANDLE_VALUE;
  if (found) ::FindClose(find);
  return found;
}

}  // namespace rk::uninstall::win32
