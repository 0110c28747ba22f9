#include "control/raster/software_gdi.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <utility>
#include <vector>

namespace rk::control {
namespace {

constexpr COLORREF kRgb = 0x00FFFFFF;

// A monochrome pixel is stored as a whole word, kBlack (0) or kWhite (1), so that every raster
// operation and conversion is the same word-wide bitwise row loop, which the compiler vectorises.
// The four operations keep both the 0/white set and a zero top byte closed.

// What a colour becomes on a monochrome bitmap when drawn directly: the nearer of black and white.
std::uint32_t NearestMono(COLORREF colour) {
  const std::uint32_t sum = (colour & 0xFF) + ((colour >> 8) & 0xFF) + ((colour >> 16) & 0xFF);
  return 2 * sum > 3 * 0xFF ? kWhite : kBlack;
}

struct Copy {
  static std::uint32_t Apply(std::uint32_t, std::uint32_t s) { return s; }
};
struct And {
  static std::uint32_t Apply(std::uint32_t d, std::uint32_t s) { return d & s; }
};
struct Erase {
  static std::uint32_t Apply(std::uint32_t d, std::uint32_t s) { return s & ~d; }
};
struct Paint {
  static std::uint32_t Apply(std::uint32_t d, std::uint32_t s) { return d | s; }
};

struct AsIs {
  std::uint32_t operator()(std::uint32_t s) const { return s; }
};
struct ColourToMono {
  std::uint32_t background;
  std::uint32_t operator()(std::uint32_t s) const { return s == background ? kWhite : kBlack; }
};
struct MonoToColour {
  std::uint32_t background;
  std::uint32_t text;
  std::uint32_t operator()(std::uint32_t m) const { return (m & background) | (~m & text); }
};

// A picture pixel over a background colour, then another conversion.
template <class Then>
struct OverBackground {
  std::uint32_t background;
  Then then;
  std::uint32_t operator()(std::uint32_t pixel) const {
    const std::uint32_t opaque = 0u - (pixel >> 31);  // alpha is 0xFF or 0
    return then((pixel & kRgb & opaque) | (background & ~opaque));
  }
};

// Pixels as a bitmap stores them: what a picture shows over a background colour.
MappedRows<OverBackground<AsIs>> PictureOver(const DecodedImage& image, std::uint32_t background) {
  return MappedRows(image, OverBackground<AsIs>{background, AsIs{}});
}

struct Rows {
  std::uint32_t* dest;
  std::size_t dest_stride;
  const std::uint32_t* source;
  std::size_t source_stride;
  std::size_t width;
  std::size_t height;
};

// Rows go in blocks of a fixed length: at -O2 the compiler will not vectorise a loop of unknown
// length, but it does turn a fixed block into a few vector instructions. Source and destination
// rows never overlap (a blit within one bitmap reads from a copy).
constexpr std::size_t kBlock = 8;

template <class Rop, class Convert>
void CombineRow(std::uint32_t* __restrict d, const std::uint32_t* __restrict s, std::size_t width,
                Convert convert) {
  std::size_t i = 0;
  for (; i + kBlock <= width; i += kBlock) {
    for (std::size_t k = 0; k < kBlock; ++k) d[i + k] = Rop::Apply(d[i + k], convert(s[i + k]));
  }
  for (; i < width; ++i) d[i] = Rop::Apply(d[i], convert(s[i]));
}

template <class Rop, class Convert>
void Combine(const Rows& rows, Convert convert) {
  for (std::size_t row = 0; row < rows.height; ++row) {
    CombineRow<Rop>(rows.dest + row * rows.dest_stride, rows.source + row * rows.source_stride,
                    rows.width, convert);
  }
}

template <class Convert>
void CombineWith(std::uint32_t rop, const Rows& rows, Convert convert) {
  switch (rop) {
    case SRCCOPY:
      Combine<Copy>(rows, convert);
      break;
    case SRCAND:
      Combine<And>(rows, convert);
      break;
    case SRCERASE:
      Combine<Erase>(rows, convert);
      break;
    case SRCPAINT:
      Combine<Paint>(rows, convert);
      break;
  }
}

// Clips one axis of a blit to both bitmaps: a negative start on either side moves both starts.
// Returns the length left, 0 when nothing remains.
std::int64_t ClipAxis(std::int64_t& dest, std::int64_t& source, std::int64_t length,
                      std::int64_t dest_size, std::int64_t source_size) {
  if (dest < 0) {
    source -= dest;
    length += dest;
    dest = 0;
  }
  if (source < 0) {
    dest -= source;
    length += source;
    source = 0;
  }
  length = std::min({length, dest_size - dest, source_size - source});
  return std::max<std::int64_t>(length, 0);
}

}  // namespace

namespace {
// Asks the kernel for all pages of a new large buffer at once: faulting them in one by one on
// first touch costs more than drawing into them. Kernels without the request fault as usual.
void Prefault(void* start, std::size_t bytes) {
  constexpr std::size_t kWorthIt = 256 * 1024;
  if (bytes < kWorthIt) return;
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto first = (reinterpret_cast<std::uintptr_t>(start) + page - 1) / page * page;
  const auto end = (reinterpret_cast<std::uintptr_t>(start) + bytes) / page * page;
  if (end > first) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
}

// Pixel buffers of half a huge page and more are aligned to the kernel's huge pages (at most half
// of such a buffer is rounding); smaller ones come from the heap. Huge pages are asked for only
// where rows are stored together, so that a canvas is faulted in a few times rather than once
// every 4 KB: a row stored alone would bring in a whole huge page of rows never drawn into.
constexpr std::size_t kHugePage = 2 * 1024 * 1024;
constexpr std::size_t kHugePagesWorthIt = kHugePage / 2;

// Asks for huge pages over the whole huge pages inside [start, start + bytes), or (`on` false)
// for none over the huge pages it touches; `start` lies in a buffer aligned and sized to them.
void AdviseHugePages(void* start, std::size_t bytes, bool on) {
  const auto first = reinterpret_cast<std::uintptr_t>(start);
  const std::uintptr_t from = on ? (first + kHugePage - 1) / kHugePage * kHugePage
                                 : first / kHugePage * kHugePage;
  const std::uintptr_t to = on ? (first + bytes) / kHugePage * kHugePage
                               : (first + bytes + kHugePage - 1) / kHugePage * kHugePage;
  if (to > from) {
    ::madvise(reinterpret_cast<void*>(from), to - from, on ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
  }
}
template <class T>
struct BitmapAllocator {
  using value_type = T;
  BitmapAllocator() = default;
  template <class U>
  explicit BitmapAllocator(const BitmapAllocator<U>&) {}
  static bool Large(std::size_t count) { return count * sizeof(T) >= kHugePagesWorthIt; }
  T* allocate(std::size_t count) {
    if (!Large(count)) return static_cast<T*>(::operator new(count * sizeof(T)));
    const std::size_t bytes = (count * sizeof(T) + kHugePage - 1) / kHugePage * kHugePage;
    void* pixels = std::aligned_alloc(kHugePage, bytes);
    if (pixels == nullptr) throw std::bad_alloc();
    return static_cast<T*>(pixels);
  }
  void deallocate(T* pixels, std::size_t count) {
    if (Large(count)) {
      std::free(pixels);
    } else {
      ::operator delete(pixels);
    }
  }
  // Pixels are left as they are when made: every bitmap's storage is filled or copied over
  // before it is read, so zeroing it first would be a wasted pass.
  template <class U>
  void construct(U* pixel) noexcept {
    ::new (static_cast<void*>(pixel)) U;
  }
  template <class U, class... Args>
  void construct(U* pixel, Args&&... args) {
    ::new (static_cast<void*>(pixel)) U(std::forward<Args>(args)...);
  }
  bool operator==(const BitmapAllocator&) const = default;
};

}  // namespace

using BitmapPixels = std::vector<std::uint32_t, BitmapAllocator<std::uint32_t>>;

// Storage of deleted large bitmaps, reused by the next ones: the compositor makes and deletes
// scratch bitmaps every frame, and fresh memory would be faulted in page by page each time.
class SoftwareGdi::SpareStorage {
 public:
  // Storage for `count` pixels, their values undefined. `dense`: all of it is about to be
  // written, so its pages are asked for at once, huge where they can be; otherwise they come as
  // rows are stored, small.
  BitmapPixels Take(std::size_t count, bool dense = true) {
    // The smallest spare that holds them; small bitmaps (every context's 1 x 1) take none.
    auto spare = spares_.end();
    for (auto it = spares_.begin(); count >= kMinimumPixels && it != spares_.end(); ++it) {
      if (it->capacity() >= count &&
          (spare == spares_.end() || it->capacity() < spare->capacity())) {
        spare = it;
      }
    }
    BitmapPixels pixels;
    const bool reused = spare != spares_.end();
    if (reused) {
      pixels = std::move(*spare);
      spares_.erase(spare);
    } else {
      pixels.reserve(count);
    }
    if (BitmapAllocator<std::uint32_t>::Large(pixels.capacity())) {
      AdviseHugePages(pixels.data(), pixels.capacity() * sizeof(std::uint32_t), dense);
    }
    if (dense && !reused) Prefault(pixels.data(), count * sizeof(std::uint32_t));
    pixels.resize(count);
    return pixels;
  }
  void GiveBack(BitmapPixels&& pixels) {
    if (pixels.capacity() >= kMinimumPixels && spares_.size() < kCount) {
      spares_.push_back(std::move(pixels));
    }
    BitmapPixels().swap(pixels);
  }

