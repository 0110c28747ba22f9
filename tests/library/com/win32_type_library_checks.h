// The type library as the platform's automation run time reads it, checked against the control's
// described surface. Shared by the test that loads it from the library file and the one that
// loads it through its registration.
#pragma once

#include <windows.h>
// After windows.h, which it builds on.
#include <oaidl.h>

namespace rk::com::testing {

// Adds a test failure for every way `library` differs from the control library's type library.
void ExpectTheControlsTypeLibrary(ITypeLib* library);

}  // namespace rk::com::testing
