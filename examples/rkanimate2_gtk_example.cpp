// The RKAnimate2 control in a GTK 3 window, played on the real clock by GTK's own main loop and
// written against the installed headers only. One GLib timeout is set for the control's next due
// tick and set again after each run; the window redraws only the rows a refresh changed, copied at
// the window's size (the canvas scaled to fit, keeping its shape, between black bars) into a cairo
// image surface. Mouse buttons reach the control, whose events are printed; Esc or closing the
// window ends the program with exit code 0. See README.md beside this file.
//
//   rkanimate2_gtk_example [--library PATH] [--quit-after-ms N] [FILE]
#include <dlfcn.h>
#include <gtk/gtk.h>
#include <rkanimate2/rkanimate2.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

// The component model's names as COM spells them.
using namespace rkcom;  // NOLINT(google-build-using-namespace)

namespace {

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "rkanimate2_gtk_example: %s\n", why.c_str());
  std::exit(1);
}

// UTF-8 (as the command line gives it) to the UTF-16 of a BSTR; the caller frees it.
BSTR Bstr(std::string_view text) {
  std::u16string units;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length && i + k < text.size(); ++k) {
      code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    i += length;
    if (code >= 0x10000) {
      units += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
      units += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      units += static_cast<char16_t>(code);
    }
  }
  return SysAllocStringLen(units.data(), static_cast<UINT>(units.size()));
}

// Prints the control's events (the dispatch interface __ctlRKAnimate), one line each.
class EventSink final : public IDispatch {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == DIID___ctlRKAnimate) {
      *object = static_cast<IDispatch*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // The sink lives on main's stack and outlives its connection.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count) *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*,
                                   EXCEPINFO*, UINT*) override {
    const char* name = member == rk::com::kDispidMouseDown   ? "MouseDown"
                       : member == rk::com::kDispidMouseUp   ? "MouseUp"
                       : member == rk::com::kDispidMouseMove ? "MouseMove"
                       : member == rk::com::kDispidClick     ? "Click"
                                                             : "unknown";
    std::printf("event: %s", name);
    // Arguments come last first: Button, Shift, X, Y, by reference as the event declares them.
    for (UINT i = params ? params->cArgs : 0; i-- > 0;) {
      const VARIANT& argument = params->rgvarg[i];
      const VARTYPE type = argument.vt & ~VT_BYREF;
      const bool by_reference = (argument.vt & VT_BYREF) != 0;
      if (type == VT_I2) {
        std::printf(" %d", by_reference ? *argument.piVal : argument.iVal);
      } else if (type == VT_R4) {
        std::printf(" %g", static_cast<double>(by_reference ? *argument.pfltVal : argument.fltVal));
      }
    }
    std::printf("\n");
    std::fflush(stdout);
    return S_OK;
  }
};

// The player: the control, its timer's GLib source, and the canvas as the window shows it.
struct Player {
  _ctlRKAnimate* control = nullptr;
  IRKAnimateHosting* hosting = nullptr;
  GtkWidget* area = nullptr;
  guint timeout = 0;      // the GLib source of the next due tick, 0 when none is set
  ULONG refreshes = 0;    // the control's refresh count the surface shows
  LONG canvas_width = 0;  // the canvas's size when the surface was made
  LONG canvas_height = 0;
  // Where the scaled canvas lies in the drawing area, and the surface holding it at that size.
  int x = 0, y = 0, width = 0, height = 0;
  cairo_surface_t* surface = nullptr;
};

// 00BBGGRR, the control's pixel, to cairo's RGB24 00RRGGBB: red and blue change places.
constexpr std::uint32_t kGreenMask = 0x0000FF00;
constexpr std::uint32_t SwapRedBlue(std::uint32_t pixel) {
  return ((pixel & 0xFF) << 16) | (pixel & kGreenMask) | ((pixel >> 16) & 0xFF);
}

