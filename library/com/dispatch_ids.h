// The dispatch ids of the control's members and events. They are part of the public surface:
// hosts that bind by id hold them, so they never change.
#pragma once

#include <cstdint>

#include "library/com/identifier_values.h"

namespace rk::com {

// _ctlRKAnimate. The gaps belong to the control's private handlers, which the interface hides.
inline constexpr std::int32_t kDispidCopyTransImage = RKANIMATE2_DISPID_COPYTRANSIMAGE;
inline constexpr std::int32_t kDispidLoadFile = RKANIMATE2_DISPID_LOADFILE;
inline constexpr std::int32_t kDispidLoadBackImage = RKANIMATE2_DISPID_LOADBACKIMAGE;
inline constexpr std::int32_t kDispidStopAnimate = RKANIMATE2_DISPID_STOPANIMATE;
inline constexpr std::int32_t kDispidRestartAnimate = RKANIMATE2_DISPID_RESTARTANIMATE;
inline constexpr std::int32_t kDispidNextFrame = RKANIMATE2_DISPID_NEXTFRAME;
inline constexpr std::int32_t kDispidBackColor = RKANIMATE2_DISPID_BACKCOLOR;
inline constexpr std::int32_t kDispidToolTipText = RKANIMATE2_DISPID_TOOLTIPTEXT;
inline constexpr std::int32_t kDispidFilename = RKANIMATE2_DISPID_FILENAME;
inline constexpr std::int32_t kDispidTimerStatus = RKANIMATE2_DISPID_TIMERSTATUS;
inline constexpr std::int32_t kDispidRefresh = RKANIMATE2_DISPID_REFRESH;
inline constexpr std::int32_t kDispidFinishCycleFast = RKANIMATE2_DISPID_FINISHCYCLEFAST;
inline constexpr std::int32_t kDispidIsAnimDone = RKANIMATE2_DISPID_ISANIMDONE;

// __ctlRKAnimate, in declaration order.
inline constexpr std::int32_t kDispidMouseUp = RKANIMATE2_DISPID_MOUSEUP;
inline constexpr std::int32_t kDispidClick = RKANIMATE2_DISPID_CLICK;
inline constexpr std::int32_t kDispidMouseDown = RKANIMATE2_DISPID_MOUSEDOWN;
inline constexpr std::int32_t kDispidMouseMove = RKANIMATE2_DISPID_MOUSEMOVE;

}  // namespace rk::com
