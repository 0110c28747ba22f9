// The component object model's binary interface on Linux x86_64, laid out as on 64-bit Windows so
// that a client written from the COM rules drives the library without any Windows header:
//
//   - 32-bit ULONG, LONG, HRESULT, DISPID and LCID (Linux's `long` is 64 bits: never used here);
//   - an interface pointer points at an object whose first member points at its function table,
//     entries in declaration order, IUnknown's three first. In C++ the interfaces are structs with
//     pure virtual functions and no virtual destructor: g++ on x86_64 lays out their tables
//     exactly so, and `this` travels as the first argument of the platform's C calling convention.
//     In C they are COM's C binding: a struct whose `lpVtbl` points at a struct of function
//     pointers, each taking the interface pointer first (`p->lpVtbl->Release(p)`);
//   - BSTR: UTF-16 code units, zero-terminated, with their byte count as a 32-bit value in the four
//     bytes before; the block comes from malloc, so a host and the library free each other's
//     strings. A null BSTR is the empty text;
//   - VARIANT 24 bytes (vt at 0, the value at 8), DISPPARAMS 24, EXCEPINFO 64.
//
// Hosts include the control's header (posix_com_rkanimate2.h), which includes this one. Every name
// it declares in C++ is inside the namespace rkcom; in C the names are COM's own, and none is one
// that glib, X11, SDL or Qt declare or define (no BOOL, TRUE or FALSE): the header goes before or
// after theirs. Its one macro, STDMETHODCALLTYPE, is defined only where no COM header did.
#pragma once

#ifdef __cplusplus
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#define RKCOM_BEGIN namespace rkcom {
#define RKCOM_END }
#define RKCOM_CONSTANT inline constexpr
#define RKCOM_FUNCTION inline
#define RKCOM_NULL nullptr
#else
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <uchar.h>
#define RKCOM_BEGIN
#define RKCOM_END
#define RKCOM_CONSTANT static const
#define RKCOM_FUNCTION static inline
#define RKCOM_NULL NULL
#endif

// The calling convention marker of COM methods; the platform's own convention on Linux.
#ifndef STDMETHODCALLTYPE
#define STDMETHODCALLTYPE
#endif

RKCOM_BEGIN

typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef int32_t INT;
typedef uint32_t UINT;
typedef float FLOAT;
typedef double DOUBLE;
typedef int32_t HRESULT;
typedef int32_t SCODE;
typedef int32_t DISPID;
typedef DISPID MEMBERID;
typedef uint32_t LCID;
typedef uint16_t VARTYPE;
typedef int16_t VARIANT_BOOL;
typedef uint32_t OLE_COLOR;
typedef char16_t OLECHAR;
typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;
typedef OLECHAR* BSTR;
#ifdef __cplusplus
typedef std::int32_t BOOL;  // C leaves it out: X11 has a BOOL of its own
static_assert(sizeof(OLECHAR) == 2);
#endif

