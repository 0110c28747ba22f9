// The fourteen members of the dual interface _ctlRKAnimate, and IDispatch's names and calls,
// forwarded to the shared member code, for every platform's control object. `Object` derives from
// this and provides:
//   bool OnOwnerThread()            the apartment rule: calls from other threads are refused
//   control::ctlRKAnimate& Control()
//   void BeforeMember(), AfterMember()   what its platform does around every member call
#pragma once

#include "library/com/dispatch_members.h"

namespace rk::com {

template <typename Object, typename Interface>
class DualInterfaceMembers : public Interface {
 public:
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT name_count, LCID,
                                          DISPID* ids) override {
    if (!Self().OnOwnerThread()) return RPC_E_WRONG_THREAD;
    if (IsNullAddress(&riid)) return E_POINTER;
    return FindDispatchIds(riid, names, name_count, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID riid, LCID, WORD flags,
                                   DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                                   UINT* bad_argument) override {
    if (IsNullAddress(&riid)) return Self().OnOwnerThread() ? E_POINTER : RPC_E_WRONG_THREAD;
    return Forward([&](auto& c) {
      return InvokeMember(c, member, riid, flags, params, result, exception, bad_argument);
    });
  }

  HRESULT STDMETHODCALLTYPE CopyTransImage() override {
    return Forward([](auto& c) { return member::CopyTransImage(c); });
  }
  HRESULT STDMETHODCALLTYPE LoadFile(BSTR Filename, VARIANT_BOOL DoNotStart,
                                     VARIANT_BOOL flgLoop) override {
    return Forward([&](auto& c) { return member::LoadFile(c, Filename, DoNotStart, flgLoop); });
  }
  HRESULT STDMETHODCALLTYPE LoadBackImage(BSTR strFname) override {
    return Forward([&](auto& c) { return member::LoadBackImage(c, strFname); });
  }
  HRESULT STDMETHODCALLTYPE StopAnimate(VARIANT_BOOL StopAtFirstFrame,
                                        VARIANT_BOOL StopAtOnce) override {
    return Forward(
        [&](auto& c) { return member::StopAnimate(c, StopAtFirstFrame, StopAtOnce); });
  }
  HRESULT STDMETHODCALLTYPE RestartAnimate() override {
    return Forward([](auto& c) { return member::RestartAnimate(c); });
  }
  HRESULT STDMETHODCALLTYPE NextFrame() override {
    return Forward([](auto& c) { return member::NextFrame(c); });
  }
  HRESULT STDMETHODCALLTYPE put_BackColor(OLE_COLOR vNewValue) override {
    return Forward([&](auto& c) { return member::PutBackColor(c, vNewValue); });
  }
  HRESULT STDMETHODCALLTYPE put_ToolTipText(BSTR* strText) override {
    return Forward([&](auto& c) { return member::PutToolTipText(c, strText); });
  }
  HRESULT STDMETHODCALLTYPE put_Filename(BSTR* strFile) override {
    return Forward([&](auto& c) { return member::PutFilename(c, strFile); });
  }
  HRESULT STDMETHODCALLTYPE get_Filename(BSTR* Filename) override {
    return Forward([&](auto& c) { return member::GetFilename(c, Filename); });
  }
  HRESULT STDMETHODCALLTYPE get_TimerStatus(VARIANT_BOOL* TimerStatus) override {
    return Forward([&](auto& c) { return member::GetTimerStatus(c, TimerStatus); });
  }
  HRESULT STDMETHODCALLTYPE Refresh() override {
    return Forward([](auto& c) { return member::Refresh(c); });
  }
  HRESULT STDMETHODCALLTYPE FinishCycleFast() override {
    return Forward([](auto& c) { return member::FinishCycleFast(c); });
  }
  HRESULT STDMETHODCALLTYPE IsAnimDone(VARIANT_BOOL* IsAnimDone) override {
    return Forward([&](auto& c) { return member::IsAnimDone(c, IsAnimDone); });
  }

 protected:
  ~DualInterfaceMembers() = default;

 private:
  Object& Self() { return static_cast<Object&>(*this); }

  template <typename Call>
  HRESULT Forward(Call call) {
    Object& self = Self();
    if (!self.OnOwnerThread()) return RPC_E_WRONG_THREAD;
    // A member may end in an event handler that releases the host's last reference.
    self.AddRef();
    self.BeforeMember();
    const HRESULT result = call(self.Control());
    self.AfterMember();
    self.Release();
    return result;
  }
};

}  // namespace rk::com
