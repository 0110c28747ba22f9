// Letter case by the platform's character rules; each platform supplies its own.
#pragma once

#include <string>

namespace rk::uninstall {

std::wstring LowerCase(std::wstring text);
std::wstring UpperCase(std::wstring text);

}  // namespace rk::uninstall
