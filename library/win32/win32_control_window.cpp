#include "library/win32/win32_control_window.h"

// After the control's headers: the GDI header's raster-operation macros share their names.
#include <windows.h>
// The common controls and message helpers need the platform header first.
#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <array>

#include "library/win32/hand_cursor.h"
#include "control/win32/win32_module.h"

namespace rk::control {
namespace {

constexpr wchar_t kWindowClass[] = L"RKAnimate2ControlWindow";

HWND Window(void* handle) { return static_cast<HWND>(handle); }

// The hand pointer from its picture rows: AND bit 1 keeps the screen, XOR bit 1 makes white.
HCURSOR MakeHandCursor() {
  constexpr int kRowBytes = kHandCursorSize / 8;
  std::array<BYTE, kRowBytes * kHandCursorSize> and_mask{};
  std::array<BYTE, kRowBytes * kHandCursorSize> xor_mask{};
  for (int y = 0; y < kHandCursorSize; ++y) {
    for (int x = 0; x < kHandCursorSize; ++x) {
      const char pixel = kHandCursorRows[y][x];
      const BYTE bit = static_cast<BYTE>(0x80 >> (x % 8));
      if (pixel == ' ') and_mask[y * kRowBytes + x / 8] |= bit;
      if (pixel == '.') xor_mask[y * kRowBytes + x / 8] |= bit;
    }
  }
  return ::CreateCursor(ThisModule(), kHandCursorHotSpotX, kHandCursorHotSpotY, kHandCursorSize,
                        kHandCursorSize, and_mask.data(), xor_mask.data());
}

// Button and Shift values of the canvas's events from a mouse message's key state.
std::int16_t ButtonsHeld(WPARAM keys) {
  return static_cast<std::int16_t>(((keys & MK_LBUTTON) ? 1 : 0) | ((keys & MK_RBUTTON) ? 2 : 0) |
                                   ((keys & MK_MBUTTON) ? 4 : 0));
}
std::int16_t ShiftState(WPARAM keys) {
  return static_cast<std::int16_t>(((keys & MK_SHIFT) ? 1 : 0) | ((keys & MK_CONTROL) ? 2 : 0) |
                                   (::GetKeyState(VK_MENU) < 0 ? 4 : 0));
}

TOOLINFOW ToolFor(HWND window, HWND tooltip_owner) {
  TOOLINFOW tool{};
  // The size that every version of the common controls accepts.
  tool.cbSize = TTTOOLINFOW_V2_SIZE;
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = tooltip_owner;
  tool.uId = reinterpret_cast<UINT_PTR>(window);
  return tool;
}

}  // namespace

bool ControlWindow::Create(void* parent, std::int32_t left, std::int32_t top, std::int32_t width,
                           std::int32_t height) {
  if (window_ != nullptr) return true;
  const HINSTANCE module = ThisModule();
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = reinterpret_cast<WNDPROC>(&WindowProcedure);
  window_class.hInstance = module;
  window_class.lpszClassName = kWindowClass;
  ::RegisterClassExW(&window_class);  // registered by an earlier window: fine
  const HWND made = ::CreateWindowExW(0, kWindowClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS,
                                      left, top, std::max(0, width), std::max(0, height),
                                      Window(parent), nullptr, module, this);
  if (made == nullptr) return false;
  window_ = made;
  if (cursor_ == nullptr) cursor_ = MakeHandCursor();

  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
  ::InitCommonControlsEx(&controls);
  tooltip_ = ::CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, made, nullptr, module,
                               nullptr);
  tool_added_ = false;
  UpdateToolTip();
  return true;
}

void ControlWindow::Destroy() {
  if (tooltip_ != nullptr) ::DestroyWindow(Window(tooltip_));
  tooltip_ = nullptr;
  tool_added_ = false;
  if (window_ != nullptr) ::DestroyWindow(Window(window_));
  window_ = nullptr;
  if (cursor_ != nullptr) ::DestroyCursor(static_cast<HCURSOR>(cursor_));
  cursor_ = nullptr;
  left_pressed_ = false;
}

