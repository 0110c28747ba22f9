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
  bool MarkForDeletion() const {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    return ::SetFileInformationByHandle(handle_, FileDispositionInfo, &disposition,
                                       sizeof disposition) != 0;
  }

 private:
  HANDLE handle_;
};

}  // namespace

std::optional<Text> Win32FileSystem::AppFolder() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return std::nullopt;
    if (length < buffer.size()) {
      Text path(buffer.data(), length);
      const std::size_t backslash = path.rfind(L'\\');
      if (backslash == Text::npos) return std::nullopt;
      // A drive's root keeps its backslash.
      const bool root = backslash == 2 && path.size() > 1 && path[1] == L':';
      return path.substr(0, root ? backslash + 1 : backslash);
    }
    buffer.resize(buffer.size() * 2);
  }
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
  DWORD cleared = information->dwFileAttributes & ~kClearedByReset;
  if (cleared == 0) cleared = FILE_ATTRIBUTE_NORMAL;
  return entry.SetAttributes(cleared);
}

bool Win32FileSystem::RemoveFile(const Text& path) {
  const EntryHandle entry(path, DELETE | FILE_READ_ATTRIBUTES);
  const std::optional<BY_HANDLE_FILE_INFORMATION> information = entry.Information();
  if (!information) return false;
  const DWORD attributes = information->dwFileAttributes;
  const bool link = IsReparsePoint(attributes);
  if (!link && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))) return false;
  return entry.MarkForDeletion();  // the link itself when it is one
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
