#include "library/win32/win32_com_control.h"

#include <initializer_list>

#include "library/com/dispatch_ids.h"
#include "library/com/dispatch_members.h"
#include "control/raster/raster_surface.h"

namespace rk::com::win32 {

ControlObject::ControlObject() : point_(*this, apartment_, DIID___ctlRKAnimate) {
  platform_ = std::make_unique<control::Win32ControlPlatform>();
  control_ = std::make_unique<control::ctlRKAnimate>(platform_->platform());
  EventSinks& sinks = point_.sinks();
  control_->events.Click = [&sinks] { sinks.RaiseClick(); };
  control_->events.MouseDown = [&sinks](SHORT& button, SHORT& shift, FLOAT& x, FLOAT& y) {
    sinks.RaiseMouse(kDispidMouseDown, button, shift, x, y);
  };
  control_->events.MouseMove = [&sinks](SHORT& button, SHORT& shift, FLOAT& x, FLOAT& y) {
    sinks.RaiseMouse(kDispidMouseMove, button, shift, x, y);
  };
  control_->events.MouseUp = [&sinks](SHORT& button, SHORT& shift, FLOAT& x, FLOAT& y) {
    sinks.RaiseMouse(kDispidMouseUp, button, shift, x, y);
  };
  if (auto* canvas = dynamic_cast<control::RasterSurface*>(&control_->Canvas())) {
    canvas->refreshed = [this] { CanvasRefreshed(); };
  }
  control::ControlWindowOwner& owner = *this;
  window_ = std::make_unique<control::ControlWindow>(owner, control_->Canvas(), platform_->gdi());
  synced_width_ = control_->ExtentWidth();
  synced_height_ = control_->ExtentHeight();
}

ControlObject::~ControlObject() {
  // The window first: its messages reach the control.
  window_.reset();
  ReleaseInPlaceSite();
  for (IUnknown* held :
       std::initializer_list<IUnknown*>{client_site_, advise_holder_, view_sink_, type_library_}) {
    if (held) held->Release();
  }
  control_.reset();
  platform_.reset();
}

void ControlObject::CanvasRefreshed() {
  window_->Invalidate();
  if (view_sink_ && (view_aspects_ & DVASPECT_CONTENT)) {
    view_sink_->OnViewChange(DVASPECT_CONTENT, -1);
  }
}

void ControlObject::SyncWindow() noexcept {
  Guarded([&] {
    SyncWindowOnce();
    return S_OK;
  });
}

void ControlObject::SyncWindowOnce() {
  window_->SetToolTip(control_->Canvas().ToolTipText);
  // A member may change the canvas without refreshing it (a new back colour erases it).
  window_->Invalidate();
  const std::int32_t width = control_->ExtentWidth();
  const std::int32_t height = control_->ExtentHeight();
  if (width == synced_width_ && height == synced_height_) return;
  synced_width_ = width;
  synced_height_ = height;
  if (!in_place_active_) return;
  // The control sized itself (a load takes the picture's size): its window follows, and the
  // host hears of the new place.
  const control::Surface& canvas = control_->Canvas();
  place_.right = place_.left + canvas.Width();
  place_.bottom = place_.top + canvas.Height();
  window_->SetPlace(place_.left, place_.top, canvas.Width(), canvas.Height());
  if (in_place_site_) {
    const RECT place = place_;
    in_place_site_->OnPosRectChange(&place);
  }
}

void ControlObject::OnCanvasMouse(Mouse action, control::MouseEvent& event) {
  // Events raised while the host has them frozen are dropped.
  if (frozen_events_ > 0) return;
  Guarded([&] {
    control::SurfaceEvents& events = control_->Canvas().events;
    switch (action) {
      case Mouse::kDown:
        if (events.mouse_down) events.mouse_down(event);
        break;
      case Mouse::kMove:
        if (events.mouse_move) events.mouse_move(event);
        break;
      case Mouse::kUp:
        if (events.mouse_up) events.mouse_up(event);
        break;
      case Mouse::kClick:
        if (events.click) events.click();
        break;
    }
    return S_OK;
  });
}

void ControlObject::OnWindowResized(std::int32_t width, std::int32_t height) {
  const control::Surface& canvas = control_->Canvas();
  if (width == canvas.Width() && height == canvas.Height()) return;
  Guarded([&] {
    const control::ControlPlatform& platform = platform_->platform();
    control_->SetExtent(width * platform.twips_per_pixel_x, height * platform.twips_per_pixel_y);
    synced_width_ = control_->ExtentWidth();
    synced_height_ = control_->ExtentHeight();
    return S_OK;
  });
}

// --- IUnknown ---

HRESULT ControlObject::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (IsNullAddress(&riid)) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID__ctlRKAnimate) {
    *object = static_cast<_ctlRKAnimate*>(this);
  } else if (riid == IID_IConnectionPointContainer) {
    *object = static_cast<IConnectionPointContainer*>(this);
  } else if (riid == IID_IProvideClassInfo || riid == IID_IProvideClassInfo2) {
    *object = static_cast<IProvideClassInfo2*>(this);
  } else if (riid == IID_IOleObject) {
    *object = static_cast<IOleObject*>(this);
  } else if (riid == IID_IOleWindow || riid == IID_IOleInPlaceObject) {
    *object = static_cast<IOleInPlaceObject*>(this);
  } else if (riid == IID_IOleInPlaceActiveObject) {
    *object = static_cast<IOleInPlaceActiveObject*>(this);
  } else if (riid == IID_IOleControl) {
    *object = static_cast<IOleControl*>(this);
  } else if (riid == IID_IViewObject || riid == IID_IViewObject2) {
    *object = static_cast<IViewObject2*>(this);
  } else if (riid == IID_IPersist || riid == IID_IPersistStreamInit) {
    *object = static_cast<IPersistStreamInit*>(this);
  } else if (riid == IID_IPersistPropertyBag) {
    *object = static_cast<IPersistPropertyBag*>(this);
  } else if (riid == IID_IQuickActivate) {
    *object = static_cast<IQuickActivate*>(this);
  } else if (riid == IID_ISupportErrorInfo) {
    *object = static_cast<ISupportErrorInfo*>(this);
  } else {
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG ControlObject::AddRef() { return ++references_; }

ULONG ControlObject::Release() {
  const ULONG left = --references_;
  if (left == 0) delete this;
  return left;
}

// --- IDispatch ---

HRESULT ControlObject::TypeInfoOf(const GUID& guid, ITypeInfo** info) {
  if (!type_library_) {
    if (const HRESULT hr = LoadOwnTypeLibrary(&type_library_); FAILED(hr)) return hr;
  }
  return type_library_->GetTypeInfoOfGuid(guid, info);
}

HRESULT ControlObject::GetTypeInfoCount(UINT* count) {
  if (!OnOwnerThread()) return RPC_E_WRONG_THREAD;
  if (!count) return E_POINTER;
  *count = 1;
  return S_OK;
}

HRESULT ControlObject::GetTypeInfo(UINT index, LCID, ITypeInfo** info) {
  if (!OnOwnerThread()) return RPC_E_WRONG_THREAD;
  if (!info) return E_POINTER;
  *info = nullptr;
  if (index != 0) return DISP_E_BADINDEX;
  return TypeInfoOf(IID__ctlRKAnimate, info);
}

// --- IProvideClassInfo ---

HRESULT ControlObject::GetClassInfo(ITypeInfo** info) {
  if (!OnOwnerThread()) return RPC_E_WRONG_THREAD;
  if (!info) return E_POINTER;
  *info = nullptr;
  return TypeInfoOf(CLSID_ctlRKAnimate, info);
}

// --- IOleControl ---

HRESULT ControlObject::GetControlInfo(CONTROLINFO* info) {
  if (!OnOwnerThread()) return RPC_E_WRONG_THREAD;
  if (!info) return E_POINTER;
  // No mnemonics, and the control takes no keys.
  info->cb = sizeof *info;
  info->hAccel = nullptr;
  info->cAccel = 0;
  info->dwFlags = 0;
  return S_OK;
}

HRESULT ControlObject::OnMnemonic(MSG*) { return OnOwnerThread() ? S_OK : RPC_E_WRONG_THREAD; }

HRESULT ControlObject::OnAmbientPropertyChange(DISPID) {
  return OnOwnerThread() ? S_OK : RPC_E_WRONG_THREAD;
}

HRESULT ControlObject::FreezeEvents(BOOL freeze) {
  if (!OnOwnerThread()) return RPC_E_WRONG_THREAD;
  if (freeze) {
    ++frozen_events_;
  } else if (frozen_events_ > 0) {
    --frozen_events_;
  }
  return S_OK;
}

// --- IPersistStreamInit, IPersistPropertyBag ---

HRESULT ControlObject::GetClassID(CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_ctlRKAnimate;
  return S_OK;
}

HRESULT ControlObject::IsDirty() { return S_FALSE; }
HRESULT ControlObject::Load(LPSTREAM stream) { return stream ? S_OK : E_POINTER; }
HRESULT ControlObject::Save(LPSTREAM stream, BOOL) { return stream ? S_OK : E_POINTER; }

HRESULT ControlObject::GetSizeMax(ULARGE_INTEGER* size) {
  if (!size) return E_POINTER;
  size->QuadPart = 0;
  return S_OK;
}

HRESULT ControlObject::InitNew() { return S_OK; }
HRESULT ControlObject::Load(IPropertyBag* bag, IErrorLog*) { return bag ? S_OK : E_POINTER; }
HRESULT ControlObject::Save(IPropertyBag* bag, BOOL, BOOL) { return bag ? S_OK : E_POINTER; }

}  // namespace rk::com::win32
