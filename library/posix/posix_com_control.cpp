#include "library/posix/posix_com_control.h"

#include <algorithm>
#include <new>
#include <vector>

#include "control/raster/raster_surface.h"
#include "library/com/automation_arguments.h"
#include "library/com/dispatch_members.h"
#include "library/com/guarded_call.h"

namespace rk::com::posix {
namespace {

// A call may run at most this many ticks; a host asking for more calls again. It bounds the
// work a single call does, whatever times it passes.
constexpr ULONG kMaxTicksPerCall = 100000;
constexpr LONGLONG kLatestVirtualMs = LONGLONG{1} << 62;

}  // namespace

ControlObject::ControlObject() : point_(*this, apartment_, DIID___ctlRKAnimate) {
  Build(Time::kReal);
}

ControlObject::~ControlObject() {
  control_.reset();
  platform_.reset();
}

void ControlObject::Build(Time time) {
  auto platform = std::make_unique<control::PosixControlPlatform>(time);
  auto made = std::make_unique<control::ctlRKAnimate>(platform->platform());
  EventSinks& sinks = point_.sinks();
  made->events.Click = [&sinks] { sinks.RaiseClick(); };
  made->events.MouseDown = [&sinks](SHORT& button, SHORT& shift, FLOAT& x, FLOAT& y) {
    sinks.RaiseMouse(kDispidMouseDown, button, shift, x, y);
  };
  made->events.MouseMove = [&sinks](SHORT& button, SHORT& shift, FLOAT& x, FLOAT& y) {
    sinks.RaiseMouse(kDispidMouseMove, button, shift, x, y);
  };
  made->events.MouseUp = [&sinks](SHORT& button, SHORT& shift, FLOAT& x, FLOAT& y) {
    sinks.RaiseMouse(kDispidMouseUp, button, shift, x, y);
  };
  if (auto* canvas = dynamic_cast<control::RasterSurface*>(&made->Canvas())) {
    canvas->refreshed = [this] { Refreshed(); };
  }
  // The old control goes before the platform it was made on.
  control_ = std::move(made);
  platform_ = std::move(platform);
  time_ = time;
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
  } else if (riid == IID_IRKAnimateHosting) {
    *object = static_cast<IRKAnimateHosting*>(this);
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

HRESULT ControlObject::GetTypeInfoCount(UINT* count) {
  if (!OnOwnerThread()) return RPC_E_WRONG_THREAD;
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}

HRESULT ControlObject::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (!OnOwnerThread()) return RPC_E_WRONG_THREAD;
  if (!info) return E_POINTER;
  *info = nullptr;
  return DISP_E_BADINDEX;
}

// --- IProvideClassInfo ---

HRESULT ControlObject::GetClassInfo(ITypeInfo** info) {
  if (!OnOwnerThread()) return RPC_E_WRONG_THREAD;
  if (!info) return E_POINTER;
  *info = nullptr;
  return E_NOTIMPL;
}

// --- IRKAnimateHosting ---

HRESULT ControlObject::SelectClock(LONG clock) {
  if (!OnOwnerThread()) return RPC_E_WRONG_THREAD;
  if (clock != RKCLOCK_REAL && clock != RKCLOCK_VIRTUAL) return E_INVALIDARG;
  const Time wanted = clock == RKCLOCK_VIRTUAL ? Time::kVirtual : Time::kReal;
  if (wanted == time_) return S_OK;
  if (clock_fixed_) return E_UNEXPECTED;
  return Guarded([&] {
    Build(wanted);
    return S_OK;
  });
}

HRESULT ControlObject::SetExtent(LONG width_twips, LONG height_twips) {
  if (!OnOwnerThread()) return RPC_E_WRONG_THREAD;
  Touch();
  if (width_twips < 0 || height_twips < 0) return E_INVALIDARG;
  return Guarded([&] {
    control_->SetExtent(width_twips, height_twips);
    const bool taken =
        control_->ExtentWidth() == width_twips && control_->ExtentHeight() == height_twips;
    return taken ? S_OK : E_INVALIDARG;
  });
}

HRESULT ControlObject::GetExtent(LONG* width_twips, LONG* height_twips) {
  if (!OnOwnerThread()) return RPC_E_WRONG_THREAD;
  if (!width_twips || !height_twips) return E_POINTER;
  *width_twips = control_->ExtentWidth();
  *height_twips = control_->ExtentHeight();
  return S_OK;
}

HRESULT ControlObject::GetCanvasSize(LONG* width, LONG* height) {
  if (!OnOwnerThread()) return RPC_E_WRONG_THREAD;
  if (!width || !height) return E_POINTER;
  const control::Surface& canvas = control_->Canvas();
  *width = canvas.Width();
  *height = canvas.Height();
  return S_OK;
}

HRESULT ControlObject::CopyCanvas(DWORD* pixels, ULONG capacity, LONG* width, LONG* height) {
  if (!OnOwnerThread()) return RPC_E_WRONG_THREAD;
  if (!width || !height) return E_POINTER;
  control::Surface& canvas = control_->Canvas();
  *width = canvas.Width();
  *height = canvas.Height();
  const std::uint64_t needed = static_cast<std::uint64_t>(std::max(*width, 0)) *
                               static_cast<std::uint64_t>(std::max(*height, 0));
  if (needed > capacity) return E_NOT_SUFFICIENT_BUFFER;
  if (needed == 0) return S_OK;
  if (!pixels) return E_POINTER;
  // Row by row, so that rows the canvas keeps only as its picture or colour are not stored for
  // the copy. The bitmap may be wider than the canvas (a 0-wide canvas keeps a 1-pixel bitmap).
  control::SoftwareGdi& gdi = platform_->gdi();
  const control::HDC dc = canvas.hDC();
  const auto w = static_cast<std::size_t>(*width);
  const std::int32_t readable_width = std::min(*width, gdi.BitmapWidth(dc));
  for (LONG y = 0; y < *height; ++y) {
    DWORD* row = pixels + static_cast<std::size_t>(y) * w;
    if (!gdi.ReadColourRow(dc, y, 0, std::max(readable_width, 0), row)) {
      std::fill_n(row, w, DWORD{0});
    } else {
      std::fill(row + std::max(readable_width, 0), row + w, DWORD{0});
    }
  }
  return S_OK;
}

void ControlObject::Refreshed() {
  ++refresh_count_;
  control::Surface& canvas = control_->Canvas();
  const auto [first, end] = platform_->gdi().TakeChangedRows(canvas.hDC());
  refreshed_rows_.push_back({refresh_count_, first, end, canvas.Width(), canvas.Height()});
  if (refreshed_rows_.size() > kRememberedRefreshes) refreshed_rows_.pop_front();
}

HRESULT ControlObject::GetChangedRows(ULONG since, LONG* first_row, LONG* row_count) {
  if (!OnOwnerThread()) return RPC_E_WRONG_THREAD;
  if (!first_row || !row_count) return E_POINTER;
  control::Surface& canvas = control_->Canvas();
  const LONG width = canvas.Width(), height = canvas.Height();
  *first_row = 0;
  *row_count = 0;
  if (since == refresh_count_) return S_OK;
  const auto report = [&](LONG first, LONG end) {
    if (first >= end) return S_OK;
    *first_row = first;
    *row_count = end - first;
    return S_OK;
  };
  // Every refresh after `since` must be remembered, at the canvas's present size.
  if (since > refresh_count_ || refreshed_rows_.empty() ||
      refreshed_rows_.front().count > since + 1) {
    return report(0, height);
  }
  LONG first = height, end = 0;
  for (const RefreshedRows& rows : refreshed_rows_) {
    if (rows.count <= since) continue;
    if (rows.width != width || rows.height != height) return report(0, height);
    if (rows.first < rows.end) {
      first = std::min(first, rows.first);
      end = std::max(end, rows.end);
    }
  }
  return report(first, end);
}

HRESULT ControlObject::CopyCanvasScaled(LONG x, LONG y, LONG width, LONG height, LONG out_width,
                                        LONG out_height, LONG out_first_row, LONG out_rows,
                                        DWORD* pixels, ULONG capacity) {
  if (!OnOwnerThread()) return RPC_E_WRONG_THREAD;
  constexpr LONG kMaxSide = 32768;
  control::Surface& canvas = control_->Canvas();
  control::SoftwareGdi& gdi = platform_->gdi();
  const control::HDC dc = canvas.hDC();
  const LONG canvas_width = std::min<LONG>(canvas.Width(), gdi.BitmapWidth(dc));
  const LONG canvas_height = std::min<LONG>(canvas.Height(), gdi.BitmapHeight(dc));
  if (x < 0 || y < 0 || width <= 0 || height <= 0 || width > canvas_width - x ||
      height > canvas_height - y || out_width <= 0 || out_height <= 0 || out_width > kMaxSide ||
      out_height > kMaxSide || out_first_row < 0 || out_rows < 0 ||
      out_rows > out_height - out_first_row) {
    return E_INVALIDARG;
  }
  const std::uint64_t needed =
      static_cast<std::uint64_t>(out_width) * static_cast<std::uint64_t>(out_rows);
  if (needed > capacity) return E_NOT_SUFFICIENT_BUFFER;
  if (needed == 0) return S_OK;
  if (!pixels) return E_POINTER;
  return Guarded([&] {
    // Each output pixel takes the source pixel under its centre.
    const auto nearest = [](LONG i, LONG out, LONG in) {
      return static_cast<LONG>((2 * static_cast<std::int64_t>(i) + 1) * in / (2 * out));
    };
    std::vector<LONG> columns(static_cast<std::size_t>(out_width));
    for (LONG i = 0; i < out_width; ++i)
      columns[static_cast<std::size_t>(i)] = nearest(i, out_width, width);
    std::vector<std::uint32_t> source(static_cast<std::size_t>(width));
    LONG read_row = -1;
    for (LONG row = 0; row < out_rows; ++row) {
      const LONG source_row = y + nearest(out_first_row + row, out_height, height);
      if (source_row != read_row) {
        gdi.ReadColourRow(dc, source_row, x, width, source.data());
        read_row = source_row;
      }
      DWORD* out = pixels + static_cast<std::size_t>(row) * static_cast<std::size_t>(out_width);
      for (LONG i = 0; i < out_width; ++i)
        out[i] = source[static_cast<std::size_t>(columns[static_cast<std::size_t>(i)])];
    }
    return S_OK;
  });
}

HRESULT ControlObject::GetRefreshCount(ULONG* count) {
  if (!OnOwnerThread()) return RPC_E_WRONG_THREAD;
  if (!count) return E_POINTER;
  *count = refresh_count_;
  return S_OK;
}

HRESULT ControlObject::SendMouse(LONG action, SHORT button, SHORT shift, FLOAT x, FLOAT y) {
  if (!OnOwnerThread()) return RPC_E_WRONG_THREAD;
  if (action < RKMOUSE_DOWN || action > RKMOUSE_CLICK) return E_INVALIDARG;
  Touch();
  // A handler may release the host's last reference; the object outlives the event.
  AddRef();
  const HRESULT hr = Guarded([&] {
    control::SurfaceEvents& events = control_->Canvas().events;
    control::MouseEvent event{button, shift, x, y};
    switch (action) {
      case RKMOUSE_DOWN:
        if (events.mouse_down) events.mouse_down(event);
        break;
      case RKMOUSE_MOVE:
        if (events.mouse_move) events.mouse_move(event);
        break;
      case RKMOUSE_UP:
        if (events.mouse_up) events.mouse_up(event);
        break;
      default:
        if (events.click) events.click();
        break;
    }
    return S_OK;
  });
  Release();
  return hr;
}

HRESULT ControlObject::GetClockMs(LONGLONG* now_ms) {
  if (!OnOwnerThread()) return RPC_E_WRONG_THREAD;
  if (!now_ms) return E_POINTER;
  *now_ms = platform_->loop().clock().NowMs();
  return S_OK;
}

HRESULT ControlObject::GetNextDueMs(LONGLONG* due_ms) {
  if (!OnOwnerThread()) return RPC_E_WRONG_THREAD;
  if (!due_ms) return E_POINTER;
  const std::optional<std::int64_t> due = platform_->loop().NextDueMs();
  *due_ms = due ? *due : -1;
  return due ? S_OK : S_FALSE;
}

HRESULT ControlObject::GetTimerState(VARIANT_BOOL* enabled, LONG* interval_ms) {
  if (!OnOwnerThread()) return RPC_E_WRONG_THREAD;
  if (!enabled || !interval_ms) return E_POINTER;
  const control::Timer& timer = control_->PlaybackTimer();
  *enabled = timer.Enabled() ? VARIANT_TRUE : VARIANT_FALSE;
  *interval_ms = timer.Interval();
  return S_OK;
}

HRESULT ControlObject::RunNextTick() {
  if (!OnOwnerThread()) return RPC_E_WRONG_THREAD;
  Touch();
  return Guarded([&] { return platform_->loop().RunNext() ? S_OK : S_FALSE; });
}

HRESULT ControlObject::RunDueTicks(ULONG* ran) {
  if (!OnOwnerThread()) return RPC_E_WRONG_THREAD;
  Touch();
  if (ran) *ran = 0;
  return Guarded([&] {
    control::MessageLoop& loop = platform_->loop();
    ULONG count = 0;
    while (count < kMaxTicksPerCall) {
      const std::optional<std::int64_t> due = loop.NextDueMs();
      if (!due || *due > loop.clock().NowMs()) break;
      loop.RunNext();
      ++count;
      if (ran) *ran = count;
    }
    return S_OK;
  });
}

HRESULT ControlObject::RunUntil(LONGLONG ms) {
  if (!OnOwnerThread()) return RPC_E_WRONG_THREAD;
  control::VirtualClock* clock = platform_->virtual_clock();
  if (!clock) return E_UNEXPECTED;
  // Far enough for any host, and far from where due times would overflow.
  if (ms < 0 || ms > kLatestVirtualMs) return E_INVALIDARG;
  Touch();
  return Guarded([&] {
    control::MessageLoop& loop = platform_->loop();
    for (ULONG count = 0;; ++count) {
      const std::optional<std::int64_t> due = loop.NextDueMs();
      if (!due || *due > ms) break;
      // Stops at the last tick run; the host calls again for the rest.
      if (count == kMaxTicksPerCall) return S_FALSE;
      loop.RunNext();
    }
    clock->AdvanceTo(ms);
    return S_OK;
  });
}

HRESULT ControlObject::GetFrames(LONG* count, LONG* current) {
  if (!OnOwnerThread()) return RPC_E_WRONG_THREAD;
  if (!count || !current) return E_POINTER;
  *count = control_->FrameCount();
  *current = control_->CurrentFrame();
  return S_OK;
}

HRESULT ControlObject::GetHandPointer(VARIANT_BOOL* hand) {
  if (!OnOwnerThread()) return RPC_E_WRONG_THREAD;
  if (!hand) return E_POINTER;
  const auto* canvas = dynamic_cast<const control::RasterSurface*>(&control_->Canvas());
  *hand = canvas && canvas->HandPointer() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT ControlObject::GetToolTipText(BSTR* text) {
  if (!OnOwnerThread()) return RPC_E_WRONG_THREAD;
  if (!text) return E_POINTER;
  *text = nullptr;
  return Guarded([&] {
    const std::wstring& tip = control_->Canvas().ToolTipText;
    return tip.empty() ? S_OK : BstrFromWide(tip, text);
  });
}

}  // namespace rk::com::posix
