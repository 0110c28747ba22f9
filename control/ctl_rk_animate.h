// ctlRKAnimate: the animated picture control. It splits a GIF file into frame slots, composites
// each frame with transparency onto its canvas and steps through the frames on its timer.
//
// Everything runs on the host's user-interface thread; ticks arrive through its message loop, so
// no two operations ever overlap.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "control/mod_rk_animate.h"
#include "control/platform/control_platform.h"
#include "control/platform/slot_array.h"

namespace rk::control {

// The most pixels one load decodes of its frames, all frames together: it bounds the work and
// memory a file can ask for. A frame that would go past it gets no picture, as a frame too large
// to decode: its slot shows nothing.
inline constexpr std::int64_t kMaxLoadPixels = 4 * kMaxPicturePixels;
// The most pixels one load keeps decoded rather than as the file's data, all frames together: the
// frames of small animations (emoticons, spinners) then draw without being decoded again, at a
// cost no file can take past a megabyte.
inline constexpr std::int64_t kMaxKeptDecodedPixels = 1 << 20;

// The result of a member that reports failure to its caller.
enum class CallResult { kOk, kFailed };

struct ControlEvents {
  std::function<void()> Click;
  std::function<void(std::int16_t& button, std::int16_t& shift, float& x, float& y)> MouseDown;
  std::function<void(std::int16_t& button, std::int16_t& shift, float& x, float& y)> MouseMove;
  std::function<void(std::int16_t& button, std::int16_t& shift, float& x, float& y)> MouseUp;
};

class ctlRKAnimate {
 public:
  explicit ctlRKAnimate(ControlPlatform& platform);
  ~ctlRKAnimate();
  ctlRKAnimate(const ctlRKAnimate&) = delete;
  ctlRKAnimate& operator=(const ctlRKAnimate&) = delete;

  // --- the public interface ---
  CallResult CopyTransImage();
  void LoadFile(const std::string& Filename, VbBool DoNotStart, VbBool flgLoop = kVbTrue);
  CallResult LoadBackImage(const std::string& strFname);
  void StopAnimate(VbBool StopAtFirstFrame, VbBool StopAtOnce);
  void RestartAnimate();
  void NextFrame();
  CallResult SetBackColor(OLE_COLOR vNewValue);
  void SetToolTipText(const std::wstring& strText);
  void SetFilename(const std::string& strFile);
  const std::string& GetFilename() const { return strFileProp; }
  VbBool TimerStatus() const;
  void Refresh();
  void FinishCycleFast();
  VbBool IsAnimDone() const { return flgAnimDone; }

  ControlEvents events;

  // --- hosting ---
  // The control's size in the host's units (twips); a change runs UserControl_Resize.
  std::int32_t ExtentWidth() const { return extent_width_; }
  std::int32_t ExtentHeight() const { return extent_height_; }
  void SetExtent(std::int32_t width_twips, std::int32_t height_twips);
  Surface& Canvas() { return *Picture7; }

  // --- for tests and the host's diagnostics ---
  std::int32_t CurrentFrame() const { return lngCurFrame; }
  std::int32_t FrameCount() const { return lngFrameCount; }
  std::int32_t GifWidth() const { return lngGifWidth; }
  std::int32_t GifHeight() const { return lngGifHeight; }
  const SlotArray& Slots() const { return *Image1; }
  const Timer& PlaybackTimer() const { return *Timer1; }

 private:
  void UserControl_Initialize();
  void UserControl_Resize();
  void Timer1_Timer();
  std::int32_t LoadGifFrames(const std::string& file_name, SlotArray& slots);
  void ClearCanvas();
  // The timer as the members see it: on while it ticks, and also while it sleeps after a run out
  // (nothing it would do is visible, so the thread is not woken for it).
  bool TimerOn() const { return Timer1->Enabled() || timer_sleeping_; }
  void SetTimerOn(bool on) {
    timer_sleeping_ = false;
    Timer1->SetEnabled(on);
  }
  // What the disposal method of the frame shown before does to the canvas.
  void ApplyDisposal(const Surface& previous, std::int32_t previous_index);
  // Keeps the canvas under a frame whose disposal restores it; drops any area kept before.
  void SaveAreaUnder(std::int32_t frame_index);

  ControlPlatform& platform_;

  // Per-instance state.
  std::string strFileTrim;
  std::int32_t lngCurFrame = 0;
  VbBool flgStopAtFirst = kVbFalse;
  VbBool flgFastFinish = kVbFalse;
  std::string strFileProp;
  std::int32_t lngFrameCount = 0;
  std::string strBackFile;
  VbBool flgLoopOn = kVbFalse;
  VbBool flgAnimDone = kVbFalse;
  std::int32_t lngGifWidth = 0;
  std::int32_t lngGifHeight = 0;

  // What the canvas showed under the last frame drawn whose disposal restores it.
  struct SavedArea {
    std::int32_t frame = 0;  // the slot whose area it is; 0 = none
    std::int32_t left = 0, top = 0, width = 0, height = 0;
    std::unique_ptr<Surface> pixels;
  };
  SavedArea saved_area_;

  bool timer_sleeping_ = false;

  std::int32_t extent_width_ = 8595;
  std::int32_t extent_height_ = 6075;

  // Child surfaces and the timer.
  std::unique_ptr<Surface> picBack;
  std::unique_ptr<Surface> Picture2;
  std::unique_ptr<Surface> Picture7;
  std::unique_ptr<Timer> Timer1;
  std::unique_ptr<Surface> Picture1;
  std::unique_ptr<SlotArray> Image1;
  std::unique_ptr<Surface> Picture6;
  std::unique_ptr<Surface> Picture5;
};

}  // namespace rk::control
