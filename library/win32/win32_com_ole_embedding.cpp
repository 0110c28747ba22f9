// How hosts place and show the control: its client site, in-place activation in a window of the
// host, its place and size, and drawing into the host's device context.
#include "library/com/registration_records.h"
#include "library/win32/win32_com_control.h"

namespace rk::com::win32 {
namespace {

constexpr LONG kHimetricPerInch = 2540;
constexpr LONG kTwipsPerInch = 1440;

LONG HimetricFromTwips(LONG twips) { return MulDiv(twips, kHimetricPerInch, kTwipsPerInch); }
LONG TwipsFromHimetric(LONG himetric) { return MulDiv(himetric, kTwipsPerInch, kHimetricPerInch); }

template <typename Interface>
void ReleaseHeld(Interface*& held) {
  if (held) held->Release();
  held = nullptr;
}

}  // namespace

void ControlObject::ReleaseInPlaceSite() {
  ReleaseHeld(frame_);
  ReleaseHeld(ui_window_);
  ReleaseHeld(in_place_site_);
  in_place_active_ = false;
  ui_active_ = false;
}

// --- IOleObject ---

HRESULT ControlObject::SetClientSite(IOleClientSite* site) {
  if (!OnOwnerThread()) return RPC_E_WRONG_THREAD;
  if (site == client_site_) return S_OK;
  // A host that takes its site away has done with the control in place.
  if (!site && in_place_active_) InPlaceDeactivate();
  if (site) site->AddRef();
  ReleaseHeld(client_site_);
  client_site_ = site;
  return S_OK;
}

HRESULT ControlObject::GetClientSite(IOleClientSite** site) {
  if (!OnOwnerThread()) return RPC_E_WRONG_THREAD;
  if (!site) return E_POINTER;
  *site = client_site_;
  if (client_site_) client_site_->AddRef();
  return S_OK;
}

HRESULT ControlObject::SetHostNames(LPCOLESTR, LPCOLESTR) {
  return OnOwnerThread() ? S_OK : RPC_E_WRONG_THREAD;
}

HRESULT ControlObject::Close(DWORD) {
  if (!OnOwnerThread()) return RPC_E_WRONG_THREAD;
  AddRef();  // the host's notifications may release it
  InPlaceDeactivate();
  if (advise_holder_) advise_holder_->SendOnClose();
  Release();
  return S_OK;
}

HRESULT ControlObject::SetMoniker(DWORD, IMoniker*) { return E_NOTIMPL; }

HRESULT ControlObject::GetMoniker(DWORD, DWORD, IMoniker** moniker) {
  if (!moniker) return E_POINTER;
  *moniker = nullptr;
  return E_NOTIMPL;
}

HRESULT ControlObject::InitFromData(IDataObject*, BOOL, DWORD) { return E_NOTIMPL; }

HRESULT ControlObject::GetClipboardData(DWORD, IDataObject** data) {
  if (!data) return E_POINTER;
  *data = nullptr;
  return E_NOTIMPL;
}

HRESULT ControlObject::DoVerb(LONG verb, LPMSG, IOleClientSite* active_site, LONG, HWND parent,
                              LPCRECT place) {
  if (!OnOwnerThread()) return RPC_E_WRONG_THREAD;
  IOleClientSite* site = active_site ? active_site : client_site_;
  switch (verb) {
    case OLEIVERB_PRIMARY:
    case OLEIVERB_SHOW:
    case OLEIVERB_INPLACEACTIVATE:
      return InPlaceActivate(site, parent, place, false);
    case OLEIVERB_UIACTIVATE:
      return InPlaceActivate(site, parent, place, true);
    case OLEIVERB_HIDE:
      UIDeactivate();
      window_->SetVisible(false);
      return S_OK;
    default:
      return verb > 0 ? OLEOBJ_S_INVALIDVERB : E_NOTIMPL;
  }
}

HRESULT ControlObject::InPlaceActivate(IOleClientSite* site, HWND parent, LPCRECT place,
                                       bool ui_activate) {
  AddRef();  // the host's callbacks may release it
  if (!in_place_active_) {
    IOleInPlaceSite* in_place = nullptr;
    if (!site ||
        FAILED(site->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&in_place))) ||
        !in_place) {
      Release();
      return E_NOINTERFACE;
    }
    if (in_place->CanInPlaceActivate() != S_OK) {
      in_place->Release();
      Release();
      return E_FAIL;
    }
    in_place->OnInPlaceActivate();
    HWND site_window = nullptr;
    if (SUCCEEDED(in_place->GetWindow(&site_window)) && site_window) parent = site_window;
    RECT position{}, clip{};
    OLEINPLACEFRAMEINFO frame_info{};
    frame_info.cb = sizeof frame_info;
    IOleInPlaceFrame* frame = nullptr;
    IOleInPlaceUIWindow* ui_window = nullptr;
    if (FAILED(in_place->GetWindowContext(&frame, &ui_window, &position, &clip, &frame_info))) {
      frame = nullptr;
      ui_window = nullptr;
    }
    if (place) position = *place;
    in_place_site_ = in_place;
    frame_ = frame;
    ui_window_ = ui_window;
    if (!parent ||
        !window_->Create(parent, position.left, position.top, position.right - position.left,
                         position.bottom - position.top)) {
      in_place->OnInPlaceDeactivate();
      ReleaseInPlaceSite();
      Release();
      return E_FAIL;
    }
    in_place_active_ = true;
    place_ = position;
    // The host's rectangle is the control's size; the window's own size message said so too.
    OnWindowResized(position.right - position.left, position.bottom - position.top);
  }
  window_->SetVisible(true);
  if (ui_activate && !ui_active_ && in_place_site_) {
    ui_active_ = true;
    in_place_site_->OnUIActivate();
    IOleInPlaceActiveObject* active = this;
    if (frame_) frame_->SetActiveObject(active, L"ctlRKAnimate");
    if (ui_window_) ui_window_->SetActiveObject(active, L"ctlRKAnimate");
  }
  Release();
  return S_OK;
}

