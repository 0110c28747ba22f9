#include "control/platform/win32_gdi.h"

#include <windows.h>

namespace rk::control {
namespace {

::HDC Native(HDC dc) { return reinterpret_cast<::HDC>(dc); }
::HGDIOBJ NativeObject(HGDIOBJ object) { return reinterpret_cast<::HGDIOBJ>(object); }
std::uintptr_t Handle(const void* native) { return reinterpret_cast<std::uintptr_t>(native); }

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
  const DWORD word = (fill & 0xFF) << 16 | (fill & 0xFF00) | (fill >> 16 & 0xFF);
  auto* pixels = static_cast<DWORD*>(bits);
  const auto count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  for (std::size_t i = 0; i < count; ++i) pixels[i] = word;
  return Handle(bitmap);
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
