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

// The most bytes one load keeps of its frames' pictures (their data, or the indices or pixels
// decoded from it), all frames together: a frame past it keeps only its outline, and its piece of
// the file is read again each time it is drawn. So what a large file costs in memory follows the
// frames on show, not the file.
inline constexpr std::size_t kMaxKeptFrameBytes = 4 << 20;

// How a load reads its file. The product reads as the frames come up; tests compare it with a
// load that reads the file whole and walks it to the end at once, as loads once did.
struct LoadingOptions {
  bool whole_file_at_load = false;
  std::size_t kept_frame_bytes = kMaxKeptFrameBytes;
};

struct FrameWalk;
struct GifPiece;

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
  // The whole file's frame count and slots: the file is walked to its end first, once.
  std::int32_t FrameCount();
  const SlotArray& Slots();
  std::int32_t GifWidth() const { return lngGifWidth; }
  std::int32_t GifHeight() const { return lngGifHeight; }
  const Timer& PlaybackTimer() const { return *Timer1; }
  void SetLoadingOptions(const LoadingOptions& options) { loading_ = options; }
  // The pixels frame k's picture gives: where its count is still the bound of what its data
  // gives, the data is measured (and read again from the file if the load did not keep it).
  std::int64_t MeasuredFramePixels(std::int32_t k);

 private:
  void UserControl_Initialize();
  void UserControl_Resize();
  void Timer1_Timer();
  std::int32_t LoadGifFrames(const std::string& file_name, SlotArray& slots);
  // Walks the loaded file on until `count` frames are made or it ends.
  void WalkTo(std::int64_t count);
  void WalkNextPiece();
  void LoadPieceIntoSlot(std::int32_t k, const GifPiece& piece, GifFrameBody body);
  GifFrameBody ReadPiece(std::size_t start, std::size_t end);
  // What frame k's data gives, measured (read again where the load did not keep it); nullopt
  // where it cannot tell.
  std::optional<std::size_t> MeasuredGiven(std::int32_t k);
  // The picture of frame `k` read again from the file, where the load kept only its outline.
  std::optional<Picture> ReadKeptOutPicture(std::int32_t k);
  void LearnFromReadPicture(std::int32_t k, const DecodedImage& read);
  bool WalkEnded() const;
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
  // Nothing drawn on the canvas since it was last cleared: a disposal there changes nothing.
  bool canvas_clean_ = true;

  LoadingOptions loading_;
  std::unique_ptr<FrameWalk> walk_;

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
