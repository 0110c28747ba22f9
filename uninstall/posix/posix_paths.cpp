#include "uninstall/posix/posix_paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "uninstall/text_case.h"

namespace rk::uninstall::posix {
namespace {

constexpr wchar_t kEscapeBase = 0xDC00;    // lone surrogates carry undecodable bytes
constexpr wchar_t kNativeBackslash = 0xF05C;  // a backslash inside a native name
constexpr char kNativeBackslashUtf8[] = "\xEF\x81\x9C";

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool Exists(const std::string& native) {
  struct stat st;
  return ::lstat(native.c_str(), &st) == 0;
}

std::optional<std::string> UniqueMatch(DIR* dir, const std::string& name) {
  const std::wstring wanted = UpperCase(FromNative(name));
  std::optional<std::string> match;
  while (const dirent* entry = ::readdir(dir)) {
    if (UpperCase(FromNative(entry->d_name)) != wanted) continue;
    if (match) return std::nullopt;  // several: none is the one meant
    match = entry->d_name;
  }
  return match;
}

std::string EntryInFolderIgnoringCase(const std::string& folder, const std::string& name) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.empty() ? "." : folder.c_str()),
                                          &::closedir);
  if (!dir) return name;
  return UniqueMatch(dir.get(), name).value_or(name);
}

}  // namespace

std::wstring FromNative(const std::string& bytes) {
  std::wstring out;
  out.reserve(bytes.size());
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  for (std::size_t i = 0; i < bytes.size();) {
    const unsigned char lead = byte(i);
    std::size_t length = lead < 0x80                   ? 1
                         : lead >= 0xC2 && lead < 0xE0 ? 2
                         : lead >= 0xE0 && lead < 0xF0 ? 3
                         : lead >= 0xF0 && lead < 0xF5 ? 4
                                                       : 0;
    char32_t c = length == 1   ? lead
                 : length == 2 ? lead & 0x1F
                 : length == 3 ? lead & 0x0F
                               : lead & 0x07;
    bool valid = length != 0 && i + length <= bytes.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      valid = (byte(i + k) & 0xC0) == 0x80;
      c = (c << 6) | (byte(i + k) & 0x3F);
    }
    // Reject overlong forms, surrogates and values past U+10FFFF.
    const char32_t minimum = length == 3 ? 0x800 : length == 4 ? 0x10000 : 0;
    valid = valid && c >= minimum && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
    if (!valid) {
      out += static_cast<wchar_t>(kEscapeBase + lead);
      ++i;
      continue;
    }
    out += c == L'\\' ? kNativeBackslash : static_cast<wchar_t>(c);
    i += length;
  }
  return out;
}

std::string ToNative(const std::wstring& text) {
  std::string out;
  out.reserve(text.size());
  for (const wchar_t w : text) {
    const auto c = static_cast<char32_t>(w);
    if (c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF) {
      out += static_cast<char>(c - kEscapeBase);
    } else if (c == kNativeBackslash) {
      out += '\\';
    } else {
      AppendUtf8(out, c);
    }
  }
  return out;
}

bool IsRepresentable(const std::string& native) {
  return native.find(kNativeBackslashUtf8) == std::string::npos;
}

std::optional<std::string> NativePath(const std::wstring& text) {
  std::wstring rest = text;
  if (rest.size() >= 2 && rest[1] == L':') {
    if (rest[0] != L'Z' && rest[0] != L'z') return std::nullopt;
    rest.erase(0, 2);
    if (rest.empty()) rest = L"\\";  // "Z:" alone names the root here
  } else if (rest.size() >= 2 && rest[0] == L'\\' && rest[1] == L'\\') {
    return std::nullopt;
  }
  std::string native;
  std::size_t start = 0;
  for (;;) {
    const std::size_t separator = rest.find(L'\\', start);
    native += ToNative(rest.substr(start, separator - start));
    if (separator == std::wstring::npos) return native;
    native += '/';
    start = separator + 1;
  }
}

std::wstring TextPath(const std::string& native) {
  std::wstring text;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = native.find('/', start);
    text += FromNative(native.substr(start, slash - start));
    if (slash == std::string::npos) break;
    text += L'\\';
    start = slash + 1;
  }
  return native.starts_with('/') ? L"Z:" + text : text;
}

std::string ResolveCaseInsensitive(const std::string& native) {
  if (native.empty() || Exists(native)) return native;
  std::string resolved = native.starts_with('/') ? "/" : "";
  std::size_t start = resolved.size();
  while (start <= native.size()) {
    std::size_t end = native.find('/', start);
    if (end == std::string::npos) end = native.size();
    const std::string component = native.substr(start, end - start);
    if (!component.empty()) {
      const std::string folder = resolved;
      if (!resolved.empty() && !resolved.ends_with('/')) resolved += '/';
      const bool known = component == "." || component == ".." || Exists(resolved + component);
      resolved += known ? component : EntryInFolderIgnoringCase(folder, component);
    }
    if (end < native.size() && end + 1 == native.size()) resolved += '/';  // keep a trailing slash
    start = end + 1;
  }
  return resolved;
}

std::optional<std::string> FindEntryIgnoringCase(int folder_fd, const std::string& name) {
  // A description of its own: the caller's descriptor keeps its position and stays open.
  const int fd = ::openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(fd), &::closedir);
  if (!dir) {
    ::close(fd);
    return std::nullopt;
  }
  return UniqueMatch(dir.get(), name);
}

std::string NormalizeLexically(const std::string& absolute) {
  std::vector<std::string> kept;
  std::size_t start = 0;
  while (start <= absolute.size()) {
    std::size_t end = absolute.find('/', start);
    if (end == std::string::npos) end = absolute.size();
    const std::string component = absolute.substr(start, end - start);
    if (component == "..") {
      if (!kept.empty()) kept.pop_back();
    } else if (!component.empty() && component != ".") {
      kept.push_back(component);
    }
    start = end + 1;
  }
  std::string normalized;
  for (const std::string& component : kept) normalized += '/' + component;
  return normalized.empty() ? "/" : normalized;
}

bool MatchesPattern(const std::wstring& name, const std::wstring& pattern) {
  if (pattern.empty() || pattern == L"*" || pattern == L"*.*") return true;
  const std::wstring n = UpperCase(name);
  const std::wstring p = UpperCase(pattern);
  // Iterative wildcard match with backtracking to the last "*".
  std::size_t ni = 0, pi = 0, star = std::wstring::npos, resume = 0;
  while (ni < n.size()) {
    if (pi < p.size() && (p[pi] == L'?' || p[pi] == n[ni])) {
      ++ni;
      ++pi;
    } else if (pi < p.size() && p[pi] == L'*') {
      star = pi++;
      resume = ni;
    } else if (star != std::wstring::npos) {
      pi = star + 1;
      ni = ++resume;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == L'*') ++pi;
  return pi == p.size();
}

}  // namespace rk::uninstall::posix
