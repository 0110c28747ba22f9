// Mapping between the uninstaller's texts (wide characters, backslash separators, drive "Z:" for
// the POSIX root as Wine maps it) and native POSIX paths (UTF-8 bytes, slash separators).
#pragma once

#include <optional>
#include <string>

namespace rk::uninstall::posix {

// UTF-8 <-> wide text. Bytes that are not valid UTF-8 map to U+DC80..U+DCFF and back, so every
// native name survives the round trip. A backslash inside a native name is an ordinary character
// here but a separator in the texts, so it maps to U+F05C and back: a name always stays one path
// component. A native name that holds U+F05C itself has no text of its own (IsRepresentable).
std::wstring FromNative(const std::string& bytes);
std::string ToNative(const std::wstring& text);
bool IsRepresentable(const std::string& native);

// "Z:\a\b" -> "/a/b", "z:\" -> "/", "a\b" -> "a/b" (relative). nullopt for another drive or a
// network path, which have no meaning here.
std::optional<std::string> NativePath(const std::wstring& text);
// "/a/b" -> "Z:\a\b", "/" -> "Z:\".
std::wstring TextPath(const std::string& native);

// Resolves each component of `native` against its folder's entries: the exact name when it
// exists, otherwise the one entry that matches without regard to letter case, otherwise (no
// match, or several) the component as given.
std::string ResolveCaseInsensitive(const std::string& native);

// The one entry of the open folder `folder_fd` whose name matches `name` without regard to
// letter case; nullopt when none or several do.
std::optional<std::string> FindEntryIgnoringCase(int folder_fd, const std::string& name);

// "/a/./b/../c" -> "/a/c", by the text alone (links are not looked at).
std::string NormalizeLexically(const std::string& absolute);

// True when `name` matches a Windows listing pattern ("", "*" and "*.*" match every name; "*"
// and "?" are wildcards), without regard to letter case.
bool MatchesPattern(const std::wstring& name, const std::wstring& pattern);

}  // namespace rk::uninstall::posix
