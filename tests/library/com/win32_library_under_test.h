// Where the Windows tests of the control library find what they test. The test programs live in
// build/winNN/tests; the library and the sample beside it in build/winNN/bin, the type library
// the build compiled in build/winNN/com.
#pragma once

#include <windows.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace rk::com::testing {

// `relative` below the build folder of this architecture, as a full path.
inline std::wstring BuildFile(const std::wstring& relative) {
  std::wstring self(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    if (length < self.size()) {
      self.resize(length);
      break;
    }
    self.resize(self.size() * 2);
  }
  // build/winNN/tests/program.exe -> build/winNN
  std::wstring folder = self.substr(0, self.rfind(L'\\'));
  folder = folder.substr(0, folder.rfind(L'\\'));
  return folder + L"\\" + relative;
}

inline std::wstring LibraryFile() { return BuildFile(L"bin\\RKAnimate2.ocx"); }
inline std::wstring CompiledTypeLibraryFile() { return BuildFile(L"com\\RKAnimate2.tlb"); }

inline std::vector<std::uint8_t> ReadWholeFile(const std::wstring& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string Narrow(const std::wstring& text) {
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), size,
                        nullptr, nullptr);
  return narrow;
}

inline std::wstring Widen(const std::string& text) {
  const int size =
      ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

}  // namespace rk::com::testing
