#include "control/win32/win32_splitter_files.h"

#include <windows.h>
// After windows.h, which it needs.
#include <bcrypt.h>

#include <atomic>
#include <cstdio>

#include "control/win32/win32_module.h"

namespace rk::control {
namespace {

constexpr unsigned kUniqueNumbers = 0x10000;
// Random names tried for an unnamed frame file; with 64 random bits a clash is all but impossible,
// so more than one try means someone is guessing.
constexpr int kRandomNameAttempts = 16;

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

// A file created new, never through a reparse point planted at its name. Others may read it: the
// picture loader reads each frame while the splitter still holds the file.
HANDLE CreateNewFile(const std::wstring& name, DWORD access) {
  return ::CreateFileW(name.c_str(), access, FILE_SHARE_READ, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

std::optional<std::string> WithoutTrailingBackslash(const std::wstring& folder) {
  std::wstring trimmed = folder;
  while (trimmed.size() > 3 && trimmed.back() == L'\\') trimmed.pop_back();
  return Utf8FromWide(trimmed);
}

// A file name for the wide functions; nullopt for text that names no file (not UTF-8, or holding a
// NUL the functions would stop at).
std::optional<std::wstring> WideFileName(const std::string& name) {
  if (!NamesAFile(name)) return std::nullopt;
  return WideFromUtf8(name);
}

// Where a transfer of the file starts, and how much of what is left one call moves.
OVERLAPPED AtOffset(std::size_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
  return at;
}
DWORD ChunkOf(std::size_t left) { return static_cast<DWORD>(std::min<std::size_t>(left, 1 << 30)); }

class Win32FrameFile final : public FrameFile {
 public:
  explicit Win32FrameFile(HANDLE handle) : handle_(handle) {}
  bool Rewrite(std::span<const std::uint8_t> bytes) override {
    std::size_t written = 0;
    while (written < bytes.size()) {
      OVERLAPPED at = AtOffset(written);
      DWORD done = 0;
      if (!::WriteFile(handle_.get(), bytes.data() + written, ChunkOf(bytes.size() - written),
                       &done, &at) ||
          done == 0) {
        return false;
      }
      written += done;
    }
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(bytes.size());
    return ::SetFilePointerEx(handle_.get(), end, nullptr, FILE_BEGIN) &&
           ::SetEndOfFile(handle_.get());
  }

 private:
  Handle handle_;
};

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
  const int length = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(),
                                           static_cast<int>(text.size()), nullptr, 0, nullptr,
                                           nullptr);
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

std::optional<std::string> Win32SplitterFiles::LibraryFolder() {
  const HMODULE module = ThisModule();
  if (module == nullptr) return std::nullopt;
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return std::nullopt;
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    if (path.size() >= 32768) return std::nullopt;
    path.resize(path.size() * 2);
  }
  const std::size_t backslash = path.rfind(L'\\');
  if (backslash == std::wstring::npos) return std::nullopt;
  return WithoutTrailingBackslash(path.substr(0, backslash + 1));
}

std::optional<std::string> Win32SplitterFiles::TempFolder() {
  wchar_t buffer[MAX_PATH + 1];
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, buffer);
  if (length == 0 || length > MAX_PATH) return std::nullopt;
  return WithoutTrailingBackslash(std::wstring(buffer, length));
}

std::optional<std::string> Win32SplitterFiles::CurrentDirectory() {
  const DWORD needed = ::GetCurrentDirectoryW(0, nullptr);
  if (needed == 0) return std::nullopt;
  std::wstring folder(needed, L'\0');
  const DWORD length = ::GetCurrentDirectoryW(needed, folder.data());
  if (length == 0 || length >= needed) return std::nullopt;
  folder.resize(length);
  return WithoutTrailingBackslash(folder);
}

std::optional<std::vector<std::uint8_t>> Win32SplitterFiles::ReadWholeFile(
    const std::string& name) {
  const std::optional<std::wstring> wide = WideFileName(name);
  if (!wide || wide->empty()) return std::nullopt;
  const Handle file(::CreateFileW(wide->c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  // Only a file on a disk: a pipe or a device could keep the caller waiting for ever.
  if (!file.valid() || ::GetFileType(file.get()) != FILE_TYPE_DISK) return std::nullopt;
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(file.get(), &size) || size.QuadPart < 0 ||
      static_cast<std::uint64_t>(size.QuadPart) > kMaxFileBytes) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> content(static_cast<std::size_t>(size.QuadPart));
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

std::optional<std::string> Win32SplitterFiles::CreateUniqueEmptyFile(const std::string& folder,
                                                                     const std::string& prefix) {
  static std::atomic<unsigned> counter{static_cast<unsigned>(::GetCurrentProcessId()) * 7919u};
  std::string base = folder;
  if (!base.empty() && !base.ends_with('\\')) base += '\\';
  base += prefix.substr(0, std::min<std::size_t>(3, prefix.find('\0')));
  for (unsigned attempt = 0; attempt < kUniqueNumbers; ++attempt) {
    const unsigned number = (counter++ % (kUniqueNumbers - 1)) + 1;  // never 0
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%X.TMP", number);
    const std::string name = base + suffix;
    const std::optional<std::wstring> wide = WideFromUtf8(name);
    if (!wide) return std::nullopt;
    const Handle file(CreateNewFile(*wide, GENERIC_WRITE));
    if (file.valid()) return name;
    if (::GetLastError() != ERROR_FILE_EXISTS && ::GetLastError() != ERROR_ALREADY_EXISTS) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

bool Win32SplitterFiles::RemoveFile(const std::string& name) {
  const std::optional<std::wstring> wide = WideFileName(name);
  return wide && !wide->empty() && ::DeleteFileW(wide->c_str()) != 0;
}

std::unique_ptr<FrameFile> Win32SplitterFiles::CreateFrameFile(const std::string& name) {
  const std::optional<std::wstring> wide = WideFileName(name);
  if (!wide || wide->empty()) return nullptr;
  const HANDLE file = CreateNewFile(*wide, GENERIC_READ | GENERIC_WRITE);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  return std::make_unique<Win32FrameFile>(file);
}

std::unique_ptr<FrameFile> Win32SplitterFiles::CreateUnnamedFrameFile(const std::string& folder) {
  if (folder.empty()) return nullptr;
  const std::string base = folder.ends_with('\\') ? folder + "p" : folder + "\\p";
  for (int attempt = 0; attempt < kRandomNameAttempts; ++attempt) {
    std::uint64_t random = 0;
    if (!BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(&random),
                                          sizeof random, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
      return nullptr;
    }
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llX", static_cast<unsigned long long>(random));
    const std::optional<std::wstring> wide = WideFileName(base + digits + ".GIF");
    if (!wide) return nullptr;
    // Shared with nobody, and deleted by the system when the last handle goes, also when the
    // process is killed.
    const HANDLE file = ::CreateFileW(
        wide->c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
        FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT,
        nullptr);
    if (file != INVALID_HANDLE_VALUE) return std::make_unique<Win32FrameFile>(file);
    if (::GetLastError() != ERROR_FILE_EXISTS && ::GetLastError() != ERROR_ALREADY_EXISTS) {
      return nullptr;
    }
  }
  return nullptr;
}

}  // namespace rk::control
