// The library's four exports and its class factory. The linker's version script
// (posix_rkanimate2.map) keeps every other symbol inside the library.
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <atomic>
#include <new>
#include <string>

#include "library/com/class_factory.h"
#include "library/com/guarded_call.h"
#include "library/com/module_lifetime.h"
#include "library/posix/posix_com_control.h"
#include "library/posix/posix_com_registration.h"
#include "library/posix/posix_com_rkanimate2.h"

#define RK_EXPORT extern "C" __attribute__((visibility("default")))

namespace rk::com::posix {
namespace {


// The library's own file, as the registration records name it.
bool LibraryPath(std::string* path) {
  Dl_info info;
  if (::dladdr(reinterpret_cast<void*>(&LibraryPath), &info) == 0 || !info.dli_fname) {
    return false;
  }
  char resolved[PATH_MAX];
  *path = ::realpath(info.dli_fname, resolved) ? resolved : info.dli_fname;
  return true;
}

}  // namespace
}  // namespace rk::com::posix

RK_EXPORT HRESULT DllCanUnloadNow() { return rk::com::ModuleCanUnload() ? S_OK : S_FALSE; }

RK_EXPORT HRESULT DllGetClassObject(const CLSID* clsid, const IID* iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!clsid || !iid) return E_POINTER;
  if (!(*clsid == CLSID_ctlRKAnimate)) return CLASS_E_CLASSNOTAVAILABLE;
  return rk::com::Guarded([&] {
    auto* factory = new rk::com::ClassFactory<rk::com::posix::ControlObject>();
    const HRESULT hr = factory->QueryInterface(*iid, object);
    factory->Release();
    return hr;
  });
}

RK_EXPORT HRESULT DllRegisterServer() {
  return rk::com::Guarded([] {
    std::string path;
    if (!rk::com::posix::LibraryPath(&path)) return E_UNEXPECTED;
    return static_cast<HRESULT>(rk::com::posix::RegisterLibrary(path));
  });
}

RK_EXPORT HRESULT DllUnregisterServer() {
  return rk::com::Guarded([] {
    std::string path;
    if (!rk::com::posix::LibraryPath(&path)) return E_UNEXPECTED;
    return static_cast<HRESULT>(rk::com::posix::UnregisterLibrary(path));
  });
}
