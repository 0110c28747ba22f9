// Letter case by the Windows character rules, whatever the C runtime's locale.
#include <windows.h>

#include "uninstall/text_case.h"

namespace rk::uninstall {

std::wstring LowerCase(std::wstring text) {
  if (!text.empty()) ::CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
  return text;
}

std::wstring UpperCase(std::wstring text) {
  if (!text.empty()) ::CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
  return text;
}

}  // namespace rk::uninstall
