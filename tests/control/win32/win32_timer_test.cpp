// The playback timer on a real message loop, run under Wine.
#include "control/win32/win32_timer.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

namespace rk::control {
namespace {

// Pumps this thread's messages until `done` or about two seconds have passed.
template <typename Done>
void PumpUntil(Done done) {
  const ULONGLONG give_up = ::GetTickCount64() + 2000;
  MSG message;
  while (!done() && ::GetTickCount64() < give_up) {
    if (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      ::DispatchMessageW(&message);
    } else {
      ::Sleep(1);
    }
  }
}

TEST(Win32TimerTest, TicksArriveThroughTheMessageLoopWhileEnabled) {
  Win32TimerFactory timers;
  std::unique_ptr<Timer> first = timers.CreateTimer();
  std::unique_ptr<Timer> second = timers.CreateTimer();
  int first_ticks = 0, second_ticks = 0;
  first->tick = [&] { ++first_ticks; };
  second->tick = [&] { ++second_ticks; };
  EXPECT_FALSE(first->Enabled());
  EXPECT_EQ(first->Interval(), 10);
  EXPECT_TRUE(first->SetInterval(5));
  first->SetEnabled(true);
  PumpUntil([&] { return first_ticks >= 3; });
  EXPECT_GE(first_ticks, 3);
  EXPECT_EQ(second_ticks, 0);  // never enabled

  first->SetEnabled(false);
  const int stopped_at = first_ticks;
  PumpUntil([] { return false; });  // two seconds: nothing more may arrive
  EXPECT_EQ(first_ticks, stopped_at);
}

TEST(Win32TimerTest, IntervalOutsideTheRangeIsRefusedAndNothingChanges) {
  Win32TimerFactory timers;
  std::unique_ptr<Timer> timer = timers.CreateTimer();
  for (const std::int32_t bad : {0, -1, 65536}) EXPECT_FALSE(timer->SetInterval(bad));
  EXPECT_EQ(timer->Interval(), 10);
  EXPECT_TRUE(timer->SetInterval(65535));
}

TEST(Win32TimerTest, ATickMayStopItsOwnTimerAndATimerMayOutliveItsFactory) {
  auto timers = std::make_unique<Win32TimerFactory>();
  std::unique_ptr<Timer> timer = timers->CreateTimer();
  int ticks = 0;
  timer->tick = [&] {
    ++ticks;
    timer->SetEnabled(false);
  };
  timer->SetInterval(1);
  timer->SetEnabled(true);
  PumpUntil([&] { return ticks > 0; });
  PumpUntil([] { return false; });
  EXPECT_EQ(ticks, 1);
  timers.reset();
  timer->SetEnabled(true);  // no window any more: harmless
  timer.reset();
}

}  // namespace
}  // namespace rk::control
