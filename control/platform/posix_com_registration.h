// Self-registration on Linux. There is no system registry, so the records a Windows registration
// would write go to a REGEDIT4 text file that hosts read back:
//   $XDG_DATA_HOME/RKAnimate2/classes.reg   (~/.local/share/RKAnimate2/classes.reg without it)
// Other programs' records in that file are kept byte for byte.
#pragma once

#include <cstdint>
#include <string>

namespace rk::com::posix {

// Both return an HRESULT: 0 (S_OK) on success, a failing code otherwise.
std::int32_t RegisterLibrary(const std::string& library_path);
std::int32_t UnregisterLibrary(const std::string& library_path);

}  // namespace rk::com::posix
