// The library's four exports (named with their ordinals in win32_rkanimate2.def) and its class
// factory; registration writes the records that every platform shares into the registry.
#include <atomic>
#include <new>
#include <string>
#include <vector>

#include "library/com/class_factory.h"
#include "library/com/module_lifetime.h"
#include "library/com/registration_records.h"
#include "library/win32/win32_com_control.h"
#include "library/win32/win32_control_window.h"
#include "control/win32/win32_module.h"
#include "control/win32/win32_splitter_files.h"

namespace rk::com::win32 {
namespace {

using control::ThisModule;

USHORT LibraryMajor() { return static_cast<USHORT>(kLibraryMajor); }
USHORT LibraryMinor() { return static_cast<USHORT>(kLibraryMinor); }

#ifdef _WIN64
constexpr char kTypeLibraryPlatform[] = "win64";
constexpr SYSKIND kSysKind = SYS_WIN64;
#else
constexpr char kTypeLibraryPlatform[] = "win32";
constexpr SYSKIND kSysKind = SYS_WIN32;
#endif

HRESULT FromError(LSTATUS status) {
  return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(status);
}

HRESULT WriteKey(const RegistryKey& record) {
  const std::optional<std::wstring> path = control::WideFromUtf8(record.path);
  if (!path) return E_INVALIDARG;
  HKEY key = nullptr;
  if (const LSTATUS status = ::RegCreateKeyExW(HKEY_CLASSES_ROOT, path->c_str(), 0, nullptr, 0,
                                               KEY_SET_VALUE, nullptr, &key, nullptr);
      status != ERROR_SUCCESS) {
    return FromError(status);
  }
  HRESULT hr = S_OK;
  for (const RegistryValue& value : record.values) {
    const std::optional<std::wstring> name = control::WideFromUtf8(value.name);
    const std::optional<std::wstring> data = control::WideFromUtf8(value.data);
    if (!name || !data) {
      hr = E_INVALIDARG;
      break;
    }
    const DWORD bytes = static_cast<DWORD>((data->size() + 1) * sizeof(wchar_t));
    hr = FromError(::RegSetValueExW(key, name->empty() ? nullptr : name->c_str(), 0, REG_SZ,
                                    reinterpret_cast<const BYTE*>(data->c_str()), bytes));
    if (FAILED(hr)) break;
  }
  ::RegCloseKey(key);
  return hr;
}

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) {
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  }
  return text;
}

// Removes below `path` every key and value that no record names: RegisterTypeLib also writes a
// key for the library's own locale and an older proxy value, and the registry is to hold the
// records and nothing else. Names compare in any letter case, as the registry's do.
void PruneToRecords(const std::wstring& path, const std::vector<RegistryKey>& records) {
  const RegistryKey* record = nullptr;
  for (const RegistryKey& candidate : records) {
    const std::optional<std::wstring> wide = control::WideFromUtf8(candidate.path);
    if (wide && Lower(*wide) == Lower(path)) record = &candidate;
  }
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ | KEY_SET_VALUE, &key) !=
      ERROR_SUCCESS) {
    return;
  }
  std::vector<std::wstring> subkeys, values;
  wchar_t name[256];
  for (DWORD i = 0;; ++i) {
    DWORD length = 256;
    if (::RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
      break;
    }
    subkeys.emplace_back(name, length);
  }
  for (DWORD i = 0;; ++i) {
    DWORD length = 256;
    if (::RegEnumValueW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
      break;
    }
    values.emplace_back(name, length);
  }
  for (const std::wstring& value : values) {
    bool kept = false;
    if (record) {
      for (const RegistryValue& wanted : record->values) {
        const std::optional<std::wstring> wide = control::WideFromUtf8(wanted.name);
        kept = kept || (wide && Lower(*wide) == Lower(value));
      }
    }
    if (!kept) ::RegDeleteValueW(key, value.c_str());
  }
  ::RegCloseKey(key);
  for (const std::wstring& subkey : subkeys) {
    const std::wstring below = path + L"\\" + subkey;
    const std::wstring prefix = Lower(below);
    bool named = false;
    for (const RegistryKey& candidate : records) {
      const std::optional<std::wstring> wide = control::WideFromUtf8(candidate.path);
      if (!wide) continue;
      const std::wstring lower = Lower(*wide);
      named = named || lower == prefix || lower.starts_with(prefix + L"\\");
    }
    if (named) {
      PruneToRecords(below, records);
    } else {
      ::RegDeleteTreeW(HKEY_CLASSES_ROOT, below.c_str());
    }
  }
}

}  // namespace