// Copies rows [first, first + count) of the scaled canvas into the surface.
void CopyScaledRows(Player& player, int first, int count) {
  if (count <= 0) return;
  cairo_surface_flush(player.surface);
  // CAIRO_FORMAT_RGB24 keeps one 32-bit value a pixel, so a row is 4 * width bytes, as the
  // control writes its rows.
  auto* pixels = reinterpret_cast<DWORD*>(cairo_image_surface_get_data(player.surface) +
                                          static_cast<std::size_t>(first) *
                                              static_cast<std::size_t>(player.width) * 4);
  const auto capacity = static_cast<ULONG>(player.width) * static_cast<ULONG>(count);
  if (FAILED(player.hosting->CopyCanvasScaled(0, 0, player.canvas_width, player.canvas_height,
                                              player.width, player.height, first, count, pixels,
                                              capacity))) {
    return;
  }
  for (ULONG i = 0; i < capacity; ++i) pixels[i] = SwapRedBlue(pixels[i]);
  cairo_surface_mark_dirty_rectangle(player.surface, 0, first, player.width, count);
}

// Fits the canvas into the drawing area, keeping its shape, and copies all of it again when the
// area's or the canvas's size changed.
void Layout(Player& player) {
  const int area_width = gtk_widget_get_allocated_width(player.area);
  const int area_height = gtk_widget_get_allocated_height(player.area);
  LONG canvas_width = 0, canvas_height = 0;
  player.hosting->GetCanvasSize(&canvas_width, &canvas_height);
  if (canvas_width <= 0 || canvas_height <= 0 || area_width <= 0 || area_height <= 0) return;
  int width = area_width, height = area_height;
  if (static_cast<double>(area_width) * canvas_height <=
      static_cast<double>(area_height) * canvas_width) {
    height = std::max(
        1, static_cast<int>(static_cast<double>(area_width) * canvas_height / canvas_width));
  } else {
    width = std::max(
        1, static_cast<int>(static_cast<double>(area_height) * canvas_width / canvas_height));
  }
  if (player.surface && width == player.width && height == player.height &&
      canvas_width == player.canvas_width && canvas_height == player.canvas_height) {
    return;
  }
  if (player.surface) cairo_surface_destroy(player.surface);
  player.surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  if (cairo_image_surface_get_stride(player.surface) != width * 4) Fail("unexpected cairo stride");
  player.x = (area_width - width) / 2;
  player.y = (area_height - height) / 2;
  player.width = width;
  player.height = height;
  player.canvas_width = canvas_width;
  player.canvas_height = canvas_height;
  player.hosting->GetRefreshCount(&player.refreshes);
  CopyScaledRows(player, 0, height);
}

gboolean Draw(GtkWidget*, cairo_t* cr, gpointer data) {
  Player& player = *static_cast<Player*>(data);
  Layout(player);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_paint(cr);
  if (player.surface) {
    cairo_set_source_surface(cr, player.surface, player.x, player.y);
    cairo_rectangle(cr, player.x, player.y, player.width, player.height);
    cairo_fill(cr);
  }
  return TRUE;
}

// After the control refreshed: copies the scaled rows that show the canvas rows it changed, and
// asks GTK to draw those alone.
void ShowRefresh(Player& player) {
  ULONG refreshes = 0;
  player.hosting->GetRefreshCount(&refreshes);
  if (refreshes == player.refreshes || !player.surface) return;
  LONG first = 0, count = 0;
  player.hosting->GetChangedRows(player.refreshes, &first, &count);
  player.refreshes = refreshes;
  LONG canvas_width = 0, canvas_height = 0;
  player.hosting->GetCanvasSize(&canvas_width, &canvas_height);
  if (canvas_width != player.canvas_width || canvas_height != player.canvas_height) {
    gtk_widget_queue_draw(player.area);  // Layout copies it all
    return;
  }
  if (count <= 0) return;
  // Every scaled row whose nearest canvas row may lie among the changed ones, one more each side.
  const double scale = static_cast<double>(player.height) / canvas_height;
  const int top = std::max(0, static_cast<int>(first * scale) - 1);
  const int bottom = std::min(player.height, static_cast<int>((first + count) * scale) + 2);
  CopyScaledRows(player, top, bottom - top);
  gtk_widget_queue_draw_area(player.area, player.x, player.y + top, player.width, bottom - top);
}

gboolean RunTicks(gpointer data);

// Sets the one timeout for the control's next due tick; none while its timer is off. Called after
// each run of the ticks and after any call that may start or restart the timer.
void Schedule(Player& player) {
  if (player.timeout) g_source_remove(player.timeout);
  player.timeout = 0;
  LONGLONG due = -1, now = 0;
  if (player.hosting->GetNextDueMs(&due) == S_OK && player.hosting->GetClockMs(&now) == S_OK) {
    player.timeout =
        g_timeout_add(static_cast<guint>(due > now ? due - now : 0), RunTicks, &player);
  }
}

