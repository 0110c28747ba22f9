// What the COM surface costs a call: TimerStatus and NextFrame called on the C++ class directly,
// through the control's function table, and through IDispatch::Invoke, the last two on a control
// that RKAnimate2.ocx makes.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "control/ctl_rk_animate.h"
#include "library/posix/posix_com_rkanimate2.h"
#include "control/posix/posix_control_platform.h"
#include "tests/control/gif_builder.h"

// The component model's names as COM spells them.
using namespace rkcom;  // NOLINT(google-build-using-namespace)

namespace {

using rk::control::test_support::GifBuilder;
using rk::control::test_support::GifFrame;

// Four 64 x 64 frames with transparency, so NextFrame does the compositor's whole work.
const std::string& GifPath() {
  static const std::string path = [] {
    GifBuilder builder;
    builder.Screen(64, 64).GlobalPalette({0x000000, 0xFF0000, 0x00FF00, 0x0000FF});
    for (int frame = 0; frame < 4; ++frame) {
      GifFrame f{.delay = 10, .transparent = 0, .width = 64, .height = 64};
      for (int i = 0; i < 64 * 64; ++i) f.indices.push_back((i + frame) % 4);
      builder.Frame(f);
    }
    const std::vector<std::uint8_t> gif = builder.Build();
    std::string name =
        (std::filesystem::temp_directory_path() / "rk-com-dispatch-bench.gif").string();
    std::ofstream(name, std::ios::binary)
        .write(reinterpret_cast<const char*>(gif.data()), static_cast<std::streamsize>(gif.size()));
    return name;
  }();
  return path;
}

BSTR Bstr(const std::string& ascii) {
  const std::u16string units(ascii.begin(), ascii.end());
  return SysAllocStringLen(units.data(), static_cast<UINT>(units.size()));
}

// A control from the library, loaded with the GIF and stopped, on a virtual clock.
class ComControl {
 public:
  ComControl() {
    library_ = ::dlopen(RKANIMATE2_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!library_) return;
    auto* get =
        reinterpret_cast<DllGetClassObjectFunction*>(::dlsym(library_, "DllGetClassObject"));
    IClassFactory* factory = nullptr;
    if (!get || get(&CLSID_ctlRKAnimate, &IID_IClassFactory, reinterpret_cast<void**>(&factory)))
      return;
    factory->CreateInstance(nullptr, IID__ctlRKAnimate, reinterpret_cast<void**>(&control_));
    factory->Release();
    if (!control_) return;
    IRKAnimateHosting* hosting = nullptr;
    control_->QueryInterface(IID_IRKAnimateHosting, reinterpret_cast<void**>(&hosting));
    if (hosting) {
      hosting->SelectClock(RKCLOCK_VIRTUAL);
      hosting->Release();
    }
    BSTR path = Bstr(GifPath());
    control_->LoadFile(path, VARIANT_TRUE, VARIANT_TRUE);
    SysFreeString(path);
  }
  ~ComControl() {
    if (control_) control_->Release();
    // The library stays loaded: the process ends right after.
  }
  _ctlRKAnimate* get() const { return control_; }

 private:
  void* library_ = nullptr;
  _ctlRKAnimate* control_ = nullptr;
};

ComControl& Com() {
  static ComControl control;
  return control;
}

struct DirectControl {
  DirectControl()
      : host(rk::control::PosixControlPlatform::Time::kVirtual), control(host.platform()) {
    control.LoadFile(GifPath(), rk::control::kVbTrue, rk::control::kVbTrue);
  }
  rk::control::PosixControlPlatform host;
  rk::control::ctlRKAnimate control;
};

HRESULT InvokeMember(IDispatch* control, DISPID id, WORD flags, VARIANT* result) {
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  return control->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &none, result, nullptr, nullptr);
}

void BM_TimerStatus_Direct(benchmark::State& state) {
  DirectControl direct;
  for (auto _ : state) benchmark::DoNotOptimize(direct.control.TimerStatus());
}

void BM_TimerStatus_FunctionTable(benchmark::State& state) {
  _ctlRKAnimate* control = Com().get();
  if (!control) return state.SkipWithError("RKAnimate2.ocx did not load");
  VARIANT_BOOL value = 0;
  for (auto _ : state) {
    control->get_TimerStatus(&value);
    benchmark::DoNotOptimize(value);
  }
}

void BM_TimerStatus_Invoke(benchmark::State& state) {
  _ctlRKAnimate* control = Com().get();
  if (!control) return state.SkipWithError("RKAnimate2.ocx did not load");
  VARIANT result;
  VariantInit(&result);
  for (auto _ : state) {
    InvokeMember(control, rk::com::kDispidTimerStatus, DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                 &result);
    benchmark::DoNotOptimize(result.boolVal);
  }
}

void BM_NextFrame_Direct(benchmark::State& state) {
  DirectControl direct;
  for (auto _ : state) direct.control.NextFrame();
}

void BM_NextFrame_FunctionTable(benchmark::State& state) {
  _ctlRKAnimate* control = Com().get();
  if (!control) return state.SkipWithError("RKAnimate2.ocx did not load");
  for (auto _ : state) control->NextFrame();
}

void BM_NextFrame_Invoke(benchmark::State& state) {
  _ctlRKAnimate* control = Com().get();
  if (!control) return state.SkipWithError("RKAnimate2.ocx did not load");
  for (auto _ : state) InvokeMember(control, rk::com::kDispidNextFrame, DISPATCH_METHOD, nullptr);
}

BENCHMARK(BM_TimerStatus_Direct);
BENCHMARK(BM_TimerStatus_FunctionTable);
BENCHMARK(BM_TimerStatus_Invoke);
BENCHMARK(BM_NextFrame_Direct);
BENCHMARK(BM_NextFrame_FunctionTable);
BENCHMARK(BM_NextFrame_Invoke);

}  // namespace

BENCHMARK_MAIN();
