// The component model's declarations for the portable COM code: the platform's own headers on
// Windows, the Linux run time's replacement (laid out the same way) everywhere else.
#pragma once

#ifdef _WIN32
// The control's own raster-operation names would meet the GDI header's macros of the same names;
// the COM code needs no GDI.
#ifndef NOGDI
#define NOGDI
#endif
#include <ocidl.h>
#include <oleauto.h>
#include <olectl.h>
// The platform's interfaces have public non-virtual destructors; COM objects are released, never
// deleted through them.
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#else
#include "library/posix/posix_com_abi.h"
// The library's own code names the Linux run time's declarations as the platform's are named.
using namespace rkcom;  // NOLINT(google-build-using-namespace)
#endif

namespace rk::com {

// A C client may pass a null REFIID: it is a pointer underneath. Call with the reference's
// address, before the reference is passed on; the empty asm keeps the compiler from assuming
// that address is never null.
inline bool IsNullAddress(const void* address) {
  asm("" : "+r"(address));
  return address == nullptr;
}

// QueryInterface of an object that answers for IUnknown and `iid` only.
template <typename Interface>
HRESULT QuerySingleInterface(Interface* self, const IID& iid, REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (IsNullAddress(&riid)) return E_POINTER;
  if (!(riid == IID_IUnknown) && !(riid == iid)) return E_NOINTERFACE;
  *object = self;
  self->AddRef();
  return S_OK;
}

}  // namespace rk::com
