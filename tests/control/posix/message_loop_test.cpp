#include "control/posix/message_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace rk::control {
namespace {

struct Fixture {
  VirtualClock clock;
  MessageLoop loop{clock, &clock};
  std::unique_ptr<Timer> timer = loop.CreateTimer();
  std::vector<std::int64_t> ticks;
  Fixture() {
    timer->tick = [this] { ticks.push_back(clock.NowMs()); };
  }
};

TEST(MessageLoopTest, TicksWhenTheIntervalHasPassedSinceItWasSet) {
  Fixture f;
  EXPECT_EQ(f.timer->Interval(), 10);  // design interval
  EXPECT_FALSE(f.timer->Enabled());
  EXPECT_FALSE(f.loop.RunNext());  // a stopped timer never wakes anything
  EXPECT_EQ(f.loop.NextDueMs(), std::nullopt);

  f.clock.Advance(5);
  f.timer->SetEnabled(true);
  f.loop.RunUntil(40);
  EXPECT_EQ(f.ticks, (std::vector<std::int64_t>{15, 25, 35}));

  f.timer->SetInterval(100);  // counts from now
  f.loop.RunUntil(250);
  EXPECT_EQ(f.ticks.back(), 240);

  f.timer->SetEnabled(false);
  EXPECT_FALSE(f.loop.RunNext());
  EXPECT_EQ(f.clock.NowMs(), 250);
}

TEST(MessageLoopTest, IntervalSetInsideATickCountsFromThatTick) {
  Fixture f;
  f.timer->tick = [&f] {
    f.ticks.push_back(f.clock.NowMs());
    f.timer->SetInterval(f.timer->Interval() == 10 ? 1000 : 10);
  };
  f.timer->SetEnabled(true);
  for (int i = 0; i < 4; ++i) f.loop.RunNext();
  EXPECT_EQ(f.ticks, (std::vector<std::int64_t>{10, 1010, 1020, 2020}));
}

TEST(MessageLoopTest, RefusesIntervalsOutsideItsRange) {
  Fixture f;
  for (const std::int32_t bad : {0, -1, 65536}) EXPECT_FALSE(f.timer->SetInterval(bad));
  EXPECT_EQ(f.timer->Interval(), 10);
  EXPECT_TRUE(f.timer->SetInterval(1));
  EXPECT_TRUE(f.timer->SetInterval(65535));
}

// As Windows' timer: an interval under its shortest wait is waited as that, on the real clock as
// on the virtual one, and still reads back as set.
TEST(MessageLoopTest, ShortIntervalsWaitTheShortestWait) {
  for (const std::int32_t interval : {1, 5, 9, 10, 11}) {
    SCOPED_TRACE(interval);
    Fixture f;
    EXPECT_TRUE(f.timer->SetInterval(interval));
    EXPECT_EQ(f.timer->Interval(), interval);
    f.timer->SetEnabled(true);
    f.loop.RunUntil(100);
    const std::int64_t wait = std::max(interval, 10);
    std::vector<std::int64_t> want;
    for (std::int64_t t = wait; t <= 100; t += wait) want.push_back(t);
    EXPECT_EQ(f.ticks, want);
  }
  SteadyClock clock;
  MessageLoop loop(clock);
  std::unique_ptr<Timer> timer = loop.CreateTimer();
  int ticks = 0;
  timer->tick = [&ticks] { ++ticks; };
  timer->SetInterval(1);
  timer->SetEnabled(true);
  const std::int64_t start = clock.NowMs();
  for (int i = 0; i < 5; ++i) loop.RunNext();
  EXPECT_EQ(ticks, 5);
  EXPECT_GE(clock.NowMs() - start, 50);
}

TEST(MessageLoopTest, EnablingAnEnabledTimerKeepsItsWait) {
  Fixture f;
  f.timer->SetEnabled(true);
  f.clock.Advance(7);
  f.timer->SetEnabled(true);
  EXPECT_EQ(f.loop.NextDueMs(), 10);
}

TEST(MessageLoopTest, TimersTickInTheOrderTheyFallDue) {
  Fixture f;
  std::unique_ptr<Timer> other = f.loop.CreateTimer();
  std::vector<char> order;
  f.timer->tick = [&] { order.push_back('a'); };
  other->tick = [&] { order.push_back('b'); };
  f.timer->SetInterval(30);
  other->SetInterval(20);
  f.timer->SetEnabled(true);
  other->SetEnabled(true);
  f.loop.RunUntil(60);
  EXPECT_EQ(order, (std::vector<char>{'b', 'a', 'b', 'a', 'b'}));  // a tie goes to the older timer
  other.reset();  // a destroyed timer leaves the loop
  f.loop.RunUntil(90);
  EXPECT_EQ(order.back(), 'a');
}

}  // namespace
}  // namespace rk::control
