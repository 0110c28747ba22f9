// Letter case as file systems on Windows see it; each platform supplies its own.
#pragma once

#include <string>

namespace rk::uninstall {

// Each UTF-16 unit upper-cased by the system's simple one-to-one table.
std::wstring UpperCase(std::wstring text);

// True when a file system that ignores letter case takes the two names for one. Windows compares
// file names unit by unit through its upper-case table, in which a character whose upper case
// lower-cases to another one (dotless i, long s, the micro sign) has none, and capitals such as
// U+0130 and the Kelvin sign stay apart from the ASCII letters.
bool SameNameIgnoringCase(const std::wstring& a, const std::wstring& b);

}  // namespace rk::uninstall
