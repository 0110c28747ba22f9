// Helpers of the frame splitter.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>

namespace rk::control {

// Makes a folder path end with `separator`: trailing spaces are ignored for the test, and a path
// that already ends with it stays exactly as it was. An empty path becomes the separator alone.
void AppendBackslash(std::string& path, char separator = '\\');

// Offset of the first 00 21 F9 at or after `from`, or nullopt.
std::optional<std::size_t> FindGifMarker(std::span<const std::uint8_t> data, std::size_t from);

}  // namespace rk::control
