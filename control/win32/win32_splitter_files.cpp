#include "control/win32/win32_splitter_files.h"

#include <windows.h>

#include <algorithm>

namespace rk::control {
namespace {

// Closes a handle when it goes; INVALID_HANDLE_VALUE is no handle.
class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (valid()) ::CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// A file name for the wide functions; nullopt for text that names no file (not UTF-8, or holding a
// NUL the functions would stop at).
std::optional<std::wstring> WideFileName(const std::string& name) {
  if (!NamesAFile(name)) return std::nullopt;
  return WideFromUtf8(name);
}

// Shared with every other opener, so that reading blocks no one from writing, renaming or deleting.
HANDLE OpenForReading(const std::string& name) {
  const std::optional<std::wstring> wide = WideFileName(name);
  if (!wide || wide->empty()) return INVALID_HANDLE_VALUE;
  return ::CreateFileW(wide->c_str(), GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The identity of an open file; nullopt for anything but a file on a disk of up to kMaxFileBytes.
std::optional<FileIdentity> IdentityOf(const Handle& file) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!file.valid() || ::GetFileType(file.get()) != FILE_TYPE_DISK ||
      !::GetFileInformationByHandle(file.get(), &info)) {
    return std::nullopt;
  }
  const auto join = [](DWORD high, DWORD low) {
    return (static_cast<std::uint64_t>(high) << 32) | low;
  };
  const FileIdentity identity{info.dwVolumeSerialNumber,
                              join(info.nFileIndexHigh, info.nFileIndexLow),
                              join(info.nFileSizeHigh, info.nFileSizeLow),
                              static_cast<std::int64_t>(join(info.ftLastWriteTime.dwHighDateTime,
                                                             info.ftLastWriteTime.dwLowDateTime))};
  if (identity.size > kMaxFileBytes) return std::nullopt;
  return identity;
}

}  // namespace

std::optional<std::wstring> WideFromUtf8(const std::string& text) {
  if (text.empty()) return std::wstring();
  if (text.size() > 0x7FFFFFFF) return std::nullopt;
  const int length = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                           static_cast<int>(text.size()), nullptr, 0);
  if (length <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                        wide.data(), length);
  return wide;
}

std::optional<std::string> Utf8FromWide(const std::wstring& text) {
  if (text.empty()) return std::string();
  if (text.size() > 0x7FFFFFFF) return std::nullopt;
  const int length =
      ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(),
                            static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  if (length <= 0) return std::nullopt;
  std::string utf8(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                        utf8.data(), length, nullptr, nullptr);
  return utf8;
}

bool Win32SplitterFiles::FileExists(const std::string& name) {
  const std::optional<std::wstring> wide = WideFileName(name);
  if (!wide || wide->empty()) return false;
  const DWORD attributes = ::GetFileAttributesW(wide->c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::optional<FileBytes> Win32SplitterFiles::ReadWholeFile(const std::string& name) {
  const Handle file(OpenForReading(name));
  // Only a file on a disk: a pipe or a device could keep the caller waiting for ever.
  if (!file.valid() || ::GetFileType(file.get()) != FILE_TYPE_DISK) return std::nullopt;
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(file.get(), &size) || size.QuadPart < 0 ||
      static_cast<std::uint64_t>(size.QuadPart) > kMaxFileBytes) {
    return std::nullopt;
  }
  FileBytes content(static_cast<std::size_t>(size.QuadPart));
  std::size_t done = 0;
  while (done < content.size()) {
    DWORD n = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(content.size() - done, 1 << 30));
    if (!::ReadFile(file.get(), content.data() + done, chunk, &n, nullptr) || n == 0) {
      return std::nullopt;
    }
    done += n;
  }
  return content;
}

std::optional<FileIdentity> Win32SplitterFiles::IdentifyFile(const std::string& name) {
  return IdentityOf(Handle(OpenForReading(name)));
}

std::optional<std::size_t> Win32SplitterFiles::ReadFileAt(const std::string& name,
                                                          const FileIdentity& identity,
                                                          std::uint64_t offset,
                                                          std::span<std::uint8_t> into) {
  const Handle file(OpenForReading(name));
  if (IdentityOf(file) != identity) return std::nullopt;
  std::size_t done = 0;
  while (done < into.size() && offset + done < identity.size) {
    const std::uint64_t at = offset + done;
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD n = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(into.size() - done, 1 << 30));
    // Failing or reading nothing: the file ends before the size it was opened with.
    if (!::ReadFile(file.get(), into.data() + done, chunk, &n, &where) || n == 0) {
      return std::nullopt;
    }
    done += n;
  }
  return done;
}

}  // namespace rk::control
