// rkhost: the Windows host program of the control. It creates the control by its program
// identifier as any COM host does (registering the library beside it first when this
// architecture does not know the class), places it in its window through the platform's control
// hosting (atl.dll, loaded at run time), plays a GIF and drives playback from the keyboard. Every
// call goes through IDispatch, by name, as script hosts make them.
//
//   rkhost.exe [--exit-after-ms N] [--keys K,K,...] [--trace] [FILE]
//
// FILE defaults to sample.gif beside the program. Keys: S stops at once, F stops at the first
// frame, R restarts, N steps one frame, C finishes the cycle fast, Esc quits. --keys presses the
// given keys (S, F, R, N, C, Esc; K*COUNT presses one COUNT times) as soon as the GIF plays, one
// after another; --trace prints one line after the load
// and after each key with the timer's state and whether the last frame was reached, and the sizes
// of the window's client area and of the control; --exit-after-ms ends the program by itself. A
// file the control cannot play is an error, as a missing one is.
#include <windows.h>
// These build on windows.h.
#include <ole2.h>
#include <oleauto.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace {

constexpr wchar_t kProgramId[] = L"RKAnimate2.ctlRKAnimate";
constexpr wchar_t kLibraryFile[] = L"RKAnimate2.ocx";
constexpr wchar_t kSampleFile[] = L"sample.gif";
constexpr wchar_t kWindowClass[] = L"RKHostWindow";
constexpr UINT_PTR kExitTimer = 1;
constexpr int kDefaultClientWidth = 320, kDefaultClientHeight = 240;
constexpr LONG kHimetricPerInch = 2540;

// --- small helpers ---

// Error messages go to the console when the program has one, and to a message box otherwise.
void Fail(const std::wstring& message) {
  const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
  if (error != nullptr && error != INVALID_HANDLE_VALUE) {
    std::fwprintf(stderr, L"rkhost: %ls\n", message.c_str());
    std::fflush(stderr);
  } else {
    ::MessageBoxW(nullptr, message.c_str(), L"rkhost", MB_OK | MB_ICONERROR);
  }
}

std::wstring HresultText(HRESULT hr) {
  wchar_t text[16];
  std::swprintf(text, 16, L"0x%08lX", static_cast<unsigned long>(hr));
  return text;
}

std::wstring ProgramFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  return path.substr(0, path.rfind(L'\\') + 1);
}

std::wstring FullPath(const std::wstring& path) {
  const DWORD size = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return path;
  std::wstring full(size, L'\0');
  full.resize(::GetFullPathNameW(path.c_str(), size, full.data(), nullptr));
  return full;
}

template <typename Interface>
class Ref {
 public:
  Ref() = default;
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  ~Ref() { Reset(); }
  void Reset() {
    if (p_ != nullptr) p_->Release();
    p_ = nullptr;
  }
  Interface** Out() {
    Reset();
    return &p_;
  }
  void** OutVoid() { return reinterpret_cast<void**>(Out()); }
  Interface* get() const { return p_; }
  Interface* operator->() const { return p_; }

 private:
  Interface* p_ = nullptr;
};

// --- the control, through IDispatch ---

class Control {
 public:
  explicit Control(IDispatch* dispatch) : dispatch_(dispatch) {}

