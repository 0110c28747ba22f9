// What a host on Linux needs to embed the control from RKAnimate2.ocx: the component model's types
// (posix_com_abi.h), the control's identifiers and dispatch ids, its dual interface
// _ctlRKAnimate, and the hosting interface that stands in for the window system a Windows host
// would give the control. Hosts include this header only.
//
//   void* library = dlopen(".../RKAnimate2.ocx", RTLD_NOW | RTLD_LOCAL);
//   auto* get = reinterpret_cast<DllGetClassObjectFunction*>(dlsym(library, "DllGetClassObject"));
//   IClassFactory* factory;  get(&CLSID_ctlRKAnimate, &IID_IClassFactory, (void**)&factory);
//   IDispatch* control;      factory->CreateInstance(nullptr, IID_IDispatch, (void**)&control);
#pragma once

#include "library/com/dispatch_ids.h"
#include "library/com/identifiers.h"
#include "library/posix/posix_com_abi.h"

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

// Mouse actions a host passes to the canvas (IRKAnimateHosting::SendMouse).
enum RKMouseAction : LONG {
  RKMOUSE_DOWN = 1,
  RKMOUSE_MOVE = 2,
  RKMOUSE_UP = 3,
  RKMOUSE_CLICK = 4,  // a click follows the button's release: send RKMOUSE_UP, then this
};

// Which clock runs the control's timer. The real clock waits; the virtual one jumps to each
// tick as soon as the host runs the loop, so a run is fast and repeatable.
enum RKClock : LONG {
  RKCLOCK_REAL = 0,
  RKCLOCK_VIRTUAL = 1,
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

 protected:
  ~IRKAnimateHosting() = default;
};
