// The dispatch ids of the control's members and events. They are part of the public surface:
// hosts that bind by id hold them, so they never change.
#pragma once

#include <cstdint>

namespace rk::com {

// _ctlRKAnimate. The gaps belong to the control's private handlers, which the interface hides.
inline constexpr std::int32_t kDispidCopyTransImage = 0x6003005B;
inline constexpr std::int32_t kDispidLoadFile = 0x6003005C;
inline constexpr std::int32_t kDispidLoadBackImage = 0x6003005D;
inline constexpr std::int32_t kDispidStopAnimate = 0x60030063;
inline constexpr std::int32_t kDispidRestartAnimate = 0x60030064;
inline constexpr std::int32_t kDispidNextFrame = 0x60030065;
inline constexpr std::int32_t kDispidBackColor = 0x6803005A;
inline constexpr std::int32_t kDispidToolTipText = 0x68030059;
inline constexpr std::int32_t kDispidFilename = 0x68030058;
inline constexpr std::int32_t kDispidTimerStatus = 0x68030057;
inline constexpr std::int32_t kDispidRefresh = 0x60030068;
inline constexpr std::int32_t kDispidFinishCycleFast = 0x60030069;
inline constexpr std::int32_t kDispidIsAnimDone = 0x6003006A;

// __ctlRKAnimate, in declaration order.
inline constexpr std::int32_t kDispidMouseUp = 1;
inline constexpr std::int32_t kDispidClick = 2;
inline constexpr std::int32_t kDispidMouseDown = 3;
inline constexpr std::int32_t kDispidMouseMove = 4;

}  // namespace rk::com
