#include "uninstall/path_helpers.h"

#include <algorithm>

#include "uninstall/text_case.h"

namespace rk::uninstall {

std::int32_t FindLast(std::int32_t start, Text text, Text sought) {
  const Text haystack = UpperCase(std::move(text));
  const Text needle = UpperCase(std::move(sought));
  const auto text_length = static_cast<std::int64_t>(haystack.size());
  const auto sought_length = static_cast<std::int64_t>(needle.size());
  const std::int64_t end = start <= 0 ? text_length : start;
  const std::int64_t first_candidate = end - sought_length + 1;
  if (first_candidate < 1) return 0;
  if (sought_length == 0) return static_cast<std::int32_t>(first_candidate);
  // Candidates nearer the end than M characters cannot match, so start the scan at the last one
  // that can; a start far beyond the text then costs nothing.
  for (std::int64_t candidate = std::min(first_candidate, text_length - sought_length + 1);
       candidate >= 1; --candidate) {
    if (haystack.compare(static_cast<std::size_t>(candidate - 1),
                         static_cast<std::size_t>(sought_length), needle) == 0) {
      return static_cast<std::int32_t>(candidate);
    }
  }
  return 0;
}

TruthValue PathExists(FileSystem& fs, Text path) {
  if (!path.empty() && path[0] == L'\\' && (path.size() < 2 || path[1] != L'\\')) return kFalse;
  if (!path.empty() && path.back() == L'\\') path.pop_back();
  return fs.ProbeEntry(path) ? kTrue : kFalse;
}

}  // namespace rk::uninstall
