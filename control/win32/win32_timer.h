// The playback timer on Windows: SetTimer on a message-only window of the user-interface thread,
// so ticks arrive through that thread's message loop like every other message. Setting the
// interval or enabling the timer calls SetTimer again, which starts the countdown anew.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "control/platform/timer.h"

namespace rk::control {

class Win32TimerFactory final : public TimerFactory {
 public:
  Win32TimerFactory();
  ~Win32TimerFactory() override;
  Win32TimerFactory(const Win32TimerFactory&) = delete;
  Win32TimerFactory& operator=(const Win32TimerFactory&) = delete;

  // nullptr-safe: without a window (none could be made) timers exist but never tick.
  std::unique_ptr<Timer> CreateTimer() override;

  class Win32Timer;

 private:
  friend class Win32Timer;
  static std::intptr_t __stdcall WindowProcedure(void* window, unsigned message,
                                                  std::uintptr_t wparam, std::intptr_t lparam);
  void* window_ = nullptr;  // HWND
  std::uintptr_t next_id_ = 1;
  std::unordered_map<std::uintptr_t, Win32Timer*> timers_;
};

}  // namespace rk::control