typedef struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
} GUID;
typedef GUID IID;
typedef GUID CLSID;
#ifdef __cplusplus
static_assert(sizeof(GUID) == 16);
typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;
inline bool IsEqualGUID(REFGUID a, REFGUID b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool operator==(REFGUID a, REFGUID b) { return IsEqualGUID(a, b); }
#else
typedef const GUID* REFGUID;
typedef const IID* REFIID;
typedef const CLSID* REFCLSID;
static inline int IsEqualGUID(REFGUID a, REFGUID b) { return memcmp(a, b, sizeof(GUID)) == 0; }
#endif

RKCOM_CONSTANT VARIANT_BOOL VARIANT_TRUE = -1;
RKCOM_CONSTANT VARIANT_BOOL VARIANT_FALSE = 0;

// --- Result codes ---
#ifdef __cplusplus
inline constexpr HRESULT MakeHresult(std::uint32_t bits) { return static_cast<HRESULT>(bits); }
inline constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
inline constexpr bool FAILED(HRESULT hr) { return hr < 0; }
#define RKCOM_HRESULT(bits) MakeHresult(bits)
#else
static inline int SUCCEEDED(HRESULT hr) { return hr >= 0; }
static inline int FAILED(HRESULT hr) { return hr < 0; }
#define RKCOM_HRESULT(bits) ((HRESULT)(bits))
#endif

RKCOM_CONSTANT HRESULT S_OK = 0;
RKCOM_CONSTANT HRESULT S_FALSE = 1;
RKCOM_CONSTANT HRESULT E_NOTIMPL = RKCOM_HRESULT(0x80004001);
RKCOM_CONSTANT HRESULT E_NOINTERFACE = RKCOM_HRESULT(0x80004002);
RKCOM_CONSTANT HRESULT E_POINTER = RKCOM_HRESULT(0x80004003);
RKCOM_CONSTANT HRESULT E_FAIL = RKCOM_HRESULT(0x80004005);
RKCOM_CONSTANT HRESULT E_UNEXPECTED = RKCOM_HRESULT(0x8000FFFF);
RKCOM_CONSTANT HRESULT E_OUTOFMEMORY = RKCOM_HRESULT(0x8007000E);
RKCOM_CONSTANT HRESULT E_INVALIDARG = RKCOM_HRESULT(0x80070057);
RKCOM_CONSTANT HRESULT E_NOT_SUFFICIENT_BUFFER = RKCOM_HRESULT(0x8007007A);
RKCOM_CONSTANT HRESULT CLASS_E_NOAGGREGATION = RKCOM_HRESULT(0x80040110);
RKCOM_CONSTANT HRESULT CLASS_E_CLASSNOTAVAILABLE = RKCOM_HRESULT(0x80040111);
RKCOM_CONSTANT HRESULT CONNECT_E_NOCONNECTION = RKCOM_HRESULT(0x80040200);
RKCOM_CONSTANT HRESULT CONNECT_E_ADVISELIMIT = RKCOM_HRESULT(0x80040201);
RKCOM_CONSTANT HRESULT CONNECT_E_CANNOTCONNECT = RKCOM_HRESULT(0x80040202);
RKCOM_CONSTANT HRESULT DISP_E_UNKNOWNINTERFACE = RKCOM_HRESULT(0x80020001);
RKCOM_CONSTANT HRESULT DISP_E_MEMBERNOTFOUND = RKCOM_HRESULT(0x80020003);
RKCOM_CONSTANT HRESULT DISP_E_PARAMNOTFOUND = RKCOM_HRESULT(0x80020004);
RKCOM_CONSTANT HRESULT DISP_E_TYPEMISMATCH = RKCOM_HRESULT(0x80020005);
RKCOM_CONSTANT HRESULT DISP_E_UNKNOWNNAME = RKCOM_HRESULT(0x80020006);
RKCOM_CONSTANT HRESULT DISP_E_NONAMEDARGS = RKCOM_HRESULT(0x80020007);
RKCOM_CONSTANT HRESULT DISP_E_BADVARTYPE = RKCOM_HRESULT(0x80020008);
RKCOM_CONSTANT HRESULT DISP_E_EXCEPTION = RKCOM_HRESULT(0x80020009);
RKCOM_CONSTANT HRESULT DISP_E_OVERFLOW = RKCOM_HRESULT(0x8002000A);
RKCOM_CONSTANT HRESULT DISP_E_BADINDEX = RKCOM_HRESULT(0x8002000B);
RKCOM_CONSTANT HRESULT DISP_E_BADPARAMCOUNT = RKCOM_HRESULT(0x8002000E);
RKCOM_CONSTANT HRESULT DISP_E_PARAMNOTOPTIONAL = RKCOM_HRESULT(0x8002000F);
RKCOM_CONSTANT HRESULT DISP_E_NOTACOLLECTION = RKCOM_HRESULT(0x80020011);
RKCOM_CONSTANT HRESULT RPC_E_WRONG_THREAD = RKCOM_HRESULT(0x8001010E);
#undef RKCOM_HRESULT

// --- Automation values ---
enum VARENUM
#ifdef __cplusplus
    : VARTYPE
#endif
{
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_CY = 6,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_DECIMAL = 14,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_INT = 22,
  VT_UINT = 23,
  VT_ARRAY = 0x2000,
  VT_BYREF = 0x4000
};

RKCOM_CONSTANT WORD DISPATCH_METHOD = 1;
RKCOM_CONSTANT WORD DISPATCH_PROPERTYGET = 2;
RKCOM_CONSTANT WORD DISPATCH_PROPERTYPUT = 4;
RKCOM_CONSTANT WORD DISPATCH_PROPERTYPUTREF = 8;
RKCOM_CONSTANT DISPID DISPID_UNKNOWN = -1;
RKCOM_CONSTANT DISPID DISPID_VALUE = 0;
RKCOM_CONSTANT DISPID DISPID_PROPERTYPUT = -3;
RKCOM_CONSTANT LCID LOCALE_USER_DEFAULT = 0x0400;
RKCOM_CONSTANT LCID LOCALE_SYSTEM_DEFAULT = 0x0800;

typedef struct IUnknown IUnknown;
typedef struct IDispatch IDispatch;

// The two pointers of a VT_RECORD value: the largest member of the value union.
typedef struct VariantRecord {
  void* pvRecord;
  void* pRecInfo;
} VariantRecord;

typedef struct VARIANT {
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    LONGLONG llVal;
    LONG lVal;
    BYTE bVal;
    SHORT iVal;
    FLOAT fltVal;
    DOUBLE dblVal;
    VARIANT_BOOL boolVal;
    SCODE scode;
    BSTR bstrVal;
    IUnknown* punkVal;
    IDispatch* pdispVal;
    ULONG ulVal;
    USHORT uiVal;
    INT intVal;
    UINT uintVal;
    ULONGLONG ullVal;
    int8_t cVal;
    BYTE* pbVal;
    SHORT* piVal;
    LONG* plVal;
    LONGLONG* pllVal;
    FLOAT* pfltVal;
    DOUBLE* pdblVal;
    VARIANT_BOOL* pboolVal;
    SCODE* pscode;
    BSTR* pbstrVal;
    IUnknown** ppunkVal;
    IDispatch** ppdispVal;
    struct VARIANT* pvarVal;
    USHORT* puiVal;
    ULONG* pulVal;
    ULONGLONG* pullVal;
    INT* pintVal;
    UINT* puintVal;
    void* byref;
    VariantRecord record;
  };
} VARIANT;
typedef VARIANT VARIANTARG;

