#include "control/win32/win32_timer.h"

#include <windows.h>

#include "control/win32/win32_module.h"

namespace rk::control {
namespace {

constexpr wchar_t kWindowClass[] = L"RKAnimate2TimerWindow";

}  // namespace

class Win32TimerFactory::Win32Timer final : public Timer {
 public:
  Win32Timer(Win32TimerFactory& factory, std::uintptr_t id) : factory_(&factory), id_(id) {}
  ~Win32Timer() override {
    if (factory_ == nullptr) return;
    Stop();
    factory_->timers_.erase(id_);
  }

  bool Enabled() const override { return enabled_; }
  void SetEnabled(bool enabled) override {
    enabled_ = enabled;
    enabled ? Start() : Stop();
  }
  std::int32_t Interval() const override { return interval_; }
  bool SetInterval(std::int32_t milliseconds) override {
    if (milliseconds < kMinTimerInterval || milliseconds > kMaxTimerInterval) return false;
    interval_ = milliseconds;
    if (enabled_) Start();
    return true;
  }

  void Tick() {
    if (enabled_ && tick) tick();
  }
  void Orphan() { factory_ = nullptr; }

 private:
  void Start() {
    if (factory_ != nullptr && factory_->window_ != nullptr) {
      ::SetTimer(static_cast<HWND>(factory_->window_), id_, static_cast<UINT>(interval_), nullptr);
    }
  }
  void Stop() {
    if (factory_ != nullptr && factory_->window_ != nullptr) {
      ::KillTimer(static_cast<HWND>(factory_->window_), id_);
    }
  }

  Win32TimerFactory* factory_;
  std::uintptr_t id_;
  bool enabled_ = false;
  std::int32_t interval_ = 10;
};

Win32TimerFactory::Win32TimerFactory() {
  const HINSTANCE module = ThisModule();
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = reinterpret_cast<WNDPROC>(&WindowProcedure);
  window_class.hInstance = module;
  window_class.lpszClassName = kWindowClass;
  ::RegisterClassExW(&window_class);  // already registered by an earlier factory: fine
  window_ = ::CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, module,
                              nullptr);
  if (window_ != nullptr) {
    ::SetWindowLongPtrW(static_cast<HWND>(window_), GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(this));
  }
}

Win32TimerFactory::~Win32TimerFactory() {
  for (auto& [id, timer] : timers_) timer->Orphan();
  if (window_ != nullptr) ::DestroyWindow(static_cast<HWND>(window_));
}

std::unique_ptr<Timer> Win32TimerFactory::CreateTimer() {
  const std::uintptr_t id = next_id_++;
  auto timer = std::make_unique<Win32Timer>(*this, id);
  timers_[id] = timer.get();
  return timer;
}

std::intptr_t __stdcall Win32TimerFactory::WindowProcedure(void* window, unsigned message,
                                                          std::uintptr_t wparam,
                                                          std::intptr_t lparam) {
  const HWND hwnd = static_cast<HWND>(window);
  if (message == WM_TIMER) {
    auto* factory =
        reinterpret_cast<Win32TimerFactory*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (factory != nullptr) {
      const auto found = factory->timers_.find(wparam);
      if (found != factory->timers_.end()) found->second->Tick();
    }
    return 0;
  }
  return ::DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace rk::control
