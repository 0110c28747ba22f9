// The file-system operations the uninstall logic is written against.
//
// Paths are wide-character texts with backslash separators; a doubled backslash after the start of
// a path counts as one separator. Every operation either succeeds or fails, and callers skip a
// failed one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace rk::uninstall {

using Text = std::wstring;

// Attribute bits, as the Windows file functions report them.
inline constexpr std::uint32_t kAttrReadOnly = 0x01;
inline constexpr std::uint32_t kAttrHidden = 0x02;
inline constexpr std::uint32_t kAttrSystem = 0x04;
inline constexpr std::uint32_t kAttrDirectory = 0x10;
inline constexpr std::uint32_t kAttrArchive = 0x20;
// A link: a symbolic link, or on Windows a junction. A link to a folder (or to nothing) carries
// the directory bit too; nobody lists through it, and removing it removes the link alone.
inline constexpr std::uint32_t kAttrReparsePoint = 0x400;

// Listing mask: list folders as well as plain files.
inline constexpr std::uint32_t kListFolders = kAttrDirectory;
// Listing mask: list hidden and system entries too, and entries whose names have no text of their
// own (see kNameWithoutText).
inline constexpr std::uint32_t kListEveryEntry = kAttrHidden | kAttrSystem;
// What a listing with kListEveryEntry gives for an entry whose native name has no text of its own.
// It holds the separator, so no real name is ever spelled this way, and no path can be made of it.
inline constexpr wchar_t kNameWithoutText[] = L"\\";

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Folder of the running executable, without a trailing backslash except for a drive's root.
  virtual std::optional<Text> AppFolder() = 0;

  // Starts the one listing of the process (ending any listing in progress) and returns its first
  // name without the folder part. "" means nothing matched; nullopt means the listing failed.
  // Patterns: folder + "\*.*", folder + "\*", or folder + "\" (every entry). Hidden and system
  // entries only when `mask` holds kListEveryEntry; folders only when it holds kListFolders, "."
  // and ".." with them.
  virtual std::optional<Text> ListFirst(const Text& pattern, std::uint32_t mask) = 0;
  // Next name of the current listing; "" when it is exhausted, nullopt when fetching failed.
  // Deleting entries or changing attributes in the listed folder does not disturb it.
  virtual std::optional<Text> ListNext() = 0;

  // Attribute bits of the entry; nullopt when it does not exist.
  virtual std::optional<std::uint32_t> GetAttributes(const Text& path) = 0;
  // Clears read-only, hidden, system and archive.
  virtual bool SetNormalAttributes(const Text& path) = 0;
  // Deletes one file; fails when it is absent, read-only or in use.
  virtual bool RemoveFile(const Text& path) = 0;
  // Removes an empty folder; fails when it is not empty, absent or in use.
  virtual bool RemoveFolder(const Text& path) = 0;

  // True when both paths name the very same entry (same volume and file), links not followed.
  virtual bool IsSameEntry(const Text& a, const Text& b) = 0;

  // Directory-search probe: true when a file or folder exists at `path`, whatever its attributes.
  // A path the platform refuses (a trailing separator, too long) counts as absent.
  virtual bool ProbeEntry(const Text& path) = 0;
};

}  // namespace rk::uninstall
