// What the differential tests of a file read as it plays do on every system: the hosts' scripts
// of calls, three players of the same file compared after every call, and the animations they
// play. A system's test gives a Player: a control on its platform, made with the given loading
// options, that can tick as its timer would (or step where the timer is off) and tell what a host
// sees of it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "control/ctl_rk_animate.h"
#include "tests/control/gif_builder.h"

namespace rk::control::test_support {

enum class Call {
  kTick,
  kNextFrame,
  kRestart,
  kStopAtFirst,
  kStopAtOnce,
  kFastFinish,
  kBackColour
};

struct Script {
  const char* name;
  bool do_not_start = false;
  bool loop = true;
  // Calls made at the given steps; every other step is a tick (or the next frame where the timer
  // is off).
  std::vector<std::pair<int, Call>> calls;
};

inline const std::vector<Script>& Scripts() {
  static const std::vector<Script> scripts = {
      {"played", false, true, {}},
      {"played once", false, false, {}},
      {"shown still and stepped", true, true, {}},
      {"restarted in the first loop", false, true, {{2, Call::kRestart}}},
      {"stopped at frame 1 in the first loop", false, true, {{1, Call::kStopAtFirst}}},
      {"stopped at once, then stepped", false, true, {{2, Call::kStopAtOnce}}},
      {"next frame and fast finish in the first loop",
       false,
       true,
       {{1, Call::kNextFrame}, {3, Call::kFastFinish}, {4, Call::kRestart}}},
      {"new back colour mid-loop", false, true, {{2, Call::kBackColour}, {3, Call::kRestart}}},
  };
  return scripts;
}

template <class Player>
void Make(Player& player, Call call) {
  ctlRKAnimate& control = *player.control;
  switch (call) {
    case Call::kTick:
      player.Tick();
      break;
    case Call::kNextFrame:
      control.NextFrame();
      break;
    case Call::kRestart:
      control.RestartAnimate();
      break;
    case Call::kStopAtFirst:
      control.StopAnimate(kVbTrue, kVbFalse);
      break;
    case Call::kStopAtOnce:
      control.StopAnimate(kVbTrue, kVbTrue);
      break;
    case Call::kFastFinish:
      control.FinishCycleFast();
      break;
    case Call::kBackColour:
      control.SetBackColor(0x00336699);
      break;
  }
}

// Plays the file by every script the three ways; returns the frames the whole walk found.
template <class Player>
std::int32_t PlayThreeWays(const std::string& path, const std::string& background = "",
                           const std::vector<Script>& scripts = Scripts()) {
  std::int32_t frames = 0;
  for (const Script& script : scripts) {
    SCOPED_TRACE(script.name);
    Player whole({.whole_file_at_load = true, .kept_frame_bytes = SIZE_MAX});
    Player walked({});
    Player nothing_kept({.kept_frame_bytes = 0});
    Player* const players[] = {&whole, &walked, &nothing_kept};
    for (Player* player : players) {
      if (!background.empty()) player->control->LoadBackImage(background);
      player->control->LoadFile(path, script.do_not_start ? kVbTrue : kVbFalse,
                                script.loop ? kVbTrue : kVbFalse);
    }
    const std::vector<std::uint32_t> loaded = whole.Seen();
    EXPECT_TRUE(walked.Seen() == loaded) << "after the load";
    EXPECT_TRUE(nothing_kept.Seen() == loaded) << "after the load";
    frames = whole.control->FrameCount();
    const int steps = std::min(2 * frames + 3, 300);
    for (int step = 1; step <= steps; ++step) {
      Call call = Call::kTick;
      for (const auto& [at, planned] : script.calls) {
        if (at == step) call = planned;
      }
      for (Player* player : players) Make(*player, call);
      const std::vector<std::uint32_t> seen = whole.Seen();
      if (walked.Seen() != seen || nothing_kept.Seen() != seen) {
        ADD_FAILURE() << "step " << step << (walked.Seen() != seen ? " (walked)" : " (none kept)");
        break;
      }
    }
    EXPECT_EQ(walked.control->FrameCount(), frames);
    EXPECT_EQ(nothing_kept.control->FrameCount(), frames);
  }
  return frames;
}

inline const std::vector<std::uint32_t> kLazyWalkColours = {0xFFFFFF, 0x000000, 0xFF0000, 0x00FF00,
                                                            0x0000FF, 0xFFFF00, 0xFF00FF, 0x808080};

inline GifFrame Square(int left, int top, int side, std::uint8_t index, int disposal) {
  GifFrame frame;
  frame.left = left;
  frame.top = top;
  frame.width = side;
  frame.height = side;
  frame.disposal = disposal;
  frame.delay = 1 + index;
  frame.transparent = 6;
  for (int i = 0; i < side * side; ++i) {
    frame.indices.push_back(static_cast<std::uint8_t>(i % 3 == 0 ? 6 : index));
  }
  return frame;
}

// Four frames whose last one has `last_disposal`.
inline std::vector<std::uint8_t> FourFrames(int last_disposal, bool loop_block = true) {
  GifBuilder builder;
  builder.Screen(12, 10).GlobalPalette(kLazyWalkColours);
  if (loop_block) builder.Loop(0);
  builder.Frame(Square(0, 0, 6, 2, 1));
  builder.Frame(Square(3, 2, 5, 3, 2));
  builder.Frame(Square(5, 4, 4, 4, 3));
  builder.Frame(Square(1, 3, 7, 5, last_disposal));
  return builder.Build();
}

// What a host sees of a control without asking for the count, before its canvas's pixels: the
// frame, the done flag, the timer and the canvas's size.
inline std::vector<std::uint32_t> ControlState(ctlRKAnimate& control) {
  Surface& canvas = control.Canvas();
  return {static_cast<std::uint32_t>(control.CurrentFrame()),
          static_cast<std::uint32_t>(control.IsAnimDone()),
          static_cast<std::uint32_t>(control.TimerStatus()),
          static_cast<std::uint32_t>(control.PlaybackTimer().Interval()),
          static_cast<std::uint32_t>(canvas.Width()), static_cast<std::uint32_t>(canvas.Height())};
}

// A striped background picture, taller and narrower than FourFrames' screen.
inline std::vector<std::uint8_t> StripedBackground() {
  GifBuilder back;
  GifFrame stripes;
  stripes.width = 9;
  stripes.height = 14;
  for (int i = 0; i < 9 * 14; ++i) stripes.indices.push_back(static_cast<std::uint8_t>(i % 5));
  back.Screen(9, 14).GlobalPalette(kLazyWalkColours).Frame(stripes);
  return back.Build();
}

}  // namespace rk::control::test_support
