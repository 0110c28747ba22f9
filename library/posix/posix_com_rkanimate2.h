// What a host on Linux needs to embed the control from RKAnimate2.ocx: the component model's types
// (posix_com_abi.h), the control's identifiers and dispatch ids, its dual interface
// _ctlRKAnimate, and the hosting interface that stands in for the window system a Windows host
// would give the control. Hosts include this header only, from C++ or from C. In C++ its names
// are in the namespace rkcom (and the identifiers' sources in rk::com); in C they are COM's, and
// the control's own begin with RK.
//
//   void* library = dlopen(".../RKAnimate2.ocx", RTLD_NOW | RTLD_LOCAL);
//   auto* get = reinterpret_cast<rkcom::DllGetClassObjectFunction*>(
//       dlsym(library, "DllGetClassObject"));
//   rkcom::IClassFactory* factory;
//   get(&rkcom::CLSID_ctlRKAnimate, &rkcom::IID_IClassFactory, (void**)&factory);
//   rkcom::IDispatch* control;
//   factory->CreateInstance(nullptr, rkcom::IID_IDispatch, (void**)&control);
//
// In C the same calls go through each interface's table: factory->lpVtbl->CreateInstance(factory,
// NULL, &IID_IDispatch, (void**)&control).
#pragma once

#ifdef __cplusplus
#include "library/com/dispatch_ids.h"
#include "library/com/identifiers.h"
#else
#include "library/com/identifier_values.h"
#endif
#include "library/posix/posix_com_abi.h"

RKCOM_BEGIN

#ifdef __cplusplus
inline constexpr GUID ToGuid(const rk::com::Identifier& id) {
  return {id.data1,
          id.data2,
          id.data3,
          {id.data4[0], id.data4[1], id.data4[2], id.data4[3], id.data4[4], id.data4[5],
           id.data4[6], id.data4[7]}};
}

inline constexpr GUID LIBID_RKAnimate2 = ToGuid(rk::com::kLibraryId);
inline constexpr CLSID CLSID_ctlRKAnimate = ToGuid(rk::com::kClassId);
inline constexpr IID IID__ctlRKAnimate = ToGuid(rk::com::kInterfaceId);
inline constexpr IID DIID___ctlRKAnimate = ToGuid(rk::com::kEventInterfaceId);
inline constexpr IID IID_IRKAnimateHosting = ToGuid(rk::com::kHostingInterfaceId);

#else
// The identifiers and dispatch ids, from the values rk::com gives to C++.
static const GUID LIBID_RKAnimate2 = RKANIMATE2_LIBRARY_ID;
static const CLSID CLSID_ctlRKAnimate = RKANIMATE2_CLASS_ID;
static const IID IID__ctlRKAnimate = RKANIMATE2_INTERFACE_ID;
static const IID DIID___ctlRKAnimate = RKANIMATE2_EVENT_INTERFACE_ID;
static const IID IID_IRKAnimateHosting = RKANIMATE2_HOSTING_INTERFACE_ID;

enum RKDispatchId {
  RKDISPID_COPYTRANSIMAGE = RKANIMATE2_DISPID_COPYTRANSIMAGE,
  RKDISPID_LOADFILE = RKANIMATE2_DISPID_LOADFILE,
  RKDISPID_LOADBACKIMAGE = RKANIMATE2_DISPID_LOADBACKIMAGE,
  RKDISPID_STOPANIMATE = RKANIMATE2_DISPID_STOPANIMATE,
  RKDISPID_RESTARTANIMATE = RKANIMATE2_DISPID_RESTARTANIMATE,
  RKDISPID_NEXTFRAME = RKANIMATE2_DISPID_NEXTFRAME,
  RKDISPID_BACKCOLOR = RKANIMATE2_DISPID_BACKCOLOR,
  RKDISPID_TOOLTIPTEXT = RKANIMATE2_DISPID_TOOLTIPTEXT,
  RKDISPID_FILENAME = RKANIMATE2_DISPID_FILENAME,
  RKDISPID_TIMERSTATUS = RKANIMATE2_DISPID_TIMERSTATUS,
  RKDISPID_REFRESH = RKANIMATE2_DISPID_REFRESH,
  RKDISPID_FINISHCYCLEFAST = RKANIMATE2_DISPID_FINISHCYCLEFAST,
  RKDISPID_ISANIMDONE = RKANIMATE2_DISPID_ISANIMDONE,
  RKDISPID_MOUSEUP = RKANIMATE2_DISPID_MOUSEUP,
  RKDISPID_CLICK = RKANIMATE2_DISPID_CLICK,
  RKDISPID_MOUSEDOWN = RKANIMATE2_DISPID_MOUSEDOWN,
  RKDISPID_MOUSEMOVE = RKANIMATE2_DISPID_MOUSEMOVE
};
#endif

