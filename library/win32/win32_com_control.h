// The control as an ActiveX control on Windows: one instance per IClassFactory::CreateInstance,
// owning its platform (gdi32, DIB sections, SetTimer, the wide file functions), its ctlRKAnimate
// and, while a host has it in place, its own window. Besides the dual interface, the event
// connection point, the class information and error objects for the dual interface's failing
// members, it answers what hosts place and show controls with: the OLE object, in-place and view
// interfaces, IOleControl, persistence that keeps nothing, and quick activation.
#pragma once

#include <atomic>
#include <memory>
#include <new>
#include <string>

#include "library/com/apartment.h"
#include "library/com/class_factory.h"
#include "library/com/automation_abi.h"
#include "library/com/connection_points.h"
#include "library/com/dual_interface_members.h"
#include "library/com/event_source_members.h"
#include "library/com/guarded_call.h"
#include "library/com/module_lifetime.h"
#include "control/ctl_rk_animate.h"
#include "control/win32/win32_control_platform.h"
#include "library/win32/win32_control_window.h"
// The interfaces of the type library, as widl writes them from the same interface description.
#include "rk_animate2.h"

namespace rk::com::win32 {

// The library's own file, from its module handle.
bool LibraryPath(std::wstring* path);
// The type library that the library carries as resource TYPELIB 1.
HRESULT LoadOwnTypeLibrary(ITypeLib** library);

class ControlObject final : public DualInterfaceMembers<ControlObject, _ctlRKAnimate>,
                            public EventSourceMembers<ControlObject>,
                            public IOleObject,
                            public IOleInPlaceObject,
                            public IOleInPlaceActiveObject,
                            public IOleControl,
                            public IViewObject2,
                            public IPersistStreamInit,
                            public IPersistPropertyBag,
                            public IQuickActivate,
                            public ISupportErrorInfo,
                            private control::ControlWindowOwner {
 public:
  // IUnknown, shared by every interface of the object.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // IDispatch: the type information from the library's own type library; names and calls
  // through the member table shared with every platform.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override;
  // GetIDsOfNames and Invoke: DualInterfaceMembers.

  // _ctlRKAnimate's members through its own function table: DualInterfaceMembers' calls, and
  // then the thread's error object (win32_com_error_info.cpp). A failing member sets it with the
  // text Invoke gives in EXCEPINFO for the same failure, so that compiled hosts read it as
  // automation hosts do; a member that succeeds clears it.
  HRESULT STDMETHODCALLTYPE CopyTransImage() override;
  HRESULT STDMETHODCALLTYPE LoadFile(BSTR Filename, VARIANT_BOOL DoNotStart,
                                     VARIANT_BOOL flgLoop) override;
  HRESULT STDMETHODCALLTYPE LoadBackImage(BSTR strFname) override;
  HRESULT STDMETHODCALLTYPE StopAnimate(VARIANT_BOOL StopAtFirstFrame,
                                        VARIANT_BOOL StopAtOnce) override;
  HRESULT STDMETHODCALLTYPE RestartAnimate() override;
  HRESULT STDMETHODCALLTYPE NextFrame() override;
  HRESULT STDMETHODCALLTYPE put_BackColor(OLE_COLOR vNewValue) override;
  HRESULT STDMETHODCALLTYPE put_ToolTipText(BSTR* strText) override;
  HRESULT STDMETHODCALLTYPE put_Filename(BSTR* strFile) override;
  HRESULT STDMETHODCALLTYPE get_Filename(BSTR* Filename) override;
  HRESULT STDMETHODCALLTYPE get_TimerStatus(VARIANT_BOOL* TimerStatus) override;
  HRESULT STDMETHODCALLTYPE Refresh() override;
  HRESULT STDMETHODCALLTYPE FinishCycleFast() override;
  HRESULT STDMETHODCALLTYPE IsAnimDone(VARIANT_BOOL* IsAnimDone) override;

  // ISupportErrorInfo: the dual interface sets error objects.
  HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) override;

  // IConnectionPointContainer and IProvideClassInfo2's GetGUID: EventSourceMembers.
  // IProvideClassInfo.
  HRESULT STDMETHODCALLTYPE GetClassInfo(ITypeInfo** info) override;

