// The component model's declarations for the portable COM code: the platform's own headers on
// Windows, the Linux run time's replacement (laid out the same way) everywhere else.
#pragma once

#ifdef _WIN32
#include <ocidl.h>
#include <oleauto.h>
#else
#include "control/platform/posix_com_abi.h"
#endif

namespace rk::com {

// A C client may pass a null REFIID: it is a pointer underneath. Call with the reference's
// address, before the reference is passed on; the empty asm keeps the compiler from assuming
// that address is never null.
inline bool IsNullAddress(const void* address) {
  asm("" : "+r"(address));
  return address == nullptr;
}

}  // namespace rk::com
