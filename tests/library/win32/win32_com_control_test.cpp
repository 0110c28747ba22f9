// RKAnimate2.ocx as a Windows host meets it: the library loaded from its file, the control made by
// its class factory and placed in a window by the platform's control hosting (atl.dll), driven
// through IDispatch, its canvas read back from its window and through IViewObject::Draw, its
// events received by a connected sink. Run under Wine.
#include <windows.h>
// The OLE and common-control headers need the platform header first.
#include <commctrl.h>
#include <gtest/gtest.h>
#include <ole2.h>
#include <olectl.h>
#include <wincodec.h>

#include <cwchar>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// The identifiers that the generated header declares are defined here. COM interfaces have
// public non-virtual destructors: objects are released, never deleted through them.
#include <initguid.h>
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#include "rk_animate2.h"
#include "tests/control/gif_builder.h"

namespace {

using rk::control::test_support::GifBuilder;

// --- the library and the host ---

struct Library {
  HMODULE module = nullptr;
  HRESULT(STDAPICALLTYPE* get_class_object)(REFCLSID, REFIID, void**) = nullptr;
  HRESULT(STDAPICALLTYPE* can_unload_now)() = nullptr;
  HRESULT(STDAPICALLTYPE* attach_control)(IUnknown*, HWND, IUnknown**) = nullptr;
};

// The control library: named by RK_CONTROL_LIBRARY, or ..\bin\RKAnimate2.ocx beside this program.
std::wstring LibraryPath() {
  wchar_t named[MAX_PATH];
  if (::GetEnvironmentVariableW(L"RK_CONTROL_LIBRARY", named, MAX_PATH) > 0) return named;
  wchar_t self[MAX_PATH];
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path = self;
  path.resize(path.rfind(L'\\'));
  path.resize(path.rfind(L'\\') + 1);
  return path + L"bin\\RKAnimate2.ocx";
}

const Library& TheLibrary() {
  static const Library library = [] {
    Library loaded;
    loaded.module = ::LoadLibraryW(LibraryPath().c_str());
    if (!loaded.module) return loaded;
    loaded.get_class_object = reinterpret_cast<decltype(loaded.get_class_object)>(
        reinterpret_cast<void*>(::GetProcAddress(loaded.module, "DllGetClassObject")));
    loaded.can_unload_now = reinterpret_cast<decltype(loaded.can_unload_now)>(
        reinterpret_cast<void*>(::GetProcAddress(loaded.module, "DllCanUnloadNow")));
    const HMODULE atl = ::LoadLibraryW(L"atl.dll");
    if (atl) {
      auto* init = reinterpret_cast<BOOL(WINAPI*)()>(
          reinterpret_cast<void*>(::GetProcAddress(atl, "AtlAxWinInit")));
      if (init) init();
      loaded.attach_control = reinterpret_cast<decltype(loaded.attach_control)>(
          reinterpret_cast<void*>(::GetProcAddress(atl, "AtlAxAttachControl")));
    }
    return loaded;
  }();
  return library;
}

template <typename Interface>
struct Ptr {
  Interface* p = nullptr;
  Ptr() = default;
  Ptr(const Ptr&) = delete;
  Ptr& operator=(const Ptr&) = delete;
  ~Ptr() { Reset(); }
  void Reset() {
    if (p) p->Release();
    p = nullptr;
  }
  Interface** Out() {
    Reset();
    return &p;
  }
  void** OutVoid() { return reinterpret_cast<void**>(Out()); }
  Interface* operator->() const { return p; }
  explicit operator bool() const { return p != nullptr; }
};

// Pumps this thread's messages until `done` or about five seconds have passed.
template <typename Done>
bool PumpUntil(Done done) {
  const ULONGLONG give_up = ::GetTickCount64() + 5000;
  MSG message;
  while (!done()) {
    if (::GetTickCount64() > give_up) return false;
    if (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    } else {
      ::Sleep(1);
    }
  }
  return true;
}

// --- pictures ---

// A 4 x 3 GIF of two frames: red all over, then a 2 x 2 blue square at 1,1 whose bottom-right
// pixel is transparent. The palette ends in black, so the frame marker follows its zero bytes.
constexpr std::uint32_t kRed = 0xFF0000, kBlue = 0x0000FF;
std::vector<std::uint8_t> TwoFrameGif() {
  return GifBuilder()
      .Screen(4, 3)
      .GlobalPalette({kRed, kBlue, 0x00FF00, 0x000000})
      .Frame({.disposal = 1,
              .delay = 2,
              .width = 4,
              .height = 3,
              .indices = std::vector<std::uint8_t>(12, 0)})
      .Frame({.disposal = 1,
              .delay = 2,
              .transparent = 3,
              .left = 1,
              .top = 1,
              .width = 2,
              .height = 2,
              .indices = {1, 1, 1, 3}})
      .Build();
}

// Rows of 'R' red, 'B' blue, 'W' white, '?' anything else, for the 0x00RRGGBB pixels of a DIB.
std::vector<std::string> Rows(const std::vector<std::uint32_t>& pixels, int width, int height) {
  std::vector<std::string> rows;
  for (int y = 0; y < height; ++y) {
    std::string row;
    for (int x = 0; x < width; ++x) {
      const std::uint32_t pixel = pixels[static_cast<std::size_t>(y * width + x)] & 0xFFFFFF;
      row += pixel == kRed ? 'R' : pixel == kBlue ? 'B' : pixel == 0xFFFFFF ? 'W' : '?';
    }
    rows.push_back(row);
  }
  return rows;
}

// Paints with `paint` into a top-down 32-bit DIB of the given size and returns its pixels.
template <typename Paint>
std::vector<std::uint32_t> Capture(int width, int height, Paint paint) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  const HBITMAP bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  const HDC dc = ::CreateCompatibleDC(nullptr);
  const HGDIOBJ previous = ::SelectObject(dc, bitmap);
  const RECT all{0, 0, width, height};
  ::FillRect(dc, &all, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
  paint(dc);
  ::GdiFlush();
  const auto* words = static_cast<const std::uint32_t*>(bits);
  std::vector<std::uint32_t> pixels(words, words + width * height);
  ::SelectObject(dc, previous);
  ::DeleteDC(dc);
  ::DeleteObject(bitmap);
  return pixels;
}

// A picture file's pixels as 0x00RRGGBB, through the platform's imaging codecs; empty when it
// cannot be read.
struct Image {
  UINT width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
};
Image ReadImage(const std::wstring& path) {
  Image image;
  Ptr<IWICImagingFactory> factory;
  Ptr<IWICBitmapDecoder> decoder;
  Ptr<IWICBitmapFrameDecode> frame;
  Ptr<IWICFormatConverter> converter;
  if (FAILED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IWICImagingFactory, factory.OutVoid())) ||
      FAILED(factory->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ,
                                                WICDecodeMetadataCacheOnDemand, decoder.Out())) ||
      FAILED(decoder->GetFrame(0, frame.Out())) ||
      FAILED(factory->CreateFormatConverter(converter.Out())) ||
      FAILED(converter->Initialize(frame.p, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone,
                                   nullptr, 0, WICBitmapPaletteTypeCustom)) ||
      FAILED(converter->GetSize(&image.width, &image.height))) {
    return {};
  }
  image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
  if (FAILED(converter->CopyPixels(nullptr, image.width * 4,
                                   static_cast<UINT>(image.pixels.size() * 4),
                                   reinterpret_cast<BYTE*>(image.pixels.data())))) {
    return {};
  }
  for (std::uint32_t& pixel : image.pixels) pixel &= 0xFFFFFF;
  return image;
}