typedef struct DISPPARAMS {
  VARIANTARG* rgvarg;
  DISPID* rgdispidNamedArgs;
  UINT cArgs;
  UINT cNamedArgs;
} DISPPARAMS;

typedef struct EXCEPINFO {
  WORD wCode;
  WORD wReserved;
  BSTR bstrSource;
  BSTR bstrDescription;
  BSTR bstrHelpFile;
  DWORD dwHelpContext;
  void* pvReserved;
  HRESULT (*pfnDeferredFillIn)(struct EXCEPINFO*);
  SCODE scode;
} EXCEPINFO;

#ifdef __cplusplus
static_assert(sizeof(VARIANT) == 24);
static_assert(offsetof(VARIANT, lVal) == 8);
static_assert(sizeof(DISPPARAMS) == 24);
static_assert(sizeof(EXCEPINFO) == 64);
static_assert(offsetof(EXCEPINFO, scode) == 56);
#else
_Static_assert(sizeof(VARIANT) == 24, "VARIANT is 24 bytes");
_Static_assert(sizeof(DISPPARAMS) == 24, "DISPPARAMS is 24 bytes");
_Static_assert(sizeof(EXCEPINFO) == 64, "EXCEPINFO is 64 bytes");
#endif

// --- BSTR and VARIANT helpers, as the automation run time offers them ---
RKCOM_FUNCTION BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
  const size_t prefix = sizeof(uint32_t);
  if (length > (UINT32_MAX - prefix - sizeof(OLECHAR)) / sizeof(OLECHAR)) return RKCOM_NULL;
  const uint32_t bytes = length * (uint32_t)sizeof(OLECHAR);
  unsigned char* block = (unsigned char*)malloc(prefix + bytes + sizeof(OLECHAR));
  if (!block) return RKCOM_NULL;
  memcpy(block, &bytes, prefix);
  OLECHAR* units = (OLECHAR*)(block + prefix);
  if (text) {
    memcpy(units, text, bytes);
  } else {
    memset(units, 0, bytes);
  }
  units[length] = 0;
  return units;
}
RKCOM_FUNCTION BSTR SysAllocString(const OLECHAR* text) {
  if (!text) return RKCOM_NULL;
  UINT length = 0;
  while (text[length] != 0) ++length;
  return SysAllocStringLen(text, length);
}
RKCOM_FUNCTION void SysFreeString(BSTR text) {
  if (text) free((unsigned char*)text - sizeof(uint32_t));
}
RKCOM_FUNCTION UINT SysStringByteLen(BSTR text) {
  if (!text) return 0;
  uint32_t bytes;
  memcpy(&bytes, (unsigned char*)text - sizeof bytes, sizeof bytes);
  return bytes;
}
RKCOM_FUNCTION UINT SysStringLen(BSTR text) {
  return SysStringByteLen(text) / (UINT)sizeof(OLECHAR);
}

