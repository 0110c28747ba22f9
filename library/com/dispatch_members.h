// The control's fourteen members at its COM surface: each callable with the function table's
// arguments, and all of them through IDispatch (names, dispatch ids and automation's argument
// rules). No C++ exception leaves these functions: a member that fails returns its HRESULT.
#pragma once

#include <array>

#include "library/com/automation_abi.h"
#include "control/ctl_rk_animate.h"

namespace rk::com {

enum class MemberKind { kMethod, kPropertyGet, kPropertyPut };
enum class ValueType { kNone, kText, kBool, kColour };

struct ParameterInfo {
  const char* name = nullptr;
  ValueType type = ValueType::kNone;
  bool optional = false;  // with the default VARIANT_TRUE (the only optional one is a boolean)
};

struct MemberInfo {
  const char* name;
  DISPID id;
  MemberKind kind;
  UINT parameter_count;
  std::array<ParameterInfo, 3> parameters;
  ValueType result;
};

// In interface order, which is also the order of the function table after IDispatch's seven.
extern const std::array<MemberInfo, 14> kMembers;

// The members with the function table's arguments.
namespace member {
using control::ctlRKAnimate;
HRESULT CopyTransImage(ctlRKAnimate& control);
HRESULT LoadFile(ctlRKAnimate& control, BSTR Filename, VARIANT_BOOL DoNotStart,
                 VARIANT_BOOL flgLoop);
HRESULT LoadBackImage(ctlRKAnimate& control, BSTR strFname);
HRESULT StopAnimate(ctlRKAnimate& control, VARIANT_BOOL StopAtFirstFrame, VARIANT_BOOL StopAtOnce);
HRESULT RestartAnimate(ctlRKAnimate& control);
HRESULT NextFrame(ctlRKAnimate& control);
HRESULT PutBackColor(ctlRKAnimate& control, OLE_COLOR vNewValue);
HRESULT PutToolTipText(ctlRKAnimate& control, BSTR* strText);
HRESULT PutFilename(ctlRKAnimate& control, BSTR* strFile);
HRESULT GetFilename(ctlRKAnimate& control, BSTR* Filename);
HRESULT GetTimerStatus(ctlRKAnimate& control, VARIANT_BOOL* TimerStatus);
HRESULT Refresh(ctlRKAnimate& control);
HRESULT FinishCycleFast(ctlRKAnimate& control);
HRESULT IsAnimDone(ctlRKAnimate& control, VARIANT_BOOL* IsAnimDone);
}  // namespace member

// IDispatch::GetIDsOfNames: the first name is a member, the others its parameters (their ids
// are their positions, for named arguments); letter case does not matter. An unknown name gets
// DISPID_UNKNOWN and the call DISP_E_UNKNOWNNAME.
HRESULT FindDispatchIds(REFIID riid, LPOLESTR* names, UINT name_count, DISPID* ids);

// What a member's failure says to the host: Invoke's EXCEPINFO and the error object give it.
const char* FailureDescription(DISPID id);

// IDispatch::Invoke. A member's own failure comes back as DISP_E_EXCEPTION with its HRESULT in
// `exception->scode`, as automation reports errors; `result` may be null when the caller wants
// no value.
HRESULT InvokeMember(control::ctlRKAnimate& control, DISPID id, REFIID riid, WORD flags,
                     DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception, UINT* bad_argument);

}  // namespace rk::com
