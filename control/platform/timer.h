// The playback timer and the clocks behind it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace rk::control {

inline constexpr std::int32_t kMinTimerInterval = 1;
inline constexpr std::int32_t kMaxTimerInterval = 65535;
// The shortest wait between ticks: a shorter interval is waited as this, as Windows' own timer
// does, so that a file plays at the same speed on every system. Interval() still reads back what
// was set.
inline constexpr std::int32_t kShortestTimerWait = 10;

// While enabled, the tick runs on the user-interface thread whenever the interval (at least
// kShortestTimerWait) has passed, counted from the moment the interval was set or the timer
// enabled (also inside a tick).
class Timer {
 public:
  virtual ~Timer() = default;
  virtual bool Enabled() const = 0;
  virtual void SetEnabled(bool enabled) = 0;
  virtual std::int32_t Interval() const = 0;
  // False, and no change, for a value outside kMinTimerInterval..kMaxTimerInterval.
  virtual bool SetInterval(std::int32_t milliseconds) = 0;

  std::function<void()> tick;
};

class TimerFactory {
 public:
  virtual ~TimerFactory() = default;
  virtual std::unique_ptr<Timer> CreateTimer() = 0;
};

// Milliseconds on a monotonic scale.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::int64_t NowMs() const = 0;
};

// A clock that only moves when told to, for tests and repeatable runs.
class VirtualClock final : public Clock {
 public:
  std::int64_t NowMs() const override { return now_ms_; }
  void AdvanceTo(std::int64_t ms) { now_ms_ = ms > now_ms_ ? ms : now_ms_; }
  void Advance(std::int64_t ms) { now_ms_ += ms; }

 private:
  std::int64_t now_ms_ = 0;
};

class SteadyClock final : public Clock {
 public:
  std::int64_t NowMs() const override;
};

}  // namespace rk::control
