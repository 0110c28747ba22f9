// The raster operations the compositor is written against, with the names and results of Windows
// GDI. Colours are 00BBGGRR. Handles are opaque numbers; 0 is the null handle.
#pragma once

#include <cstdint>

namespace rk::control {

using COLORREF = std::uint32_t;
inline constexpr COLORREF kWhite = 0x00FFFFFF;
inline constexpr COLORREF kBlack = 0x00000000;
inline constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

// Ternary raster-operation codes; each works bitwise on every colour channel (D destination,
// S source).
inline constexpr std::uint32_t SRCCOPY = 0x00CC0020;   // S
inline constexpr std::uint32_t SRCAND = 0x008800C6;    // D AND S
inline constexpr std::uint32_t SRCERASE = 0x00440328;  // S AND (NOT D)
inline constexpr std::uint32_t SRCPAINT = 0x00EE0086;  // D OR S

using HDC = std::uintptr_t;
using HBITMAP = std::uintptr_t;
using HGDIOBJ = std::uintptr_t;

class Gdi {
 public:
  virtual ~Gdi() = default;

  // A memory context compatible with `reference` (0: with the screen). A new memory context holds
  // a 1 x 1 monochrome bitmap, so a bitmap made compatible with it is monochrome.
  virtual HDC CreateCompatibleDC(HDC reference) = 0;
  // A bitmap of the format of the one selected into `dc` (colour or monochrome); 0 on failure.
  virtual HBITMAP CreateCompatibleBitmap(HDC dc, std::int32_t width, std::int32_t height) = 0;
  // Selects a bitmap into a context and returns the one it replaces; 0 on failure.
  virtual HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) = 0;
  // Returns the previous background colour, CLR_INVALID on failure.
  virtual COLORREF SetBkColor(HDC dc, COLORREF colour) = 0;
  // Colour to monochrome: a source pixel equal to the source context's background colour becomes
  // 1, every other pixel 0. Monochrome to colour: 1 becomes the destination context's background
  // colour, 0 its text colour. The copy is clipped to both bitmaps.
  virtual bool BitBlt(HDC dest, std::int32_t x, std::int32_t y, std::int32_t width,
                      std::int32_t height, HDC source, std::int32_t source_x, std::int32_t source_y,
                      std::uint32_t rop) = 0;
  // Draws the pixels of the picture `source` shows that are opaque (width x height from
  // (source_x, source_y)) at (x, y) of `dest`, clipped as BitBlt clips, and leaves `dest` as it
  // was where the picture is transparent: what ANDing with a transparency mask and ORing a sprite
  // give, in one pass. False, drawing nothing, where the layer has no such operation or `source`
  // shows no picture of its own size as it is: the caller then draws with the mask and sprite.
  virtual bool BlitOpaquePixels(HDC /*dest*/, std::int32_t /*x*/, std::int32_t /*y*/,
                                std::int32_t /*width*/, std::int32_t /*height*/, HDC /*source*/,
                                std::int32_t /*source_x*/, std::int32_t /*source_y*/) {
    return false;
  }
  // Fails for a bitmap that is still selected into a context.
  virtual bool DeleteObject(HGDIOBJ object) = 0;
  virtual bool DeleteDC(HDC dc) = 0;
};

}  // namespace rk::control