// --- events ---

struct Event {
  DISPID id;
  short button, shift;
  float x, y;
  bool operator==(const Event&) const = default;
};

void PrintTo(const Event& e, std::ostream* out) {
  *out << "{" << e.id << ", " << e.button << ", " << e.shift << ", " << e.x << ", " << e.y << "}";
}

// A sink for __ctlRKAnimate that records what arrives; it can disconnect itself on an event.
class Sink final : public IDispatch {
 public:
  std::vector<Event> events;
  IConnectionPoint* point = nullptr;
  DWORD cookie = 0;
  bool disconnect_on_event = false;
  IOleInPlaceObject* deactivate_on_event = nullptr;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    *object = nullptr;
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == DIID___ctlRKAnimate) {
      *object = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
  ULONG STDMETHODCALLTYPE Release() override { return --references; }  // lives on the stack
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*,
                                   EXCEPINFO*, UINT*) override {
    Event event{id, 0, 0, 0, 0};
    if (params->cArgs == 4) {  // Button, Shift, X, Y by reference, last first
      const VARIANT* a = params->rgvarg;
      if (a[3].vt != (VT_BYREF | VT_I2) || a[2].vt != (VT_BYREF | VT_I2) ||
          a[1].vt != (VT_BYREF | VT_R4) || a[0].vt != (VT_BYREF | VT_R4)) {
        return DISP_E_TYPEMISMATCH;
      }
      event = {id, *a[3].piVal, *a[2].piVal, *a[1].pfltVal, *a[0].pfltVal};
    }
    events.push_back(event);
    if (disconnect_on_event && point) point->Unadvise(cookie);
    if (deactivate_on_event) deactivate_on_event->InPlaceDeactivate();
    return S_OK;
  }
  ULONG references = 1;
};

// --- the fixture: one control placed in a host window ---

