// Playback: the timer tick and the members that steer it.
#include <algorithm>
#include <charconv>
#include <climits>

#include "control/ctl_rk_animate.h"

namespace rk::control {
namespace {

// GIF89a disposal methods.
constexpr std::int16_t kDisposeToBackground = 2;
constexpr std::int16_t kDisposeToPrevious = 3;
// Reserved, but read as "restore to previous" by many decoders and by files made for them.
constexpr std::int16_t kDisposeToPreviousAlias = 4;

bool RestoresPrevious(std::int16_t disposal) {
  return disposal == kDisposeToPrevious || disposal == kDisposeToPreviousAlias;
}

std::optional<std::int32_t> ParseDelay(const std::string& tag) {
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(tag.data(), tag.data() + tag.size(), value);
  if (error != std::errc() || end != tag.data() + tag.size()) return std::nullopt;
  return value;
}

}  // namespace

void ctlRKAnimate::Timer1_Timer() {
  // The file is walked one frame ahead of the one shown, so that the last frame, the done flag
  // and the wrap come at the tick they would with every frame made at the load.
  WalkTo(static_cast<std::int64_t>(lngCurFrame) + 2);
  if (lngCurFrame < INT32_MAX) ++lngCurFrame;
  if (lngCurFrame >= lngFrameCount) flgAnimDone = kVbTrue;
  // Looping play shows every frame: it wraps once the last frame has been shown. Each loop
  // begins as the first did, on a cleared canvas, so that frame 1 looks the same on every pass
  // instead of showing the last frame's leftovers through its transparent pixels.
  if (lngCurFrame > lngFrameCount && flgLoopOn) {
    lngCurFrame = 1;
    ClearCanvas();
  }
  std::int32_t previous = lngCurFrame - 1;
  // Frame 1 follows the last frame. On a canvas cleared since anything was drawn, the last
  // frame's disposal changes nothing, and the file need not be walked to its end to find it.
  const bool previous_unseen = previous == 0 && lngFrameCount > 0 && canvas_clean_ && !WalkEnded();
  if (previous == 0 && !previous_unseen) {
    WalkTo(kMaxSlotIndex + 1);
    previous = lngFrameCount;
  }

  // With nothing loaded (LoadFile("") keeps the slots of the load before it) nothing is drawn.
  Surface* previous_slot =
      lngFrameCount > 0 && !previous_unseen ? Image1->Item(previous) : nullptr;
  if (previous_slot || previous_unseen) {
    if (previous_slot) ApplyDisposal(*previous_slot, previous);
    SaveAreaUnder(lngCurFrame);
    CopyTransImage();  // a missing slot draws nothing, and the tick goes on
  }

  Picture7->Refresh();
  if (flgFastFinish) {
    Timer1->SetInterval(1);
  } else if (const Surface* frame = Image1->Item(lngCurFrame)) {
    if (const std::optional<std::int32_t> delay = ParseDelay(frame->Tag)) {
      Timer1->SetInterval(*delay);
    }
  }
  if (flgStopAtFirst && lngCurFrame == 1) {
    SetTimerOn(false);
    flgStopAtFirst = kVbFalse;
    flgFastFinish = kVbFalse;
  }
  if (lngFrameCount == 1) {
    Timer1->SetInterval(1);
    SetTimerOn(false);
  } else if (!flgLoopOn && lngCurFrame > lngFrameCount && Timer1->Enabled()) {
    // Run out: the last frame's disposal is applied, and every later tick would only count.
    // The timer sleeps and still answers as on.
    SetTimerOn(false);
    timer_sleeping_ = true;
  }
}

void ctlRKAnimate::ApplyDisposal(const Surface& previous, std::int32_t previous_index) {
  if (previous.DrawStyle == kDisposeToBackground) {
    canvas_clean_ = false;
    Picture7->FillBox(previous.Left(), previous.Top(), previous.Left() + previous.Width() - 1,
                      previous.Top() + previous.Height() - 1, Picture7->BackColor());
  } else if (RestoresPrevious(previous.DrawStyle) && saved_area_.frame == previous_index &&
             saved_area_.pixels) {
    canvas_clean_ = false;
    platform_.gdi.BitBlt(Picture7->hDC(), saved_area_.left, saved_area_.top, saved_area_.width,
                         saved_area_.height, saved_area_.pixels->hDC(), 0, 0, SRCCOPY);
  }
}

void ctlRKAnimate::SaveAreaUnder(std::int32_t frame_index) {
  saved_area_ = {};
  const Surface* frame = Image1->Item(frame_index);
  if (!frame || !RestoresPrevious(frame->DrawStyle)) return;
  // Only the part on the canvas can be drawn over, and so restored.
  SurfaceOptions options;
  options.width = std::clamp(Picture7->Width() - frame->Left(), 0, frame->Width());
  options.height = std::clamp(Picture7->Height() - frame->Top(), 0, frame->Height());
  std::unique_ptr<Surface> pixels = platform_.surfaces.CreateSurface(options);
  if (!pixels) return;
  platform_.gdi.BitBlt(pixels->hDC(), 0, 0, options.width, options.height, Picture7->hDC(),
                       frame->Left(), frame->Top(), SRCCOPY);
  saved_area_ = {frame_index,   frame->Left(),  frame->Top(),
                 options.width, options.height, std::move(pixels)};
}

void ctlRKAnimate::StopAnimate(VbBool StopAtFirstFrame, VbBool StopAtOnce) {
  flgStopAtFirst = kVbFalse;
  flgFastFinish = kVbFalse;
  if (!TimerOn()) return;
  if (!StopAtFirstFrame) {
    SetTimerOn(false);
    return;
  }
  if (!StopAtOnce) {
    flgStopAtFirst = kVbTrue;
    return;
  }
  SetTimerOn(false);
  lngCurFrame = 0;
  ClearCanvas();
  Timer1_Timer();
}

void ctlRKAnimate::RestartAnimate() {
  if (lngFrameCount == 0) return;
  flgStopAtFirst = kVbFalse;
  flgFastFinish = kVbFalse;
  lngCurFrame = 0;
  flgAnimDone = kVbFalse;
  SetTimerOn(true);
}

void ctlRKAnimate::NextFrame() {
  if (lngFrameCount == 0) return;
  flgStopAtFirst = kVbFalse;
  flgFastFinish = kVbFalse;
  Timer1_Timer();
}

void ctlRKAnimate::FinishCycleFast() {
  if (!TimerOn()) return;
  flgStopAtFirst = kVbTrue;
  flgFastFinish = kVbTrue;
}

void ctlRKAnimate::Refresh() { Timer1_Timer(); }

VbBool ctlRKAnimate::TimerStatus() const { return TimerOn() ? kVbTrue : kVbFalse; }

}  // namespace rk::control