  // IOleObject (win32_com_ole_embedding.cpp).
  HRESULT STDMETHODCALLTYPE SetClientSite(IOleClientSite* site) override;
  HRESULT STDMETHODCALLTYPE GetClientSite(IOleClientSite** site) override;
  HRESULT STDMETHODCALLTYPE SetHostNames(LPCOLESTR application, LPCOLESTR document) override;
  HRESULT STDMETHODCALLTYPE Close(DWORD save_option) override;
  HRESULT STDMETHODCALLTYPE SetMoniker(DWORD which, IMoniker* moniker) override;
  HRESULT STDMETHODCALLTYPE GetMoniker(DWORD assign, DWORD which, IMoniker** moniker) override;
  HRESULT STDMETHODCALLTYPE InitFromData(IDataObject* data, BOOL creation, DWORD reserved) override;
  HRESULT STDMETHODCALLTYPE GetClipboardData(DWORD reserved, IDataObject** data) override;
  HRESULT STDMETHODCALLTYPE DoVerb(LONG verb, LPMSG message, IOleClientSite* active_site,
                                   LONG index, HWND parent, LPCRECT place) override;
  HRESULT STDMETHODCALLTYPE EnumVerbs(IEnumOLEVERB** verbs) override;
  HRESULT STDMETHODCALLTYPE Update() override;
  HRESULT STDMETHODCALLTYPE IsUpToDate() override;
  HRESULT STDMETHODCALLTYPE GetUserClassID(CLSID* clsid) override;
  HRESULT STDMETHODCALLTYPE GetUserType(DWORD form, LPOLESTR* name) override;
  HRESULT STDMETHODCALLTYPE SetExtent(DWORD aspect, SIZEL* size) override;
  HRESULT STDMETHODCALLTYPE GetExtent(DWORD aspect, SIZEL* size) override;
  HRESULT STDMETHODCALLTYPE Advise(IAdviseSink* sink, DWORD* connection) override;
  HRESULT STDMETHODCALLTYPE Unadvise(DWORD connection) override;
  HRESULT STDMETHODCALLTYPE EnumAdvise(IEnumSTATDATA** advise) override;
  HRESULT STDMETHODCALLTYPE GetMiscStatus(DWORD aspect, DWORD* status) override;
  HRESULT STDMETHODCALLTYPE SetColorScheme(LOGPALETTE* palette) override;

