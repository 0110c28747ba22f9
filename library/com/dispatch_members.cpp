#include "library/com/dispatch_members.h"

#include <new>
#include <string_view>

#include "library/com/automation_arguments.h"
#include "library/com/dispatch_ids.h"
#include "library/com/guarded_call.h"
#include "library/com/identifiers.h"

namespace rk::com {

using control::CallResult;
using control::ctlRKAnimate;

const std::array<MemberInfo, 14> kMembers = {{
    {"CopyTransImage", kDispidCopyTransImage, MemberKind::kMethod, 0, {}, ValueType::kNone},
    {"LoadFile",
     kDispidLoadFile,
     MemberKind::kMethod,
     3,
     {{{"Filename", ValueType::kText},
       {"DoNotStart", ValueType::kBool},
       {"flgLoop", ValueType::kBool, true}}},
     ValueType::kNone},
    {"LoadBackImage",
     kDispidLoadBackImage,
     MemberKind::kMethod,
     1,
     {{{"strFname", ValueType::kText}}},
     ValueType::kNone},
    {"StopAnimate",
     kDispidStopAnimate,
     MemberKind::kMethod,
     2,
     {{{"StopAtFirstFrame", ValueType::kBool}, {"StopAtOnce", ValueType::kBool}}},
     ValueType::kNone},
    {"RestartAnimate", kDispidRestartAnimate, MemberKind::kMethod, 0, {}, ValueType::kNone},
    {"NextFrame", kDispidNextFrame, MemberKind::kMethod, 0, {}, ValueType::kNone},
    {"BackColor",
     kDispidBackColor,
     MemberKind::kPropertyPut,
     1,
     {{{"vNewValue", ValueType::kColour}}},
     ValueType::kNone},
    {"ToolTipText",
     kDispidToolTipText,
     MemberKind::kPropertyPut,
     1,
     {{{"strText", ValueType::kText}}},
     ValueType::kNone},
    {"Filename",
     kDispidFilename,
     MemberKind::kPropertyPut,
     1,
     {{{"strFile", ValueType::kText}}},
     ValueType::kNone},
    {"Filename", kDispidFilename, MemberKind::kPropertyGet, 0, {}, ValueType::kText},
    {"TimerStatus", kDispidTimerStatus, MemberKind::kPropertyGet, 0, {}, ValueType::kBool},
    {"Refresh", kDispidRefresh, MemberKind::kMethod, 0, {}, ValueType::kNone},
    {"FinishCycleFast", kDispidFinishCycleFast, MemberKind::kMethod, 0, {}, ValueType::kNone},
    {"IsAnimDone", kDispidIsAnimDone, MemberKind::kMethod, 0, {}, ValueType::kBool},
}};

namespace {


HRESULT FromCallResult(CallResult result) { return result == CallResult::kOk ? S_OK : E_FAIL; }

VARIANT_BOOL Automation(control::VbBool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

bool SameNameIgnoringCase(const OLECHAR* name, std::string_view wanted) {
  std::size_t i = 0;
  for (; i < wanted.size(); ++i) {
    char16_t unit = name[i];
    if (unit == 0) return false;
    if (unit >= u'A' && unit <= u'Z') unit = static_cast<char16_t>(unit - u'A' + u'a');
    char expected = wanted[i];
    if (expected >= 'A' && expected <= 'Z') expected = static_cast<char>(expected - 'A' + 'a');
    if (unit != static_cast<char16_t>(expected)) return false;
  }
  return name[i] == 0;
}

// Which entry a call means: a put for DISPATCH_PROPERTYPUT; a method for DISPATCH_METHOD, or a
// property get when script hosts pass DISPATCH_METHOD | DISPATCH_PROPERTYGET for one.
const MemberInfo* SelectMember(DISPID id, WORD flags) {
  const auto find = [id](MemberKind kind) -> const MemberInfo* {
    for (const MemberInfo& entry : kMembers) {
      if (entry.id == id && entry.kind == kind) return &entry;
    }
    return nullptr;
  };
  if (flags & DISPATCH_PROPERTYPUT) return find(MemberKind::kPropertyPut);
  if (flags & DISPATCH_METHOD) {
    if (const MemberInfo* method = find(MemberKind::kMethod)) return method;
  }
  if (flags & DISPATCH_PROPERTYGET) return find(MemberKind::kPropertyGet);
  return nullptr;
}

// One parameter's value in the type the member takes.
struct Argument {
  VARIANT_BOOL boolean = VARIANT_TRUE;
  OLE_COLOR colour = 0;
  OwnedBstr owned_text;
  BSTR text = nullptr;
};

HRESULT Convert(const VARIANT& given, ValueType type, Argument* argument) {
  switch (type) {
    case ValueType::kBool:
      return ArgumentToBool(given, &argument->boolean);
    case ValueType::kColour:
      return ArgumentToColour(given, &argument->colour);
    case ValueType::kText:
      return ArgumentToText(given, &argument->owned_text, &argument->text);
    case ValueType::kNone:
      break;
  }
  return E_UNEXPECTED;
}

void FillException(EXCEPINFO* exception, DISPID id, HRESULT failure) {
  if (!exception) return;
  *exception = EXCEPINFO{};
  exception->scode = failure;
  // Texts that cannot be made stay null; the code alone says what happened.
  BstrFromUtf8(kProgramId, &exception->bstrSource);
  BstrFromUtf8(FailureDescription(id), &exception->bstrDescription);
}

// Calls the member with converted arguments; `value` receives a result, if it has one.
HRESULT CallMember(ctlRKAnimate& control, const MemberInfo& entry, Argument* arguments,
                   VARIANT* value) {
  switch (entry.id) {
    case kDispidCopyTransImage:
      return member::CopyTransImage(control);
    case kDispidLoadFile:
      return member::LoadFile(control, arguments[0].text, arguments[1].boolean,
                              arguments[2].boolean);
    case kDispidLoadBackImage:
      return member::LoadBackImage(control, arguments[0].text);
    case kDispidStopAnimate:
      return member::StopAnimate(control, arguments[0].boolean, arguments[1].boolean);
    case kDispidRestartAnimate:
      return member::RestartAnimate(control);
    case kDispidNextFrame:
      return member::NextFrame(control);
    case kDispidBackColor:
      return member::PutBackColor(control, arguments[0].colour);
    case kDispidToolTipText:
      return member::PutToolTipText(control, &arguments[0].text);
    case kDispidFilename:
      if (entry.kind == MemberKind::kPropertyPut) {
        return member::PutFilename(control, &arguments[0].text);
      }
      value->vt = VT_BSTR;
      return member::GetFilename(control, &value->bstrVal);
    case kDispidTimerStatus:
      value->vt = VT_BOOL;
      return member::GetTimerStatus(control, &value->boolVal);
    case kDispidRefresh:
      return member::Refresh(control);
    case kDispidFinishCycleFast:
      return member::FinishCycleFast(control);
    case kDispidIsAnimDone:
      value->vt = VT_BOOL;
      return member::IsAnimDone(control, &value->boolVal);
    default:
      return DISP_E_MEMBERNOTFOUND;
  }
}

}  // namespace

const char* FailureDescription(DISPID id) {
  switch (id) {
    case kDispidLoadBackImage:
      return "The background picture cannot be loaded.";
    case kDispidCopyTransImage:
      return "The current frame cannot be drawn.";
    case kDispidBackColor:
      return "The value is not a colour.";
    default:
      return "The member failed.";
  }
}

namespace member {

HRESULT CopyTransImage(ctlRKAnimate& control) {
  return Guarded([&] { return FromCallResult(control.CopyTransImage()); });
}

HRESULT LoadFile(ctlRKAnimate& control, BSTR Filename, VARIANT_BOOL DoNotStart,
                 VARIANT_BOOL flgLoop) {
  return Guarded([&] {
    control.LoadFile(Utf8FromBstr(Filename), DoNotStart, flgLoop);
    return S_OK;
  });
}

HRESULT LoadBackImage(ctlRKAnimate& control, BSTR strFname) {
  return Guarded([&] { return FromCallResult(control.LoadBackImage(Utf8FromBstr(strFname))); });
}

HRESULT StopAnimate(ctlRKAnimate& control, VARIANT_BOOL StopAtFirstFrame, VARIANT_BOOL StopAtOnce) {
  return Guarded([&] {
    control.StopAnimate(StopAtFirstFrame, StopAtOnce);
    return S_OK;
  });
}

HRESULT RestartAnimate(ctlRKAnimate& control) {
  return Guarded([&] {
    control.RestartAnimate();
    return S_OK;
  });
}

HRESULT NextFrame(ctlRKAnimate& control) {
  return Guarded([&] {
    control.NextFrame();
    return S_OK;
  });
}

HRESULT PutBackColor(ctlRKAnimate& control, OLE_COLOR vNewValue) {
  return Guarded([&] { return FromCallResult(control.SetBackColor(vNewValue)); });
}

HRESULT PutToolTipText(ctlRKAnimate& control, BSTR* strText) {
  if (!strText) return E_POINTER;
  return Guarded([&] {
    control.SetToolTipText(WideFromBstr(*strText));
    return S_OK;
  });
}

HRESULT PutFilename(ctlRKAnimate& control, BSTR* strFile) {
  if (!strFile) return E_POINTER;
  return Guarded([&] {
    control.SetFilename(Utf8FromBstr(*strFile));
    return S_OK;
  });
}

HRESULT GetFilename(ctlRKAnimate& control, BSTR* Filename) {
  if (!Filename) return E_POINTER;
  *Filename = nullptr;
  return Guarded([&] { return BstrFromUtf8(control.GetFilename(), Filename); });
}

HRESULT GetTimerStatus(ctlRKAnimate& control, VARIANT_BOOL* TimerStatus) {
  if (!TimerStatus) return E_POINTER;
  *TimerStatus = Automation(control.TimerStatus());
  return S_OK;
}

HRESULT Refresh(ctlRKAnimate& control) {
  return Guarded([&] {
    control.Refresh();
    return S_OK;
  });
}

HRESULT FinishCycleFast(ctlRKAnimate& control) {
  return Guarded([&] {
    control.FinishCycleFast();
    return S_OK;
  });
}

HRESULT IsAnimDone(ctlRKAnimate& control, VARIANT_BOOL* IsAnimDone) {
  if (!IsAnimDone) return E_POINTER;
  *IsAnimDone = Automation(control.IsAnimDone());
  return S_OK;
}

}  // namespace member

HRESULT FindDispatchIds(REFIID riid, LPOLESTR* names, UINT name_count, DISPID* ids) {
  if (IsNullAddress(&riid) || (name_count > 0 && (!names || !ids))) return E_POINTER;
  if (!(riid == IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
  if (name_count == 0) return S_OK;
  for (UINT i = 0; i < name_count; ++i) ids[i] = DISPID_UNKNOWN;

  const MemberInfo* found = nullptr;
  for (const MemberInfo& entry : kMembers) {
    if (names[0] && SameNameIgnoringCase(names[0], entry.name)) {
      found = &entry;
      break;
    }
  }
  if (!found) return DISP_E_UNKNOWNNAME;
  ids[0] = found->id;

  HRESULT hr = S_OK;
  for (UINT i = 1; i < name_count; ++i) {
    // A property's put and get share the name; the parameters belong to either.
    for (const MemberInfo& entry : kMembers) {
      if (entry.id != found->id) continue;
      for (UINT p = 0; p < entry.parameter_count; ++p) {
        if (names[i] && SameNameIgnoringCase(names[i], entry.parameters[p].name)) {
          ids[i] = static_cast<DISPID>(p);
        }
      }
    }
    if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
  }
  return hr;
}

HRESULT InvokeMember(ctlRKAnimate& control, DISPID id, REFIID riid, WORD flags, DISPPARAMS* params,
                     VARIANT* result, EXCEPINFO* exception, UINT* bad_argument) {
  if (IsNullAddress(&riid) || !params) return E_POINTER;
  if (!(riid == IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
  const MemberInfo* entry = SelectMember(id, flags);
  if (!entry) return DISP_E_MEMBERNOTFOUND;
  // Arguments to a property without parameters would index a collection it does not have.
  if (entry->kind == MemberKind::kPropertyGet && params->cArgs > 0) return DISP_E_NOTACOLLECTION;

  BoundArguments bound;
  if (const HRESULT hr =
          BoundArguments::Bind(*params, entry->parameter_count,
                               entry->kind == MemberKind::kPropertyPut, &bound, bad_argument);
      FAILED(hr)) {
    return hr;
  }
  return Guarded([&] {
    Argument arguments[BoundArguments::kMaxParameters];
    for (UINT p = 0; p < entry->parameter_count; ++p) {
      const ParameterInfo& parameter = entry->parameters[p];
      const VARIANT* given = bound.Get(p);
      if (!given || IsMissingArgument(*given)) {
        if (parameter.optional) continue;  // keeps the default
        if (!given) return DISP_E_BADPARAMCOUNT;
        if (bad_argument) *bad_argument = bound.ArgumentIndex(p);
        return DISP_E_PARAMNOTOPTIONAL;
      }
      if (const HRESULT hr = Convert(*given, parameter.type, &arguments[p]); FAILED(hr)) {
        if (bad_argument) *bad_argument = bound.ArgumentIndex(p);
        return hr;
      }
    }

    VARIANT value;
    VariantInit(&value);
    const HRESULT hr = CallMember(control, *entry, arguments, &value);
    if (FAILED(hr)) {
      VariantClear(&value);
      FillException(exception, entry->id, hr);
      return DISP_E_EXCEPTION;
    }
    if (result) {
      *result = value;
    } else {
      VariantClear(&value);
    }
    return S_OK;
  });
}

}  // namespace rk::com