class Win32ComControlTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { ::OleInitialize(nullptr); }

  void SetUp() override {
    const Library& library = TheLibrary();
    ASSERT_NE(library.module, nullptr) << "cannot load the control library";
    ASSERT_NE(library.attach_control, nullptr) << "no AtlAxAttachControl in atl.dll";
    ASSERT_EQ(library.get_class_object(CLSID_ctlRKAnimate, IID_IClassFactory, factory.OutVoid()),
              S_OK);
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, control.OutVoid()), S_OK);
    host = ::CreateWindowExW(0, L"Static", L"host", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0,
                             200, 150, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(host, nullptr);
    ASSERT_EQ(library.attach_control(control.p, host, container.Out()), S_OK);
    Ptr<IOleWindow> window;
    ASSERT_EQ(control->QueryInterface(IID_IOleWindow, window.OutVoid()), S_OK);
    ASSERT_EQ(window->GetWindow(&control_window), S_OK);
    ASSERT_NE(control_window, nullptr);

    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    gif_path = std::wstring(temp) + L"rk_win32_com_control_test.gif";
    const std::vector<std::uint8_t> gif = TwoFrameGif();
    const HANDLE file = ::CreateFileW(gif_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ::WriteFile(file, gif.data(), static_cast<DWORD>(gif.size()), &written, nullptr);
    ::CloseHandle(file);
  }

  void TearDown() override {
    if (control) {
      Ptr<IOleObject> ole;
      if (control->QueryInterface(IID_IOleObject, ole.OutVoid()) == S_OK) {
        ole->Close(OLECLOSE_NOSAVE);
        ole->SetClientSite(nullptr);
      }
    }
    container.Reset();
    control.Reset();
    factory.Reset();
    if (host) ::DestroyWindow(host);
    ::DeleteFileW(gif_path.c_str());
  }

  // Calls a member by name through IDispatch; arguments in parameter order.
  HRESULT Call(const wchar_t* name, WORD flags, std::vector<VARIANT> arguments,
               VARIANT* result = nullptr, EXCEPINFO* exception = nullptr) {
    DISPID id = 0;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    if (const HRESULT hr = control->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
        FAILED(hr)) {
      return hr;
    }
    std::vector<VARIANT> reversed(arguments.rbegin(), arguments.rend());
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    if (flags == DISPATCH_PROPERTYPUT) {
      params.rgdispidNamedArgs = &put;
      params.cNamedArgs = 1;
    }
    EXCEPINFO ignored{};
    const HRESULT hr = control->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result,
                                       exception ? exception : &ignored, nullptr);
    if (!exception) {
      ::SysFreeString(ignored.bstrSource);
      ::SysFreeString(ignored.bstrDescription);
    }
    return hr;
  }

  HRESULT LoadGif(bool do_not_start) {
    return Call(L"LoadFile", DISPATCH_METHOD, {Text(gif_path), Bool(do_not_start)});
  }

  static VARIANT Text(const std::wstring& text) {
    VARIANT v;
    v.vt = VT_BSTR;
    v.bstrVal = ::SysAllocString(text.c_str());  // a few bytes per call, for the test's life
    return v;
  }
  static VARIANT Bool(bool value) {
    VARIANT v;
    v.vt = VT_BOOL;
    v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
  }
  static VARIANT Long(LONG value) {
    VARIANT v;
    v.vt = VT_I4;
    v.lVal = value;
    return v;
  }

  bool BoolResult(const wchar_t* name, WORD flags) {
    VARIANT result;
    ::VariantInit(&result);
    EXPECT_EQ(Call(name, flags, {}, &result), S_OK) << name;
    EXPECT_EQ(result.vt, VT_BOOL) << name;
    return result.boolVal != VARIANT_FALSE;
  }

  // The canvas's top-left 4 x 3 pixels as the control's window paints them for a print.
  std::vector<std::string> WindowRows() {
    return Rows(Capture(4, 3,
                        [&](HDC dc) {
                          ::SendMessageW(control_window, WM_PRINTCLIENT,
                                         reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
                        }),
                4, 3);
  }

  // The same through IViewObject::Draw into a 4 x 3 rectangle.
  std::vector<std::string> ViewRows() {
    Ptr<IViewObject> view;
    EXPECT_EQ(control->QueryInterface(IID_IViewObject, view.OutVoid()), S_OK);
    return Rows(Capture(4, 3,
                        [&](HDC dc) {
                          const RECTL bounds{0, 0, 4, 3};
                          EXPECT_EQ(view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, dc,
                                               &bounds, nullptr, nullptr, 0),
                                    S_OK);
                        }),
                4, 3);
  }

  SIZE ControlWindowSize() {
    RECT client{};
    ::GetClientRect(control_window, &client);
    return {client.right, client.bottom};
  }

  Ptr<IClassFactory> factory;
  Ptr<IDispatch> control;
  Ptr<IUnknown> container;
  HWND host = nullptr;
  HWND control_window = nullptr;
  std::wstring gif_path;
};

