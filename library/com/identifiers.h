// The control library's fixed identifiers. They are chosen once and never change: hosts, type
// libraries and registrations on users' machines hold them.
#pragma once

#include <cstdint>

#include "library/com/identifier_values.h"

namespace rk::com {

// Same layout as the component model's GUID: 32-bit, two 16-bit, eight bytes, little-endian.
struct Identifier {
  std::uint32_t data1;
  std::uint16_t data2;
  std::uint16_t data3;
  std::uint8_t data4[8];
};

// The type library RKAnimate2 6.0.
inline constexpr Identifier kLibraryId = RKANIMATE2_LIBRARY_ID;
// The dual interface _ctlRKAnimate.
inline constexpr Identifier kInterfaceId = RKANIMATE2_INTERFACE_ID;
// The control class ctlRKAnimate.
inline constexpr Identifier kClassId = RKANIMATE2_CLASS_ID;
// The event interface __ctlRKAnimate.
inline constexpr Identifier kEventInterfaceId = RKANIMATE2_EVENT_INTERFACE_ID;
// The hosting interface that hosts without a window system of their own use (Linux).
inline constexpr Identifier kHostingInterfaceId = RKANIMATE2_HOSTING_INTERFACE_ID;

inline constexpr char kProgramId[] = "RKAnimate2.ctlRKAnimate";
inline constexpr std::uint16_t kLibraryMajor = 6;
inline constexpr std::uint16_t kLibraryMinor = 0;

}  // namespace rk::com
