// The type library that RKAnimate2.ocx carries, read through the platform's automation run time
// (ITypeLib, ITypeInfo) as hosts and script engines read it, run under Wine.
#include <windows.h>
// These build on windows.h.
#include <gtest/gtest.h>
#include <oaidl.h>
#include <olectl.h>

#include <cstring>
#include <string>
#include <vector>

#include "library/com/dispatch_ids.h"
#include "library/com/identifiers.h"
#include "tests/library/com/win32_library_under_test.h"
#include "tests/library/com/win32_type_library_checks.h"

namespace rk::com::testing {
namespace {

// Holds one reference and gives it back.
template <typename Interface>
class Ref {
 public:
  Ref() = default;
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  ~Ref() {
    if (p_ != nullptr) p_->Release();
  }
  Interface** Out() { return &p_; }
  Interface* operator->() const { return p_; }
  Interface* get() const { return p_; }

 private:
  Interface* p_ = nullptr;
};

// Type attributes, released with their type information.
class Attributes {
 public:
  explicit Attributes(ITypeInfo* info) : info_(info) { info_->GetTypeAttr(&attr_); }
  Attributes(const Attributes&) = delete;
  Attributes& operator=(const Attributes&) = delete;
  ~Attributes() {
    if (attr_ != nullptr) info_->ReleaseTypeAttr(attr_);
  }
  const TYPEATTR* operator->() const { return attr_; }
  bool ok() const { return attr_ != nullptr; }

