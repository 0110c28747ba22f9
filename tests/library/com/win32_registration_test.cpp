// regsvr32 registers and unregisters RKAnimate2.ocx; the registry then holds exactly the records
// that the library's registration data give for its path, and afterwards none of them; while it
// is registered, a host in another apartment calls the dual interface's own table through the
// marshaller the records name. Run under Wine; regsvr32 of this program's own architecture is the
// one the system folder holds.
#include <windows.h>
// These build on windows.h.
#include <gtest/gtest.h>
#include <oleauto.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

// The interfaces of the type library, as widl writes them. COM interfaces have public
// non-virtual destructors: objects are released, never deleted through them.
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#include "rk_animate2.h"

#include "library/com/identifiers.h"
#include "library/com/registration_records.h"
#include "tests/library/com/win32_library_under_test.h"
#include "tests/library/com/win32_type_library_checks.h"

namespace rk::com::testing {
namespace {

constexpr DWORD kRegsvr32TimeoutMs = 60000;

// Runs `regsvr32 ARGUMENTS "library"` and gives its exit code; -1 when it cannot start or hangs.
int Regsvr32(const std::wstring& arguments, const std::wstring& library) {
  std::wstring command = L"regsvr32.exe " + arguments + L" \"" + library + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
    return -1;
  }
  int exit_code = -1;
  if (::WaitForSingleObject(process.hProcess, kRegsvr32TimeoutMs) == WAIT_OBJECT_0) {
    DWORD code = 0;
    if (::GetExitCodeProcess(process.hProcess, &code)) exit_code = static_cast<int>(code);
  } else {
    ::TerminateProcess(process.hProcess, 1);
  }
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return exit_code;
}

struct Key {
  std::vector<RegistryValue> values;  // sorted by name
  bool operator==(const Key&) const = default;
};
using Tree = std::map<std::string, Key>;  // by path below HKEY_CLASSES_ROOT

void PrintTo(const Key& key, std::ostream* os) {
  *os << '{';
  for (const RegistryValue& v : key.values) *os << " \"" << v.name << "\"=\"" << v.data << '"';
  *os << " }";
}

bool ByName(const RegistryValue& a, const RegistryValue& b) { return a.name < b.name; }

// Reads the key at `path` and everything below it into `tree`. Every value must be a string:
// anything else is recorded with its type so that the comparison shows it.
void ReadKey(HKEY parent, const std::string& path, Tree* tree) {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(parent, Widen(path).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  Key& read = (*tree)[path];
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    DWORD name_length = 256, type = 0, size = 0;
    if (::RegEnumValueW(key, i, name, &name_length, nullptr, &type, nullptr, &size) !=
        ERROR_SUCCESS) {
      break;
    }
    std::wstring data(size / sizeof(wchar_t) + 1, L'\0');
    name_length = 256;
    DWORD data_size = static_cast<DWORD>(data.size() * sizeof(wchar_t));
    ::RegEnumValueW(key, i, name, &name_length, nullptr, &type,
                    reinterpret_cast<BYTE*>(data.data()), &data_size);
    data.resize(std::wcslen(data.c_str()));
    std::string text = type == REG_SZ ? Narrow(data) : "<type " + std::to_string(type) + ">";
    read.values.push_back({Narrow(std::wstring(name, name_length)), text});
  }
  std::sort(read.values.begin(), read.values.end(), ByName);
  std::vector<std::string> children;
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    DWORD name_length = 256;
    if (::RegEnumKeyExW(key, i, name, &name_length, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
      break;
    }
    children.push_back(path + "\\" + Narrow(std::wstring(name, name_length)));
  }
  ::RegCloseKey(key);
  for (const std::string& child : children) ReadKey(parent, child, tree);
}

Tree RegisteredBelowTheRoots() {
  Tree tree;
  for (const std::string& root : RegistrationRoots()) ReadKey(HKEY_CLASSES_ROOT, root, &tree);
  return tree;
}

Tree ExpectedRecords(const std::wstring& library) {
  const std::wstring folder = library.substr(0, library.rfind(L'\\'));
  const char* const platform =
      sizeof(void*) == 8 ? kTypeLibraryPlatformWin64 : kTypeLibraryPlatformWin32;
  Tree tree;
  for (const RegistryKey& key : RegistrationRecords(Narrow(library), Narrow(folder), platform)) {
    Key& expected = tree[key.path];
    expected.values = key.values;
    std::sort(expected.values.begin(), expected.values.end(), ByName);
  }
  return tree;
}

GUID Guid(const Identifier& id) {
  GUID guid;
  std::memcpy(&guid, &id, sizeof guid);
  return guid;
}

// Leaves the prefix as it found it when a check stops the test half-way.
class Win32Registration : public ::testing::Test {
 protected:
  void TearDown() override {
    if (registered_) Regsvr32(L"/u /s", library_);
  }
  const std::wstring library_ = LibraryFile();
  bool registered_ = false;
};

TEST_F(Win32Registration, Regsvr32WritesExactlyTheRecordsAndRemovesThemAll) {
  registered_ = true;
  ASSERT_EQ(Regsvr32(L"/s", library_), 0) << Narrow(library_);

  // Every key and value of the records, and nothing else below the keys the library owns.
  const Tree have = RegisteredBelowTheRoots();
  const Tree want = ExpectedRecords(library_);
  for (const auto& [path, key] : want) {
    const auto found = have.find(path);
    if (found == have.end()) {
      ADD_FAILURE() << "missing: " << path;
    } else {
      EXPECT_EQ(found->second, key) << path;
    }
  }
  for (const auto& [path, key] : have) {
    EXPECT_TRUE(want.contains(path)) << "not in the records: " << path;
  }

  // The platform finds the class by its program identifier, and the type library by its
  // identifier, version and locale.
  CLSID class_id{};
  EXPECT_EQ(::CLSIDFromProgID(Widen(kProgramId).c_str(), &class_id), S_OK);
  EXPECT_TRUE(::IsEqualGUID(class_id, Guid(kClassId)));
  ITypeLib* library = nullptr;
  ASSERT_EQ(::LoadRegTypeLib(Guid(kLibraryId), kLibraryMajor, kLibraryMinor, 0x0409, &library),
            S_OK);
  ExpectTheControlsTypeLibrary(library);
  library->Release();
  BSTR path = nullptr;
  ASSERT_EQ(::QueryPathOfRegTypeLib(Guid(kLibraryId), kLibraryMajor, kLibraryMinor, 0x0409, &path),
            S_OK);
  EXPECT_EQ(Narrow(path), Narrow(library_));
  ::SysFreeString(path);

  ASSERT_EQ(Regsvr32(L"/u /s", library_), 0);
  registered_ = false;
  EXPECT_EQ(RegisteredBelowTheRoots(), Tree{});
  for (const std::string& root : RegistrationRoots()) {
    HKEY key = nullptr;
    EXPECT_EQ(::RegOpenKeyExW(HKEY_CLASSES_ROOT, Widen(root).c_str(), 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND)
        << root;
    if (key != nullptr) ::RegCloseKey(key);
  }
  EXPECT_NE(::CLSIDFromProgID(Widen(kProgramId).c_str(), &class_id), S_OK);
  library = nullptr;
  EXPECT_NE(::LoadRegTypeLib(Guid(kLibraryId), kLibraryMajor, kLibraryMinor, 0x0409, &library),
            S_OK);
  if (library != nullptr) library->Release();
}

// What a host in another apartment met calling the control made in the owner's apartment.
struct ProxiedCalls {
  HRESULT timer = E_UNEXPECTED;
  VARIANT_BOOL timer_status = VARIANT_TRUE;
  HRESULT colour = S_OK;
};

void CallThroughTheProxy(IStream* stream, ProxiedCalls* calls) {
  ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  _ctlRKAnimate* control = nullptr;
  if (SUCCEEDED(::CoGetInterfaceAndReleaseStream(stream, Guid(kInterfaceId),
                                                 reinterpret_cast<void**>(&control)))) {
    calls->timer = control->get_TimerStatus(&calls->timer_status);
    calls->colour = control->put_BackColor(0x12345678);  // not a colour
    control->Release();
  }
  ::CoUninitialize();
}

TEST_F(Win32Registration, TheDualInterfacesTableIsCalledFromAnotherApartment) {
  registered_ = true;
  ASSERT_EQ(Regsvr32(L"/s", library_), 0) << Narrow(library_);

  // This thread's apartment owns the control and serves the calls through its messages.
  ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  _ctlRKAnimate* control = nullptr;
  IStream* stream = nullptr;
  HRESULT created = ::CoCreateInstance(Guid(kClassId), nullptr, CLSCTX_INPROC_SERVER,
                                       Guid(kInterfaceId), reinterpret_cast<void**>(&control));
  if (SUCCEEDED(created)) {
    created = ::CoMarshalInterThreadInterfaceInStream(Guid(kInterfaceId), control, &stream);
  }
  bool served = false;
  ProxiedCalls calls;
  if (SUCCEEDED(created)) {
    const HANDLE done = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread host([&] {
      CallThroughTheProxy(stream, &calls);
      ::SetEvent(done);
    });
    const ULONGLONG give_up = ::GetTickCount64() + 60000;
    while (!served && ::GetTickCount64() < give_up) {
      served = ::MsgWaitForMultipleObjects(1, &done, FALSE, 1000, QS_ALLINPUT) == WAIT_OBJECT_0;
      MSG message;
      while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
    }
    host.join();
    ::CloseHandle(done);
  }
  if (control != nullptr) control->Release();
  ::CoUninitialize();

  ASSERT_EQ(created, S_OK);
  ASSERT_TRUE(served) << "the calls through the proxy did not end within 60 s";
  EXPECT_EQ(calls.timer, S_OK);
  EXPECT_EQ(calls.timer_status, VARIANT_FALSE);
  // The failure's code comes across. (Wine's channel carries no error object with it.)
  EXPECT_EQ(calls.colour, E_FAIL);
}

}  // namespace
}  // namespace rk::com::testing