RKCOM_FUNCTION void VariantInit(VARIANT* value) { memset(value, 0, sizeof *value); }

// --- Interfaces ---
RKCOM_CONSTANT IID IID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
RKCOM_CONSTANT IID IID_IUnknown = {0x00000000, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
RKCOM_CONSTANT IID IID_IClassFactory = {0x00000001, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
RKCOM_CONSTANT IID IID_IDispatch = {0x00020400, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
RKCOM_CONSTANT IID IID_IProvideClassInfo = {
    0xB196B283, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
RKCOM_CONSTANT IID IID_IConnectionPointContainer = {
    0xB196B284, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
RKCOM_CONSTANT IID IID_IEnumConnectionPoints = {
    0xB196B285, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
RKCOM_CONSTANT IID IID_IConnectionPoint = {
    0xB196B286, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
RKCOM_CONSTANT IID IID_IEnumConnections = {
    0xB196B287, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
RKCOM_CONSTANT IID IID_IProvideClassInfo2 = {
    0xA6BC3AC0, 0xDBAA, 0x11CE, {0x9D, 0xE3, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};
RKCOM_CONSTANT DWORD GUIDKIND_DEFAULT_SOURCE_DISP_IID = 1;

typedef struct ITypeInfo ITypeInfo;  // type information has no loader on Linux: only named
typedef struct IConnectionPointContainer IConnectionPointContainer;

typedef struct CONNECTDATA {
  IUnknown* pUnk;
  DWORD dwCookie;
} CONNECTDATA;

#ifdef __cplusplus
static_assert(sizeof(CONNECTDATA) == 16);

// Interfaces are released through Release, never deleted through a pointer to them.
struct IUnknown {
  virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) = 0;
  virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE Release() = 0;

 protected:
  ~IUnknown() = default;
};

struct IClassFactory : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) = 0;
  virtual HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) = 0;

 protected:
  ~IClassFactory() = default;
};

struct IDispatch : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT name_count,
                                                  LCID locale, DISPID* ids) = 0;
  virtual HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID riid, LCID locale, WORD flags,
                                           DISPPARAMS* params, VARIANT* result,
                                           EXCEPINFO* exception, UINT* bad_argument) = 0;

 protected:
  ~IDispatch() = default;
};

struct IEnumConnections : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Next(ULONG count, CONNECTDATA* items, ULONG* fetched) = 0;
  virtual HRESULT STDMETHODCALLTYPE Skip(ULONG count) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
  virtual HRESULT STDMETHODCALLTYPE Clone(IEnumConnections** copy) = 0;

 protected:
  ~IEnumConnections() = default;
};

struct IConnectionPoint : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* iid) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  GetConnectionPointContainer(IConnectionPointContainer** container) = 0;
  virtual HRESULT STDMETHODCALLTYPE Advise(IUnknown* sink, DWORD* cookie) = 0;
  virtual HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) = 0;
  virtual HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** connections) = 0;

 protected:
  ~IConnectionPoint() = default;
};

struct IEnumConnectionPoints : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Next(ULONG count, IConnectionPoint** items, ULONG* fetched) = 0;
  virtual HRESULT STDMETHODCALLTYPE Skip(ULONG count) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
  virtual HRESULT STDMETHODCALLTYPE Clone(IEnumConnectionPoints** copy) = 0;

 protected:
  ~IEnumConnectionPoints() = default;
};

struct IConnectionPointContainer : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** points) = 0;
  virtual HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** point) = 0;

 protected:
  ~IConnectionPointContainer() = default;
};

struct IProvideClassInfo : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetClassInfo(ITypeInfo** info) = 0;

 protected:
  ~IProvideClassInfo() = default;
};

struct IProvideClassInfo2 : IProvideClassInfo {
  virtual HRESULT STDMETHODCALLTYPE GetGUID(DWORD kind, GUID* guid) = 0;

 protected:
  ~IProvideClassInfo2() = default;
};

#else  // C: each interface a pointer to its table, the table's entries in the same order

typedef struct IUnknownVtbl {
  HRESULT(STDMETHODCALLTYPE* QueryInterface)(IUnknown* self, REFIID riid, void** object);
  ULONG(STDMETHODCALLTYPE* AddRef)(IUnknown* self);
  ULONG(STDMETHODCALLTYPE* Release)(IUnknown* self);
} IUnknownVtbl;
struct IUnknown {
  const IUnknownVtbl* lpVtbl;
};