HRESULT ControlObject::EnumVerbs(IEnumOLEVERB** verbs) {
  if (!verbs) return E_POINTER;
  *verbs = nullptr;
  return OleRegEnumVerbs(CLSID_ctlRKAnimate, verbs);
}

HRESULT ControlObject::Update() { return S_OK; }
HRESULT ControlObject::IsUpToDate() { return S_OK; }

HRESULT ControlObject::GetUserClassID(CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_ctlRKAnimate;
  return S_OK;
}

HRESULT ControlObject::GetUserType(DWORD form, LPOLESTR* name) {
  if (!name) return E_POINTER;
  return OleRegGetUserType(CLSID_ctlRKAnimate, form, name);
}

HRESULT ControlObject::SetExtent(DWORD aspect, SIZEL* size) {
  if (!OnOwnerThread()) return RPC_E_WRONG_THREAD;
  if (!size) return E_POINTER;
  if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  if (size->cx < 0 || size->cy < 0) return E_INVALIDARG;
  const HRESULT hr = Guarded([&] {
    control_->SetExtent(TwipsFromHimetric(size->cx), TwipsFromHimetric(size->cy));
    return S_OK;
  });
  SyncWindow();
  return hr;
}

HRESULT ControlObject::GetExtent(DWORD aspect, SIZEL* size) {
  if (!OnOwnerThread()) return RPC_E_WRONG_THREAD;
  if (!size) return E_POINTER;
  if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  size->cx = HimetricFromTwips(control_->ExtentWidth());
  size->cy = HimetricFromTwips(control_->ExtentHeight());
  return S_OK;
}

HRESULT ControlObject::Advise(IAdviseSink* sink, DWORD* connection) {
  if (!OnOwnerThread()) return RPC_E_WRONG_THREAD;
  if (!sink || !connection) return E_POINTER;
  *connection = 0;
  if (!advise_holder_) {
    if (const HRESULT hr = CreateOleAdviseHolder(&advise_holder_); FAILED(hr)) return hr;
  }
  return advise_holder_->Advise(sink, connection);
}

HRESULT ControlObject::Unadvise(DWORD connection) {
  if (!OnOwnerThread()) return RPC_E_WRONG_THREAD;
  if (!advise_holder_) return OLE_E_NOCONNECTION;
  return advise_holder_->Unadvise(connection);
}

HRESULT ControlObject::EnumAdvise(IEnumSTATDATA** advise) {
  if (!OnOwnerThread()) return RPC_E_WRONG_THREAD;
  if (!advise) return E_POINTER;
  *advise = nullptr;
  if (!advise_holder_) return E_FAIL;
  return advise_holder_->EnumAdvise(advise);
}

HRESULT ControlObject::GetMiscStatus(DWORD aspect, DWORD* status) {
  if (!status) return E_POINTER;
  *status = aspect == DVASPECT_CONTENT ? kMiscStatus : 0;
  return S_OK;
}

HRESULT ControlObject::SetColorScheme(LOGPALETTE*) { return E_NOTIMPL; }

// --- IOleWindow, IOleInPlaceObject, IOleInPlaceActiveObject ---

HRESULT ControlObject::GetWindow(HWND* window) {
  if (!OnOwnerThread()) return RPC_E_WRONG_THREAD;
  if (!window) return E_POINTER;
  *window = static_cast<HWND>(window_->Handle());
  return *window ? S_OK : E_FAIL;
}

HRESULT ControlObject::ContextSensitiveHelp(BOOL) { return E_NOTIMPL; }

HRESULT ControlObject::InPlaceDeactivate() {
  if (!OnOwnerThread()) return RPC_E_WRONG_THREAD;
  if (!in_place_active_) return S_OK;
  AddRef();
  UIDeactivate();
  window_->Destroy();
  IOleInPlaceSite* site = in_place_site_;
  if (site) site->AddRef();
  ReleaseInPlaceSite();
  if (site) {
    site->OnInPlaceDeactivate();
    site->Release();
  }
  Release();
  return S_OK;
}