// Mouse actions a host passes to the canvas (IRKAnimateHosting::SendMouse).
enum RKMouseAction
#ifdef __cplusplus
    : LONG
#endif
{
  RKMOUSE_DOWN = 1,
  RKMOUSE_MOVE = 2,
  RKMOUSE_UP = 3,
  RKMOUSE_CLICK = 4  // a click follows the button's release: send RKMOUSE_UP, then this
};

// Which clock runs the control's timer. The real clock waits; the virtual one jumps to each
// tick as soon as the host runs the loop, so a run is fast and repeatable.
enum RKClock
#ifdef __cplusplus
    : LONG
#endif
{
  RKCLOCK_REAL = 0,
  RKCLOCK_VIRTUAL = 1
};

#ifdef __cplusplus
// The control's dual interface: IDispatch's seven entries, then the fourteen members in this
// order. Texts are BSTRs; booleans VARIANT_BOOL; colours 00BBGGRR, or 800000nn for system colour
// nn. LoadBackImage, CopyTransImage and put_BackColor return E_FAIL when their step fails; the
// others always succeed on the thread that created the control.
struct _ctlRKAnimate : IDispatch {
  virtual HRESULT STDMETHODCALLTYPE CopyTransImage() = 0;
  // flgLoop is optional for callers through IDispatch; its default is VARIANT_TRUE.
  virtual HRESULT STDMETHODCALLTYPE LoadFile(BSTR Filename, VARIANT_BOOL DoNotStart,
                                             VARIANT_BOOL flgLoop) = 0;
  virtual HRESULT STDMETHODCALLTYPE LoadBackImage(BSTR strFname) = 0;
  virtual HRESULT STDMETHODCALLTYPE StopAnimate(VARIANT_BOOL StopAtFirstFrame,
                                                VARIANT_BOOL StopAtOnce) = 0;
  virtual HRESULT STDMETHODCALLTYPE RestartAnimate() = 0;
  virtual HRESULT STDMETHODCALLTYPE NextFrame() = 0;
  virtual HRESULT STDMETHODCALLTYPE put_BackColor(OLE_COLOR vNewValue) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ToolTipText(BSTR* strText) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Filename(BSTR* strFile) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Filename(BSTR* Filename) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_TimerStatus(VARIANT_BOOL* TimerStatus) = 0;
  virtual HRESULT STDMETHODCALLTYPE Refresh() = 0;
  virtual HRESULT STDMETHODCALLTYPE FinishCycleFast() = 0;
  virtual HRESULT STDMETHODCALLTYPE IsAnimDone(VARIANT_BOOL* IsAnimDone) = 0;

 protected:
  ~_ctlRKAnimate() = default;
};

// The hosting interface, reached with QueryInterface(IID_IRKAnimateHosting). Every method but
// IUnknown's answers RPC_E_WRONG_THREAD on a thread other than the one that created the control,
// and E_POINTER for a null out-pointer.
struct IRKAnimateHosting : IUnknown {
  // The clock: RKCLOCK_REAL unless chosen before the control is first used (a member of
  // _ctlRKAnimate, IDispatch::Invoke, or a method below that changes something); once it is used,
  // a call that would change the clock answers E_UNEXPECTED.
  virtual HRESULT STDMETHODCALLTYPE SelectClock(LONG clock) = 0;

