// Compositing one frame onto the canvas so that its transparent pixels leave the canvas as it
// was and every other pixel shows the frame's own colour, white and black included.
//
// The slot renders its picture over white and over black; a pixel is transparent exactly when it
// follows the background. Masks of both renderings combine into the transparency mask (white
// where transparent); the sprite is the frame with its transparent pixels black. The canvas is
// then ANDed with the mask and ORed with the sprite.
#include <algorithm>

#include "control/ctl_rk_animate.h"

namespace rk::control {

CallResult ctlRKAnimate::CopyTransImage() {
  Surface* slot = Image1->Item(lngCurFrame);
  if (!slot) return CallResult::kFailed;
  Gdi& gdi = platform_.gdi;
  const auto width = static_cast<std::int32_t>(slot->ScaleWidth());
  const auto height = static_cast<std::int32_t>(slot->ScaleHeight());
  // Below the rows the frame's data reaches every pixel is transparent, and there the recipe
  // leaves the canvas as it was: only those rows are worked on.
  const DecodedImage* image = slot->GetPicture().Image();
  const std::int32_t rows = image ? std::min(height, image->RowsReached()) : 0;

  slot->SetBackColor(kWhite);
  MakeMask(gdi, *slot, *Picture5, -1, RowSpan{0, rows});  // white where the slot shows white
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
  for (std::int32_t top = 0; top < rows; top += band) {
    const std::int32_t n = std::min(band, rows - top);
    MakeMask(gdi, *slot, *Picture2, -1, RowSpan{top, n});  // white where the slot shows black
    gdi.BitBlt(Picture5->hDC(), 0, top, width, n, Picture2->hDC(), 0, 0, SRCAND);
    gdi.BitBlt(Picture6->hDC(), 0, 0, width, n, Picture5->hDC(), 0, top, SRCCOPY);
    gdi.BitBlt(Picture6->hDC(), 0, 0, width, n, slot->hDC(), 0, top, SRCERASE);
    gdi.BitBlt(Picture7->hDC(), slot->Left(), slot->Top() + top, width, n, Picture5->hDC(), 0,
               top, SRCAND);
    gdi.BitBlt(Picture7->hDC(), slot->Left(), slot->Top() + top, width, n, Picture6->hDC(), 0, 0,
               SRCPAINT);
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