 private:
  ITypeInfo* info_;
  TYPEATTR* attr_ = nullptr;
};

bool operator==(const GUID& have, const Identifier& want) {
  return std::memcmp(&have, &want, sizeof want) == 0;
}

std::string NameOf(ITypeInfo* info, MEMBERID member = MEMBERID_NIL) {
  BSTR name = nullptr;
  if (FAILED(info->GetDocumentation(member, &name, nullptr, nullptr, nullptr))) return "<none>";
  const std::string narrow = Narrow(name != nullptr ? name : L"");
  ::SysFreeString(name);
  return narrow;
}

// A parameter's or result's type as one word: "BSTR", "BSTR*", "OLE_COLOR" and so on.
std::string TypeWord(ITypeInfo* info, const TYPEDESC& type) {
  switch (type.vt) {
    case VT_PTR:
      return TypeWord(info, *type.lptdesc) + "*";
    case VT_USERDEFINED: {
      Ref<ITypeInfo> referenced;
      if (FAILED(info->GetRefTypeInfo(type.hreftype, referenced.Out()))) return "<unresolved>";
      return NameOf(referenced.get());
    }
    case VT_BSTR:
      return "BSTR";
    case VT_BOOL:
      return "VARIANT_BOOL";
    case VT_I2:
      return "short";
    case VT_R4:
      return "float";
    case VT_HRESULT:
      return "HRESULT";
    case VT_VOID:
      return "void";
    default:
      return "vt" + std::to_string(type.vt);
  }
}

struct Parameter {
  std::string type;
  USHORT flags;
  bool operator==(const Parameter&) const = default;
};

struct Member {
  MEMBERID id;
  std::string name;
  INVOKEKIND kind;
  std::string result;
  std::vector<Parameter> parameters;
  bool operator==(const Member&) const = default;
};

void PrintTo(const Member& m, std::ostream* os) {
  *os << std::hex << "0x" << m.id << ' ' << m.name << " kind " << m.kind << " -> " << m.result
      << " (";
  for (const Parameter& p : m.parameters) *os << p.type << " flags 0x" << p.flags << "; ";
  *os << ')';
}

std::vector<Member> MembersOf(ITypeInfo* info) {
  std::vector<Member> members;
  Attributes attributes(info);
  if (!attributes.ok()) return members;
  for (UINT i = 0; i < attributes->cFuncs; ++i) {
    FUNCDESC* function = nullptr;
    if (FAILED(info->GetFuncDesc(i, &function))) continue;
    Member member{function->memid,
                  NameOf(info, function->memid),
                  function->invkind,
                  TypeWord(info, function->elemdescFunc.tdesc),
                  {}};
    for (SHORT p = 0; p < function->cParams; ++p) {
      const ELEMDESC& parameter = function->lprgelemdescParam[p];
      member.parameters.push_back(
          {TypeWord(info, parameter.tdesc), parameter.paramdesc.wParamFlags});
    }
    members.push_back(member);
    info->ReleaseFuncDesc(function);
  }
  return members;
}

// The names GetNames gives for a member: its own, then its parameters'.
std::vector<std::string> NamesOf(ITypeInfo* info, MEMBERID member) {
  BSTR names[8] = {};
  UINT count = 0;
  std::vector<std::string> result;
  if (FAILED(info->GetNames(member, names, 8, &count))) return result;
  for (UINT i = 0; i < count; ++i) {
    result.push_back(Narrow(names[i] != nullptr ? names[i] : L""));
    ::SysFreeString(names[i]);
  }
  return result;
}

constexpr USHORT kIn = PARAMFLAG_FIN, kOut = PARAMFLAG_FOUT, kRetval = PARAMFLAG_FRETVAL;
constexpr USHORT kOptionalWithDefault = PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT;

// _ctlRKAnimate as its function table has it, in interface order.
std::vector<Member> InterfaceMembers() {
  const Parameter text{"BSTR", kIn}, flag{"VARIANT_BOOL", kIn};
  const Parameter text_by_reference{"BSTR*", kIn | kOut};
  const INVOKEKIND method = INVOKE_FUNC, get = INVOKE_PROPERTYGET, put = INVOKE_PROPERTYPUT;
  return {
      {kDispidCopyTransImage, "CopyTransImage", method, "HRESULT", {}},
      {kDispidLoadFile,
       "LoadFile",
       method,
       "HRESULT",
       {text, flag, {"VARIANT_BOOL", kIn | kOptionalWithDefault}}},
      {kDispidLoadBackImage, "LoadBackImage", method, "HRESULT", {text}},
      {kDispidStopAnimate, "StopAnimate", method, "HRESULT", {flag, flag}},
      {kDispidRestartAnimate, "RestartAnimate", method, "HRESULT", {}},
      {kDispidNextFrame, "NextFrame", method, "HRESULT", {}},
      {kDispidBackColor, "BackColor", put, "HRESULT", {{"OLE_COLOR", kIn}}},
      {kDispidToolTipText, "ToolTipText", put, "HRESULT", {text_by_reference}},
      {kDispidFilename, "Filename", put, "HRESULT", {text_by_reference}},
      {kDispidFilename, "Filename", get, "HRESULT", {{"BSTR*", kOut | kRetval}}},
      {kDispidTimerStatus, "TimerStatus", get, "HRESULT", {{"VARIANT_BOOL*", kOut | kRetval}}},
      {kDispidRefresh, "Refresh", method, "HRESULT", {}},
      {kDispidFinishCycleFast, "FinishCycleFast", method, "HRESULT", {}},
      {kDispidIsAnimDone, "IsAnimDone", method, "HRESULT", {{"VARIANT_BOOL*", kOut | kRetval}}},
  };
}

std::vector<Member> EventMembers() {
  const std::vector<Parameter> mouse = {{"short*", kIn | kOut},
                                        {"short*", kIn | kOut},
                                        {"float*", kIn | kOut},
                                        {"float*", kIn | kOut}};
  return {
      {kDispidMouseUp, "MouseUp", INVOKE_FUNC, "void", mouse},
      {kDispidClick, "Click", INVOKE_FUNC, "void", {}},
      {kDispidMouseDown, "MouseDown", INVOKE_FUNC, "void", mouse},
      {kDispidMouseMove, "MouseMove", INVOKE_FUNC, "void", mouse},
  };
}

void ExpectInterface(ITypeInfo* dispatch_half) {
  SCOPED_TRACE("_ctlRKAnimate");
  Attributes dispatch(dispatch_half);
  ASSERT_TRUE(dispatch.ok());
  EXPECT_EQ(dispatch->typekind, TKIND_DISPATCH);
  EXPECT_TRUE(dispatch->guid == kInterfaceId);
  // Automation compatibility shows on the function table's half only.
  EXPECT_EQ(dispatch->wTypeFlags,
            TYPEFLAG_FHIDDEN | TYPEFLAG_FDUAL | TYPEFLAG_FNONEXTENSIBLE | TYPEFLAG_FDISPATCHABLE);

  HREFTYPE vtable_reference = 0;
  ASSERT_EQ(dispatch_half->GetRefTypeOfImplType(-1, &vtable_reference), S_OK) << "not dual";
  Ref<ITypeInfo> vtable_half;
  ASSERT_EQ(dispatch_half->GetRefTypeInfo(vtable_reference, vtable_half.Out()), S_OK);
  Attributes vtable(vtable_half.get());
  ASSERT_TRUE(vtable.ok());
  EXPECT_EQ(vtable->typekind, TKIND_INTERFACE);
  EXPECT_TRUE(vtable->guid == kInterfaceId);
  EXPECT_EQ(vtable->wTypeFlags, TYPEFLAG_FHIDDEN | TYPEFLAG_FDUAL | TYPEFLAG_FNONEXTENSIBLE |
                                    TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE);
  ASSERT_EQ(vtable->cImplTypes, 1);
  HREFTYPE base_reference = 0;
  Ref<ITypeInfo> base;
  ASSERT_EQ(vtable_half->GetRefTypeOfImplType(0, &base_reference), S_OK);
  ASSERT_EQ(vtable_half->GetRefTypeInfo(base_reference, base.Out()), S_OK);
  EXPECT_EQ(NameOf(base.get()), "IDispatch");
  // IUnknown's three and IDispatch's four come first.
  EXPECT_EQ(vtable->cbSizeVft, (7 + InterfaceMembers().size()) * sizeof(void*));

  EXPECT_EQ(MembersOf(vtable_half.get()), InterfaceMembers());

  // The optional flgLoop defaults to true.
  FUNCDESC* load_file = nullptr;
  ASSERT_EQ(vtable_half->GetFuncDesc(1, &load_file), S_OK);
  ASSERT_EQ(load_file->cParams, 3);
  const PARAMDESC& flg_loop = load_file->lprgelemdescParam[2].paramdesc;
  ASSERT_NE(flg_loop.pparamdescex, nullptr);
  VARIANT default_value;
  ::VariantInit(&default_value);
  EXPECT_EQ(
      ::VariantChangeType(&default_value, &flg_loop.pparamdescex->varDefaultValue, 0, VT_BOOL),
      S_OK);
  EXPECT_EQ(V_BOOL(&default_value), VARIANT_TRUE);
  vtable_half->ReleaseFuncDesc(load_file);

  // Names resolve to the same ids through the dispatch half, as script engines look them up.
  for (const Member& member : InterfaceMembers()) {
    std::wstring name = Widen(member.name);
    LPOLESTR names[] = {name.data()};
    MEMBERID id = 0;
    EXPECT_EQ(dispatch_half->GetIDsOfNames(names, 1, &id), S_OK) << member.name;
    EXPECT_EQ(id, member.id) << member.name;
  }
  const std::vector<std::string> load_file_names = {"LoadFile", "Filename", "DoNotStart",
                                                    "flgLoop"};
  EXPECT_EQ(NamesOf(vtable_half.get(), kDispidLoadFile), load_file_names);
  const std::vector<std::string> stop_names = {"StopAnimate", "StopAtFirstFrame", "StopAtOnce"};
  EXPECT_EQ(NamesOf(vtable_half.get(), kDispidStopAnimate), stop_names);
}

void ExpectClass(ITypeInfo* info) {
  SCOPED_TRACE("ctlRKAnimate");
  Attributes attributes(info);
  ASSERT_TRUE(attributes.ok());
  EXPECT_EQ(attributes->typekind, TKIND_COCLASS);
  EXPECT_TRUE(attributes->guid == kClassId);
  EXPECT_EQ(attributes->wTypeFlags, TYPEFLAG_FCANCREATE | TYPEFLAG_FCONTROL);
  ASSERT_EQ(attributes->cImplTypes, 2);
  struct Implemented {
    const char* name;
    INT flags;
  };
  const Implemented want[] = {{"_ctlRKAnimate", IMPLTYPEFLAG_FDEFAULT},
                              {"__ctlRKAnimate", IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE}};
  for (UINT i = 0; i < 2; ++i) {
    INT flags = -1;
    HREFTYPE reference = 0;
    Ref<ITypeInfo> implemented;
    EXPECT_EQ(info->GetImplTypeFlags(i, &flags), S_OK);
    EXPECT_EQ(flags, want[i].flags) << want[i].name;
    ASSERT_EQ(info->GetRefTypeOfImplType(i, &reference), S_OK);
    ASSERT_EQ(info->GetRefTypeInfo(reference, implemented.Out()), S_OK);
    EXPECT_EQ(NameOf(implemented.get()), want[i].name);
  }
}

void ExpectEvents(ITypeInfo* info) {
  SCOPED_TRACE("__ctlRKAnimate");
  Attributes attributes(info);
  ASSERT_TRUE(attributes.ok());
  EXPECT_EQ(attributes->typekind, TKIND_DISPATCH);
  EXPECT_TRUE(attributes->guid == kEventInterfaceId);
  EXPECT_EQ(attributes->wTypeFlags, TYPEFLAG_FHIDDEN | TYPEFLAG_FDISPATCHABLE);
  EXPECT_EQ(MembersOf(info), EventMembers());
  const std::vector<std::string> mouse_names = {"MouseDown", "Button", "Shift", "X", "Y"};
  EXPECT_EQ(NamesOf(info, kDispidMouseDown), mouse_names);
}

}  // namespace

void ExpectTheControlsTypeLibrary(ITypeLib* library) {
  ASSERT_NE(library, nullptr);
  TLIBATTR* attributes = nullptr;
  ASSERT_EQ(library->GetLibAttr(&attributes), S_OK);
  EXPECT_TRUE(attributes->guid == kLibraryId);
  EXPECT_EQ(attributes->lcid, 0x0409u);
  EXPECT_EQ(attributes->syskind, sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32);
  EXPECT_EQ(attributes->wMajorVerNum, kLibraryMajor);
  EXPECT_EQ(attributes->wMinorVerNum, kLibraryMinor);
  // The run time adds that the library it read has a file on disk.
  EXPECT_EQ(attributes->wLibFlags & ~LIBFLAG_FHASDISKIMAGE, LIBFLAG_FCONTROL);
  library->ReleaseTLibAttr(attributes);

  BSTR name = nullptr, help = nullptr;
  ASSERT_EQ(library->GetDocumentation(-1, &name, &help, nullptr, nullptr), S_OK);
  EXPECT_EQ(Narrow(name != nullptr ? name : L""), "RKAnimate2");
  EXPECT_EQ(Narrow(help != nullptr ? help : L""), "RKAnimate2");
  ::SysFreeString(name);
  ::SysFreeString(help);

  ASSERT_EQ(library->GetTypeInfoCount(), 3u) << "interface, class and events, nothing else";
  const char* const names[] = {"_ctlRKAnimate", "ctlRKAnimate", "__ctlRKAnimate"};
  Ref<ITypeInfo> entries[3];
  for (UINT i = 0; i < 3; ++i) {
    ASSERT_EQ(library->GetTypeInfo(i, entries[i].Out()), S_OK);
    EXPECT_EQ(NameOf(entries[i].get()), names[i]);
  }
  ExpectInterface(entries[0].get());
  ExpectClass(entries[1].get());
  ExpectEvents(entries[2].get());
}

namespace {

TEST(Win32TypeLibrary, TheLibraryFileCarriesTheDescribedTypeLibrary) {
  Ref<ITypeLib> library;
  ASSERT_EQ(::LoadTypeLibEx(LibraryFile().c_str(), REGKIND_NONE, library.Out()), S_OK)
      << Narrow(LibraryFile());
  ExpectTheControlsTypeLibrary(library.get());
}

}  // namespace
}  // namespace rk::com::testing