  // The control's size in twips (1/1440 inch; 15 twips make a pixel here). Loading a GIF sizes
  // the control to the picture; a size the canvas cannot take is refused with E_INVALIDARG.
  virtual HRESULT STDMETHODCALLTYPE SetExtent(LONG width_twips, LONG height_twips) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetExtent(LONG* width_twips, LONG* height_twips) = 0;

  // The canvas: its size in pixels, and its pixels as 00BBGGRR values, rows top to bottom with
  // no gap. CopyCanvas always reports the size; it copies only when `capacity` (in pixels) holds
  // width * height, and otherwise answers E_NOT_SUFFICIENT_BUFFER.
  virtual HRESULT STDMETHODCALLTYPE GetCanvasSize(LONG* width, LONG* height) = 0;
  virtual HRESULT STDMETHODCALLTYPE CopyCanvas(DWORD* pixels, ULONG capacity, LONG* width,
                                               LONG* height) = 0;
  // Counts the canvas's refreshes, so that a host redraws only when it changed.
  virtual HRESULT STDMETHODCALLTYPE GetRefreshCount(ULONG* count) = 0;

  // Mouse input on the canvas: button 1 left, 2 right, 4 middle; shift 1 Shift, 2 Ctrl, 4 Alt;
  // x and y in pixels from the control's top-left corner. The control raises the event of the
  // same name to its connected sinks.
  virtual HRESULT STDMETHODCALLTYPE SendMouse(LONG action, SHORT button, SHORT shift, FLOAT x,
                                              FLOAT y) = 0;

  // The message loop. Times are milliseconds on the chosen clock.
  virtual HRESULT STDMETHODCALLTYPE GetClockMs(LONGLONG* now_ms) = 0;
  // S_FALSE with -1 when the timer is off: nothing will happen until a member is called.
  virtual HRESULT STDMETHODCALLTYPE GetNextDueMs(LONGLONG* due_ms) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTimerState(VARIANT_BOOL* enabled, LONG* interval_ms) = 0;
  // Waits for the next tick (on the virtual clock: moves the clock to it) and runs it; S_FALSE
  // when the timer is off.
  virtual HRESULT STDMETHODCALLTYPE RunNextTick() = 0;
  // Runs the ticks already due, without waiting; `ran` (may be null) gets their number.
  virtual HRESULT STDMETHODCALLTYPE RunDueTicks(ULONG* ran) = 0;
  // Virtual clock only (E_UNEXPECTED on the real one): runs every tick due by `ms`, in order,
  // and leaves the clock at `ms` (never moving it back). At most 100000 ticks a call: S_FALSE
  // when it stopped there, with the clock at the last tick run. `ms` from 0 to 2^62.
  virtual HRESULT STDMETHODCALLTYPE RunUntil(LONGLONG ms) = 0;

  // For the host's diagnostics: the frames loaded (0 when the last load found no GIF) and the
  // frame shown.
  virtual HRESULT STDMETHODCALLTYPE GetFrames(LONG* count, LONG* current) = 0;

  // What a window host shows while the pointer is over the canvas: VARIANT_TRUE when the
  // canvas asks for the hand (raised index finger) instead of the arrow, and the canvas's tool
  // tip text (ToolTipText), a new BSTR the caller frees, null when there is none. Added after
  // the methods above so that hosts built before keep their table.
  virtual HRESULT STDMETHODCALLTYPE GetHandPointer(VARIANT_BOOL* hand) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetToolTipText(BSTR* text) = 0;