  // Calls `name` with `arguments` in parameter order; the result, if any, into `result`.
  HRESULT Call(const wchar_t* name, WORD flags, std::vector<VARIANT> arguments = {},
               VARIANT* result = nullptr) {
    DISPID id = 0;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    if (const HRESULT hr = dispatch_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
        FAILED(hr)) {
      return hr;
    }
    std::vector<VARIANT> reversed(arguments.rbegin(), arguments.rend());  // last one first
    DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    EXCEPINFO exception{};
    UINT bad_argument = 0;
    const HRESULT hr = dispatch_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result,
                                         &exception, &bad_argument);
    ::SysFreeString(exception.bstrSource);
    ::SysFreeString(exception.bstrDescription);
    ::SysFreeString(exception.bstrHelpFile);
    return hr == DISP_E_EXCEPTION && FAILED(exception.scode) ? exception.scode : hr;
  }

  HRESULT Method(const wchar_t* name, std::vector<VARIANT> arguments = {}) {
    return Call(name, DISPATCH_METHOD, std::move(arguments));
  }

  // A boolean member (a property get or a method), false when the call fails.
  bool Flag(const wchar_t* name, WORD flags) {
    VARIANT result;
    ::VariantInit(&result);
    const bool on = SUCCEEDED(Call(name, flags, {}, &result)) && result.vt == VT_BOOL &&
                    result.boolVal != VARIANT_FALSE;
    ::VariantClear(&result);
    return on;
  }

  static VARIANT Bool(bool value) {
    VARIANT v;
    ::VariantInit(&v);
    v.vt = VT_BOOL;
    v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
  }

 private:
  IDispatch* dispatch_;
};

// --- creating and placing the control ---

using AtlAxWinInitFunction = BOOL(WINAPI*)();
using AtlAxAttachControlFunction = HRESULT(WINAPI*)(IUnknown*, HWND, IUnknown**);

// The library beside this program registers itself, as regsvr32 would have it do.
HRESULT RegisterLibraryBeside(bool trace) {
  const std::wstring library = ProgramFolder() + kLibraryFile;
  const HMODULE module = ::LoadLibraryW(library.c_str());
  if (module == nullptr) {
    Fail(L"the control is not registered and " + library + L" cannot be loaded");
    return REGDB_E_CLASSNOTREG;
  }
  using RegisterFunction = HRESULT(STDAPICALLTYPE*)();
  const auto register_server = reinterpret_cast<RegisterFunction>(
      reinterpret_cast<void*>(::GetProcAddress(module, "DllRegisterServer")));
  const HRESULT registered = register_server != nullptr ? register_server() : E_NOINTERFACE;
  ::FreeLibrary(module);
  if (FAILED(registered)) {
    Fail(L"the control is not registered and registering " + library + L" failed (" +
         HresultText(registered) + L"); register it with regsvr32");
    return registered;
  }
  if (trace) std::printf("registered %ls\n", kLibraryFile);
  return S_OK;
}

HRESULT CreateByProgramId(IDispatch** control) {
  CLSID class_id{};
  const HRESULT hr = ::CLSIDFromProgID(kProgramId, &class_id);
  if (FAILED(hr)) return hr;
  return ::CoCreateInstance(class_id, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                            reinterpret_cast<void**>(control));
}

// The control, by its program identifier. The identifier's key is shared by both architectures'
// views of the registry, so knowing the identifier does not mean that this architecture has the
// class: only creating it tells. When either is missing, the library beside this program
// registers itself and the control is created again.
HRESULT CreateControl(bool trace, IDispatch** control) {
  HRESULT hr = CreateByProgramId(control);
  if (hr == REGDB_E_CLASSNOTREG || hr == CO_E_CLASSSTRING) {
    if (const HRESULT registered = RegisterLibraryBeside(trace); FAILED(registered)) {
      return registered;
    }
    hr = CreateByProgramId(control);
  }
  if (FAILED(hr)) {
    Fail(L"cannot create " + std::wstring(kProgramId) + L" (" + HresultText(hr) + L")");
  }
  return hr;
}

struct Host {
  HWND window = nullptr;  // the top-level window
  HWND site = nullptr;    // the child window the control is placed in
  Ref<IUnknown> container;
  Ref<IDispatch> control;
  bool trace = false;
  SIZE fitted{};  // the window's size around the control, once fitted
};

Host* g_host = nullptr;