const std::vector<std::string> kFirstFrame = {"RRRR", "RRRR", "RRRR"};
const std::vector<std::string> kSecondFrame = {"RRRR", "RBBR", "RBRR"};

TEST_F(Win32ComControlTest, FramesReachTheWindowAndTheViewStepByStep) {
  EXPECT_EQ(WindowRows(), (std::vector<std::string>{"WWWW", "WWWW", "WWWW"}));  // a new canvas
  ASSERT_EQ(LoadGif(true), S_OK);
  EXPECT_FALSE(BoolResult(L"TimerStatus", DISPATCH_PROPERTYGET));
  // The control took the picture's size, and its window with it.
  const SIZE size = ControlWindowSize();
  EXPECT_EQ(size.cx, 4);
  EXPECT_EQ(size.cy, 3);
  EXPECT_EQ(WindowRows(), kFirstFrame);
  EXPECT_EQ(ViewRows(), kFirstFrame);

  ASSERT_EQ(Call(L"NextFrame", DISPATCH_METHOD, {}), S_OK);
  EXPECT_EQ(WindowRows(), kSecondFrame);
  EXPECT_EQ(ViewRows(), kSecondFrame);
  EXPECT_TRUE(BoolResult(L"IsAnimDone", DISPATCH_METHOD));

  VARIANT name;
  ::VariantInit(&name);
  ASSERT_EQ(Call(L"Filename", DISPATCH_PROPERTYGET, {}, &name), S_OK);
  ASSERT_EQ(name.vt, VT_BSTR);
  EXPECT_EQ(std::wstring(name.bstrVal), gif_path);
  ::VariantClear(&name);
}