  // For a host whose window shows the canvas at its own size, so that a refresh costs what
  // changed and what the window shows, not the whole canvas. Added after the methods above.
  //
  // The canvas rows drawn into since the refresh numbered `since` (a count GetRefreshCount gave):
  // rows [first_row, first_row + row_count); row_count 0 when none were. All of them when
  // `since` is too old to tell (the last 64 refreshes are remembered) or the canvas's size
  // changed meanwhile.
  virtual HRESULT STDMETHODCALLTYPE GetChangedRows(ULONG since, LONG* first_row,
                                                   LONG* row_count) = 0;
  // The canvas's region at (x, y) of width x height pixels scaled to out_width x out_height, each
  // pixel the nearest one; only rows [out_first_row, out_first_row + out_rows) of the scaled
  // picture are written, out_width pixels each with no gap, 00BBGGRR. E_INVALIDARG for a region
  // outside the canvas, an empty one or rows outside the scaled picture (at most 32768 pixels a
  // side); E_NOT_SUFFICIENT_BUFFER when `capacity` (pixels) does not hold out_width * out_rows.
  virtual HRESULT STDMETHODCALLTYPE CopyCanvasScaled(LONG x, LONG y, LONG width, LONG height,
                                                     LONG out_width, LONG out_height,
                                                     LONG out_first_row, LONG out_rows,
                                                     DWORD* pixels, ULONG capacity) = 0;

 protected:
  ~IRKAnimateHosting() = default;
};
#else  // C: the same tables, each entry taking the interface pointer first

typedef struct _ctlRKAnimate _ctlRKAnimate;
typedef struct _ctlRKAnimateVtbl {
  HRESULT(STDMETHODCALLTYPE* QueryInterface)(_ctlRKAnimate* self, REFIID riid, void** object);
  ULONG(STDMETHODCALLTYPE* AddRef)(_ctlRKAnimate* self);
  ULONG(STDMETHODCALLTYPE* Release)(_ctlRKAnimate* self);
  HRESULT(STDMETHODCALLTYPE* GetTypeInfoCount)(_ctlRKAnimate* self, UINT* count);
  HRESULT(STDMETHODCALLTYPE* GetTypeInfo)
  (_ctlRKAnimate* self, UINT index, LCID locale, ITypeInfo** info);
  HRESULT(STDMETHODCALLTYPE* GetIDsOfNames)
  (_ctlRKAnimate* self, REFIID riid, LPOLESTR* names, UINT name_count, LCID locale, DISPID* ids);
  HRESULT(STDMETHODCALLTYPE* Invoke)
  (_ctlRKAnimate* self, DISPID member, REFIID riid, LCID locale, WORD flags, DISPPARAMS* params,
   VARIANT* result, EXCEPINFO* exception, UINT* bad_argument);
  HRESULT(STDMETHODCALLTYPE* CopyTransImage)(_ctlRKAnimate* self);
  HRESULT(STDMETHODCALLTYPE* LoadFile)
  (_ctlRKAnimate* self, BSTR Filename, VARIANT_BOOL DoNotStart, VARIANT_BOOL flgLoop);
  HRESULT(STDMETHODCALLTYPE* LoadBackImage)(_ctlRKAnimate* self, BSTR strFname);
  HRESULT(STDMETHODCALLTYPE* StopAnimate)
  (_ctlRKAnimate* self, VARIANT_BOOL StopAtFirstFrame, VARIANT_BOOL StopAtOnce);
  HRESULT(STDMETHODCALLTYPE* RestartAnimate)(_ctlRKAnimate* self);
  HRESULT(STDMETHODCALLTYPE* NextFrame)(_ctlRKAnimate* self);
  HRESULT(STDMETHODCALLTYPE* put_BackColor)(_ctlRKAnimate* self, OLE_COLOR vNewValue);
  HRESULT(STDMETHODCALLTYPE* put_ToolTipText)(_ctlRKAnimate* self, BSTR* strText);
  HRESULT(STDMETHODCALLTYPE* put_Filename)(_ctlRKAnimate* self, BSTR* strFile);
  HRESULT(STDMETHODCALLTYPE* get_Filename)(_ctlRKAnimate* self, BSTR* Filename);
  HRESULT(STDMETHODCALLTYPE* get_TimerStatus)(_ctlRKAnimate* self, VARIANT_BOOL* TimerStatus);
  HRESULT(STDMETHODCALLTYPE* Refresh)(_ctlRKAnimate* self);
  HRESULT(STDMETHODCALLTYPE* FinishCycleFast)(_ctlRKAnimate* self);
  HRESULT(STDMETHODCALLTYPE* IsAnimDone)(_ctlRKAnimate* self, VARIANT_BOOL* IsAnimDone);
} _ctlRKAnimateVtbl;
struct _ctlRKAnimate {
  const _ctlRKAnimateVtbl* lpVtbl;
};

