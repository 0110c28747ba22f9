// The control as a COM object on Linux: one instance per IClassFactory::CreateInstance, owning
// its platform (surfaces in memory, a message loop on a real or virtual clock, POSIX files) and
// its ctlRKAnimate. It answers IUnknown, IDispatch, _ctlRKAnimate, IConnectionPointContainer,
// IProvideClassInfo(2) and the hosting interface.
#pragma once

#include <atomic>
#include <deque>
#include <memory>

#include "library/com/apartment.h"
#include "library/com/class_factory.h"
#include "library/com/connection_points.h"
#include "library/com/dual_interface_members.h"
#include "library/com/event_source_members.h"
#include "library/com/module_lifetime.h"
#include "control/ctl_rk_animate.h"
#include "library/posix/posix_com_rkanimate2.h"
#include "control/posix/posix_control_platform.h"

namespace rk::com::posix {

class ControlObject final : public DualInterfaceMembers<ControlObject, _ctlRKAnimate>,
                            public EventSourceMembers<ControlObject>,
                            public IRKAnimateHosting {
 public:
  // IUnknown, shared by every interface of the object.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // IDispatch. There is no type information on Linux.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override;
  // GetIDsOfNames and Invoke: DualInterfaceMembers.

  // _ctlRKAnimate's members: DualInterfaceMembers.

  // IConnectionPointContainer and IProvideClassInfo2's GetGUID: EventSourceMembers.
  // IProvideClassInfo: no ITypeInfo on Linux.
  HRESULT STDMETHODCALLTYPE GetClassInfo(ITypeInfo** info) override;

  // IRKAnimateHosting.
  HRESULT STDMETHODCALLTYPE SelectClock(LONG clock) override;
  HRESULT STDMETHODCALLTYPE SetExtent(LONG width_twips, LONG height_twips) override;
  HRESULT STDMETHODCALLTYPE GetExtent(LONG* width_twips, LONG* height_twips) override;
  HRESULT STDMETHODCALLTYPE GetCanvasSize(LONG* width, LONG* height) override;
  HRESULT STDMETHODCALLTYPE CopyCanvas(DWORD* pixels, ULONG capacity, LONG* width,
                                       LONG* height) override;
  HRESULT STDMETHODCALLTYPE GetRefreshCount(ULONG* count) override;
  HRESULT STDMETHODCALLTYPE SendMouse(LONG action, SHORT button, SHORT shift, FLOAT x,
                                      FLOAT y) override;
  HRESULT STDMETHODCALLTYPE GetClockMs(LONGLONG* now_ms) override;
  HRESULT STDMETHODCALLTYPE GetNextDueMs(LONGLONG* due_ms) override;
  HRESULT STDMETHODCALLTYPE GetTimerState(VARIANT_BOOL* enabled, LONG* interval_ms) override;
  HRESULT STDMETHODCALLTYPE RunNextTick() override;
  HRESULT STDMETHODCALLTYPE RunDueTicks(ULONG* ran) override;
  HRESULT STDMETHODCALLTYPE RunUntil(LONGLONG ms) override;
  HRESULT STDMETHODCALLTYPE GetFrames(LONG* count, LONG* current) override;
  HRESULT STDMETHODCALLTYPE GetHandPointer(VARIANT_BOOL* hand) override;
  HRESULT STDMETHODCALLTYPE GetToolTipText(BSTR* text) override;
  HRESULT STDMETHODCALLTYPE GetChangedRows(ULONG since, LONG* first_row, LONG* row_count) override;
  HRESULT STDMETHODCALLTYPE CopyCanvasScaled(LONG x, LONG y, LONG width, LONG height,
                                             LONG out_width, LONG out_height, LONG out_first_row,
                                             LONG out_rows, DWORD* pixels,
                                             ULONG capacity) override;

 private:
  friend class DualInterfaceMembers<ControlObject, _ctlRKAnimate>;
  friend class EventSourceMembers<ControlObject>;
  friend class ClassFactory<ControlObject>;  // the only maker of controls
  ConnectionPoint& EventPoint() { return point_; }
  using Time = control::PosixControlPlatform::Time;

  ControlObject();
  ~ControlObject();

  // Makes the platform and the control on `time`, replacing any made before.
  void Build(Time time);
  // The apartment rule; and from the first call that changes the control, its clock is fixed.
  bool OnOwnerThread() const { return apartment_.IsCurrentThread(); }
  void Touch() { clock_fixed_ = true; }
  control::ctlRKAnimate& Control() { return *control_; }
  void BeforeMember() { Touch(); }
  void AfterMember() {}

  LiveObject live_;
  Apartment apartment_;
  std::atomic<ULONG> references_{1};
  ConnectionPoint point_;
  std::unique_ptr<control::PosixControlPlatform> platform_;
  std::unique_ptr<control::ctlRKAnimate> control_;
  Time time_ = Time::kReal;
  bool clock_fixed_ = false;
  ULONG refresh_count_ = 0;

  // What each of the last refreshes showed anew: the canvas rows [first, end) drawn into before
  // it, and the canvas's size then.
  struct RefreshedRows {
    ULONG count;
    LONG first, end;
    LONG width, height;
  };
  static constexpr std::size_t kRememberedRefreshes = 64;
  std::deque<RefreshedRows> refreshed_rows_;
  void Refreshed();
};

}  // namespace rk::com::posix