  // IOleWindow, for IOleInPlaceObject and IOleInPlaceActiveObject alike.
  HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override;
  HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL enter) override;
  // IOleInPlaceObject.
  HRESULT STDMETHODCALLTYPE InPlaceDeactivate() override;
  HRESULT STDMETHODCALLTYPE UIDeactivate() override;
  HRESULT STDMETHODCALLTYPE SetObjectRects(LPCRECT place, LPCRECT clip) override;
  HRESULT STDMETHODCALLTYPE ReactivateAndUndo() override;
  // IOleInPlaceActiveObject.
  HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG message) override;
  HRESULT STDMETHODCALLTYPE OnFrameWindowActivate(BOOL activate) override;
  HRESULT STDMETHODCALLTYPE OnDocWindowActivate(BOOL activate) override;
  HRESULT STDMETHODCALLTYPE ResizeBorder(LPCRECT border, IOleInPlaceUIWindow* window,
                                         BOOL frame_window) override;
  HRESULT STDMETHODCALLTYPE EnableModeless(BOOL enable) override;

  // IOleControl.
  HRESULT STDMETHODCALLTYPE GetControlInfo(CONTROLINFO* info) override;
  HRESULT STDMETHODCALLTYPE OnMnemonic(MSG* message) override;
  HRESULT STDMETHODCALLTYPE OnAmbientPropertyChange(DISPID id) override;
  HRESULT STDMETHODCALLTYPE FreezeEvents(BOOL freeze) override;

  // IViewObject2: Draw paints the canvas into the host's context.
  HRESULT STDMETHODCALLTYPE Draw(DWORD aspect, LONG index, void* aspect_info,
                                 DVTARGETDEVICE* device, HDC target_device, HDC dc, LPCRECTL bounds,
                                 LPCRECTL window_bounds,
                                 BOOL(STDMETHODCALLTYPE* keep_going)(ULONG_PTR),
                                 ULONG_PTR keep_going_argument) override;
  HRESULT STDMETHODCALLTYPE GetColorSet(DWORD aspect, LONG index, void* aspect_info,
                                        DVTARGETDEVICE* device, HDC target_device,
                                        LOGPALETTE** colours) override;
  HRESULT STDMETHODCALLTYPE Freeze(DWORD aspect, LONG index, void* aspect_info,
                                   DWORD* freeze) override;
  HRESULT STDMETHODCALLTYPE Unfreeze(DWORD freeze) override;
  HRESULT STDMETHODCALLTYPE SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) override;
  HRESULT STDMETHODCALLTYPE GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) override;
  HRESULT STDMETHODCALLTYPE GetExtent(DWORD aspect, LONG index, DVTARGETDEVICE* device,
                                      LPSIZEL size) override;

  // IPersist, IPersistStreamInit and IPersistPropertyBag: the control keeps nothing in the
  // host's saved form, so loading and saving succeed and store nothing.
  HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override;
  HRESULT STDMETHODCALLTYPE IsDirty() override;
  HRESULT STDMETHODCALLTYPE Load(LPSTREAM stream) override;
  HRESULT STDMETHODCALLTYPE Save(LPSTREAM stream, BOOL clear_dirty) override;
  HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER* size) override;
  HRESULT STDMETHODCALLTYPE InitNew() override;
  HRESULT STDMETHODCALLTYPE Load(IPropertyBag* bag, IErrorLog* log) override;
  HRESULT STDMETHODCALLTYPE Save(IPropertyBag* bag, BOOL clear_dirty, BOOL save_all) override;

  // IQuickActivate.
  HRESULT STDMETHODCALLTYPE QuickActivate(QACONTAINER* container, QACONTROL* control) override;
  HRESULT STDMETHODCALLTYPE SetContentExtent(LPSIZEL size) override;
  HRESULT STDMETHODCALLTYPE GetContentExtent(LPSIZEL size) override;

 private:
  friend class DualInterfaceMembers<ControlObject, _ctlRKAnimate>;
  friend class EventSourceMembers<ControlObject>;
  friend class ClassFactory<ControlObject>;  // the only maker of controls
  ConnectionPoint& EventPoint() { return point_; }
  ControlObject();
  ~ControlObject();

  bool OnOwnerThread() const { return apartment_.IsCurrentThread(); }
  control::ctlRKAnimate& Control() { return *control_; }
  void BeforeMember() {}
  // A member may have changed what the window shows (a new back colour erases the canvas).
  void AfterMember() { SyncWindow(); }
  // After every call that may change the control: its size and tooltip reach the window.
  void SyncWindow() noexcept;
  void SyncWindowOnce();
  void CanvasRefreshed();
  HRESULT InPlaceActivate(IOleClientSite* site, HWND parent, LPCRECT place, bool ui_activate);
  void ReleaseInPlaceSite();
  HRESULT TypeInfoOf(const GUID& guid, ITypeInfo** info);
  // Sets or clears the thread's error object after the member `id` returned `result`.
  HRESULT Reported(DISPID id, HRESULT result);

  // ControlWindowOwner.
  void Hold() override { AddRef(); }
  void Drop() override { Release(); }
  void OnCanvasMouse(Mouse action, control::MouseEvent& event) override;
  void OnWindowResized(std::int32_t width, std::int32_t height) override;

  LiveObject live_;
  Apartment apartment_;
  std::atomic<ULONG> references_{1};
  ConnectionPoint point_;
  std::unique_ptr<control::Win32ControlPlatform> platform_;
  std::unique_ptr<control::ctlRKAnimate> control_;
  std::unique_ptr<control::ControlWindow> window_;
  ITypeLib* type_library_ = nullptr;

  // The host's side.
  IOleClientSite* client_site_ = nullptr;
  IOleInPlaceSite* in_place_site_ = nullptr;
  IOleInPlaceFrame* frame_ = nullptr;
  IOleInPlaceUIWindow* ui_window_ = nullptr;
  IOleAdviseHolder* advise_holder_ = nullptr;
  IAdviseSink* view_sink_ = nullptr;
  DWORD view_aspects_ = 0;
  DWORD view_flags_ = 0;
  bool in_place_active_ = false;
  bool ui_active_ = false;
  RECT place_{};  // in the host window, pixels
  LONG frozen_events_ = 0;
  // The extent the window was last given.
  std::int32_t synced_width_ = -1;
  std::int32_t synced_height_ = -1;
};

}  // namespace rk::com::win32