// The Linux control's canvas after each tick of the same GIF (rkplay's dumps, named by
// RK_REFERENCE_FRAMES; tick-0001.png is the first frame) against this control's window: a load
// that does not start draws the first frame, and each NextFrame runs one tick.
TEST_F(Win32ComControlTest, FramesMatchTheLinuxControlTickByTick) {
  wchar_t folder[MAX_PATH], gif[MAX_PATH];
  if (::GetEnvironmentVariableW(L"RK_REFERENCE_FRAMES", folder, MAX_PATH) == 0 ||
      ::GetEnvironmentVariableW(L"RK_REFERENCE_GIF", gif, MAX_PATH) == 0) {
    GTEST_SKIP() << "RK_REFERENCE_FRAMES and RK_REFERENCE_GIF name the Linux control's frames";
  }
  ASSERT_EQ(Call(L"LoadFile", DISPATCH_METHOD, {Text(gif), Bool(true)}), S_OK);
  int compared = 0;
  for (int tick = 1;; ++tick) {
    wchar_t name[32];
    std::swprintf(name, 32, L"\\tick-%04d.png", tick);
    const Image want = ReadImage(std::wstring(folder) + name);
    if (want.pixels.empty()) break;
    if (tick > 1) {
      ASSERT_EQ(Call(L"NextFrame", DISPATCH_METHOD, {}), S_OK);
    }
    const SIZE size = ControlWindowSize();
    ASSERT_EQ(size.cx, static_cast<LONG>(want.width)) << "tick " << tick;
    ASSERT_EQ(size.cy, static_cast<LONG>(want.height)) << "tick " << tick;
    std::vector<std::uint32_t> have = Capture(size.cx, size.cy, [&](HDC dc) {
      ::SendMessageW(control_window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    });
    for (std::uint32_t& pixel : have) pixel &= 0xFFFFFF;
    std::size_t differing = 0;
    for (std::size_t i = 0; i < have.size(); ++i) differing += have[i] != want.pixels[i];
    EXPECT_EQ(differing, 0u) << "tick " << tick;
    ++compared;
  }
  EXPECT_GE(compared, 2) << "no reference frames were read";
}

TEST_F(Win32ComControlTest, TheTimerPlaysThroughTheMessageLoop) {
  ASSERT_EQ(LoadGif(false), S_OK);  // flgLoop left out: it loops
  EXPECT_TRUE(BoolResult(L"TimerStatus", DISPATCH_PROPERTYGET));
  ASSERT_TRUE(PumpUntil([&] { return BoolResult(L"IsAnimDone", DISPATCH_METHOD); }));
  // The tick that reached the last frame drew it.
  EXPECT_EQ(WindowRows(), kSecondFrame);
  ASSERT_EQ(Call(L"StopAnimate", DISPATCH_METHOD, {Bool(false), Bool(true)}), S_OK);
  EXPECT_FALSE(BoolResult(L"TimerStatus", DISPATCH_PROPERTYGET));
}

TEST_F(Win32ComControlTest, FailingMembersReturnTheirErrors) {
  struct Case {
    const wchar_t* name;
    WORD flags;
    VARIANT argument;
  };
  const Case cases[] = {
      {L"LoadBackImage", DISPATCH_METHOD, Text(L"C:\\no such folder\\back.bmp")},
      {L"BackColor", DISPATCH_PROPERTYPUT, Long(0x12345678)},
  };
  for (const Case& c : cases) {
    EXCEPINFO exception{};
    EXPECT_EQ(Call(c.name, c.flags, {c.argument}, nullptr, &exception), DISP_E_EXCEPTION) << c.name;
    EXPECT_EQ(exception.scode, E_FAIL) << c.name;
    ::SysFreeString(exception.bstrSource);
    ::SysFreeString(exception.bstrDescription);
  }
  // A colour the canvas takes: the window shows it at once.
  EXPECT_EQ(Call(L"BackColor", DISPATCH_PROPERTYPUT, {Long(0x0000FF)}), S_OK);
  EXPECT_EQ(WindowRows(), (std::vector<std::string>{"RRRR", "RRRR", "RRRR"}));
  EXPECT_EQ(Call(L"NoSuchMember", DISPATCH_METHOD, {}), DISP_E_UNKNOWNNAME);

  // The control lives in the apartment that made it: another thread is refused.
  HRESULT elsewhere = S_OK;
  std::thread([&] {
    Ptr<IOleObject> ole;
    DISPPARAMS none{};
    elsewhere =
        control->Invoke(0x60030064, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr);
    EXPECT_EQ(control->QueryInterface(IID_IOleObject, ole.OutVoid()), S_OK);
    SIZEL size{};
    EXPECT_EQ(ole->GetExtent(DVASPECT_CONTENT, &size), RPC_E_WRONG_THREAD);
  }).join();
  EXPECT_EQ(elsewhere, RPC_E_WRONG_THREAD);
}

// Compiled hosts call the dual interface's own table and read a failure's text from the thread's
// error object, which says what Invoke's EXCEPINFO says for the same failure; a member that
// succeeds clears it.
TEST_F(Win32ComControlTest, FailingTableCallsSetTheErrorObjectThatInvokeDescribes) {
  Ptr<_ctlRKAnimate> dual;
  ASSERT_EQ(control->QueryInterface(IID__ctlRKAnimate, dual.OutVoid()), S_OK);
  Ptr<ISupportErrorInfo> support;
  ASSERT_EQ(control->QueryInterface(IID_ISupportErrorInfo, support.OutVoid()), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID__ctlRKAnimate), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IOleObject), S_FALSE);

  const VARIANT missing = Text(L"C:\\no such folder\\back.bmp");
  struct Case {
    const wchar_t* name;
    WORD flags;
    std::vector<VARIANT> arguments;
    std::function<HRESULT()> table_call;
    std::function<void()> prepare = [] {};
  };
  const Case cases[] = {
      {L"LoadBackImage", DISPATCH_METHOD, {missing},
       [&] { return dual->LoadBackImage(missing.bstrVal); }},
      {L"BackColor", DISPATCH_PROPERTYPUT, {Long(0x12345678)},
       [&] { return dual->put_BackColor(0x12345678); }},
      // Past the last frame of a picture that does not loop, no frame slot is left to draw.
      {L"CopyTransImage", DISPATCH_METHOD, {}, [&] { return dual->CopyTransImage(); },
       [&] {
         ASSERT_EQ(Call(L"LoadFile", DISPATCH_METHOD, {Text(gif_path), Bool(true), Bool(false)}),
                   S_OK);
         ASSERT_EQ(Call(L"NextFrame", DISPATCH_METHOD, {}), S_OK);  // the last frame
         ASSERT_EQ(Call(L"NextFrame", DISPATCH_METHOD, {}), S_OK);  // past it
       }},
  };
  for (const Case& c : cases) {
    c.prepare();
    EXCEPINFO exception{};
    ASSERT_EQ(Call(c.name, c.flags, c.arguments, nullptr, &exception), DISP_E_EXCEPTION) << c.name;
    ASSERT_NE(exception.bstrDescription, nullptr) << c.name;

    ::SetErrorInfo(0, nullptr);
    EXPECT_EQ(c.table_call(), exception.scode) << c.name;
    Ptr<IErrorInfo> error;
    ASSERT_EQ(::GetErrorInfo(0, error.Out()), S_OK) << c.name;
    BSTR description = nullptr, source = nullptr;
    GUID guid{};
    ASSERT_EQ(error->GetDescription(&description), S_OK);
    ASSERT_EQ(error->GetSource(&source), S_OK);
    ASSERT_EQ(error->GetGUID(&guid), S_OK);
    EXPECT_EQ(std::wstring(description), std::wstring(exception.bstrDescription)) << c.name;
    EXPECT_EQ(std::wstring(source), std::wstring(L"RKAnimate2.ctlRKAnimate")) << c.name;
    EXPECT_EQ(std::wstring(source), std::wstring(exception.bstrSource)) << c.name;
    EXPECT_TRUE(::IsEqualGUID(guid, IID__ctlRKAnimate)) << c.name;
    ::SysFreeString(description);
    ::SysFreeString(source);
    ::SysFreeString(exception.bstrSource);
    ::SysFreeString(exception.bstrDescription);

    // Failed again, then a member that succeeds: nothing is left to read.
    c.table_call();
    VARIANT_BOOL timer = VARIANT_TRUE;
    EXPECT_EQ(dual->get_TimerStatus(&timer), S_OK);
    EXPECT_EQ(::GetErrorInfo(0, error.Out()), S_FALSE) << c.name;
  }
}

