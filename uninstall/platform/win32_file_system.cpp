#include "uninstall/platform/win32_file_system.h"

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
  if (separator != Text::npos) {
    // A folder that is a reparse point is never listed through.
    const std::optional<DWORD> folder = RawAttributes(pattern.substr(0, separator + 1));
    if (folder && IsReparsePoint(*folder)) return std::nullopt;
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
    const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) && !IsReparsePoint(attributes);
    const bool hidden = (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
    if (!hidden && (!folder || (mask & kListFolders))) listing_.emplace_back(entry.cFileName);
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
  std::optional<DWORD> attributes = RawAttributes(path);
  if (!attributes) return std::nullopt;
  // A reparse point is reported as a plain entry, so nobody enters it.
  if (IsReparsePoint(*attributes)) *attributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY);
  return *attributes;
}

bool Win32FileSystem::SetNormalAttributes(const Text& path) {
  const std::optional<DWORD> attributes = RawAttributes(path);
  if (!attributes || IsReparsePoint(*attributes)) return false;
  DWORD cleared = *attributes & ~kClearedByReset;
  if (cleared == 0) cleared = FILE_ATTRIBUTE_NORMAL;
  return ::SetFileAttributesW(path.c_str(), cleared) != 0;
}

bool Win32FileSystem::RemoveFile(const Text& path) {
  const std::optional<DWORD> attributes = RawAttributes(path);
  if (!attributes) return false;
  // A link to a folder is removed as the link; its target stays.
  if (IsReparsePoint(*attributes) && (*attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return ::RemoveDirectoryW(path.c_str()) != 0;
  }
  if (*attributes & FILE_ATTRIBUTE_DIRECTORY) return false;
  return ::DeleteFileW(path.c_str()) != 0;
}

bool Win32FileSystem::RemoveFolder(const Text& path) {
  return ::RemoveDirectoryW(path.c_str()) != 0;
}

bool Win32FileSystem::ProbeEntry(const Text& path) {
  WIN32_FIND_DATAW entry;
  HANDLE find = ::FindFirstFileW(path.c_str(), &entry);
  const bool found = find != INVALID_HANDLE_VALUE;
  if (found) ::FindClose(find);
  return found;
}

}  // namespace rk::uninstall::win32
