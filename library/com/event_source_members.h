// The control object's event source, the same on every platform: IConnectionPointContainer with
// its one connection point, and IProvideClassInfo2's identifier of that event interface.
// `Object` derives from this and provides OnOwnerThread() (the apartment rule), EventPoint() and
// IProvideClassInfo's GetClassInfo (type information differs by platform).
#pragma once

#include "library/com/automation_abi.h"
#include "library/com/connection_points.h"

namespace rk::com {

template <typename Object>
class EventSourceMembers : public IConnectionPointContainer, public IProvideClassInfo2 {
 public:
  HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** points) override {
    if (!Self().OnOwnerThread()) return RPC_E_WRONG_THREAD;
    return EnumerateOnePoint(&Self().EventPoint(), points);
  }
  HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** point) override {
    if (!Self().OnOwnerThread()) return RPC_E_WRONG_THREAD;
    if (!point) return E_POINTER;
    *point = nullptr;
    if (IsNullAddress(&riid)) return E_POINTER;
    ConnectionPoint& events = Self().EventPoint();
    if (!(riid == events.events())) return CONNECT_E_NOCONNECTION;
    events.AddRef();
    *point = &events;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetGUID(DWORD kind, GUID* guid) override {
    if (!Self().OnOwnerThread()) return RPC_E_WRONG_THREAD;
    if (!guid) return E_POINTER;
    if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) {
      *guid = GUID{};
      return E_INVALIDARG;
    }
    *guid = Self().EventPoint().events();
    return S_OK;
  }

 protected:
  ~EventSourceMembers() = default;

 private:
  Object& Self() { return static_cast<Object&>(*this); }
};

}  // namespace rk::com
