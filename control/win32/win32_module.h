// The module this code is linked into: the control library itself (or a test program), found
// from an address inside it rather than from the process.
#pragma once

#include <windows.h>

namespace rk::control {

HMODULE ThisModule();

}  // namespace rk::control