 private:
  static constexpr std::size_t kCount = 3;
  static constexpr std::size_t kMinimumPixels = 4096;
  std::vector<BitmapPixels> spares_;
};

namespace {
// A picture with nothing stored: as a view, the background colour alone.
const std::shared_ptr<const DecodedImage>& NothingStored() {
  static const auto nothing = std::make_shared<const DecodedImage>();
  return nothing;
}
}  // namespace

struct SoftwareGdi::Bitmap {
  SpareStorage* spares = nullptr;
  HBITMAP handle = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool monochrome = false;
  Context* stock_of = nullptr;     // the context whose 1 x 1 bitmap this is
  Context* selected_in = nullptr;  // at most one context at a time
  BitmapPixels pixels;
  // A view of a picture of the bitmap's size over a background colour: no pixels are stored.
  // A new bitmap is a view of nothing over its fill colour (black or white when monochrome).
  std::shared_ptr<const DecodedImage> view;
  std::uint32_t view_background = 0;
  // With a view, the rows stored so far (none while empty): a bitmap stores only the rows drawn
  // into, every other row reads from its view, so a screen-sized bitmap drawn into at a few rows
  // costs those rows. Once every row is stored the view goes.
  std::vector<bool> stored_rows;
  std::int32_t stored_count = 0;
  // The rows drawn into since TakeChangedRows last asked, [changed_top, changed_end), so that a
  // display copies only what changed.
  std::int64_t changed_top = 0;
  std::int64_t changed_end = 0;