TEST_F(Win32ComControlTest, MouseMessagesArriveAsTheFourEvents) {
  Ptr<IConnectionPointContainer> points;
  ASSERT_EQ(control->QueryInterface(IID_IConnectionPointContainer, points.OutVoid()), S_OK);
  Ptr<IConnectionPoint> point;
  ASSERT_EQ(points->FindConnectionPoint(DIID___ctlRKAnimate, point.Out()), S_OK);
  Sink sink;
  ASSERT_EQ(point->Advise(&sink, &sink.cookie), S_OK);

  const auto send = [&](UINT message, WPARAM keys, int x, int y) {
    ::SendMessageW(control_window, message, keys, MAKELPARAM(x, y));
  };
  send(WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, 2, 1);
  send(WM_MOUSEMOVE, MK_LBUTTON | MK_RBUTTON, 3, 2);
  send(WM_LBUTTONUP, MK_CONTROL, 3, 2);
  send(WM_RBUTTONDOWN, MK_RBUTTON | MK_CONTROL, 1, 1);
  send(WM_RBUTTONUP, 0, 1, 1);
  send(WM_MBUTTONDOWN, MK_MBUTTON, 0, 0);
  send(WM_MBUTTONUP, 0, 0, 0);
  const std::vector<Event> want = {
      {3, 1, 1, 2, 1}, {4, 3, 0, 3, 2}, {1, 1, 2, 3, 2}, {2, 0, 0, 0, 0},  // left: and a click
      {3, 2, 2, 1, 1}, {1, 2, 0, 1, 1},                                    // right: no click
      {3, 4, 0, 0, 0}, {1, 4, 0, 0, 0},
  };
  EXPECT_EQ(sink.events, want);

  // Frozen events are dropped; a sink that disconnects inside its handler hears nothing more.
  Ptr<IOleControl> ole_control;
  ASSERT_EQ(control->QueryInterface(IID_IOleControl, ole_control.OutVoid()), S_OK);
  sink.events.clear();
  ole_control->FreezeEvents(TRUE);
  send(WM_MOUSEMOVE, 0, 1, 1);
  ole_control->FreezeEvents(FALSE);
  EXPECT_TRUE(sink.events.empty());
  sink.point = point.p;
  sink.disconnect_on_event = true;
  send(WM_LBUTTONDOWN, MK_LBUTTON, 1, 1);
  send(WM_LBUTTONUP, 0, 1, 1);
  EXPECT_EQ(sink.events, (std::vector<Event>{{3, 1, 0, 1, 1}}));
  EXPECT_EQ(point->Unadvise(sink.cookie), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(sink.references, 1u);
}

struct ToolTipSearch {
  HWND owner, tooltip;
};

BOOL CALLBACK FindToolTip(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<ToolTipSearch*>(data);
  wchar_t name[64];
  ::GetClassNameW(window, name, 64);
  if (std::wstring(name) == TOOLTIPS_CLASSW && ::GetWindow(window, GW_OWNER) == search->owner) {
    search->tooltip = window;
    return FALSE;
  }
  return TRUE;
}

TEST_F(Win32ComControlTest, HandPointerAndTooltipOverTheCanvas) {
  ASSERT_TRUE(::SendMessageW(control_window, WM_SETCURSOR, reinterpret_cast<WPARAM>(control_window),
                             MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)));
  ICONINFO cursor{};
  ASSERT_TRUE(::GetIconInfo(::GetCursor(), &cursor));
  EXPECT_FALSE(cursor.fIcon);
  EXPECT_EQ(cursor.xHotspot, 12u);
  EXPECT_EQ(cursor.yHotspot, 9u);
  if (cursor.hbmMask) ::DeleteObject(cursor.hbmMask);
  if (cursor.hbmColor) ::DeleteObject(cursor.hbmColor);

  // The tooltip control (owned, as popups are, by the top-level window), with one tool while
  // the text is not empty.
  ToolTipSearch search{::GetAncestor(control_window, GA_ROOT), nullptr};
  ::EnumThreadWindows(::GetCurrentThreadId(), &FindToolTip, reinterpret_cast<LPARAM>(&search));
  ASSERT_NE(search.tooltip, nullptr);
  const auto tools = [&] { return ::SendMessageW(search.tooltip, TTM_GETTOOLCOUNT, 0, 0); };
  EXPECT_EQ(tools(), 0);
  EXPECT_EQ(Call(L"ToolTipText", DISPATCH_PROPERTYPUT, {Text(L"Play")}), S_OK);
  EXPECT_EQ(tools(), 1);
  EXPECT_EQ(Call(L"ToolTipText", DISPATCH_PROPERTYPUT, {Text(L"")}), S_OK);
  EXPECT_EQ(tools(), 0);
}