// The control's size in pixels from its extent, or nothing when it does not say.
bool ControlSize(IDispatch* control, SIZE* pixels) {
  Ref<IOleObject> object;
  SIZEL extent{};
  if (FAILED(control->QueryInterface(IID_IOleObject, object.OutVoid())) ||
      FAILED(object->GetExtent(DVASPECT_CONTENT, &extent)) || extent.cx <= 0 || extent.cy <= 0) {
    return false;
  }
  const HDC screen = ::GetDC(nullptr);
  pixels->cx = ::MulDiv(extent.cx, ::GetDeviceCaps(screen, LOGPIXELSX), kHimetricPerInch);
  pixels->cy = ::MulDiv(extent.cy, ::GetDeviceCaps(screen, LOGPIXELSY), kHimetricPerInch);
  ::ReleaseDC(nullptr, screen);
  return true;
}

// Fits the window around the control. The window may be smaller than the system's smallest
// tracking size (WM_GETMINMAXINFO), which would otherwise widen a small picture's window.
void FitWindow(Host& host) {
  SIZE size{kDefaultClientWidth, kDefaultClientHeight};
  SIZE control{};
  if (ControlSize(host.control.get(), &control)) size = control;
  RECT frame{0, 0, size.cx, size.cy};
  ::AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0);
  host.fitted = {frame.right - frame.left, frame.bottom - frame.top};
  ::SetWindowPos(host.window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  ::SetWindowPos(host.site, nullptr, 0, 0, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

void TraceSizes(Host& host) {
  if (!host.trace) return;
  RECT client{};
  ::GetClientRect(host.window, &client);
  SIZE control{};
  if (!ControlSize(host.control.get(), &control)) control = {-1, -1};
  std::printf("sizes: window's client %ld x %ld, control %ld x %ld\n", client.right, client.bottom,
              control.cx, control.cy);
  std::fflush(stdout);
}

void TraceState(Host& host, const char* after) {
  if (!host.trace) return;
  Control control(host.control.get());
  std::printf("%s: timer %s, done %s\n", after,
              control.Flag(L"TimerStatus", DISPATCH_PROPERTYGET) ? "on" : "off",
              control.Flag(L"IsAnimDone", DISPATCH_METHOD) ? "yes" : "no");
  std::fflush(stdout);
}

// Takes the control out of its place and lets it go.
void CloseControl(Host& host) {
  Ref<IOleObject> object;
  if (SUCCEEDED(host.control->QueryInterface(IID_IOleObject, object.OutVoid()))) {
    object->Close(OLECLOSE_NOSAVE);
    object->SetClientSite(nullptr);
  }
  object.Reset();
  host.container.Reset();
  host.control.Reset();
}

// --- keys ---

struct KeyAction {
  WPARAM key;
  const char* name;
};
constexpr KeyAction kKeys[] = {{'S', "S"}, {'F', "F"}, {'R', "R"},
                               {'N', "N"}, {'C', "C"}, {VK_ESCAPE, "Esc"}};

// True when the key is one of the program's.
bool OnKey(Host& host, WPARAM key) {
  Control control(host.control.get());
  const char* name = nullptr;
  for (const KeyAction& action : kKeys) {
    if (action.key == key) name = action.name;
  }
  if (name == nullptr) return false;
  switch (key) {
    case 'S':
      control.Method(L"StopAnimate", {Control::Bool(false), Control::Bool(true)});
      break;
    case 'F':
      control.Method(L"StopAnimate", {Control::Bool(true), Control::Bool(false)});
      break;
    case 'R':
      control.Method(L"RestartAnimate");
      break;
    case 'N':
      control.Method(L"NextFrame");
      break;
    case 'C':
      control.Method(L"FinishCycleFast");
      break;
    case VK_ESCAPE:
      if (host.trace) std::printf("Esc: quitting\n");
      std::fflush(stdout);
      ::DestroyWindow(host.window);
      return true;
  }
  TraceState(host, name);
  return true;
}

// "S,N*3,Esc" -> the keys, or false for an unknown name or a count that is no number from 1 to
// a million.
bool ParseKeys(const std::wstring& text, std::vector<WPARAM>* keys) {
  constexpr unsigned long kMostPresses = 1'000'000;
  std::size_t at = 0;
  while (at <= text.size()) {
    const std::size_t comma = std::min(text.find(L',', at), text.size());
    std::wstring name = text.substr(at, comma - at);
    unsigned long presses = 1;
    if (const std::size_t star = name.find(L'*'); star != std::wstring::npos) {
      const std::wstring count = name.substr(star + 1);
      wchar_t* end = nullptr;
      presses = std::wcstoul(count.c_str(), &end, 10);
      if (count.empty() || *end != L'\0' || presses < 1 || presses > kMostPresses) return false;
      name.resize(star);
    }
    bool known = false;
    for (const KeyAction& action : kKeys) {
      std::wstring key_name(action.name, action.name + std::strlen(action.name));
      if (_wcsicmp(name.c_str(), key_name.c_str()) == 0) {
        keys->insert(keys->end(), presses, action.key);
        known = true;
      }
    }
    if (!known) return false;
    at = comma + 1;
  }
  return true;
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_TIMER:
      if (wparam == kExitTimer) {
        ::KillTimer(window, kExitTimer);
        ::DestroyWindow(window);
        return 0;
      }
      break;
    case WM_GETMINMAXINFO:
      if (g_host != nullptr && g_host->fitted.cx > 0) {
        auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
        limits->ptMinTrackSize.x = std::min(limits->ptMinTrackSize.x, g_host->fitted.cx);
        limits->ptMinTrackSize.y = std::min(limits->ptMinTrackSize.y, g_host->fitted.cy);
        return 0;
      }
      break;
    case WM_SIZE:
      if (g_host != nullptr && g_host->site != nullptr) {
        ::MoveWindow(g_host->site, 0, 0, LOWORD(lparam), HIWORD(lparam), TRUE);
      }
      return 0;
    case WM_DESTROY:
      ::PostQuitMessage(0);
      return 0;
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

struct Options {
  int exit_after_ms = 0;
  std::vector<WPARAM> keys;
  bool trace = false;
  std::wstring file;
};

bool ParseOptions(Options* options) {
  int count = 0;
  LPWSTR* arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (arguments == nullptr) return false;
  bool ok = true;
  for (int i = 1; i < count && ok; ++i) {
    const std::wstring argument = arguments[i];
    if (argument == L"--exit-after-ms" && i + 1 < count) {
      options->exit_after_ms = std::wcstol(arguments[++i], nullptr, 10);
      ok = options->exit_after_ms > 0;
    } else if (argument == L"--keys" && i + 1 < count) {
      ok = ParseKeys(arguments[++i], &options->keys);
    } else if (argument == L"--trace") {
      options->trace = true;
    } else if (!argument.starts_with(L"--") && options->file.empty()) {
      options->file = argument;
    } else {
      ok = false;
    }
  }
  ::LocalFree(arguments);
  if (!ok) {
    Fail(L"usage: rkhost.exe [--exit-after-ms N] [--keys S,F,R,N,C,Esc[*COUNT]] [--trace] [FILE]");
  }
  return ok;
}

int Run(const Options& options, HINSTANCE instance) {
  const std::wstring file =
      FullPath(options.file.empty() ? ProgramFolder() + kSampleFile : options.file);
  if (::GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES) {
    Fail(L"no such file: " + file);
    return 1;
  }

  const HMODULE atl = ::LoadLibraryW(L"atl.dll");
  const auto atl_init = reinterpret_cast<AtlAxWinInitFunction>(
      atl != nullptr ? reinterpret_cast<void*>(::GetProcAddress(atl, "AtlAxWinInit")) : nullptr);
  const auto atl_attach = reinterpret_cast<AtlAxAttachControlFunction>(
      atl != nullptr ? reinterpret_cast<void*>(::GetProcAddress(atl, "AtlAxAttachControl"))
                     : nullptr);
  if (atl_init == nullptr || atl_attach == nullptr || !atl_init()) {
    Fail(L"the platform's control hosting (atl.dll) is not available");
    return 1;
  }

  Host host;
  host.trace = options.trace;
  g_host = &host;
  if (FAILED(CreateControl(options.trace, host.control.Out()))) return 1;

  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = WindowProc;
  window_class.hInstance = instance;
  window_class.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  window_class.lpszClassName = kWindowClass;
  ::RegisterClassExW(&window_class);
  const std::wstring title = L"rkhost - " + file.substr(file.rfind(L'\\') + 1);
  host.window =
      ::CreateWindowExW(0, kWindowClass, title.c_str(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                        CW_USEDEFAULT, CW_USEDEFAULT, kDefaultClientWidth, kDefaultClientHeight,
                        nullptr, nullptr, instance, nullptr);
  host.site = host.window == nullptr
                  ? nullptr
                  : ::CreateWindowExW(0, L"Static", L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0,
                                      0, kDefaultClientWidth, kDefaultClientHeight, host.window,
                                      nullptr, instance, nullptr);
  if (host.site == nullptr) {
    Fail(L"cannot create a window");
    return 1;
  }
  if (const HRESULT hr = atl_attach(host.control.get(), host.site, host.container.Out());
      FAILED(hr)) {
    Fail(L"cannot place the control in the window (" + HresultText(hr) + L")");
    return 1;
  }

  Control control(host.control.get());
  VARIANT name;
  name.vt = VT_BSTR;
  name.bstrVal = ::SysAllocString(file.c_str());
  const HRESULT loaded = control.Method(L"LoadFile", {name, Control::Bool(false)});
  ::SysFreeString(name.bstrVal);
  if (FAILED(loaded)) {
    Fail(L"LoadFile failed (" + HresultText(loaded) + L")");
    return 1;
  }
  // A load reports nothing; one that found no frame leaves the new control stopped before its
  // last frame, where a picture of one frame shows it (and is done) and one of more plays.
  if (!control.Flag(L"TimerStatus", DISPATCH_PROPERTYGET) &&
      !control.Flag(L"IsAnimDone", DISPATCH_METHOD)) {
    Fail(L"cannot play " + file + L": it is not a GIF picture, or none with a frame to show");
    CloseControl(host);
    ::DestroyWindow(host.window);
    g_host = nullptr;
    return 1;
  }
  FitWindow(host);
  ::ShowWindow(host.window, SW_SHOWNORMAL);
  ::UpdateWindow(host.window);
  TraceSizes(host);
  TraceState(host, "loaded");

  if (options.exit_after_ms > 0) {
    ::SetTimer(host.window, kExitTimer, static_cast<UINT>(options.exit_after_ms), nullptr);
  }
  // Each key is posted once the one before it is handled, so that a long list never fills the
  // thread's queue; each is handled before any timer tick, since timer messages come only when
  // the queue is empty.
  std::size_t next_key = 0;
  const auto post_next_key = [&] {
    if (next_key < options.keys.size()) {
      ::PostMessageW(host.window, WM_KEYDOWN, options.keys[next_key++], 0);
    }
  };
  post_next_key();

  // Keys are taken whichever of the program's windows has the focus, the control's included.
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (message.message == WM_KEYDOWN && OnKey(host, message.wParam)) {
      post_next_key();
      continue;
    }
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }

  CloseControl(host);
  g_host = nullptr;
  return static_cast<int>(message.wParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  Options options;
  if (!ParseOptions(&options)) return 2;
  if (FAILED(::OleInitialize(nullptr))) {
    Fail(L"cannot start OLE");
    return 1;
  }
  const int exit_code = Run(options, instance);
  ::OleUninitialize();
  return exit_code;
}
