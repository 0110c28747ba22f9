// UTF-16 text, as automation hands it over, read as code points and written as UTF-8, and code
// points written as UTF-16. A lone surrogate reads as U+FFFD.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace rk::com {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

inline bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
inline bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Calls `take` with each code point of UTF-16 `units` (16-bit units of any character type).
template <typename Unit, typename Take>
void DecodeUtf16(const Unit* units, std::size_t count, Take take) {
  for (std::size_t i = 0; i < count; ++i) {
    const char32_t unit = static_cast<std::uint16_t>(units[i]);
    if (IsHighSurrogate(unit) && i + 1 < count &&
        IsLowSurrogate(static_cast<std::uint16_t>(units[i + 1]))) {
      const char32_t low = static_cast<std::uint16_t>(units[++i]);
      take(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
    } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
      take(kReplacementCharacter);
    } else {
      take(unit);
    }
  }
}

inline void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Appends `code` as UTF-16 units (a surrogate pair past U+FFFF) to a string of 16-bit units.
template <typename Units>
void AppendUtf16(Units& out, char32_t code) {
  using Unit = typename Units::value_type;
  if (code >= 0x10000) {
    out += static_cast<Unit>(0xD800 + ((code - 0x10000) >> 10));
    out += static_cast<Unit>(0xDC00 + ((code - 0x10000) & 0x3FF));
  } else {
    out += static_cast<Unit>(code);
  }
}

template <typename Unit>
std::string Utf8FromUtf16(const Unit* units, std::size_t count) {
  std::string out;
  out.reserve(count);
  DecodeUtf16(units, count, [&](char32_t code) { AppendUtf8(out, code); });
  return out;
}

}  // namespace rk::com