TEST_F(Win32ComControlTest, ClosedControlAnswersAndCanBePlacedAgain) {
  Ptr<IOleObject> ole;
  ASSERT_EQ(control->QueryInterface(IID_IOleObject, ole.OutVoid()), S_OK);
  Ptr<IOleInPlaceObject> in_place;
  ASSERT_EQ(control->QueryInterface(IID_IOleInPlaceObject, in_place.OutVoid()), S_OK);

  // A handler that takes the control out of its window in the middle of a press.
  Ptr<IConnectionPointContainer> points;
  ASSERT_EQ(control->QueryInterface(IID_IConnectionPointContainer, points.OutVoid()), S_OK);
  Ptr<IConnectionPoint> point;
  ASSERT_EQ(points->FindConnectionPoint(DIID___ctlRKAnimate, point.Out()), S_OK);
  Sink sink;
  sink.deactivate_on_event = in_place.p;
  ASSERT_EQ(point->Advise(&sink, &sink.cookie), S_OK);
  ::SendMessageW(control_window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(1, 1));
  EXPECT_FALSE(::IsWindow(control_window));
  EXPECT_EQ(sink.events.size(), 1u);
  sink.deactivate_on_event = nullptr;
  EXPECT_EQ(point->Unadvise(sink.cookie), S_OK);

  HWND window = nullptr;
  EXPECT_EQ(in_place->GetWindow(&window), E_FAIL);
  EXPECT_EQ(ole->Close(OLECLOSE_NOSAVE), S_OK);
  EXPECT_EQ(ole->Close(OLECLOSE_NOSAVE), S_OK);
  ASSERT_EQ(LoadGif(true), S_OK);  // members work without a window
  EXPECT_EQ(ViewRows(), kFirstFrame);

  // Placed again by its site: a new window shows the canvas as it is.
  Ptr<IOleClientSite> site;
  ASSERT_EQ(ole->GetClientSite(site.Out()), S_OK);
  ASSERT_TRUE(site);
  RECT place{0, 0, 4, 3};
  ASSERT_EQ(ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site.p, 0, host, &place), S_OK);
  ASSERT_EQ(in_place->GetWindow(&control_window), S_OK);
  EXPECT_EQ(WindowRows(), kFirstFrame);
  EXPECT_EQ(ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, nullptr, nullptr), S_OK);
  EXPECT_EQ(ole->DoVerb(OLEIVERB_OPEN, nullptr, site.p, 0, host, &place), E_NOTIMPL);
  EXPECT_EQ(sink.references, 1u);
}

