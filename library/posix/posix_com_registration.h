// Self-registration on Linux. There is no system registry, so the records that a Windows
// registration writes go to a REGEDIT4 text file of the user's, which hosts read back:
//   $XDG_DATA_HOME/RKAnimate2/classes.reg  (~/.local/share/RKAnimate2/classes.reg when
//   XDG_DATA_HOME is unset or not an absolute path)
// A system-wide install ships a file of the same name in a folder of XDG_DATA_DIRS
// (/usr/share/RKAnimate2/classes.reg), owned by the install, so that removing the install
// removes its registration; hosts read it after the user's own.
// The file may hold other programs' records; they are kept byte for byte. The file is replaced
// whole (a new file beside it, renamed into place), so a crash never leaves half of it; the new
// file keeps the old one's mode and owner.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rk::com::posix {

// HRESULTs of the functions below.
inline constexpr std::int32_t kOk = 0;
inline constexpr std::int32_t kFailed = static_cast<std::int32_t>(0x80004005);  // E_FAIL
inline constexpr std::int32_t kAccessDenied = static_cast<std::int32_t>(0x80070005);
inline constexpr std::int32_t kInvalidArgument = static_cast<std::int32_t>(0x80070057);
inline constexpr std::int32_t kOutOfMemory = static_cast<std::int32_t>(0x8007000E);
inline constexpr std::int32_t kDiskFull = static_cast<std::int32_t>(0x80070070);
// The file is not a REGEDIT4 file (ERROR_BADDB) or larger than kMaxRegistrationFileBytes
// (ERROR_FILE_TOO_LARGE).
inline constexpr std::int32_t kRegistrationFileCorrupt = static_cast<std::int32_t>(0x800703F1);
inline constexpr std::int32_t kRegistrationFileTooLarge = static_cast<std::int32_t>(0x800700DF);
// Another process held the registration folder's lock for longer than a registration takes
// (ERROR_TIMEOUT).
inline constexpr std::int32_t kRegistrationFileLocked = static_cast<std::int32_t>(0x800705B4);

// A file of registrations is a few kilobytes; anything far larger is not one and is refused.
inline constexpr std::size_t kMaxRegistrationFileBytes = 4 << 20;

// Writes the library's records for the library at `library_path` (made absolute), replacing any
// earlier records of this library. A path with control characters is refused.
std::int32_t RegisterLibrary(const std::string& library_path);
// Removes this library's records, whatever path they name; with no file there is nothing to do.
std::int32_t UnregisterLibrary(const std::string& library_path);

// The registration file's path; empty when neither XDG_DATA_HOME nor the home folder gives one.
std::string RegistrationFilePath();

// The registration files a host reads, in order: the user's own (RegistrationFilePath), then
// RKAnimate2/classes.reg in each absolute folder of XDG_DATA_DIRS (/usr/local/share:/usr/share
// when unset or empty).
std::vector<std::string> RegistrationSearchPaths();

// A whole registration file holding only this library's records for `library_path`. A relative
// path is written as it is: a host takes it from the file's own folder, so that a file installed
// with a tree stays right wherever the tree is put.
std::string RegistrationFileText(const std::string& library_path);

// The string values of the keys below HKEY_CLASSES_ROOT that a registration file leaves behind
// when it is imported in order (later values win; [-key] and "name"=- delete). Key paths and
// value names compare without regard to ASCII letter case, as the registry's do.
class RegisteredKeys {
 public:
  // `key` below HKEY_CLASSES_ROOT, e.g. "CLSID\{...}\InprocServer32"; `name` empty for the
  // default value. Nothing when the key or value is absent or the value is not a string.
  std::optional<std::string> String(std::string_view key, std::string_view name) const;

 private:
  friend class RegistrationText;
  std::map<std::string, std::map<std::string, std::optional<std::string>>> keys_;
};

// The keys that the registration file at `path` holds; nothing when it is missing, unreadable,
// not a regular file, malformed or larger than kMaxRegistrationFileBytes.
std::optional<RegisteredKeys> ReadRegistrationFile(const std::string& path);

}  // namespace rk::com::posix
