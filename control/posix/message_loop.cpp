#include "control/posix/message_loop.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace rk::control {

std::int64_t SteadyClock::NowMs() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

class MessageLoop::LoopTimer final : public Timer {
 public:
  explicit LoopTimer(MessageLoop& loop) : loop_(loop) {}
  ~LoopTimer() override { std::erase(loop_.timers_, this); }

  bool Enabled() const override { return enabled_; }
  void SetEnabled(bool enabled) override {
    if (enabled && !enabled_) due_ms_ = loop_.clock_.NowMs() + Wait();
    enabled_ = enabled;
  }
  std::int32_t Interval() const override { return interval_ms_; }
  bool SetInterval(std::int32_t milliseconds) override {
    if (milliseconds < kMinTimerInterval || milliseconds > kMaxTimerInterval) return false;
    interval_ms_ = milliseconds;
    due_ms_ = loop_.clock_.NowMs() + Wait();
    return true;
  }

  std::int64_t due_ms() const { return due_ms_; }
  std::int32_t Wait() const { return std::max(interval_ms_, kShortestTimerWait); }
  void Fire() {
    // Re-armed before the tick, so an interval the tick sets counts from now.
    due_ms_ = loop_.clock_.NowMs() + Wait();
    if (tick) tick();
  }

 private:
  MessageLoop& loop_;
  bool enabled_ = false;
  std::int32_t interval_ms_ = 10;
  std::int64_t due_ms_ = 0;
};

MessageLoop::MessageLoop(Clock& clock, VirtualClock* virtual_clock)
    : clock_(clock), virtual_clock_(virtual_clock) {}

MessageLoop::~MessageLoop() = default;

std::unique_ptr<Timer> MessageLoop::CreateTimer() {
  auto timer = std::make_unique<LoopTimer>(*this);
  timers_.push_back(timer.get());
  return timer;
}

MessageLoop::LoopTimer* MessageLoop::NextDue() const {
  LoopTimer* next = nullptr;
  for (LoopTimer* timer : timers_) {
    if (timer->Enabled() && (!next || timer->due_ms() < next->due_ms())) next = timer;
  }
  return next;
}

std::optional<std::int64_t> MessageLoop::NextDueMs() const {
  const LoopTimer* next = NextDue();
  return next ? std::optional(next->due_ms()) : std::nullopt;
}

bool MessageLoop::RunNext() {
  LoopTimer* next = NextDue();
  if (!next) return false;
  if (virtual_clock_) {
    virtual_clock_->AdvanceTo(next->due_ms());
  } else {
    const std::int64_t wait = next->due_ms() - clock_.NowMs();
    if (wait > 0) std::this_thread::sleep_for(std::chrono::milliseconds(wait));
  }
  next->Fire();
  return true;
}

void MessageLoop::RunUntil(std::int64_t ms) {
  while (const LoopTimer* next = NextDue()) {
    if (next->due_ms() > ms) break;
    RunNext();
  }
  if (virtual_clock_) virtual_clock_->AdvanceTo(ms);
}

}  // namespace rk::control
