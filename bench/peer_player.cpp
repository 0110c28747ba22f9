// The peer's whole cycle, as a program of its own so that its memory is the peer's alone:
//   bench_peer_player FILE N
// loads FILE with GdkPixbufAnimation and steps its iterator through N frames on a made-up clock,
// reading every composited frame. Exits 0 when the file loaded and N frames were shown, 3 when the
// animation stopped before (its loop count ran out).
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstdlib>

G_GNUC_BEGIN_IGNORE_DEPRECATIONS  // the iterator's clock is a GTimeVal

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  GError* error = nullptr;
  GdkPixbufAnimation* animation = gdk_pixbuf_animation_new_from_file(argv[1], &error);
  if (animation == nullptr) return 1;
  const int frames = std::atoi(argv[2]);
  GTimeVal now = {0, 0};
  GdkPixbufAnimationIter* iter = gdk_pixbuf_animation_get_iter(animation, &now);
  volatile unsigned checksum = 0;
  int shown = 0;
  for (int i = 0; i < frames; ++i) {
    const GdkPixbuf* frame = gdk_pixbuf_animation_iter_get_pixbuf(iter);
    checksum = checksum + gdk_pixbuf_read_pixels(frame)[0];
    ++shown;
    const int delay = gdk_pixbuf_animation_iter_get_delay_time(iter);
    if (delay < 0) break;
    g_time_val_add(&now, std::max(delay, 20) * 1000L);
    gdk_pixbuf_animation_iter_advance(iter, &now);
  }
  g_object_unref(iter);
  g_object_unref(animation);
  return shown == frames ? 0 : 3;
}

G_GNUC_END_IGNORE_DEPRECATIONS
