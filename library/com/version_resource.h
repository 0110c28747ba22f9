// The version block the library carries, and its encoding as a version resource.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace rk::com {

inline constexpr std::uint16_t kVersionLanguage = 0x0409;  // US English
inline constexpr std::uint16_t kVersionCodePage = 0x04B0;  // Unicode
inline constexpr std::array<std::uint16_t, 4> kFileVersion = {6, 22, 0, 0};
inline constexpr std::array<std::uint16_t, 4> kProductVersion = {6, 22, 0, 0};
inline constexpr std::uint32_t kVersionFileOs = 0x00040004;  // VOS_NT_WINDOWS32
inline constexpr std::uint32_t kVersionFileTypeDll = 2;      // VFT_DLL

struct VersionString {
  std::string_view key;
  std::string_view value;
};

// In the order the block lists them. The empty OLESelfRegister entry marks the library as one
// that registers itself.
inline constexpr std::array<VersionString, 9> kVersionStrings = {{
    {"Comments", "Release 6.22 (optimized)"},
    {"CompanyName", "Rhenwick Software"},
    {"FileDescription", "Rhenwick Animated GIF Image Control"},
    {"ProductName", "RKAnimate2"},
    {"FileVersion", "6.22"},
    {"ProductVersion", "6.22"},
    {"InternalName", "RKAnimate2"},
    {"OriginalFilename", "RKAnimate2.ocx"},
    {"OLESelfRegister", ""},
}};

// VS_VERSIONINFO as a version resource holds it. Every node is
//   u16 wLength | u16 wValueLength | u16 wType (0 binary, 1 text) | key, UTF-16, zero-terminated
//   | zero padding to 4 bytes | value | zero padding to 4 bytes | child nodes
// wLength counts the node and its children but not the padding after its end; a text value's
// wValueLength counts UTF-16 units with the terminator.
//   VS_VERSION_INFO        value: VS_FIXEDFILEINFO (13 u32, signature 0xFEEF04BD)
//     StringFileInfo
//       040904B0           one String node per entry of kVersionStrings
//     VarFileInfo
//       Translation        value: u16 language, u16 code page
std::vector<std::uint8_t> VersionResource();

}  // namespace rk::com
