// The fourteen members of the dual interface _ctlRKAnimate, forwarded to the shared member code,
// for every platform's control object. `Object` derives from this and provides:
//   bool OnOwnerThread()            the apartment rule: calls from other threads are refused
//   control::ctlRKAnimate& Control()
//   void BeforeMember(), AfterMember()   what its platform does around every member call
#pragma once

#include "control/com/dispatch_members.h"

namespace rk::com {

template <typename Object, typename Interface>
class DualInterfaceMembers : public Interface {
 public:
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
  template <typename Call>
  HRESULT Forward(Call call) {
    Object& self = static_cast<Object&>(*this);
    if (!self.OnOwnerThread()) return RPC_E_WRONG_THREAD;
    self.BeforeMember();
    const HRESULT result = call(self.Control());
    self.AfterMember();
    return result;
  }
};

}  // namespace rk::com
