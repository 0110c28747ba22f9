// The control library's fixed identifiers. They are chosen once and never change: hosts, type
// libraries and registrations on users' machines hold them.
#pragma once

#include <cstdint>

namespace rk::com {

// Same layout as the component model's GUID: 32-bit, two 16-bit, eight bytes, little-endian.
struct Identifier {
  std::uint32_t data1;
  std::uint16_t data2;
  std::uint16_t data3;
  std::uint8_t data4[8];
};

// The type library RKAnimate2 6.0.
inline constexpr Identifier kLibraryId = {
    0x987C5483, 0xD188, 0x41D8, {0x88, 0x70, 0x25, 0x5C, 0x47, 0x6E, 0x71, 0x8E}};
// The dual interface _ctlRKAnimate.
inline constexpr Identifier kInterfaceId = {
    0xF7DF91F2, 0xF9C1, 0x46D9, {0x83, 0x7F, 0x30, 0x3B, 0xBA, 0x74, 0x48, 0x84}};
// The control class ctlRKAnimate.
inline constexpr Identifier kClassId = {
    0xFDB744B3, 0xDED0, 0x403E, {0x96, 0x1F, 0x9E, 0xEA, 0x89, 0xC7, 0x4A, 0xDB}};
// The event interface __ctlRKAnimate.
inline constexpr Identifier kEventInterfaceId = {
    0x1A2CFCEF, 0x8760, 0x4911, {0x9F, 0xD0, 0xD7, 0x17, 0xD2, 0xF1, 0xAB, 0x1C}};
// The hosting interface that hosts without a window system of their own use (Linux).
inline constexpr Identifier kHostingInterfaceId = {
    0xE7946E86, 0x233A, 0x4745, {0x95, 0xD8, 0x86, 0x46, 0x61, 0x55, 0x81, 0x29}};

inline constexpr char kProgramId[] = "RKAnimate2.ctlRKAnimate";
inline constexpr std::uint16_t kLibraryMajor = 6;
inline constexpr std::uint16_t kLibraryMinor = 0;

}  // namespace rk::com
