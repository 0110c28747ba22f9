// Letter case by the platform's character rules (the process's LC_CTYPE).
#pragma once

#include <string>

namespace rk::uninstall {

std::wstring LowerCase(std::wstring text);
std::wstring UpperCase(std::wstring text);

}  // namespace rk::uninstall