typedef struct IClassFactory IClassFactory;
typedef struct IClassFactoryVtbl {
  HRESULT(STDMETHODCALLTYPE* QueryInterface)(IClassFactory* self, REFIID riid, void** object);
  ULONG(STDMETHODCALLTYPE* AddRef)(IClassFactory* self);
  ULONG(STDMETHODCALLTYPE* Release)(IClassFactory* self);
  HRESULT(STDMETHODCALLTYPE* CreateInstance)(IClassFactory* self, IUnknown* outer, REFIID riid,
                                             void** object);
  HRESULT(STDMETHODCALLTYPE* LockServer)(IClassFactory* self, int32_t lock);
} IClassFactoryVtbl;
struct IClassFactory {
  const IClassFactoryVtbl* lpVtbl;
};

typedef struct IDispatchVtbl {
  HRESULT(STDMETHODCALLTYPE* QueryInterface)(IDispatch* self, REFIID riid, void** object);
  ULONG(STDMETHODCALLTYPE* AddRef)(IDispatch* self);
  ULONG(STDMETHODCALLTYPE* Release)(IDispatch* self);
  HRESULT(STDMETHODCALLTYPE* GetTypeInfoCount)(IDispatch* self, UINT* count);
  HRESULT(STDMETHODCALLTYPE* GetTypeInfo)(IDispatch* self, UINT index, LCID locale,
                                          ITypeInfo** info);
  HRESULT(STDMETHODCALLTYPE* GetIDsOfNames)(IDispatch* self, REFIID riid, LPOLESTR* names,
                                            UINT name_count, LCID locale, DISPID* ids);
  HRESULT(STDMETHODCALLTYPE* Invoke)(IDispatch* self, DISPID member, REFIID riid, LCID locale,
                                     WORD flags, DISPPARAMS* params, VARIANT* result,
                                     EXCEPINFO* exception, UINT* bad_argument);
} IDispatchVtbl;
struct IDispatch {
  const IDispatchVtbl* lpVtbl;
};

typedef struct IEnumConnections IEnumConnections;
typedef struct IEnumConnectionsVtbl {
  HRESULT(STDMETHODCALLTYPE* QueryInterface)(IEnumConnections* self, REFIID riid, void** object);
  ULONG(STDMETHODCALLTYPE* AddRef)(IEnumConnections* self);
  ULONG(STDMETHODCALLTYPE* Release)(IEnumConnections* self);
  HRESULT(STDMETHODCALLTYPE* Next)(IEnumConnections* self, ULONG count, CONNECTDATA* items,
                                   ULONG* fetched);
  HRESULT(STDMETHODCALLTYPE* Skip)(IEnumConnections* self, ULONG count);
  HRESULT(STDMETHODCALLTYPE* Reset)(IEnumConnections* self);
  HRESULT(STDMETHODCALLTYPE* Clone)(IEnumConnections* self, IEnumConnections** copy);
} IEnumConnectionsVtbl;
struct IEnumConnections {
  const IEnumConnectionsVtbl* lpVtbl;
};

typedef struct IConnectionPoint IConnectionPoint;
typedef struct IConnectionPointVtbl {
  HRESULT(STDMETHODCALLTYPE* QueryInterface)(IConnectionPoint* self, REFIID riid, void** object);
  ULONG(STDMETHODCALLTYPE* AddRef)(IConnectionPoint* self);
  ULONG(STDMETHODCALLTYPE* Release)(IConnectionPoint* self);
  HRESULT(STDMETHODCALLTYPE* GetConnectionInterface)(IConnectionPoint* self, IID* iid);
  HRESULT(STDMETHODCALLTYPE* GetConnectionPointContainer)(IConnectionPoint* self,
                                                          IConnectionPointContainer** container);
  HRESULT(STDMETHODCALLTYPE* Advise)(IConnectionPoint* self, IUnknown* sink, DWORD* cookie);
  HRESULT(STDMETHODCALLTYPE* Unadvise)(IConnectionPoint* self, DWORD cookie);
  HRESULT(STDMETHODCALLTYPE* EnumConnections)(IConnectionPoint* self,
                                              IEnumConnections** connections);
} IConnectionPointVtbl;
struct IConnectionPoint {
  const IConnectionPointVtbl* lpVtbl;
};