void ControlWindow::SetPlace(std::int32_t left, std::int32_t top, std::int32_t width,
                             std::int32_t height) {
  if (window_ == nullptr) return;
  ::SetWindowPos(Window(window_), nullptr, left, top, std::max(0, width), std::max(0, height),
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void ControlWindow::SetVisible(bool visible) {
  if (window_ != nullptr) ::ShowWindow(Window(window_), visible ? SW_SHOWNA : SW_HIDE);
}

void ControlWindow::Invalidate() {
  if (window_ != nullptr) ::InvalidateRect(Window(window_), nullptr, FALSE);
}

void ControlWindow::SetToolTip(const std::wstring& text) {
  if (text == tooltip_text_) return;
  tooltip_text_ = text;
  UpdateToolTip();
}

void ControlWindow::UpdateToolTip() {
  if (window_ == nullptr || tooltip_ == nullptr) return;
  TOOLINFOW tool = ToolFor(Window(window_), Window(window_));
  if (tooltip_text_.empty()) {
    if (tool_added_)
      ::SendMessageW(Window(tooltip_), TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    tool_added_ = false;
    return;
  }
  // The tooltip control copies the text.
  tool.lpszText = const_cast<wchar_t*>(tooltip_text_.c_str());
  if (tool_added_) {
    ::SendMessageW(Window(tooltip_), TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
  } else {
    tool_added_ =
        ::SendMessageW(Window(tooltip_), TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool)) != 0;
  }
}

std::intptr_t __stdcall ControlWindow::WindowProcedure(void* window, unsigned message,
                                                       std::uintptr_t wparam,
                                                       std::intptr_t lparam) {
  const HWND hwnd = Window(window);
  if (message == WM_NCCREATE) {
    const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
  }
  auto* self = reinterpret_cast<ControlWindow*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (message == WM_NCDESTROY) {
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    if (self != nullptr && self->window_ == window) self->window_ = nullptr;
    self = nullptr;
  }
  if (self == nullptr || self->window_ != window) {
    return ::DefWindowProcW(hwnd, message, wparam, lparam);
  }
  return self->OnMessage(message, wparam, lparam);
}

std::intptr_t ControlWindow::OnMessage(unsigned message, std::uintptr_t wparam,
                                       std::intptr_t lparam) {
  const HWND hwnd = Window(window_);
  switch (message) {
    case WM_ERASEBKGND:
      return 1;  // the canvas covers everything
    case WM_PAINT: {
      PAINTSTRUCT paint;
      const ::HDC dc = ::BeginPaint(hwnd, &paint);
      if (dc != nullptr) Paint(dc);
      ::EndPaint(hwnd, &paint);
      return 0;
    }
    case WM_PRINTCLIENT:
      Paint(reinterpret_cast<::HDC>(wparam));
      return 0;
    case WM_SIZE:
      owner_.OnWindowResized(LOWORD(lparam), HIWORD(lparam));
      return 0;
    case WM_SETCURSOR:
      if (LOWORD(lparam) == HTCLIENT && cursor_ != nullptr) {
        ::SetCursor(static_cast<HCURSOR>(cursor_));
        return TRUE;
      }
      break;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP: {
      // Holding the owner keeps this window's object alive while its handlers run; nothing
      // here touches the object after the owner is dropped.
      ControlWindowOwner& owner = owner_;
      owner.Hold();
      Mouse(message, wparam, lparam);
      owner.Drop();
      return 0;
    }
    case WM_CAPTURECHANGED:
      left_pressed_ = false;
      return 0;
    default:
      break;
  }
  return ::DefWindowProcW(hwnd, message, wparam, lparam);
}

void ControlWindow::Paint(void* dc) {
  RECT client{};
  ::GetClientRect(Window(window_), &client);
  const std::int32_t width = std::min<std::int32_t>(client.right, canvas_.Width());
  const std::int32_t height = std::min<std::int32_t>(client.bottom, canvas_.Height());
  // Only the rows the target shows are read: a tall canvas is mostly off the screen.
  RECT shown{0, 0, width, height};
  RECT clip{};
  if (::GetClipBox(static_cast<::HDC>(dc), &clip) != ERROR) ::IntersectRect(&shown, &shown, &clip);
  const HDC canvas = canvas_.hDC();
  gdi_.PaintRows(canvas, shown.top, shown.bottom - shown.top);
  ::BitBlt(static_cast<::HDC>(dc), shown.left, shown.top, shown.right - shown.left,
           shown.bottom - shown.top, reinterpret_cast<::HDC>(canvas), shown.left, shown.top,
           SRCCOPY);
  // Outside the canvas (a size the canvas refused): its back colour.
  const HBRUSH brush = ::CreateSolidBrush(canvas_.BackColor());
  if (brush == nullptr) return;
  const RECT right{width, 0, client.right, client.bottom};
  const RECT below{0, height, width, client.bottom};
  if (right.left < right.right) ::FillRect(static_cast<::HDC>(dc), &right, brush);
  if (below.top < below.bottom) ::FillRect(static_cast<::HDC>(dc), &below, brush);
  ::DeleteObject(brush);
}

void ControlWindow::Mouse(unsigned message, std::uintptr_t wparam, std::intptr_t lparam) {
  MouseEvent event;
  event.shift = ShiftState(wparam);
  event.x = static_cast<float>(GET_X_LPARAM(lparam));
  event.y = static_cast<float>(GET_Y_LPARAM(lparam));
  ControlWindowOwner::Mouse action = ControlWindowOwner::Mouse::kMove;
  switch (message) {
    case WM_MOUSEMOVE:
      event.button = ButtonsHeld(wparam);
      break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      action = ControlWindowOwner::Mouse::kDown;
      event.button = message == WM_LBUTTONDOWN ? 1 : message == WM_RBUTTONDOWN ? 2 : 4;
      // Releases outside the window still reach it.
      ::SetCapture(Window(window_));
      if (message == WM_LBUTTONDOWN) left_pressed_ = true;
      break;
    default:
      action = ControlWindowOwner::Mouse::kUp;
      event.button = message == WM_LBUTTONUP ? 1 : message == WM_RBUTTONUP ? 2 : 4;
      break;
  }
  bool click = false;
  if (action == ControlWindowOwner::Mouse::kUp) {
    if (message == WM_LBUTTONUP && left_pressed_) {
      RECT client{};
      ::GetClientRect(Window(window_), &client);
      const POINT at{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
      click = ::PtInRect(&client, at) != 0;
      left_pressed_ = false;
    }
    if (ButtonsHeld(wparam) == 0 && ::GetCapture() == Window(window_)) ::ReleaseCapture();
  }
  owner_.OnCanvasMouse(action, event);
  // A handler may have closed the window; the click belongs to the press all the same.
  if (click) {
    MouseEvent none;
    owner_.OnCanvasMouse(ControlWindowOwner::Mouse::kClick, none);
  }
}

bool PaintCanvas(Surface& canvas, Win32Gdi& gdi, void* target, std::int32_t left,
                 std::int32_t top, std::int32_t width, std::int32_t height) {
  const ::HDC dc = static_cast<::HDC>(target);
  const ::HDC source = reinterpret_cast<::HDC>(canvas.hDC());
  if (dc == nullptr || source == nullptr) return false;
  gdi.PaintRows(canvas.hDC(), 0, canvas.Height());
  if (width == canvas.Width() && height == canvas.Height()) {
    return ::BitBlt(dc, left, top, width, height, source, 0, 0, SRCCOPY) != 0;
  }
  const int previous = ::SetStretchBltMode(dc, COLORONCOLOR);
  const bool painted = ::StretchBlt(dc, left, top, width, height, source, 0, 0, canvas.Width(),
                                    canvas.Height(), SRCCOPY) != 0;
  if (previous != 0) ::SetStretchBltMode(dc, previous);
  return painted;
}

void UnregisterControlWindowClass() { ::UnregisterClassW(kWindowClass, ThisModule()); }

}  // namespace rk::control
