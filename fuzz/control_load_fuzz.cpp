// Fuzz target for the whole control: any bytes as the GIF file given to LoadFile, then a run of
// ticks on the virtual clock with the members a host calls in between. Files live in memory, so
// a run touches no disk. Besides crashes and sanitizer reports it checks what hosts rely on: the
// splitter's pieces tile the file within its data, the frame count stays within the slots, no
// frame keeps more than a byte a pixel, drawing objects do not pile up (frame slots hold none
// between draws), and the timer's interval stays in its range.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "control/ctl_rk_animate.h"
#include "control/gif_frame_splitter.h"
#include "control/pictures/decoding_picture_loader.h"
#include "control/posix/message_loop.h"
#include "control/raster/raster_surface.h"
#include "control/raster/software_gdi.h"

namespace {

using namespace rk::control;

// A folder of files in memory: "in.gif" is the input.
class MemoryFiles final : public SplitterFiles {
 public:
  std::map<std::string, std::vector<std::uint8_t>> files;

  bool FileExists(const std::string& name) override { return files.contains(name); }
  std::optional<FileBytes> ReadWholeFile(const std::string& name) override {
    const auto it = files.find(name);
    if (it == files.end() || it->second.size() > kMaxFileBytes) return std::nullopt;
    return FileBytes(it->second);
  }
  std::optional<FileIdentity> IdentifyFile(const std::string& name) override {
    const auto it = files.find(name);
    if (it == files.end() || it->second.size() > kMaxFileBytes) return std::nullopt;
    return FileIdentity{0, 0, it->second.size(), 0};
  }
  std::optional<std::size_t> ReadFileAt(const std::string& name, const FileIdentity& identity,
                                        std::uint64_t offset,
                                        std::span<std::uint8_t> into) override {
    if (IdentifyFile(name) != identity) return std::nullopt;
    const std::vector<std::uint8_t>& bytes = files.at(name);
    if (offset >= bytes.size()) return 0;
    const std::size_t n = std::min<std::size_t>(into.size(), bytes.size() - offset);
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), n, into.begin());
    return n;
  }
};

// The background, canvas, three working surfaces, the slot template and a saved area.
constexpr std::size_t kControlContexts = 7;

// The input's first byte picks how the host drives the control; the rest is the GIF file.
struct HostScript {
  bool do_not_start, loop, stop_at_first, fast_finish, restart, next_frames;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t script_bits = data[0];
  const HostScript script{(script_bits & 1) != 0, (script_bits & 2) == 0,  (script_bits & 4) != 0,
                          (script_bits & 8) != 0, (script_bits & 16) != 0, (script_bits & 32) != 0};
  // The splitter's pieces tile the file after its header block, within the data.
  const std::span<const std::uint8_t> gif(data + 1, size - 1);
  std::size_t tiled_to = GifHeaderBlockLength(gif);
  GifFileWindow window(gif);
  GifPieceCutter cutter(window, tiled_to);
  for (std::optional<GifPiece> piece = cutter.Next(); piece; piece = cutter.Next()) {
    if (piece->start != tiled_to || piece->end < piece->start || piece->end > gif.size()) {
      std::abort();
    }
    tiled_to = piece->end;
  }

  SoftwareGdi gdi;
  RasterSurfaceFactory surfaces(gdi, 15);
  VirtualClock clock;
  MessageLoop loop(clock, &clock);
  MemoryFiles files;
  files.files["in.gif"].assign(data + 1, data + size);
  DecodingPictureLoader pictures(files);
  ControlPlatform platform{gdi, surfaces, loop, files, pictures};
  {
    ctlRKAnimate control(platform);
    control.LoadFile("in.gif", script.do_not_start ? kVbTrue : kVbFalse,
                     script.loop ? kVbTrue : kVbFalse);
    if (control.FrameCount() < 0 || control.FrameCount() > kMaxSlotIndex) std::abort();
    // A frame keeps the smaller of its data and its indices: never more than a byte a pixel.
    for (std::int32_t i = 1; i <= control.FrameCount(); ++i) {
      const Surface* slot = control.Slots().Item(i);
      const DecodedImage* image = slot ? slot->GetPicture().Image() : nullptr;
      if (image && image->Indexed() &&
          image->KeptBytes() > std::max<std::size_t>(image->StoredPixels(), 1)) {
        std::abort();
      }
    }
    for (int tick = 0; tick < 20; ++tick) {
      if (tick == 3 && script.stop_at_first) control.StopAnimate(kVbTrue, kVbFalse);
      if (tick == 5 && script.fast_finish) control.FinishCycleFast();
      if (tick == 8 && script.restart) control.RestartAnimate();
      if (script.next_frames) control.NextFrame();
      if (!loop.RunNext()) break;
      const std::int32_t interval = control.PlaybackTimer().Interval();
      if (interval < kMinTimerInterval || interval > kMaxTimerInterval) std::abort();
    }
    control.Refresh();
    control.CopyTransImage();
    // The control's own surfaces and one saved area at most: frame slots keep no context
    // between draws, whatever the frame count.
    if (gdi.LiveContexts() > kControlContexts) std::abort();
  }
  if (gdi.LiveContexts() != 0 || gdi.LiveBitmaps() != 0) std::abort();
  return 0;
}
