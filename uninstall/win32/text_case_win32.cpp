// Letter case by the system's own tables, whatever the C runtime's locale or the user's language.
#include <windows.h>

#include "uninstall/text_case.h"

namespace rk::uninstall {

std::wstring UpperCase(std::wstring text) {
  if (!text.empty()) ::CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
  return text;
}

bool SameNameIgnoringCase(const std::wstring& a, const std::wstring& b) {
  // The comparison the file systems make: the system's upper-case table, no language's rules.
  return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace rk::uninstall