typedef struct IEnumConnectionPoints IEnumConnectionPoints;
typedef struct IEnumConnectionPointsVtbl {
  HRESULT(STDMETHODCALLTYPE* QueryInterface)(IEnumConnectionPoints* self, REFIID riid,
                                             void** object);
  ULONG(STDMETHODCALLTYPE* AddRef)(IEnumConnectionPoints* self);
  ULONG(STDMETHODCALLTYPE* Release)(IEnumConnectionPoints* self);
  HRESULT(STDMETHODCALLTYPE* Next)(IEnumConnectionPoints* self, ULONG count,
                                   IConnectionPoint** items, ULONG* fetched);
  HRESULT(STDMETHODCALLTYPE* Skip)(IEnumConnectionPoints* self, ULONG count);
  HRESULT(STDMETHODCALLTYPE* Reset)(IEnumConnectionPoints* self);
  HRESULT(STDMETHODCALLTYPE* Clone)(IEnumConnectionPoints* self, IEnumConnectionPoints** copy);
} IEnumConnectionPointsVtbl;
struct IEnumConnectionPoints {
  const IEnumConnectionPointsVtbl* lpVtbl;
};

typedef struct IConnectionPointContainerVtbl {
  HRESULT(STDMETHODCALLTYPE* QueryInterface)(IConnectionPointContainer* self, REFIID riid,
                                             void** object);
  ULONG(STDMETHODCALLTYPE* AddRef)(IConnectionPointContainer* self);
  ULONG(STDMETHODCALLTYPE* Release)(IConnectionPointContainer* self);
  HRESULT(STDMETHODCALLTYPE* EnumConnectionPoints)(IConnectionPointContainer* self,
                                                   IEnumConnectionPoints** points);
  HRESULT(STDMETHODCALLTYPE* FindConnectionPoint)(IConnectionPointContainer* self, REFIID riid,
                                                  IConnectionPoint** point);
} IConnectionPointContainerVtbl;
struct IConnectionPointContainer {
  const IConnectionPointContainerVtbl* lpVtbl;
};

typedef struct IProvideClassInfo IProvideClassInfo;
typedef struct IProvideClassInfoVtbl {
  HRESULT(STDMETHODCALLTYPE* QueryInterface)(IProvideClassInfo* self, REFIID riid, void** object);
  ULONG(STDMETHODCALLTYPE* AddRef)(IProvideClassInfo* self);
  ULONG(STDMETHODCALLTYPE* Release)(IProvideClassInfo* self);
  HRESULT(STDMETHODCALLTYPE* GetClassInfo)(IProvideClassInfo* self, ITypeInfo** info);
} IProvideClassInfoVtbl;
struct IProvideClassInfo {
  const IProvideClassInfoVtbl* lpVtbl;
};

typedef struct IProvideClassInfo2 IProvideClassInfo2;
typedef struct IProvideClassInfo2Vtbl {
  HRESULT(STDMETHODCALLTYPE* QueryInterface)(IProvideClassInfo2* self, REFIID riid, void** object);
  ULONG(STDMETHODCALLTYPE* AddRef)(IProvideClassInfo2* self);
  ULONG(STDMETHODCALLTYPE* Release)(IProvideClassInfo2* self);
  HRESULT(STDMETHODCALLTYPE* GetClassInfo)(IProvideClassInfo2* self, ITypeInfo** info);
  HRESULT(STDMETHODCALLTYPE* GetGUID)(IProvideClassInfo2* self, DWORD kind, GUID* guid);
} IProvideClassInfo2Vtbl;
struct IProvideClassInfo2 {
  const IProvideClassInfo2Vtbl* lpVtbl;
};
#endif

// Frees what a VARIANT owns (a string, an interface reference) and leaves it empty. Arrays,
// records and other owned kinds are not used on this platform and are only forgotten.
RKCOM_FUNCTION HRESULT VariantClear(VARIANT* value) {
  if (!value) return E_INVALIDARG;
  switch (value->vt) {
    case VT_BSTR:
      SysFreeString(value->bstrVal);
      break;
    case VT_UNKNOWN:
    case VT_DISPATCH:
#ifdef __cplusplus
      if (value->punkVal) value->punkVal->Release();
#else
      if (value->punkVal) value->punkVal->lpVtbl->Release(value->punkVal);
#endif
      break;
    default:
      break;
  }
  VariantInit(value);
  return S_OK;
}

// The signatures of the library's four exports.
typedef HRESULT DllCanUnloadNowFunction(void);
typedef HRESULT DllGetClassObjectFunction(const CLSID* clsid, const IID* iid, void** object);
typedef HRESULT DllRegisterServerFunction(void);
typedef HRESULT DllUnregisterServerFunction(void);

RKCOM_END
