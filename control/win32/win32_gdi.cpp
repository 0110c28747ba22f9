#include "control/win32/win32_gdi.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <new>

namespace rk::control {
namespace {

::HDC Native(HDC dc) { return reinterpret_cast<::HDC>(dc); }
::HGDIOBJ NativeObject(HGDIOBJ object) { return reinterpret_cast<::HGDIOBJ>(object); }
std::uintptr_t Handle(const void* native) { return reinterpret_cast<std::uintptr_t>(native); }

// 00BBGGRR <-> a DIB section's 00RRGGBB.
DWORD DibWord(COLORREF colour) {
  return (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
}

BITMAP SelectedBitmap(HDC dc) {
  BITMAP bitmap{};
  const ::HGDIOBJ selected = ::GetCurrentObject(Native(dc), OBJ_BITMAP);
  if (selected == nullptr || ::GetObjectW(selected, sizeof bitmap, &bitmap) == 0) return {};
  return bitmap;
}

// The rows of an axis of `length` starting at `start` that fall inside [0, size).
struct Span {
  std::int64_t top = 0;
  std::int64_t count = 0;
};
Span Within(std::int64_t start, std::int64_t length, std::int64_t size) {
  const std::int64_t top = std::max<std::int64_t>(start, 0);
  return {top, std::max<std::int64_t>(0, std::min(start + length, size) - top)};
}

}  // namespace

// A colour bitmap made here, with what its rows show until they are painted.
struct Win32Gdi::Pending {
  DWORD* bits = nullptr;
  std::int32_t width = 0;
  std::int32_t height = 0;
  DWORD back = 0;
  std::shared_ptr<const DecodedImage> image;  // drawn at 0,0 over the back colour
  std::vector<bool> painted;
  std::size_t painted_count = 0;

  // From now on every row shows `fill` and `picture`; nothing is written yet.
  void Show(DWORD fill, std::shared_ptr<const DecodedImage> picture) {
    back = fill;
    image = std::move(picture);
    painted.assign(static_cast<std::size_t>(height), false);
    painted_count = 0;
  }
};

Win32Gdi::Win32Gdi() = default;
Win32Gdi::~Win32Gdi() = default;

Win32Gdi::Pending* Win32Gdi::Find(HDC dc) const {
  const ::HGDIOBJ selected = ::GetCurrentObject(Native(dc), OBJ_BITMAP);
  const auto found = bitmaps_.find(Handle(selected));
  return found == bitmaps_.end() ? nullptr : found->second.get();
}

void Win32Gdi::PaintRows(Pending& bitmap, std::int64_t top, std::int64_t count) const {
  const Span rows = Within(top, count, bitmap.height);
  const auto first = bitmap.painted.begin() + rows.top;
  if (std::find(first, first + rows.count, false) == first + rows.count) return;
  ::GdiFlush();  // drawing still queued must land before the pixels are touched
  const DecodedImage none;
  const DWORD back = bitmap.back;
  const MappedRows picture(bitmap.image ? *bitmap.image : none,
                           [back](std::uint32_t pixel) -> std::uint32_t {
                             return (pixel & kOpaque) ? DibWord(pixel & 0x00FFFFFF) : back;
                           });
  const std::int32_t columns = bitmap.image ? std::min(bitmap.width, bitmap.image->Width()) : 0;
  const std::int32_t covered = bitmap.image ? std::min(bitmap.height, bitmap.image->Height()) : 0;
  const auto width = static_cast<std::size_t>(bitmap.width);
  for (std::int64_t y = rows.top; y < rows.top + rows.count; ++y) {
    if (bitmap.painted[static_cast<std::size_t>(y)]) continue;
    DWORD* row = bitmap.bits + static_cast<std::size_t>(y) * width;
    std::int32_t x = 0;
    if (y < covered) {
      picture.Read(static_cast<std::int32_t>(y), 0, columns, row);
      x = columns;
    }
    std::fill(row + x, row + width, back);
    bitmap.painted[static_cast<std::size_t>(y)] = true;
    ++bitmap.painted_count;
  }
}

void Win32Gdi::PaintRows(HDC dc, std::int32_t top, std::int32_t count) {
  if (Pending* bitmap = Find(dc)) PaintRows(*bitmap, top, count);
}

std::size_t Win32Gdi::PaintedRows() const {
  std::size_t rows = 0;
  for (const auto& [handle, bitmap] : bitmaps_) rows += bitmap->painted_count;
  return rows;
}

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
  // The rows the copy reads and writes, clipped to the bitmaps made here as gdi32 clips them
  // (a copy of negative height counts as the rows it spans).
  Pending* to = Find(dest);
  Pending* from = Find(source);
  constexpr std::int64_t kUnclipped = INT64_MAX / 4;
  std::int64_t dy = y, sy = source_y, h = height;
  if (h < 0) dy += h, sy += h, h = -h;
  if (dy < 0) sy -= dy, h += dy, dy = 0;
  if (sy < 0) dy -= sy, h += sy, sy = 0;
  h = std::min({h, (to ? to->height : kUnclipped) - dy, (from ? from->height : kUnclipped) - sy});
  if (h > 0 && width != 0) {
    if (to) PaintRows(*to, dy, h);
    if (from) PaintRows(*from, sy, h);
  }
  return ::BitBlt(Native(dest), x, y, width, height, Native(source), source_x, source_y, rop) != 0;
}

bool Win32Gdi::DeleteObject(HGDIOBJ object) {
  if (::DeleteObject(NativeObject(object)) == 0) return false;
  bitmaps_.erase(object);
  return true;
}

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
  try {
    auto pending = std::make_unique<Pending>();
    pending->bits = static_cast<DWORD*>(bits);
    pending->width = width;
    pending->height = height;
    pending->Show(DibWord(fill), nullptr);
    bitmaps_[Handle(bitmap)] = std::move(pending);
  } catch (const std::bad_alloc&) {
    ::DeleteObject(bitmap);
    return 0;
  }
  return Handle(bitmap);
}

