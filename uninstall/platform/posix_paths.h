// Mapping between the uninstaller's texts (wide characters, backslash separators, drive "Z:" for
// the POSIX root as Wine maps it) and native POSIX paths (UTF-8 bytes, slash separators).
#pragma once

#include <optional>
#include <string>

namespace rk::uninstall::posix {

// UTF-8 <-> wide text. Bytes that are not valid UTF-8 map to U+DC80..U+DCFF and back, so every
// native name survives the round trip.
std::wstring FromNative(const std::string& bytes);
std::string ToNative(const std::wstring& text);

// "Z:\a\b" -> "/a/b", "z:\" -> "/", "a\b" -> "a/b" (relative). nullopt for another drive or a
// network path, which have no meaning here.
std::optional<std::string> NativePath(const std::wstring& text);
// "/a/b" -> "Z:\a\b", "/" -> "Z:\".
std::wstring TextPath(const std::string& native);

// Resolves each component of `native` against its folder's entries: the exact name when it
// exists, otherwise the first entry that matches without regard to letter case, otherwise the
// component as given.
std::string ResolveCaseInsensitive(const std::string& native);

// True when `name` matches a Windows listing pattern ("", "*" and "*.*" match every name; "*"
// and "?" are wildcards), without regard to letter case.
bool MatchesPattern(const std::wstring& name, const std::wstring& pattern);

}  // namespace rk::uninstall::posix
