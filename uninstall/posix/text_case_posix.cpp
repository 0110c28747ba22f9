// Letter case from the C library's tables for the process's LC_CTYPE (the program sets C.UTF-8),
// kept to the pairs that map both ways, which is the table Windows compares file names by.
#include <cstdint>
#include <cwctype>

#include "uninstall/text_case.h"

namespace rk::uninstall {

std::wstring UpperCase(std::wstring text) {
  for (auto& c : text) {
    // A character beyond the first plane is two UTF-16 units on Windows, and neither has a case.
    if (static_cast<std::uint32_t>(c) > 0xFFFF) continue;
    const std::wint_t upper = std::towupper(static_cast<std::wint_t>(c));
    if (upper <= 0xFFFF && std::towlower(upper) == static_cast<std::wint_t>(c)) {
      c = static_cast<wchar_t>(upper);
    }
  }
  return text;
}

bool SameNameIgnoringCase(const std::wstring& a, const std::wstring& b) {
  return a.size() == b.size() && UpperCase(a) == UpperCase(b);
}

}  // namespace rk::uninstall
