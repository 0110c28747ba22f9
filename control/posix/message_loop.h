// The user-interface thread's message loop: it delivers timer ticks, one at a time, in the order
// they fall due. With a virtual clock it jumps to the next due time instead of waiting.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "control/platform/timer.h"

namespace rk::control {

class MessageLoop final : public TimerFactory {
 public:
  // `clock` must outlive the loop. With `virtual_clock` set, waiting advances that clock.
  explicit MessageLoop(Clock& clock, VirtualClock* virtual_clock = nullptr);
  ~MessageLoop() override;

  std::unique_ptr<Timer> CreateTimer() override;

  // When the next enabled timer falls due; nullopt when no timer is enabled (a stopped timer
  // costs nothing: nothing wakes up for it).
  std::optional<std::int64_t> NextDueMs() const;
  // Waits for the next due tick (or, on a virtual clock, moves the clock to it) and runs it.
  // False when no timer is enabled.
  bool RunNext();
  // Runs every tick due by `ms` on a virtual clock, in order, leaving the clock at `ms`.
  void RunUntil(std::int64_t ms);

  const Clock& clock() const { return clock_; }

 private:
  class LoopTimer;
  LoopTimer* NextDue() const;

  Clock& clock_;
  VirtualClock* virtual_clock_;
  std::vector<LoopTimer*> timers_;
};

}  // namespace rk::control