gboolean RunTicks(gpointer data) {
  Player& player = *static_cast<Player*>(data);
  player.timeout = 0;  // this source ends when the function returns
  player.hosting->RunDueTicks(nullptr);
  ShowRefresh(player);
  Schedule(player);
  return G_SOURCE_REMOVE;
}

// The pointer's place in the drawing area, in canvas pixels.
void ToCanvas(const Player& player, double x, double y, FLOAT& canvas_x, FLOAT& canvas_y) {
  const double scale =
      player.width > 0 ? static_cast<double>(player.canvas_width) / player.width : 1;
  canvas_x = static_cast<FLOAT>((x - player.x) * scale);
  canvas_y = static_cast<FLOAT>((y - player.y) * scale);
}

bool OnCanvas(const Player& player, double x, double y) {
  return x >= player.x && y >= player.y && x < player.x + player.width &&
         y < player.y + player.height;
}

// GDK's buttons 1 left, 2 middle, 3 right; the control's 1 left, 2 right, 4 middle.
SHORT Button(guint button) { return button == 1 ? 1 : button == 3 ? 2 : button == 2 ? 4 : 0; }

SHORT Shift(guint state) {
  return static_cast<SHORT>(((state & GDK_SHIFT_MASK) ? 1 : 0) |
                            ((state & GDK_CONTROL_MASK) ? 2 : 0) |
                            ((state & GDK_MOD1_MASK) ? 4 : 0));
}

void SendMouse(Player& player, LONG action, SHORT button, guint state, double x, double y) {
  FLOAT canvas_x = 0, canvas_y = 0;
  ToCanvas(player, x, y, canvas_x, canvas_y);
  player.hosting->SendMouse(action, button, Shift(state), canvas_x, canvas_y);
  ShowRefresh(player);
  Schedule(player);
}

gboolean ButtonPress(GtkWidget*, GdkEventButton* event, gpointer data) {
  Player& player = *static_cast<Player*>(data);
  if (event->type != GDK_BUTTON_PRESS || !Button(event->button) ||
      !OnCanvas(player, event->x, event->y)) {
    return FALSE;
  }
  SendMouse(player, RKMOUSE_DOWN, Button(event->button), event->state, event->x, event->y);
  return TRUE;
}

gboolean ButtonRelease(GtkWidget*, GdkEventButton* event, gpointer data) {
  Player& player = *static_cast<Player*>(data);
  if (!Button(event->button) || !OnCanvas(player, event->x, event->y)) return FALSE;
  SendMouse(player, RKMOUSE_UP, Button(event->button), event->state, event->x, event->y);
  SendMouse(player, RKMOUSE_CLICK, Button(event->button), event->state, event->x, event->y);
  return TRUE;
}

gboolean Motion(GtkWidget*, GdkEventMotion* event, gpointer data) {
  Player& player = *static_cast<Player*>(data);
  if (!OnCanvas(player, event->x, event->y)) return FALSE;
  const SHORT button = (event->state & GDK_BUTTON1_MASK)   ? 1
                       : (event->state & GDK_BUTTON3_MASK) ? 2
                       : (event->state & GDK_BUTTON2_MASK) ? 4
                                                           : 0;
  SendMouse(player, RKMOUSE_MOVE, button, event->state, event->x, event->y);
  return TRUE;
}

// Esc ends the program; R restarts the animation, so the timer is asked again for its next tick.
gboolean KeyPress(GtkWidget*, GdkEventKey* event, gpointer data) {
  Player& player = *static_cast<Player*>(data);
  if (event->keyval == GDK_KEY_Escape) {
    gtk_main_quit();
  } else if (event->keyval == GDK_KEY_r || event->keyval == GDK_KEY_R) {
    player.control->RestartAnimate();
    ShowRefresh(player);
    Schedule(player);
  } else {
    return FALSE;
  }
  return TRUE;
}