typedef struct IRKAnimateHosting IRKAnimateHosting;
typedef struct IRKAnimateHostingVtbl {
  HRESULT(STDMETHODCALLTYPE* QueryInterface)(IRKAnimateHosting* self, REFIID riid, void** object);
  ULONG(STDMETHODCALLTYPE* AddRef)(IRKAnimateHosting* self);
  ULONG(STDMETHODCALLTYPE* Release)(IRKAnimateHosting* self);
  HRESULT(STDMETHODCALLTYPE* SelectClock)(IRKAnimateHosting* self, LONG clock);
  HRESULT(STDMETHODCALLTYPE* SetExtent)
  (IRKAnimateHosting* self, LONG width_twips, LONG height_twips);
  HRESULT(STDMETHODCALLTYPE* GetExtent)
  (IRKAnimateHosting* self, LONG* width_twips, LONG* height_twips);
  HRESULT(STDMETHODCALLTYPE* GetCanvasSize)(IRKAnimateHosting* self, LONG* width, LONG* height);
  HRESULT(STDMETHODCALLTYPE* CopyCanvas)
  (IRKAnimateHosting* self, DWORD* pixels, ULONG capacity, LONG* width, LONG* height);
  HRESULT(STDMETHODCALLTYPE* GetRefreshCount)(IRKAnimateHosting* self, ULONG* count);
  HRESULT(STDMETHODCALLTYPE* SendMouse)
  (IRKAnimateHosting* self, LONG action, SHORT button, SHORT shift, FLOAT x, FLOAT y);
  HRESULT(STDMETHODCALLTYPE* GetClockMs)(IRKAnimateHosting* self, LONGLONG* now_ms);
  HRESULT(STDMETHODCALLTYPE* GetNextDueMs)(IRKAnimateHosting* self, LONGLONG* due_ms);
  HRESULT(STDMETHODCALLTYPE* GetTimerState)
  (IRKAnimateHosting* self, VARIANT_BOOL* enabled, LONG* interval_ms);
  HRESULT(STDMETHODCALLTYPE* RunNextTick)(IRKAnimateHosting* self);
  HRESULT(STDMETHODCALLTYPE* RunDueTicks)(IRKAnimateHosting* self, ULONG* ran);
  HRESULT(STDMETHODCALLTYPE* RunUntil)(IRKAnimateHosting* self, LONGLONG ms);
  HRESULT(STDMETHODCALLTYPE* GetFrames)(IRKAnimateHosting* self, LONG* count, LONG* current);
  HRESULT(STDMETHODCALLTYPE* GetHandPointer)(IRKAnimateHosting* self, VARIANT_BOOL* hand);
  HRESULT(STDMETHODCALLTYPE* GetToolTipText)(IRKAnimateHosting* self, BSTR* text);
  HRESULT(STDMETHODCALLTYPE* GetChangedRows)
  (IRKAnimateHosting* self, ULONG since, LONG* first_row, LONG* row_count);
  HRESULT(STDMETHODCALLTYPE* CopyCanvasScaled)
  (IRKAnimateHosting* self, LONG x, LONG y, LONG width, LONG height, LONG out_width,
   LONG out_height, LONG out_first_row, LONG out_rows, DWORD* pixels, ULONG capacity);
} IRKAnimateHostingVtbl;
struct IRKAnimateHosting {
  const IRKAnimateHostingVtbl* lpVtbl;
};
#endif

RKCOM_END
