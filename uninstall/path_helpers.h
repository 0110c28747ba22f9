// FindLast and PathExists: the two path helpers of the uninstaller.
// Text positions are 1-based; 0 means nothing was found.
#pragma once

#include <cstdint>

#include "uninstall/file_system.h"

namespace rk::uninstall {

// 16-bit truth value: -1 is True, 0 False; any non-zero value tests as true.
using TruthValue = std::int16_t;
inline constexpr TruthValue kTrue = -1;
inline constexpr TruthValue kFalse = 0;

// Position of the last occurrence of `sought` in `text` that ends at or before `start`, ignoring
// letter case; a `start` of 0 or below searches from the end. An empty `sought` matches at the
// first candidate, start + 1.
std::int32_t FindLast(std::int32_t start, Text text, Text sought);

// True when a file or folder exists at `path`. A path rooted on the current drive ("\x", not a
// network path "\\x") is refused without asking; one trailing backslash is dropped first.
TruthValue PathExists(FileSystem& fs, Text path);

}  // namespace rk::uninstall