HBITMAP Win32Gdi::ResizeSelectedBitmap(HDC dc, HBITMAP bitmap, std::int32_t width,
                                       std::int32_t height, COLORREF fill) {
  const HBITMAP resized = CreateColourBitmap(width, height, fill);
  if (resized == 0) return 0;
  Pending& now = *bitmaps_.at(resized);
  if (Pending* old = Find(dc)) {
    // Rows the old bitmap never painted show what the new one's do: they stay unpainted.
    const bool looks_alike = !old->image && old->back == now.back;
    const auto columns = static_cast<std::size_t>(std::min(old->width, width));
    for (std::int32_t y = 0; y < std::min(old->height, height); ++y) {
      if (looks_alike && !old->painted[static_cast<std::size_t>(y)]) continue;
      PaintRows(*old, y, 1);
      PaintRows(now, y, 1);
      std::copy_n(old->bits + static_cast<std::size_t>(y) * static_cast<std::size_t>(old->width),
                  columns, now.bits + static_cast<std::size_t>(y) * static_cast<std::size_t>(width));
    }
  } else {
    const BITMAP old_bitmap = SelectedBitmap(dc);
    PaintRows(now, 0, height);
    const ::HDC scratch = ::CreateCompatibleDC(Native(dc));
    const ::HGDIOBJ previous = ::SelectObject(scratch, NativeObject(resized));
    ::BitBlt(scratch, 0, 0, std::min<LONG>(old_bitmap.bmWidth, width),
             std::min<LONG>(old_bitmap.bmHeight, height), Native(dc), 0, 0, SRCCOPY);
    ::SelectObject(scratch, previous);
    ::DeleteDC(scratch);
  }
  ::SelectObject(Native(dc), NativeObject(resized));
  DeleteObject(bitmap);
  return resized;
}

bool Win32Gdi::FillBox(HDC dc, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                       COLORREF colour) {
  // Inclusive corners, in either order; GDI clips the rest.
  const RECT box{std::min(x1, x2), std::min(y1, y2),
                 static_cast<LONG>(std::min<std::int64_t>(std::max(x1, x2) + 1LL, 0x7FFFFFFF)),
                 static_cast<LONG>(std::min<std::int64_t>(std::max(y1, y2) + 1LL, 0x7FFFFFFF))};
  if (Pending* bitmap = Find(dc)) {
    if (box.left <= 0 && box.top <= 0 && box.right >= bitmap->width &&
        box.bottom >= bitmap->height) {
      bitmap->Show(DibWord(colour), nullptr);  // all of it one colour: nothing to write yet
      return true;
    }
    PaintRows(*bitmap, box.top, std::int64_t{box.bottom} - box.top);
  }
  const ::HBRUSH brush = ::CreateSolidBrush(colour);
  if (brush == nullptr) return false;
  const bool filled = ::FillRect(Native(dc), &box, brush) != 0;
  ::DeleteObject(brush);
  return filled;
}

bool Win32Gdi::FillAndDrawImage(HDC dc, COLORREF background,
                                std::shared_ptr<const DecodedImage> image) {
  Pending* bitmap = Find(dc);
  if (bitmap == nullptr) return false;
  if (image && (image->Width() < 0 || image->Height() < 0)) image.reset();
  bitmap->Show(DibWord(background), std::move(image));
  return true;
}

COLORREF Win32Gdi::SetTextColor(HDC dc, COLORREF colour) {
  return ::SetTextColor(Native(dc), colour);
}

COLORREF Win32Gdi::GetPixel(HDC dc, std::int32_t x, std::int32_t y) const {
  if (Pending* bitmap = Find(dc)) PaintRows(*bitmap, y, 1);
  return ::GetPixel(Native(dc), x, y);
}

bool Win32Gdi::SetPixel(HDC dc, std::int32_t x, std::int32_t y, COLORREF colour) {
  PaintRows(dc, y, 1);
  return ::SetPixel(Native(dc), x, y, colour) != static_cast<COLORREF>(-1);
}

std::int32_t Win32Gdi::BitmapWidth(HDC dc) const { return SelectedBitmap(dc).bmWidth; }
std::int32_t Win32Gdi::BitmapHeight(HDC dc) const { return SelectedBitmap(dc).bmHeight; }

}  // namespace rk::control
