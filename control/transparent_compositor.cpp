// Compositing one frame onto the canvas so that its transparent pixels leave the canvas as it
// was and every other pixel shows the frame's own colour, white and black included.
//
// The slot renders its picture over white and over black; a pixel is transparent exactly when it
// follows the background. Masks of both renderings combine into the transparency mask (white
// where transparent); the sprite is the frame with its transparent pixels black. The canvas is
// then ANDed with the mask and ORed with the sprite.
#include <algorithm>
#include <vector>

#include "control/ctl_rk_animate.h"

namespace rk::control {

CallResult ctlRKAnimate::CopyTransImage() {
  Surface* slot = Image1->Item(lngCurFrame);
  if (!slot) return CallResult::kFailed;
  Gdi& gdi = platform_.gdi;
  const auto width = static_cast<std::int32_t>(slot->ScaleWidth());
  const auto height = static_cast<std::int32_t>(slot->ScaleHeight());
  // Rows the frame's data never reaches are transparent, and there the recipe leaves the canvas
  // as it was: only the rows it reaches are worked on.
  const DecodedImage* image = slot->GetPicture().Image();
  std::vector<RowRun> runs = image ? image->RowsReached() : std::vector<RowRun>();
  for (RowRun& run : runs) run.count = std::max(0, std::min(run.count, height - run.top));

  slot->SetBackColor(kWhite);
  for (const RowRun& run : runs) {
    MakeMask(gdi, *slot, *Picture5, -1, run, run.top);  // white where the slot shows white
  }
  slot->SetBackColor(kBlack);
  if (!strBackFile.empty()) {
    // picBack measures in twips, so this rectangle reaches past the picture; the copy is clipped
    // to it and the whole picture lands unscaled at the canvas origin. Nothing before the
    // canvas passes below reads the canvas, so the copy may come this early.
    gdi.BitBlt(Picture7->hDC(), 0, 0, static_cast<std::int32_t>(picBack->ScaleWidth()),
               static_cast<std::int32_t>(picBack->ScaleHeight()), picBack->hDC(), 0, 0, SRCCOPY);
  }
  // The rest goes a band of rows at a time: the second mask and the sprite are needed for one
  // band only, so they are made at the top of their surfaces, no larger than a band.
  const std::int32_t band = BandRows(width);
  for (const RowRun& run : runs) {
    for (std::int32_t top = run.top; top < run.top + run.count; top += band) {
      const std::int32_t n = std::min(band, run.top + run.count - top);
      MakeMask(gdi, *slot, *Picture2, -1, RowRun{top, n}, 0);  // white where the slot shows black
      gdi.BitBlt(Picture5->hDC(), 0, top, width, n, Picture2->hDC(), 0, 0, SRCAND);
      gdi.BitBlt(Picture6->hDC(), 0, 0, width, n, Picture5->hDC(), 0, top, SRCCOPY);
      gdi.BitBlt(Picture6->hDC(), 0, 0, width, n, slot->hDC(), 0, top, SRCERASE);
      gdi.BitBlt(Picture7->hDC(), slot->Left(), slot->Top() + top, width, n, Picture5->hDC(), 0,
                 top, SRCAND);
      gdi.BitBlt(Picture7->hDC(), slot->Left(), slot->Top() + top, width, n, Picture6->hDC(), 0,
                 0, SRCPAINT);
    }
  }
  Picture6->Refresh();
  slot->ReleaseImage();  // remade from the picture the next time the frame is drawn
  return CallResult::kOk;
}

CallResult ctlRKAnimate::LoadBackImage(const std::string& strFname) {
  strBackFile = strFname;
  if (!NamesAFile(strFname)) return CallResult::kFailed;
  std::optional<Picture> picture = platform_.pictures.LoadPicture(strFname, kMaxPicturePixels);
  if (!picture || !picBack->SetPicture(std::move(*picture))) return CallResult::kFailed;
  return CallResult::kOk;
}

}  // namespace rk::control