gboolean Quit(gpointer) {
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  std::string library_path = RKANIMATE2_LIBRARY;
  std::string file = RKANIMATE2_SAMPLE;
  long quit_after_ms = -1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--library" && i + 1 < argc) {
      library_path = argv[++i];
    } else if (arg == "--quit-after-ms" && i + 1 < argc) {
      quit_after_ms = std::atol(argv[++i]);
    } else if (arg.starts_with("-")) {
      std::fprintf(stderr,
                   "usage: rkanimate2_gtk_example [--library PATH] [--quit-after-ms N] [FILE]\n");
      return 2;
    } else {
      file = arg;
    }
  }

  // The library as a COM host loads it: its class factory makes the control.
  void* library = dlopen(library_path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) Fail("cannot load " + library_path + ": " + dlerror());
  auto* get_class_object =
      reinterpret_cast<DllGetClassObjectFunction*>(dlsym(library, "DllGetClassObject"));
  IClassFactory* factory = nullptr;
  if (!get_class_object || FAILED(get_class_object(&CLSID_ctlRKAnimate, &IID_IClassFactory,
                                                   reinterpret_cast<void**>(&factory)))) {
    Fail(library_path + " has no class factory for the control");
  }
  Player player;
  const HRESULT created = factory->CreateInstance(nullptr, IID__ctlRKAnimate,
                                                  reinterpret_cast<void**>(&player.control));
  factory->Release();
  if (FAILED(created) || FAILED(player.control->QueryInterface(
                             IID_IRKAnimateHosting, reinterpret_cast<void**>(&player.hosting)))) {
    Fail("cannot create the control");
  }

  EventSink sink;
  IConnectionPointContainer* container = nullptr;
  IConnectionPoint* point = nullptr;
  DWORD cookie = 0;
  if (FAILED(player.control->QueryInterface(IID_IConnectionPointContainer,
                                            reinterpret_cast<void**>(&container))) ||
      FAILED(container->FindConnectionPoint(DIID___ctlRKAnimate, &point)) ||
      FAILED(point->Advise(&sink, &cookie))) {
    Fail("cannot connect to the control's events");
  }
  container->Release();

  // The control keeps the real clock, its default.
  BSTR name = Bstr(file);
  player.control->LoadFile(name, VARIANT_FALSE, VARIANT_TRUE);
  SysFreeString(name);
  LONG frames = 0, current = 0, width = 0, height = 0;
  player.hosting->GetFrames(&frames, &current);
  if (frames == 0) Fail("the control found no GIF in " + file);
  player.hosting->GetCanvasSize(&width, &height);
  std::printf("file: %s\nframes: %d\ncanvas: %dx%d\n", file.c_str(), static_cast<int>(frames),
              static_cast<int>(width), static_cast<int>(height));
  std::fflush(stdout);

  // A window of the canvas's size, at most the monitor's work area; the picture follows its size.
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gchar* base = g_path_get_basename(file.c_str());
  const std::string title = std::string("rkanimate2_gtk_example: ") + base;
  g_free(base);
  gtk_window_set_title(GTK_WINDOW(window), title.c_str());
  GdkRectangle area{0, 0, width, height};
  GdkDisplay* display = gdk_display_get_default();
  if (GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr) {
    gdk_monitor_get_workarea(monitor, &area);
  } else if (display && gdk_display_get_n_monitors(display) > 0) {
    gdk_monitor_get_workarea(gdk_display_get_monitor(display, 0), &area);
  }
  gtk_window_set_default_size(GTK_WINDOW(window), std::min<int>(width, area.width),
                              std::min<int>(height, area.height));
  player.area = gtk_drawing_area_new();
  gtk_widget_add_events(player.area,
                        GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK);
  gtk_container_add(GTK_CONTAINER(window), player.area);
  g_signal_connect(player.area, "draw", G_CALLBACK(Draw), &player);
  g_signal_connect(player.area, "button-press-event", G_CALLBACK(ButtonPress), &player);
  g_signal_connect(player.area, "button-release-event", G_CALLBACK(ButtonRelease), &player);
  g_signal_connect(player.area, "motion-notify-event", G_CALLBACK(Motion), &player);
  g_signal_connect(window, "key-press-event", G_CALLBACK(KeyPress), &player);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);

  // LoadFile started the timer: its first tick is due now.
  Schedule(player);
  if (quit_after_ms >= 0) g_timeout_add(static_cast<guint>(quit_after_ms), Quit, nullptr);
  gtk_main();

  if (player.timeout) g_source_remove(player.timeout);
  if (player.surface) cairo_surface_destroy(player.surface);
  point->Unadvise(cookie);
  point->Release();
  player.hosting->Release();
  player.control->Release();
  // The library stays loaded until the process ends, as a host keeps a library it used.
  return 0;
}