HRESULT ControlObject::UIDeactivate() {
  if (!OnOwnerThread()) return RPC_E_WRONG_THREAD;
  if (!ui_active_) return S_OK;
  ui_active_ = false;
  if (ui_window_) ui_window_->SetActiveObject(nullptr, nullptr);
  if (frame_) frame_->SetActiveObject(nullptr, nullptr);
  if (in_place_site_) in_place_site_->OnUIDeactivate(FALSE);
  return S_OK;
}

HRESULT ControlObject::SetObjectRects(LPCRECT place, LPCRECT) {
  if (!OnOwnerThread()) return RPC_E_WRONG_THREAD;
  if (!place) return E_POINTER;
  if (place->right < place->left || place->bottom < place->top) return E_INVALIDARG;
  place_ = *place;
  window_->SetPlace(place->left, place->top, place->right - place->left,
                    place->bottom - place->top);
  OnWindowResized(place->right - place->left, place->bottom - place->top);
  return S_OK;
}

HRESULT ControlObject::ReactivateAndUndo() { return INPLACE_E_NOTUNDOABLE; }
HRESULT ControlObject::TranslateAccelerator(LPMSG) { return S_FALSE; }
HRESULT ControlObject::OnFrameWindowActivate(BOOL) { return S_OK; }
HRESULT ControlObject::OnDocWindowActivate(BOOL) { return S_OK; }
HRESULT ControlObject::ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) { return S_OK; }
HRESULT ControlObject::EnableModeless(BOOL) { return S_OK; }

// --- IViewObject2 ---

HRESULT ControlObject::Draw(DWORD aspect, LONG, void*, DVTARGETDEVICE*, HDC, HDC dc,
                            LPCRECTL bounds, LPCRECTL, BOOL(STDMETHODCALLTYPE*)(ULONG_PTR),
                            ULONG_PTR) {
  if (!OnOwnerThread()) return RPC_E_WRONG_THREAD;
  if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  if (!dc || !bounds) return E_INVALIDARG;
  const bool painted =
      control::PaintCanvas(control_->Canvas(), platform_->gdi(), dc, bounds->left, bounds->top,
                           bounds->right - bounds->left, bounds->bottom - bounds->top);
  return painted ? S_OK : E_FAIL;
}

HRESULT ControlObject::GetColorSet(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, LOGPALETTE** colours) {
  if (!colours) return E_POINTER;
  *colours = nullptr;
  return S_FALSE;  // any colours
}

HRESULT ControlObject::Freeze(DWORD, LONG, void*, DWORD* freeze) {
  if (freeze) *freeze = 0;
  return E_NOTIMPL;
}

HRESULT ControlObject::Unfreeze(DWORD) { return E_NOTIMPL; }

HRESULT ControlObject::SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) {
  if (!OnOwnerThread()) return RPC_E_WRONG_THREAD;
  if (sink) sink->AddRef();
  ReleaseHeld(view_sink_);
  view_sink_ = sink;
  view_aspects_ = aspects;
  view_flags_ = flags;
  return S_OK;
}

HRESULT ControlObject::GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) {
  if (!OnOwnerThread()) return RPC_E_WRONG_THREAD;
  if (aspects) *aspects = view_aspects_;
  if (flags) *flags = view_flags_;
  if (sink) {
    *sink = view_sink_;
    if (view_sink_) view_sink_->AddRef();
  }
  return S_OK;
}

HRESULT ControlObject::GetExtent(DWORD aspect, LONG, DVTARGETDEVICE*, LPSIZEL size) {
  return GetExtent(aspect, size);
}

// --- IQuickActivate ---

HRESULT ControlObject::QuickActivate(QACONTAINER* container, QACONTROL* control) {
  if (!OnOwnerThread()) return RPC_E_WRONG_THREAD;
  if (!container || !control) return E_POINTER;
  // The four interfaces the control uses come first in every version of the structure.
  if (container->cbSize < offsetof(QACONTAINER, dwAmbientFlags) ||
      control->cbSize < sizeof(QACONTROL)) {
    return E_INVALIDARG;
  }
  control->dwMiscStatus = kMiscStatus;
  control->dwViewStatus = 0;
  control->dwEventCookie = 0;
  control->dwPropNotifyCookie = 0;
  control->dwPointerActivationPolicy = 0;
  SetClientSite(container->pClientSite);
  if (container->pAdviseSink) SetAdvise(DVASPECT_CONTENT, 0, container->pAdviseSink);
  if (container->pUnkEventSink) {
    point_.sinks().Advise(container->pUnkEventSink, DIID___ctlRKAnimate, &control->dwEventCookie);
  }
  return S_OK;
}

HRESULT ControlObject::SetContentExtent(LPSIZEL size) { return SetExtent(DVASPECT_CONTENT, size); }
HRESULT ControlObject::GetContentExtent(LPSIZEL size) { return GetExtent(DVASPECT_CONTENT, size); }

}  // namespace rk::com::win32
