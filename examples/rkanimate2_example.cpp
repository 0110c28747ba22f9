// A small host of the RKAnimate2 control, written against the installed headers only: it loads
// RKAnimate2.ocx from where the package installed it, creates the control from its class factory,
// connects a sink for the control's events, loads a GIF, runs a few ticks on the virtual clock and
// prints what it saw. See README.md beside this file.
//
//   rkanimate2_example [--library PATH] [--ticks N] [FILE]
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <rkanimate2/rkanimate2.h>

// The component model's names as COM spells them.
using namespace rkcom;  // NOLINT(google-build-using-namespace)

namespace {

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "rkanimate2_example: %s\n", why.c_str());
  std::exit(1);
}

// UTF-8 (as the command line gives it) to the UTF-16 of a BSTR; the caller frees it.
BSTR Bstr(std::string_view text) {
  std::u16string units;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length && i + k < text.size(); ++k) {
      code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    i += length;
    if (code >= 0x10000) {
      units += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
      units += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      units += static_cast<char16_t>(code);
    }
  }
  return SysAllocStringLen(units.data(), static_cast<UINT>(units.size()));
}

// Receives the control's events (the dispatch interface __ctlRKAnimate) and prints each one.
class EventSink final : public IDispatch {
 public:
  int received = 0;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == DIID___ctlRKAnimate) {
      *object = static_cast<IDispatch*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // The sink lives on main's stack and outlives its connection.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count) *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID, LCID, WORD, DISPPARAMS* params,
                                   VARIANT*, EXCEPINFO*, UINT*) override {
    const char* name = member == rk::com::kDispidMouseDown ? "MouseDown"
                       : member == rk::com::kDispidMouseUp ? "MouseUp"
                       : member == rk::com::kDispidMouseMove ? "MouseMove"
                       : member == rk::com::kDispidClick ? "Click"
                                                         : "unknown";
    ++received;
    std::printf("event: %s", name);
    // Arguments come last first: Button, Shift, X, Y, by reference as the event declares them.
    for (UINT i = params ? params->cArgs : 0; i-- > 0;) {
      const VARIANT& argument = params->rgvarg[i];
      const VARTYPE type = argument.vt & ~VT_BYREF;
      const bool by_reference = (argument.vt & VT_BYREF) != 0;
      if (type == VT_I2) {
        std::printf(" %d", by_reference ? *argument.piVal : argument.iVal);
      } else if (type == VT_R4) {
        std::printf(" %g", static_cast<double>(by_reference ? *argument.pfltVal : argument.fltVal));
      }
    }
    std::printf("\n");
    return S_OK;
  }
};

// FNV-1a over the canvas's pixels: equal canvases print equal checksums.
std::uint32_t Checksum(const std::vector<DWORD>& pixels) {
  std::uint32_t hash = 2166136261u;
  for (DWORD pixel : pixels) {
    for (int shift = 0; shift < 32; shift += 8) {
      hash = (hash ^ ((pixel >> shift) & 0xFF)) * 16777619u;
    }
  }
  return hash;
}

void PrintTick(IRKAnimateHosting& hosting, int tick) {
  LONG width = 0, height = 0;
  hosting.GetCanvasSize(&width, &height);
  std::vector<DWORD> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  hosting.CopyCanvas(pixels.data(), static_cast<ULONG>(pixels.size()), &width, &height);
  LONGLONG now = 0;
  LONG frames = 0, current = 0;
  hosting.GetClockMs(&now);
  hosting.GetFrames(&frames, &current);
  std::printf("tick %d: time_ms %lld, frame %d, checksum %08x\n", tick,
              static_cast<long long>(now), static_cast<int>(current),
              static_cast<unsigned>(Checksum(pixels)));
}

}  // namespace

int main(int argc, char** argv) {
  std::string library_path = RKANIMATE2_LIBRARY;
  std::string file = RKANIMATE2_SAMPLE;
  int ticks = 5;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--library" && i + 1 < argc) {
      library_path = argv[++i];
    } else if (arg == "--ticks" && i + 1 < argc) {
      ticks = std::atoi(argv[++i]);
    } else if (arg.starts_with("-")) {
      std::fprintf(stderr, "usage: rkanimate2_example [--library PATH] [--ticks N] [FILE]\n");
      return 2;
    } else {
      file = arg;
    }
  }

  // The library as a COM host loads it: its class factory makes the control.
  void* library = dlopen(library_path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) Fail("cannot load " + library_path + ": " + dlerror());
  auto* get_class_object =
      reinterpret_cast<DllGetClassObjectFunction*>(dlsym(library, "DllGetClassObject"));
  IClassFactory* factory = nullptr;
  if (!get_class_object || FAILED(get_class_object(&CLSID_ctlRKAnimate, &IID_IClassFactory,
                                                   reinterpret_cast<void**>(&factory)))) {
    Fail(library_path + " has no class factory for the control");
  }
  _ctlRKAnimate* control = nullptr;
  const HRESULT created =
      factory->CreateInstance(nullptr, IID__ctlRKAnimate, reinterpret_cast<void**>(&control));
  factory->Release();
  IRKAnimateHosting* hosting = nullptr;
  if (FAILED(created) || FAILED(control->QueryInterface(IID_IRKAnimateHosting,
                                                        reinterpret_cast<void**>(&hosting)))) {
    Fail("cannot create the control");
  }
  std::printf("library: %s\n", library_path.c_str());

  // The virtual clock must be chosen before the control is first used.
  hosting->SelectClock(RKCLOCK_VIRTUAL);

  // The events come through the control's connection point.
  EventSink sink;
  IConnectionPointContainer* container = nullptr;
  IConnectionPoint* point = nullptr;
  DWORD cookie = 0;
  if (FAILED(control->QueryInterface(IID_IConnectionPointContainer,
                                     reinterpret_cast<void**>(&container))) ||
      FAILED(container->FindConnectionPoint(DIID___ctlRKAnimate, &point)) ||
      FAILED(point->Advise(&sink, &cookie))) {
    Fail("cannot connect to the control's events");
  }
  container->Release();

  BSTR name = Bstr(file);
  control->LoadFile(name, VARIANT_FALSE, VARIANT_TRUE);
  SysFreeString(name);
  LONG frames = 0, current = 0, width = 0, height = 0;
  hosting->GetFrames(&frames, &current);
  if (frames == 0) Fail("the control found no GIF in " + file);
  hosting->GetCanvasSize(&width, &height);
  std::printf("file: %s\nframes: %d\ncanvas: %dx%d\n", file.c_str(), static_cast<int>(frames),
              static_cast<int>(width), static_cast<int>(height));

  PrintTick(*hosting, 0);
  for (int tick = 1; tick <= ticks && hosting->RunNextTick() == S_OK; ++tick) {
    PrintTick(*hosting, tick);
  }

  // A click in the middle of the canvas: the control raises MouseDown, MouseUp and Click.
  const FLOAT x = static_cast<FLOAT>(width / 2), y = static_cast<FLOAT>(height / 2);
  hosting->SendMouse(RKMOUSE_DOWN, 1, 0, x, y);
  hosting->SendMouse(RKMOUSE_UP, 1, 0, x, y);
  hosting->SendMouse(RKMOUSE_CLICK, 1, 0, x, y);
  std::printf("events: %d\n", sink.received);

  point->Unadvise(cookie);
  point->Release();
  hosting->Release();
  control->Release();
  // The library stays loaded until the process ends, as a host keeps a library it used.
  return 0;
}
