// Letter case by the C library's rules for the process's LC_CTYPE (the program sets C.UTF-8).
#include "uninstall/text_case.h"

#include <cwctype>

namespace rk::uninstall {

std::wstring LowerCase(std::wstring text) {
  for (auto& c : text) c = static_cast<wchar_t>(std::towlower(static_cast<std::wint_t>(c)));
  return text;
}

std::wstring UpperCase(std::wstring text) {
  for (auto& c : text) c = static_cast<wchar_t>(std::towupper(static_cast<std::wint_t>(c)));
  return text;
}

}  // namespace rk::uninstall