TEST_F(Win32ComControlTest, HostsSizeTheControlInHimetricOrInPixels) {
  Ptr<IOleObject> ole;
  ASSERT_EQ(control->QueryInterface(IID_IOleObject, ole.OutVoid()), S_OK);
  Ptr<IViewObject2> view;
  ASSERT_EQ(control->QueryInterface(IID_IViewObject2, view.OutVoid()), S_OK);
  Ptr<IOleInPlaceObject> in_place;
  ASSERT_EQ(control->QueryInterface(IID_IOleInPlaceObject, in_place.OutVoid()), S_OK);
  // Twips per pixel from the screen's resolution (15 at 96 dots per inch); 2540 himetric an inch.
  const HDC screen = ::GetDC(nullptr);
  const int twips_per_pixel = 1440 / ::GetDeviceCaps(screen, LOGPIXELSX);
  ::ReleaseDC(nullptr, screen);

  SIZEL inch_by_half{2540, 1270};
  ASSERT_EQ(ole->SetExtent(DVASPECT_CONTENT, &inch_by_half), S_OK);
  SIZEL size{};
  EXPECT_EQ(ole->GetExtent(DVASPECT_CONTENT, &size), S_OK);
  EXPECT_EQ(size.cx, 2540);
  EXPECT_EQ(size.cy, 1270);
  EXPECT_EQ(ControlWindowSize().cx, 1440 / twips_per_pixel);
  EXPECT_EQ(ControlWindowSize().cy, 720 / twips_per_pixel);

  const RECT place{5, 6, 35, 26};
  ASSERT_EQ(in_place->SetObjectRects(&place, &place), S_OK);
  EXPECT_EQ(ControlWindowSize().cx, 30);
  EXPECT_EQ(ControlWindowSize().cy, 20);
  EXPECT_EQ(view->GetExtent(DVASPECT_CONTENT, -1, nullptr, &size), S_OK);
  EXPECT_EQ(size.cx, MulDiv(30 * twips_per_pixel, 2540, 1440));  // 794 at 96 dots per inch
  EXPECT_EQ(size.cy, MulDiv(20 * twips_per_pixel, 2540, 1440));

  SIZEL negative{-1, 10};
  EXPECT_EQ(ole->SetExtent(DVASPECT_CONTENT, &negative), E_INVALIDARG);
  EXPECT_EQ(ole->SetExtent(DVASPECT_ICON, &inch_by_half), DV_E_DVASPECT);
  EXPECT_EQ(ole->SetExtent(DVASPECT_CONTENT, nullptr), E_POINTER);
  const RECT inverted{10, 10, 5, 5};
  EXPECT_EQ(in_place->SetObjectRects(&inverted, nullptr), E_INVALIDARG);
  EXPECT_EQ(ControlWindowSize().cx, 30);
}

TEST_F(Win32ComControlTest, TypeInformationComesFromTheEmbeddedLibrary) {
  Ptr<ITypeInfo> info;
  ASSERT_EQ(control->GetTypeInfo(0, LOCALE_USER_DEFAULT, info.Out()), S_OK);
  BSTR name = nullptr;
  ASSERT_EQ(info->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(std::wstring(name), L"_ctlRKAnimate");
  ::SysFreeString(name);

  Ptr<IProvideClassInfo2> class_info;
  ASSERT_EQ(control->QueryInterface(IID_IProvideClassInfo2, class_info.OutVoid()), S_OK);
  GUID events{};
  EXPECT_EQ(class_info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &events), S_OK);
  EXPECT_TRUE(IsEqualGUID(events, DIID___ctlRKAnimate));
  ASSERT_EQ(class_info->GetClassInfo(info.Out()), S_OK);
  ASSERT_EQ(info->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(std::wstring(name), L"ctlRKAnimate");
  ::SysFreeString(name);

  // Saved forms hold nothing, and loading one changes nothing.
  Ptr<IPersistStreamInit> stream;
  ASSERT_EQ(control->QueryInterface(IID_IPersistStreamInit, stream.OutVoid()), S_OK);
  EXPECT_EQ(stream->InitNew(), S_OK);
  EXPECT_EQ(stream->IsDirty(), S_FALSE);
  EXPECT_EQ(stream->Load(nullptr), E_POINTER);
  Ptr<IOleObject> ole;
  ASSERT_EQ(control->QueryInterface(IID_IOleObject, ole.OutVoid()), S_OK);
  DWORD status = 0;
  EXPECT_EQ(ole->GetMiscStatus(DVASPECT_CONTENT, &status), S_OK);
  EXPECT_EQ(status, 0x20191u);
}

TEST(Win32ComLibraryTest, CanUnloadOnlyWithoutObjectsAndLocks) {
  ::OleInitialize(nullptr);
  const Library& library = TheLibrary();
  ASSERT_NE(library.module, nullptr);
  EXPECT_EQ(library.can_unload_now(), S_OK);
  Ptr<IClassFactory> factory;
  EXPECT_EQ(library.get_class_object(IID_IDispatch, IID_IClassFactory, factory.OutVoid()),
            CLASS_E_CLASSNOTAVAILABLE);
  ASSERT_EQ(library.get_class_object(CLSID_ctlRKAnimate, IID_IClassFactory, factory.OutVoid()),
            S_OK);
  EXPECT_EQ(library.can_unload_now(), S_FALSE);
  Ptr<IUnknown> control;
  Ptr<IUnknown> outer_made;
  EXPECT_EQ(factory->CreateInstance(factory.p, IID_IUnknown, outer_made.OutVoid()),
            CLASS_E_NOAGGREGATION);
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, control.OutVoid()), S_OK);
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  factory.Reset();
  EXPECT_EQ(library.can_unload_now(), S_FALSE);  // the control and the lock
  control.Reset();
  EXPECT_EQ(library.can_unload_now(), S_FALSE);  // the lock
  ASSERT_EQ(library.get_class_object(CLSID_ctlRKAnimate, IID_IClassFactory, factory.OutVoid()),
            S_OK);
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  factory.Reset();
  EXPECT_EQ(library.can_unload_now(), S_OK);
}

}  // namespace
