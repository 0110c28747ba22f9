// The class factory of the control, the same on every platform: it makes `Object`s (each made
// with one reference, handed out through its QueryInterface) and counts as a live object of the
// library while it lives.
#pragma once

#include <atomic>

#include "library/com/automation_abi.h"
#include "library/com/guarded_call.h"
#include "library/com/module_lifetime.h"

namespace rk::com {

template <typename Object>
class ClassFactory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    return QuerySingleInterface<IClassFactory>(this, IID_IClassFactory, riid, object);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    if (IsNullAddress(&riid)) return E_POINTER;
    Object* made = nullptr;
    const HRESULT hr = Guarded([&] {
      made = new Object();
      return S_OK;
    });
    if (FAILED(hr)) return hr;
    const HRESULT answer = made->QueryInterface(riid, object);
    made->Release();
    return answer;
  }

  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    if (lock) {
      LockModule();
    } else {
      UnlockModule();
    }
    return S_OK;
  }

 private:
  ~ClassFactory() = default;

  LiveObject live_;
  std::atomic<ULONG> references_{1};
};

}  // namespace rk::com
