// The control object: its children, initialisation, resizing, loading and the members that act
// on the canvas.
#include "control/ctl_rk_animate.h"

#include <algorithm>

#include "control/gif_frame_splitter.h"
#include <new>

namespace rk::control {
namespace {

// Design places and sizes, in pixels of the parent.
SurfaceOptions Design(std::int32_t left, std::int32_t top, std::int32_t width,
                      std::int32_t height) {
  SurfaceOptions options;
  options.left = left;
  options.top = top;
  options.width = width;
  options.height = height;
  return options;
}

std::string TrimSpaces(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

ctlRKAnimate::ctlRKAnimate(ControlPlatform& platform) : platform_(platform) {
  SurfaceFactory& surfaces = platform_.surfaces;

  SurfaceOptions back = Design(248, 24, 249, 137);
  back.scale = ScaleMode::kTwips;
  back.auto_size = true;
  back.back_colour = kSystemWindow;
  back.fore_colour = kSystemWindowText;
  picBack = surfaces.CreateSurface(back);

  // The masks need a black text colour: a monochrome 0 becomes the text colour.
  SurfaceOptions mask2 = Design(0, 0, 191, 120);
  mask2.fore_colour = kBlack;
  Picture2 = surfaces.CreateSurface(mask2);

  SurfaceOptions canvas = Design(-1, 0, 204, 175);
  canvas.visible = true;
  canvas.hand_pointer = true;
  Picture7 = surfaces.CreateSurface(canvas);
  Picture7->events.click = [this] {
    if (events.Click) events.Click();
  };
  const auto forward = [](auto& handler) {
    return [&handler](MouseEvent& e) {
      if (handler) handler(e.button, e.shift, e.x, e.y);
    };
  };
  Picture7->events.mouse_down = forward(events.MouseDown);
  Picture7->events.mouse_move = forward(events.MouseMove);
  Picture7->events.mouse_up = forward(events.MouseUp);

  Timer1 = platform_.timers.CreateTimer();
  Timer1->tick = [this] { Timer1_Timer(); };

  Picture1 = surfaces.CreateSurface(Design(383, 232, 184, 125));
  SurfaceOptions slot_template = Design(0, 0, 129, 105);
  slot_template.auto_size = true;
  slot_template.fore_colour = kSystemWindowText;
  Image1 = std::make_unique<SlotArray>(surfaces.CreateSurface(slot_template));
  Picture6 = surfaces.CreateSurface(Design(201, 236, 177, 121));
  SurfaceOptions mask5 = Design(0, 236, 191, 120);
  mask5.fore_colour = kBlack;
  Picture5 = surfaces.CreateSurface(mask5);

  UserControl_Initialize();
  UserControl_Resize();
}

ctlRKAnimate::~ctlRKAnimate() = default;

void ctlRKAnimate::UserControl_Initialize() {
  Picture7->SetBackColor(kWhite);
  strFileProp.clear();
  modRKAnimate().strGifMarker = std::string("\x00\x21\xF9", 3);
  modRKAnimate().strGifTrailer.assign(1, ';');
  strBackFile.clear();
}

void ctlRKAnimate::UserControl_Resize() {
  Picture7->Move(0, 0, extent_width_ / std::max(1, platform_.twips_per_pixel_x),
                 extent_height_ / std::max(1, platform_.twips_per_pixel_y));
}

void ctlRKAnimate::SetExtent(std::int32_t width_twips, std::int32_t height_twips) {
  const std::int32_t width_px = width_twips / std::max(1, platform_.twips_per_pixel_x);
  const std::int32_t height_px = height_twips / std::max(1, platform_.twips_per_pixel_y);
  // A size the canvas cannot take is refused whole, and the control keeps its size.
  if (width_px < 0 || height_px < 0 ||
      static_cast<std::int64_t>(width_px) * height_px > kMaxPicturePixels) {
    return;
  }
  extent_width_ = width_twips;
  extent_height_ = height_twips;
  UserControl_Resize();
}

void ctlRKAnimate::ClearCanvas() {
  Picture7->Cls();
  saved_area_ = {};
  canvas_clean_ = true;
}

bool ctlRKAnimate::WalkEnded() const { return !walk_ || walk_->ended; }

void ctlRKAnimate::LoadFile(const std::string& Filename, VbBool DoNotStart, VbBool flgLoop) {
  flgStopAtFirst = kVbFalse;
  flgFastFinish = kVbFalse;
  strFileProp = Filename;
  flgLoopOn = flgLoop;
  ClearCanvas();
  SetTimerOn(false);
  strFileTrim = TrimSpaces(Filename);
  flgAnimDone = kVbFalse;  // done answers for the animation being loaded
  if (Filename.empty()) {
    SetTimerOn(false);
    strFileTrim.clear();
    lngFrameCount = 0;
    walk_.reset();
    return;
  }
  std::int32_t count = 0;
  try {
    count = LoadGifFrames(strFileTrim, *Image1);
  } catch (const std::bad_alloc&) {
    // Out of memory part way: the load fails, and what it made goes to give the memory back.
    for (std::int32_t i = 1; Image1->Count() > 1 && i <= kMaxSlotIndex; ++i) Image1->Unload(i);
    walk_.reset();
    count = 0;
  }
  lngFrameCount = count;
  if (count < 1) return;

  SetExtent(lngGifWidth * platform_.twips_per_pixel_x, lngGifHeight * platform_.twips_per_pixel_y);
  // The masks and the sprite take the screen's size whole or not at all, all three alike. A
  // screen over the cap leaves the canvas at its size, and then they take the canvas's: frames
  // show on what the canvas has, never cut short by a smaller mask.
  for (Surface* mask : {Picture5.get(), Picture6.get(), Picture2.get()}) {
    if (!mask->Move(mask->Left(), mask->Top(), lngGifWidth, lngGifHeight)) {
      mask->Move(mask->Left(), mask->Top(), Picture7->Width(), Picture7->Height());
    }
  }
  // Their contexts are made now, at their size, so that the first tick costs what later ones do.
  for (Surface* surface : {Picture7.get(), Picture5.get(), Picture6.get(), Picture2.get()}) {
    surface->hDC();
  }
  lngCurFrame = 0;
  if (count > 1 && !DoNotStart) {
    SetTimerOn(true);
  } else {
    Timer1_Timer();
  }
}

void ctlRKAnimate::SetFilename(const std::string& strFile) {
  if (strFile != strFileProp) LoadFile(strFile, kVbFalse, kVbTrue);
}

CallResult ctlRKAnimate::SetBackColor(OLE_COLOR vNewValue) {
  if (!Picture7->SetBackColor(vNewValue)) return CallResult::kFailed;
  saved_area_ = {};  // the canvas was erased
  canvas_clean_ = true;
  return CallResult::kOk;
}

void ctlRKAnimate::SetToolTipText(const std::wstring& strText) { Picture7->ToolTipText = strText; }

}  // namespace rk::control
