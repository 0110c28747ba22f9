#include "control/win32/win32_gdi.h"

#include <windows.h>

#include <algorithm>

namespace rk::control {
namespace {

::HDC Native(HDC dc) { return reinterpret_cast<::HDC>(dc); }
::HGDIOBJ NativeObject(HGDIOBJ object) { return reinterpret_cast<::HGDIOBJ>(object); }
std::uintptr_t Handle(const void* native) { return reinterpret_cast<std::uintptr_t>(native); }

// 00BBGGRR <-> a DIB section's 00RRGGBB.
DWORD DibWord(COLORREF colour) {
  return (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
}

// The pixels of the 32-bit DIB section selected into `dc`, if that is what it is. GetObject
// reports every DIB section's height as positive; the only ones made here are top-down.
struct DibPixels {
  DWORD* bits = nullptr;
  std::int32_t width = 0;
  std::int32_t height = 0;
};
DibPixels SelectedDib(HDC dc) {
  DIBSECTION dib{};
  const ::HGDIOBJ selected = ::GetCurrentObject(Native(dc), OBJ_BITMAP);
  if (selected == nullptr || ::GetObjectW(selected, sizeof dib, &dib) != sizeof dib ||
      dib.dsBm.bmBits == nullptr || dib.dsBmih.biBitCount != 32) {
    return {};
  }
  ::GdiFlush();  // drawing still queued must land before the pixels are touched
  return {static_cast<DWORD*>(dib.dsBm.bmBits), dib.dsBm.bmWidth, dib.dsBm.bmHeight};
}

BITMAP SelectedBitmap(HDC dc) {
  BITMAP bitmap{};
  const ::HGDIOBJ selected = ::GetCurrentObject(Native(dc), OBJ_BITMAP);
  if (selected == nullptr || ::GetObjectW(selected, sizeof bitmap, &bitmap) == 0) return {};
  return bitmap;
}

}  // namespace

HDC Win32Gdi::CreateCompatibleDC(HDC reference) {
  return Handle(::CreateCompatibleDC(Native(reference)));
}

HBITMAP Win32Gdi::CreateCompatibleBitmap(HDC dc, std::int32_t width, std::int32_t height) {
  return Handle(::CreateCompatibleBitmap(Native(dc), width, height));
}

HGDIOBJ Win32Gdi::SelectObject(HDC dc, HGDIOBJ object) {
  const ::HGDIOBJ previous = ::SelectObject(Native(dc), NativeObject(object));
  return previous == HGDI_ERROR ? 0 : Handle(previous);
}

COLORREF Win32Gdi::SetBkColor(HDC dc, COLORREF colour) {
  return ::SetBkColor(Native(dc), colour);
}

bool Win32Gdi::BitBlt(HDC dest, std::int32_t x, std::int32_t y, std::int32_t width,
                      std::int32_t height, HDC source, std::int32_t source_x,
                      std::int32_t source_y, std::uint32_t rop) {
  return ::BitBlt(Native(dest), x, y, width, height, Native(source), source_x, source_y, rop) != 0;
}

bool Win32Gdi::DeleteObject(HGDIOBJ object) { return ::DeleteObject(NativeObject(object)) != 0; }

bool Win32Gdi::DeleteDC(HDC dc) { return ::DeleteDC(Native(dc)) != 0; }

HBITMAP Win32Gdi::CreateColourBitmap(std::int32_t width, std::int32_t height, COLORREF fill) {
  if (width < 1 || height < 1) return 0;
  if (static_cast<std::int64_t>(width) * height > kMaxPicturePixels) return 0;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  const ::HBITMAP bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap == nullptr) return 0;
  const DWORD word = DibWord(fill);
  auto* pixels = static_cast<DWORD*>(bits);
  const auto count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  for (std::size_t i = 0; i < count; ++i) pixels[i] = word;
  return Handle(bitmap);
}

HBITMAP Win32Gdi::ResizeSelectedBitmap(HDC dc, HBITMAP bitmap, std::int32_t width,
                                       std::int32_t height, COLORREF fill) {
  const HBITMAP resized = CreateColourBitmap(width, height, fill);
  if (resized == 0) return 0;
  const BITMAP old = SelectedBitmap(dc);
  const ::HDC scratch = ::CreateCompatibleDC(Native(dc));
  const ::HGDIOBJ previous = ::SelectObject(scratch, NativeObject(resized));
  ::BitBlt(scratch, 0, 0, std::min<LONG>(old.bmWidth, width), std::min<LONG>(old.bmHeight, height),
           Native(dc), 0, 0, SRCCOPY);
  ::SelectObject(scratch, previous);
  ::DeleteDC(scratch);
  ::SelectObject(Native(dc), NativeObject(resized));
  ::DeleteObject(NativeObject(bitmap));
  return resized;
}

bool Win32Gdi::FillBox(HDC dc, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                       COLORREF colour) {
  // Inclusive corners, in either order; GDI clips the rest.
  const RECT box{std::min(x1, x2), std::min(y1, y2),
                 static_cast<LONG>(std::min<std::int64_t>(std::max(x1, x2) + 1LL, 0x7FFFFFFF)),
                 static_cast<LONG>(std::min<std::int64_t>(std::max(y1, y2) + 1LL, 0x7FFFFFFF))};
  const ::HBRUSH brush = ::CreateSolidBrush(colour);
  if (brush == nullptr) return false;
  const bool filled = ::FillRect(Native(dc), &box, brush) != 0;
  ::DeleteObject(brush);
  return filled;
}

bool Win32Gdi::FillAndDrawImage(HDC dc, COLORREF background,
                                std::shared_ptr<const DecodedImage> image) {
  const DibPixels dib = SelectedDib(dc);
  if (dib.bits == nullptr) return false;
  if (image && (image->width < 0 || image->height < 0)) image.reset();
  const DWORD back = DibWord(background);
  const std::size_t row_width = static_cast<std::size_t>(dib.width);
  const DecodedImage none;
  const MappedRows rows(image ? *image : none, [back](std::uint32_t pixel) -> std::uint32_t {
    return (pixel & kOpaque) ? DibWord(pixel & 0x00FFFFFF) : back;
  });
  const std::int32_t columns = image ? std::min(dib.width, image->width) : 0;
  const std::int32_t covered_rows = image ? std::min(dib.height, image->height) : 0;
  for (std::int32_t y = 0; y < dib.height; ++y) {
    DWORD* row = dib.bits + static_cast<std::size_t>(y) * row_width;
    std::int32_t x = 0;
    if (y < covered_rows) {
      rows.Read(y, 0, columns, row);
      x = columns;
    }
    std::fill(row + x, row + row_width, back);
  }
  return true;
}

COLORREF Win32Gdi::SetTextColor(HDC dc, COLORREF colour) {
  return ::SetTextColor(Native(dc), colour);
}

COLORREF Win32Gdi::GetPixel(HDC dc, std::int32_t x, std::int32_t y) const {
  return ::GetPixel(Native(dc), x, y);
}

bool Win32Gdi::SetPixel(HDC dc, std::int32_t x, std::int32_t y, COLORREF colour) {
  return ::SetPixel(Native(dc), x, y, colour) != static_cast<COLORREF>(-1);
}

std::int32_t Win32Gdi::BitmapWidth(HDC dc) const { return SelectedBitmap(dc).bmWidth; }
std::int32_t Win32Gdi::BitmapHeight(HDC dc) const { return SelectedBitmap(dc).bmHeight; }

}  // namespace rk::control
