// Error objects for the dual interface's function table. Automation hosts read a failure's text
// from Invoke's EXCEPINFO; compiled hosts call the table and ask GetErrorInfo, after checking
// ISupportErrorInfo for the interface.
#include "library/com/automation_arguments.h"
#include "library/com/dispatch_ids.h"
#include "library/com/dispatch_members.h"
#include "library/com/identifiers.h"
#include "library/win32/win32_com_control.h"

namespace rk::com::win32 {
namespace {

using Base = DualInterfaceMembers<ControlObject, _ctlRKAnimate>;

}  // namespace

HRESULT ControlObject::Reported(DISPID id, HRESULT result) {
  // A call from another thread was refused before it began: that thread's error object is left
  // as it is.
  if (result == RPC_E_WRONG_THREAD) return result;
  if (SUCCEEDED(result)) {
    ::SetErrorInfo(0, nullptr);
    return result;
  }
  ICreateErrorInfo* create = nullptr;
  if (FAILED(::CreateErrorInfo(&create))) return result;
  // The very texts Invoke's EXCEPINFO gives for the same failure.
  BSTR source = nullptr;
  BSTR description = nullptr;
  BstrFromUtf8(kProgramId, &source);
  BstrFromUtf8(FailureDescription(id), &description);
  create->SetGUID(IID__ctlRKAnimate);
  create->SetSource(source);
  create->SetDescription(description);
  ::SysFreeString(source);
  ::SysFreeString(description);
  IErrorInfo* info = nullptr;
  if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)))) {
    ::SetErrorInfo(0, info);
    info->Release();
  }
  create->Release();
  return result;
}

HRESULT ControlObject::InterfaceSupportsErrorInfo(REFIID riid) {
  if (IsNullAddress(&riid)) return E_POINTER;
  return riid == IID__ctlRKAnimate ? S_OK : S_FALSE;
}

HRESULT ControlObject::CopyTransImage() {
  return Reported(kDispidCopyTransImage, Base::CopyTransImage());
}
HRESULT ControlObject::LoadFile(BSTR Filename, VARIANT_BOOL DoNotStart, VARIANT_BOOL flgLoop) {
  return Reported(kDispidLoadFile, Base::LoadFile(Filename, DoNotStart, flgLoop));
}
HRESULT ControlObject::LoadBackImage(BSTR strFname) {
  return Reported(kDispidLoadBackImage, Base::LoadBackImage(strFname));
}
HRESULT ControlObject::StopAnimate(VARIANT_BOOL StopAtFirstFrame, VARIANT_BOOL StopAtOnce) {
  return Reported(kDispidStopAnimate, Base::StopAnimate(StopAtFirstFrame, StopAtOnce));
}
HRESULT ControlObject::RestartAnimate() {
  return Reported(kDispidRestartAnimate, Base::RestartAnimate());
}
HRESULT ControlObject::NextFrame() { return Reported(kDispidNextFrame, Base::NextFrame()); }
HRESULT ControlObject::put_BackColor(OLE_COLOR vNewValue) {
  return Reported(kDispidBackColor, Base::put_BackColor(vNewValue));
}
HRESULT ControlObject::put_ToolTipText(BSTR* strText) {
  return Reported(kDispidToolTipText, Base::put_ToolTipText(strText));
}
HRESULT ControlObject::put_Filename(BSTR* strFile) {
  return Reported(kDispidFilename, Base::put_Filename(strFile));
}
HRESULT ControlObject::get_Filename(BSTR* Filename) {
  return Reported(kDispidFilename, Base::get_Filename(Filename));
}
HRESULT ControlObject::get_TimerStatus(VARIANT_BOOL* TimerStatus) {
  return Reported(kDispidTimerStatus, Base::get_TimerStatus(TimerStatus));
}
HRESULT ControlObject::Refresh() { return Reported(kDispidRefresh, Base::Refresh()); }
HRESULT ControlObject::FinishCycleFast() {
  return Reported(kDispidFinishCycleFast, Base::FinishCycleFast());
}
HRESULT ControlObject::IsAnimDone(VARIANT_BOOL* IsAnimDone) {
  return Reported(kDispidIsAnimDone, Base::IsAnimDone(IsAnimDone));
}

}  // namespace rk::com::win32