bool LibraryPath(std::wstring* path) {
  const HMODULE module = ThisModule();
  if (!module) return false;
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(module, name.data(), static_cast<DWORD>(name.size()));
    if (length == 0) return false;
    if (length < name.size()) {
      name.resize(length);
      *path = std::move(name);
      return true;
    }
    if (name.size() >= 32768) return false;
    name.resize(name.size() * 2);
  }
}

HRESULT LoadOwnTypeLibrary(ITypeLib** library) {
  if (!library) return E_POINTER;
  *library = nullptr;
  return Guarded([&] {
    std::wstring path;
    if (!LibraryPath(&path)) return E_UNEXPECTED;
    return ::LoadTypeLibEx(path.c_str(), REGKIND_NONE, library);
  });
}

}  // namespace rk::com::win32

using rk::com::Guarded;

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() {
  if (!rk::com::ModuleCanUnload()) return S_FALSE;
  // No control and so no window is left: the class goes with the library.
  rk::control::UnregisterControlWindowClass();
  return S_OK;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (rk::com::IsNullAddress(&clsid) || rk::com::IsNullAddress(&iid)) return E_POINTER;
  if (!(clsid == CLSID_ctlRKAnimate)) return CLASS_E_CLASSNOTAVAILABLE;
  return Guarded([&] {
    auto* factory = new rk::com::ClassFactory<rk::com::win32::ControlObject>();
    const HRESULT hr = factory->QueryInterface(iid, object);
    factory->Release();
    return hr;
  });
}

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() {
  return Guarded([] {
    std::wstring path;
    if (!rk::com::win32::LibraryPath(&path)) return E_UNEXPECTED;
    std::wstring folder = path.substr(0, path.rfind(L'\\'));
    const std::optional<std::string> path_text = rk::control::Utf8FromWide(path);
    const std::optional<std::string> folder_text = rk::control::Utf8FromWide(folder);
    if (!path_text || !folder_text) return E_UNEXPECTED;
    // Loaded without registering and then registered, the type library's path stays plain.
    ITypeLib* library = nullptr;
    HRESULT hr = ::LoadTypeLibEx(path.c_str(), REGKIND_NONE, &library);
    if (FAILED(hr)) return SELFREG_E_TYPELIB;
    std::wstring help_folder = folder;
    hr = ::RegisterTypeLib(library, path.data(), help_folder.data());
    library->Release();
    if (FAILED(hr)) return SELFREG_E_TYPELIB;
    // The records last, so that their values are the ones that stay, and only they.
    const std::vector<rk::com::RegistryKey> records = rk::com::RegistrationRecords(
        *path_text, *folder_text, rk::com::win32::kTypeLibraryPlatform);
    for (const rk::com::RegistryKey& record : records) {
      if (FAILED(rk::com::win32::WriteKey(record))) return SELFREG_E_CLASS;
    }
    for (const std::string& root : rk::com::RegistrationRoots()) {
      if (const std::optional<std::wstring> wide = rk::control::WideFromUtf8(root)) {
        rk::com::win32::PruneToRecords(*wide, records);
      }
    }
    return S_OK;
  });
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() {
  return Guarded([] {
    // Fails harmlessly when the library is not registered.
    ::UnRegisterTypeLib(LIBID_RKAnimate2, rk::com::win32::LibraryMajor(),
                        rk::com::win32::LibraryMinor(), 0, rk::com::win32::kSysKind);
    HRESULT hr = S_OK;
    for (const std::string& root : rk::com::RegistrationRoots()) {
      const std::optional<std::wstring> path = rk::control::WideFromUtf8(root);
      if (!path) return E_UNEXPECTED;
      const LSTATUS status = ::RegDeleteTreeW(HKEY_CLASSES_ROOT, path->c_str());
      if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) hr = SELFREG_E_CLASS;
    }
    return hr;
  });
}