  void Changed(std::int64_t top, std::int64_t count) {
    if (count <= 0) return;
    const bool none = changed_top == changed_end;
    changed_top = none ? top : std::min(changed_top, top);
    changed_end = none ? top + count : std::max(changed_end, top + count);
  }

  std::uint32_t Stored(COLORREF colour) const {
    return monochrome ? NearestMono(colour) : colour & kRgb;
  }
  std::size_t Pixels() const {
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  }
  bool RowStored(std::int64_t y) const {
    return !view || (!stored_rows.empty() && stored_rows[static_cast<std::size_t>(y)]);
  }
  // Stores rows [top, top + count) that are not stored yet: from the view, or left as they are
  // when the caller is about to overwrite them whole.
  void StoreRows(std::int64_t top, std::int64_t count, bool overwritten = false) {
    if (!view || count <= 0) return;
    if (top == 0 && count == height && stored_rows.empty()) {
      // All of it at once, its pages asked for together.
      pixels = spares->Take(Pixels());
      if (!overwritten) {
        const auto rows = PictureOver(*view, view_background);
        for (std::int32_t y = 0; y < height; ++y) rows.Read(y, 0, width, Row(y));
      }
      view.reset();
      return;
    }
    if (stored_rows.empty()) {
      pixels = spares->Take(Pixels(), false);
      stored_rows.assign(static_cast<std::size_t>(height), false);
      stored_count = 0;
    }
    const std::size_t bytes =
        static_cast<std::size_t>(count) * static_cast<std::size_t>(width) * sizeof(std::uint32_t);
    if (BitmapAllocator<std::uint32_t>::Large(pixels.capacity())) {
      AdviseHugePages(Row(top), bytes, true);  // these rows are stored together
    }
    Prefault(Row(top), bytes);
    std::optional<MappedRows<OverBackground<AsIs>>> rows;
    for (std::int64_t y = top; y < top + count; ++y) {
      if (stored_rows[static_cast<std::size_t>(y)]) continue;
      if (!overwritten) {
        if (!rows) rows.emplace(PictureOver(*view, view_background));
        rows->Read(static_cast<std::int32_t>(y), 0, width, Row(y));
      }
      stored_rows[static_cast<std::size_t>(y)] = true;
      ++stored_count;
    }
    if (stored_count == height) Unview();
  }
  // Stores every pixel, before something draws into the whole bitmap.
  void Materialize() { StoreRows(0, height); }
  // No longer a view: every row is stored.
  void Unview() {
    view.reset();
    stored_rows.clear();
    stored_count = 0;
  }
  // A view of `image` over `background` again, storing nothing.
  void ViewOf(std::shared_ptr<const DecodedImage> image, std::uint32_t background) {
    Changed(0, height);
    spares->GiveBack(std::move(pixels));
    Unview();
    view = std::move(image);
    view_background = background;
  }
  // Row y as stored; only for a stored row.
  std::uint32_t* Row(std::int64_t y) { return pixels.data() + y * width; }
  COLORREF At(std::int64_t x, std::int64_t y) {
    if (RowStored(y)) return Row(y)[x];
    std::uint32_t pixel = 0;
    PictureOver(*view, view_background)
        .Read(static_cast<std::int32_t>(y), static_cast<std::int32_t>(x), 1, &pixel);
    return pixel;
  }
};

struct SoftwareGdi::Context {
  HDC handle = 0;
  Bitmap* selected = nullptr;
  Bitmap* stock = nullptr;
  COLORREF background = kWhite;
  COLORREF text = kBlack;
};

SoftwareGdi::SoftwareGdi() : spares_(std::make_unique<SpareStorage>()) {}
SoftwareGdi::~SoftwareGdi() = default;

SoftwareGdi::Context* SoftwareGdi::FindContext(HDC dc) const {
  const auto found = contexts_.find(dc);
  return found == contexts_.end() ? nullptr : found->second.get();
}

SoftwareGdi::Bitmap* SoftwareGdi::FindBitmap(HGDIOBJ object) const {
  const auto found = bitmaps_.find(object);
  return found == bitmaps_.end() ? nullptr : found->second.get();
}

SoftwareGdi::Bitmap* SoftwareGdi::NewBitmap(std::int32_t width, std::int32_t height,
                                            bool monochrome, COLORREF fill) {
  if (width <= 0 || height <= 0 || static_cast<std::int64_t>(width) * height > kMaxPicturePixels) {
    return nullptr;
  }
  try {
    auto bitmap = std::make_unique<Bitmap>();
    bitmap->width = width;
    bitmap->height = height;
    bitmap->monochrome = monochrome;
    bitmap->spares = spares_.get();
    bitmap->view = NothingStored();
    bitmap->view_background = bitmap->Stored(fill);
    bitmap->handle = next_handle_++;
    Bitmap* raw = bitmap.get();
    bitmaps_.emplace(raw->handle, std::move(bitmap));
    return raw;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

HDC SoftwareGdi::CreateCompatibleDC(HDC reference) {
  // Every memory context starts on a 1 x 1 monochrome bitmap, whatever it is compatible with.
  if (reference != 0 && FindContext(reference) == nullptr) return 0;
  Bitmap* stock = NewBitmap(1, 1, true, kBlack);
  if (stock == nullptr) return 0;
  auto context = std::make_unique<Context>();
  context->handle = next_handle_++;
  context->selected = stock;
  context->stock = stock;
  stock->stock_of = context.get();
  stock->selected_in = context.get();
  const HDC handle = context->handle;
  contexts_.emplace(handle, std::move(context));
  return handle;
}

HBITMAP SoftwareGdi::CreateCompatibleBitmap(HDC dc, std::int32_t width, std::int32_t height) {
  const Context* context = FindContext(dc);
  if (context == nullptr) return 0;
  const Bitmap* bitmap = NewBitmap(width, height, context->selected->monochrome, kBlack);
  return bitmap == nullptr ? 0 : bitmap->handle;
}

HGDIOBJ SoftwareGdi::SelectObject(HDC dc, HGDIOBJ object) {
  Context* context = FindContext(dc);
  Bitmap* bitmap = FindBitmap(object);
  if (context == nullptr || bitmap == nullptr) return 0;
  if (bitmap->selected_in == context) return bitmap->handle;
  if (bitmap->selected_in != nullptr) return 0;
  // A context's own 1 x 1 bitmap dies with it, so it may not move to another context.
  if (bitmap->stock_of != nullptr && bitmap->stock_of != context) return 0;
  Bitmap* previous = context->selected;
  previous->selected_in = nullptr;
  bitmap->selected_in = context;
  context->selected = bitmap;
  return previous->handle;
}

COLORREF SoftwareGdi::SetBkColor(HDC dc, COLORREF colour) {
  Context* context = FindContext(dc);
  if (context == nullptr) return CLR_INVALID;
  return std::exchange(context->background, colour);
}

COLORREF SoftwareGdi::GetBkColor(HDC dc) const {
  const Context* context = FindContext(dc);
  return context == nullptr ? CLR_INVALID : context->background;
}

COLORREF SoftwareGdi::SetTextColor(HDC dc, COLORREF colour) {
  Context* context = FindContext(dc);
  if (context == nullptr) return CLR_INVALID;
  return std::exchange(context->text, colour);
}

COLORREF SoftwareGdi::GetTextColor(HDC dc) const {
  const Context* context = FindContext(dc);
  return context == nullptr ? CLR_INVALID : context->text;
}

bool SoftwareGdi::BitBlt(HDC dest, std::int32_t x, std::int32_t y, std::int32_t width,
                         std::int32_t height, HDC source, std::int32_t source_x,
                         std::int32_t source_y, std::uint32_t rop) {
  if (rop != SRCCOPY && rop != SRCAND && rop != SRCERASE && rop != SRCPAINT) return false;
  const Context* dest_context = FindContext(dest);
  const Context* source_context = FindContext(source);
  if (dest_context == nullptr || source_context == nullptr) return false;
  Bitmap& to = *dest_context->selected;
  Bitmap& from = *source_context->selected;

  std::int64_t dx = x, dy = y, sx = source_x, sy = source_y;
  const std::int64_t w = ClipAxis(dx, sx, width, to.width, from.width);
  const std::int64_t h = ClipAxis(dy, sy, height, to.height, from.height);
  if (w == 0 || h == 0) return true;
  to.Changed(dy, h);
  if (&to == &from) {
    to.Materialize();  // read below from a copy of the source rectangle
  } else {
    // Only the rows drawn into are stored; a copy over whole rows needs none of their old pixels.
    to.StoreRows(dy, h, rop == SRCCOPY && dx == 0 && w == to.width);
  }

  // Source pixels as stored go through the conversion between the two bitmaps' formats.
  const auto combine = [&](const Rows& rows) {
    if (from.monochrome == to.monochrome) {
      if (rop == SRCCOPY && rows.dest_stride == rows.width && rows.source_stride == rows.width) {
        std::memcpy(rows.dest, rows.source, rows.width * rows.height * sizeof(std::uint32_t));
      } else if (rop == SRCCOPY) {
        for (std::size_t row = 0; row < rows.height; ++row) {
          std::memcpy(rows.dest + row * rows.dest_stride, rows.source + row * rows.source_stride,
                      rows.width * sizeof(std::uint32_t));
        }
      } else {
        CombineWith(rop, rows, AsIs{});
      }
    } else if (to.monochrome) {
      CombineWith(rop, rows, ColourToMono{source_context->background & kRgb});
    } else {
      CombineWith(rop, rows,
                  MonoToColour{dest_context->background & kRgb, dest_context->text & kRgb});
    }
  };

  if (from.view) {
    // The view's rows, converted as they are read (once per colour of an indexed picture), then
    // combined: a copy reads straight into the destination. Rows the source stores are read as
    // stored.
    std::vector<std::uint32_t> row(static_cast<std::size_t>(w));
    const auto blit_rows = [&](const auto& reader) {
      for (std::int64_t i = 0; i < h; ++i) {
        std::uint32_t* const d = to.Row(dy + i) + dx;
        if (from.RowStored(sy + i)) {
          combine(Rows{d, 0, from.Row(sy + i) + sx, 0, static_cast<std::size_t>(w), 1});
          continue;
        }
        const auto source_row = static_cast<std::int32_t>(sy + i);
        const auto source_column = static_cast<std::int32_t>(sx);
        if (rop == SRCCOPY) {
          reader.Read(source_row, source_column, static_cast<std::int32_t>(w), d);
          continue;
        }
        reader.Read(source_row, source_column, static_cast<std::int32_t>(w), row.data());
        CombineWith(rop, Rows{d, 0, row.data(), 0, row.size(), 1}, AsIs{});
      }
    };
    const std::uint32_t stored_background = from.view_background;
    if (from.monochrome == to.monochrome) {
      blit_rows(PictureOver(*from.view, stored_background));
    } else if (to.monochrome) {
      blit_rows(MappedRows(
          *from.view, OverBackground<ColourToMono>{
                          stored_background, ColourToMono{source_context->background & kRgb}}));
    } else {
      blit_rows(MappedRows(
          *from.view, OverBackground<MonoToColour>{stored_background,
                                                   MonoToColour{dest_context->background & kRgb,
                                                                dest_context->text & kRgb}}));
    }
    return true;
  }

  Rows rows{to.Row(dy) + dx,
            static_cast<std::size_t>(to.width),
            from.Row(sy) + sx,
            static_cast<std::size_t>(from.width),
            static_cast<std::size_t>(w),
            static_cast<std::size_t>(h)};
  // Within one bitmap the two rectangles may overlap; read from a copy of the source.
  std::vector<std::uint32_t> overlap;
  if (&to == &from) {
    overlap.resize(rows.width * rows.height);
    for (std::size_t row = 0; row < rows.height; ++row) {
      std::memcpy(overlap.data() + row * rows.width, rows.source + row * rows.source_stride,
                  rows.width * sizeof(std::uint32_t));
    }
    rows.source = overlap.data();
    rows.source_stride = rows.width;
  }
  combine(rows);
  return true;
}

bool SoftwareGdi::BlitOpaquePixels(HDC dest, std::int32_t x, std::int32_t y, std::int32_t width,
                                   std::int32_t height, HDC source, std::int32_t source_x,
                                   std::int32_t source_y) {
  const Context* dest_context = FindContext(dest);
  const Context* source_context = FindContext(source);
  if (dest_context == nullptr || source_context == nullptr) return false;
  Bitmap& to = *dest_context->selected;
  const Bitmap& from = *source_context->selected;
  // Transparency is known only from a picture that the source shows whole and unchanged.
  if (&to == &from || to.monochrome || from.monochrome || !from.view ||
      !from.stored_rows.empty() || from.view->Width() != from.width ||
      from.view->Height() != from.height) {
    return false;
  }
  const DecodedImage& image = *from.view;
  std::int64_t dx = x, dy = y, sx = source_x, sy = source_y;
  const std::int64_t w = ClipAxis(dx, sx, width, to.width, from.width);
  const std::int64_t h = ClipAxis(dy, sy, height, to.height, from.height);
  if (w == 0 || h == 0) return true;
  to.StoreRows(dy, h);
  to.Changed(dy, h);

  const std::size_t readable = image.ReadablePixels();
  // Columns of row i that the picture stores; pixels past what its data gave are transparent, so
  // the rest of the row stays as it is.
  const auto stored = [&](std::int64_t i, std::size_t& start) {
    start = image.RowStart(static_cast<std::int32_t>(sy + i)) + static_cast<std::size_t>(sx);
    return start >= readable ? 0 : std::min(static_cast<std::size_t>(w), readable - start);
  };
  std::size_t start = 0;
  if (!image.Indexed()) {
    for (std::int64_t i = 0; i < h; ++i) {
      const std::size_t have = stored(i, start);
      std::uint32_t* __restrict d = to.Row(dy + i) + dx;
      const std::uint32_t* __restrict s = image.Pixels() + start;
      for (std::size_t k = 0; k < have; ++k) {
        const std::uint32_t opaque = 0u - (s[k] >> 31);  // alpha is 0xFF or 0
        d[k] = (d[k] & ~opaque) | (s[k] & kRgb & opaque);
      }
    }
    return true;
  }
  // An entry keeps the canvas (all ones) where the colour is transparent and adds the colour
  // where it is opaque; an index past the palette is opaque black.
  struct Entry {
    std::uint32_t keep;
    std::uint32_t colour;
  };
  std::array<Entry, 256> table{};
  const std::size_t known = std::min<std::size_t>(image.Colours().size(), table.size());
  for (std::size_t i = 0; i < known; ++i) {
    const std::uint32_t opaque = 0u - (image.Colours()[i] >> 31);
    table[i] = {~opaque, image.Colours()[i] & kRgb & opaque};
  }
  for (std::int64_t i = 0; i < h; ++i) {
    const std::size_t have = stored(i, start);
    std::uint32_t* __restrict d = to.Row(dy + i) + dx;
    const std::uint8_t* __restrict in = image.Indices() + start;
    for (std::size_t k = 0; k < have; ++k) {
      const Entry entry = table[in[k]];
      d[k] = (d[k] & entry.keep) | entry.colour;
    }
  }
  return true;
}

bool SoftwareGdi::DeleteObject(HGDIOBJ object) {
  Bitmap* bitmap = FindBitmap(object);
  if (bitmap == nullptr || bitmap->selected_in != nullptr) return false;
  // As with GDI's stock objects, deleting a context's own 1 x 1 bitmap is harmless and does
  // nothing.
  if (bitmap->stock_of != nullptr) return true;
  spares_->GiveBack(std::move(bitmap->pixels));
  bitmaps_.erase(object);
  return true;
}

bool SoftwareGdi::DeleteDC(HDC dc) {
  Context* context = FindContext(dc);
  if (context == nullptr) return false;
  context->selected->selected_in = nullptr;
  bitmaps_.erase(context->stock->handle);
  contexts_.erase(dc);
  return true;
}

HBITMAP SoftwareGdi::CreateColourBitmap(std::int32_t width, std::int32_t height, COLORREF fill) {
  const Bitmap* bitmap = NewBitmap(width, height, false, fill);
  return bitmap == nullptr ? 0 : bitmap->handle;
}

HBITMAP SoftwareGdi::ResizeSelectedBitmap(HDC /*dc*/, HBITMAP bitmap, std::int32_t width,
                                          std::int32_t height, COLORREF fill) {
  return ResizeBitmap(bitmap, width, height, fill) ? bitmap : 0;
}

bool SoftwareGdi::ResizeBitmap(HBITMAP handle, std::int32_t width, std::int32_t height,
                               COLORREF fill) {
  Bitmap* bitmap = FindBitmap(handle);
  if (bitmap == nullptr || bitmap->stock_of != nullptr || width <= 0 || height <= 0 ||
      static_cast<std::int64_t>(width) * height > kMaxPicturePixels) {
    return false;
  }
  bitmap->Changed(0, std::max(height, bitmap->height));
  if (bitmap->view == NothingStored() && bitmap->stored_rows.empty() &&
      bitmap->view_background == bitmap->Stored(fill)) {
    // Nothing stored, and the new pixels have the colour the old ones read as: still nothing
    // to store.
    bitmap->width = width;
    bitmap->height = height;
    return true;
  }
  try {
    if (bitmap->view == NothingStored() && bitmap->view_background == bitmap->Stored(fill)) {
      // Rows not stored read as the new pixels do: only the stored ones go over, so a scratch
      // bitmap used at a band of rows costs that band at its new size too.
      Bitmap resized;
      resized.spares = spares_.get();
      resized.width = width;
      resized.height = height;
      resized.monochrome = bitmap->monochrome;
      resized.view = NothingStored();
      resized.view_background = bitmap->view_background;
      const std::int32_t keep_width = std::min(width, bitmap->width);
      for (std::int32_t row = 0; row < std::min(height, bitmap->height); ++row) {
        if (!bitmap->RowStored(row)) continue;
        resized.StoreRows(row, 1, true);
        std::uint32_t* d = resized.Row(row);
        std::copy_n(bitmap->Row(row), keep_width, d);
        std::fill(d + keep_width, d + width, bitmap->view_background);
      }
      spares_->GiveBack(std::move(bitmap->pixels));
      bitmap->pixels = std::move(resized.pixels);
      bitmap->stored_rows = std::move(resized.stored_rows);
      bitmap->stored_count = resized.stored_count;
      bitmap->view = std::move(resized.view);
      bitmap->width = width;
      bitmap->height = height;
      return true;
    }
    bitmap->Materialize();
    BitmapPixels pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                        bitmap->Stored(fill));
    const std::size_t keep_width = static_cast<std::size_t>(std::min(width, bitmap->width));
    const std::int32_t keep_height = std::min(height, bitmap->height);
    for (std::int32_t row = 0; row < keep_height; ++row) {
      std::memcpy(pixels.data() + static_cast<std::size_t>(row) * width, bitmap->Row(row),
                  keep_width * sizeof(std::uint32_t));
    }
    spares_->GiveBack(std::move(bitmap->pixels));
    bitmap->pixels = std::move(pixels);
  } catch (const std::bad_alloc&) {
    return false;
  }
  bitmap->width = width;
  bitmap->height = height;
  return true;
}

bool SoftwareGdi::FillBox(HDC dc, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                          std::int32_t y2, COLORREF colour) {
  const Context* context = FindContext(dc);
  if (context == nullptr) return false;
  Bitmap& bitmap = *context->selected;
  const std::int32_t left = std::max(std::min(x1, x2), 0);
  const std::int32_t right = std::min(std::max(x1, x2), bitmap.width - 1);
  const std::int32_t top = std::max(std::min(y1, y2), 0);
  const std::int32_t bottom = std::min(std::max(y1, y2), bitmap.height - 1);
  const std::uint32_t value = bitmap.Stored(colour);
  if (left == 0 && top == 0 && right == bitmap.width - 1 && bottom == bitmap.height - 1) {
    bitmap.ViewOf(NothingStored(), value);  // all of it one colour: nothing to store
    return true;
  }
  if (left <= right) {
    bitmap.StoreRows(top, bottom - top + 1, left == 0 && right == bitmap.width - 1);
    bitmap.Changed(top, bottom - top + 1);
  }
  for (std::int32_t row = top; row <= bottom && left <= right; ++row) {
    std::fill_n(bitmap.Row(row) + left, right - left + 1, value);
  }
  return true;
}

bool SoftwareGdi::DrawImage(HDC dc, const DecodedImage& image, std::int32_t x, std::int32_t y) {
  const Context* context = FindContext(dc);
  if (context == nullptr || image.Width() < 0 || image.Height() < 0) return false;
  Bitmap& bitmap = *context->selected;
  bitmap.Materialize();
  std::int64_t dx = x, dy = y, sx = 0, sy = 0;
  const std::int64_t w = ClipAxis(dx, sx, image.Width(), bitmap.width, image.Width());
  const std::int64_t h = ClipAxis(dy, sy, image.Height(), bitmap.height, image.Height());
  bitmap.Changed(dy, h);
  const MappedRows rows(image, [](std::uint32_t pixel) { return pixel; });
  std::vector<std::uint32_t> source(static_cast<std::size_t>(w));
  for (std::int64_t row = 0; row < h; ++row) {
    rows.Read(static_cast<std::int32_t>(sy + row), static_cast<std::int32_t>(sx),
              static_cast<std::int32_t>(w), source.data());
    std::uint32_t* d = bitmap.Row(dy + row) + dx;
    for (std::int64_t i = 0; i < w; ++i) {
      if ((source[i] & kOpaque) == kOpaque) d[i] = bitmap.Stored(source[i]);
    }
  }
  return true;
}

bool SoftwareGdi::FillAndDrawImage(HDC dc, COLORREF background,
                                   std::shared_ptr<const DecodedImage> image) {
  const Context* context = FindContext(dc);
  if (context == nullptr) return false;
  Bitmap& bitmap = *context->selected;
  const std::uint32_t back = bitmap.Stored(background);
  const bool usable = image != nullptr && image->Width() >= 0 && image->Height() >= 0;
  if (usable && !bitmap.monochrome && image->Width() == bitmap.width &&
      image->Height() == bitmap.height) {
    bitmap.ViewOf(std::move(image), back);
    return true;
  }
  if (!usable || image->StoredPixels() == 0) {
    bitmap.ViewOf(NothingStored(), back);  // the back colour alone
    return true;
  }
  bitmap.StoreRows(0, bitmap.height, true);
  bitmap.Changed(0, bitmap.height);
  const std::int32_t covered_width = usable ? std::min(image->Width(), bitmap.width) : 0;
  const std::int32_t covered_height = usable ? std::min(image->Height(), bitmap.height) : 0;
  const auto fill_rows = [&](const auto& rows) {
    for (std::int32_t row = 0; row < bitmap.height; ++row) {
      std::uint32_t* d = bitmap.Row(row);
      std::int32_t x = 0;
      if (row < covered_height) {
        rows.Read(row, 0, covered_width, d);
        x = covered_width;
      }
      std::fill(d + x, d + bitmap.width, back);
    }
  };
  const DecodedImage none;
  const DecodedImage& shown = usable ? *image : none;
  if (bitmap.monochrome) {
    fill_rows(MappedRows(shown, [&bitmap, back](std::uint32_t pixel) {
      return (pixel & kOpaque) == kOpaque ? bitmap.Stored(pixel) : back;
    }));
  } else {
    fill_rows(PictureOver(shown, back));
  }
  return true;
}

COLORREF SoftwareGdi::GetPixel(HDC dc, std::int32_t x, std::int32_t y) const {
  const Context* context = FindContext(dc);
  if (context == nullptr) return CLR_INVALID;
  Bitmap& bitmap = *context->selected;
  if (x < 0 || y < 0 || x >= bitmap.width || y >= bitmap.height) return CLR_INVALID;
  return bitmap.At(x, y);
}

bool SoftwareGdi::SetPixel(HDC dc, std::int32_t x, std::int32_t y, COLORREF colour) {
  const Context* context = FindContext(dc);
  if (context == nullptr) return false;
  Bitmap& bitmap = *context->selected;
  if (x < 0 || y < 0 || x >= bitmap.width || y >= bitmap.height) return false;
  bitmap.StoreRows(y, 1);
  bitmap.Changed(y, 1);
  bitmap.Row(y)[x] = bitmap.Stored(colour);
  return true;
}

std::int32_t SoftwareGdi::BitmapWidth(HDC dc) const {
  const Context* context = FindContext(dc);
  return context == nullptr ? 0 : context->selected->width;
}

std::int32_t SoftwareGdi::BitmapHeight(HDC dc) const {
  const Context* context = FindContext(dc);
  return context == nullptr ? 0 : context->selected->height;
}

bool SoftwareGdi::ReadColourRow(HDC dc, std::int32_t y, std::int32_t x, std::int32_t count,
                                std::uint32_t* out) const {
  const Context* context = FindContext(dc);
  if (context == nullptr || context->selected->monochrome) return false;
  Bitmap& bitmap = *context->selected;
  if (y < 0 || y >= bitmap.height || x < 0 || count < 0 || count > bitmap.width - x) return false;
  if (bitmap.RowStored(y)) {
    std::copy_n(bitmap.Row(y) + x, count, out);
  } else {
    PictureOver(*bitmap.view, bitmap.view_background).Read(y, x, count, out);
  }
  return true;
}

std::pair<std::int32_t, std::int32_t> SoftwareGdi::TakeChangedRows(HDC dc) {
  const Context* context = FindContext(dc);
  if (context == nullptr) return {0, 0};
  Bitmap& bitmap = *context->selected;
  const auto top = static_cast<std::int32_t>(std::clamp<std::int64_t>(bitmap.changed_top, 0,
                                                                      bitmap.height));
  const auto end = static_cast<std::int32_t>(std::clamp<std::int64_t>(bitmap.changed_end, top,
                                                                      bitmap.height));
  bitmap.changed_top = bitmap.changed_end = 0;
  return {top, end};
}

const std::uint32_t* SoftwareGdi::ColourPixels(HDC dc) const {
  const Context* context = FindContext(dc);
  if (context == nullptr || context->selected->monochrome) return nullptr;
  context->selected->Materialize();
  return context->selected->pixels.data();
}

std::size_t SoftwareGdi::LiveContexts() const { return contexts_.size(); }

std::size_t SoftwareGdi::StoredPixels() const {
  std::size_t stored = 0;
  for (const auto& [handle, bitmap] : bitmaps_) {
    if (!bitmap->view) {
      stored += bitmap->Pixels();
    } else {
      stored += static_cast<std::size_t>(bitmap->stored_count) *
                static_cast<std::size_t>(bitmap->width);
    }
  }
  return stored;
}

// Every context holds exactly one 1 x 1 bitmap of its own, which does not count.
std::size_t SoftwareGdi::LiveBitmaps() const { return bitmaps_.size() - contexts_.size(); }

}  // namespace rk::control
