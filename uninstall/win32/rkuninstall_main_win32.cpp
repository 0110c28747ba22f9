// RKUninstall on Windows: the window class frmUninstall is created hidden and disabled; its load
// event (WM_CREATE) performs the run and closes the window, which ends the program. Nothing is
// ever shown, and the program always exits 0.
#include <windows.h>

#include "uninstall/cleanup_run.h"
#include "uninstall/win32/win32_file_system.h"

namespace {

constexpr wchar_t kWindowClass[] = L"frmUninstall";
constexpr wchar_t kCaption[] = L"Rhenwick Uninstaller";

struct Program {
  rk::uninstall::win32::Win32FileSystem file_system;
  rk::uninstall::frmUninstall form{file_system};
  bool ran = false;
};

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE: {
      auto* program =
          static_cast<Program*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
      program->form.Form_Load();
      program->ran = true;
      // Closing from inside the load event: the window never becomes visible.
      ::PostMessageW(window, WM_CLOSE, 0, 0);
      return 0;
    }
    case WM_DESTROY:
      ::PostQuitMessage(0);
      return 0;
    default:
      return ::DefWindowProcW(window, message, wparam, lparam);
  }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  Program program;
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = WindowProc;
  window_class.hInstance = instance;
  window_class.lpszClassName = kWindowClass;
  ::RegisterClassW(&window_class);

  // Fixed dialog frame without minimize or maximize buttons; a tool window has no taskbar entry.
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DISABLED | DS_MODALFRAME;
  const DWORD extended_style = WS_EX_DLGMODALFRAME | WS_EX_TOOLWINDOW;
  const int width = 320, height = 200;
  const int left = (::GetSystemMetrics(SM_CXSCREEN) - width) / 2;
  const int top = (::GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  HWND window = ::CreateWindowExW(extended_style, kWindowClass, kCaption, style, left, top, width,
                                  height, nullptr, nullptr, instance, &program);
  if (window != nullptr) {
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) ::DispatchMessageW(&message);
  }
  // Without a window station no window can be made; the run does not need one.
  if (!program.ran) program.form.Form_Load();
  return 0;
}
