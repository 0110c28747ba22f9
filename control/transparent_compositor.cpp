// Compositing one frame onto the canvas so that its transparent pixels leave the canvas as it
// was and every other pixel shows the frame's own colour, white and black included.
//
// The slot renders its picture over white and over black; a pixel is transparent exactly when it
// follows the background. Masks of both renderings combine into the transparency mask (white
// where transparent); the sprite is the frame with its transparent pixels black. The canvas is
// then ANDed with the mask and ORed with the sprite.
#include "control/ctl_rk_animate.h"

namespace rk::control {

CallResult ctlRKAnimate::CopyTransImage() {
  Surface* slot = Image1->Item(lngCurFrame);
  if (!slot) return CallResult::kFailed;
  Gdi& gdi = platform_.gdi;
  const auto width = static_cast<std::int32_t>(slot->ScaleWidth());
  const auto height = static_cast<std::int32_t>(slot->ScaleHeight());

  slot->SetBackColor(kWhite);
  MakeMask(gdi, *slot, *Picture5, -1);  // white where the slot shows white
  slot->SetBackColor(kBlack);
  MakeMask(gdi, *slot, *Picture2, -1);  // white where the slot shows black
  // Only the frame's own rectangle of the masks is used below, so only it is combined.
  gdi.BitBlt(Picture5->hDC(), 0, 0, width, height, Picture2->hDC(), 0, 0, SRCAND);
  gdi.BitBlt(Picture6->hDC(), 0, 0, width, height, Picture5->hDC(), 0, 0, SRCCOPY);
  gdi.BitBlt(Picture6->hDC(), 0, 0, width, height, slot->hDC(), 0, 0, SRCERASE);
  Picture6->Refresh();
  if (!strBackFile.empty()) {
    // picBack measures in twips, so this rectangle reaches past the picture; the copy is clipped
    // to it and the whole picture lands unscaled at the canvas origin.
    gdi.BitBlt(Picture7->hDC(), 0, 0, static_cast<std::int32_t>(picBack->ScaleWidth()),
               static_cast<std::int32_t>(picBack->ScaleHeight()), picBack->hDC(), 0, 0, SRCCOPY);
  }
  gdi.BitBlt(Picture7->hDC(), slot->Left(), slot->Top(), width, height, Picture5->hDC(), 0, 0,
             SRCAND);
  gdi.BitBlt(Picture7->hDC(), slot->Left(), slot->Top(), width, height, Picture6->hDC(), 0, 0,
             SRCPAINT);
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
