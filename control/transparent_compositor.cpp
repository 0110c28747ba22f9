// Compositing one frame onto the canvas so that its transparent pixels leave the canvas as it
// was and every other pixel shows the frame's own colour, white and black included.
//
// The slot renders its picture over white and over black; a pixel is transparent exactly when it
// follows the background. Masks of both renderings combine into the transparency mask (white
// where transparent); the sprite is the frame with its transparent pixels black. The canvas is
// then ANDed with the mask and ORed with the sprite. Where the raster layer draws a picture's
// opaque pixels itself (the in-memory one), the same canvas comes of one pass and no mask is made.
#include <algorithm>
#include <climits>
#include <vector>

#include "control/ctl_rk_animate.h"

namespace rk::control {

CallResult ctlRKAnimate::CopyTransImage() {
  Surface* slot = Image1->Item(lngCurFrame);
  if (!slot) return CallResult::kFailed;
  canvas_clean_ = false;
  Gdi& gdi = platform_.gdi;
  // A frame whose picture the load did not keep is read again for this drawing, and shows
  // nothing where the file can no longer give it.
  const Picture outline = slot->GetPicture();
  std::optional<Picture> read = ReadKeptOutPicture(lngCurFrame);
  if (read && !slot->SetPicture(*read)) read.reset();
  // The masks and the sprite are worked a band of rows at a time, each band at their top, so
  // that none of them stores more than a band whatever the frame's shape. A band is sized by
  // the surfaces it is stored in, which are as wide as the screen, not by the frame. Only the
  // part of the frame that all three cover is drawn: no pixel of the sprite goes on without
  // its mask.
  std::int32_t columns = static_cast<std::int32_t>(slot->ScaleWidth());
  auto height = static_cast<std::int32_t>(slot->ScaleHeight());
  std::int32_t band = INT32_MAX;
  for (const Surface* surface : {Picture5.get(), Picture2.get(), Picture6.get()}) {
    columns = std::min(columns, surface->Width());
    height = std::min(height, surface->Height());
    band = std::min({band, surface->Height(), BandRows(surface->Width())});
  }
  // Rows the frame's data never reaches are transparent, and there the recipe leaves the canvas
  // as it was: only the rows it reaches are worked on. They are known once the slot's image is
  // made, since drawing the picture into it decodes it, and a picture kept with a bound of what
  // its data gives learns there the rows its data reaches.
  const DecodedImage* image = slot->GetPicture().Image();
  const HDC frame = image ? slot->hDC() : 0;
  std::vector<RowRun> runs = image ? image->RowsReached() : std::vector<RowRun>();

  if (!strBackFile.empty()) {
    // picBack measures in twips, so this rectangle reaches past the picture; the copy is clipped
    // to it and the whole picture lands unscaled at the canvas origin. Nothing below reads the
    // canvas before it is drawn on, so the copy may come first.
    gdi.BitBlt(Picture7->hDC(), 0, 0, static_cast<std::int32_t>(picBack->ScaleWidth()),
               static_cast<std::int32_t>(picBack->ScaleHeight()), picBack->hDC(), 0, 0, SRCCOPY);
  }
  bool one_pass = true;
  for (const RowRun& run : runs) {
    const std::int32_t end = std::min(run.top + run.count, height);
    if (columns <= 0 || band <= 0 || run.top >= end) continue;
    // Clipped as the masks clip, so that both ways draw the same pixels.
    one_pass = one_pass && gdi.BlitOpaquePixels(Picture7->hDC(), slot->Left(),
                                                slot->Top() + run.top, columns, end - run.top,
                                                frame, 0, run.top);
    if (one_pass) continue;
    for (std::int32_t top = run.top; top < end; top += band) {
      const std::int32_t n = std::min(band, end - top);
      const RowRun rows{top, n};
      slot->SetBackColor(kWhite);
      MakeMask(gdi, *slot, *Picture5, -1, rows, 0);  // white where the slot shows white
      slot->SetBackColor(kBlack);
      MakeMask(gdi, *slot, *Picture2, -1, rows, 0);  // white where the slot shows black
      gdi.BitBlt(Picture5->hDC(), 0, 0, columns, n, Picture2->hDC(), 0, 0, SRCAND);
      gdi.BitBlt(Picture6->hDC(), 0, 0, columns, n, Picture5->hDC(), 0, 0, SRCCOPY);
      gdi.BitBlt(Picture6->hDC(), 0, 0, columns, n, frame, 0, top, SRCERASE);
      gdi.BitBlt(Picture7->hDC(), slot->Left(), slot->Top() + top, columns, n, Picture5->hDC(),
                 0, 0, SRCAND);
      gdi.BitBlt(Picture7->hDC(), slot->Left(), slot->Top() + top, columns, n, Picture6->hDC(),
                 0, 0, SRCPAINT);
    }
  }
  slot->SetBackColor(kBlack);
  Picture6->Refresh();
  slot->ReleaseImage();  // remade from the picture the next time the frame is drawn
  if (read) {
    if (image) LearnFromReadPicture(lngCurFrame, *image);
    slot->SetPicture(outline);
  }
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
