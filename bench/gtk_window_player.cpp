// A GTK 3 window playing a GIF the way a GTK program does it with no code of its own: a GtkImage
// showing the file's GdkPixbufAnimation, on GTK's main loop. For the window benchmark:
//   bench_gtk_window_player FILE
// Runs until it is killed or the window is closed; exits 1 when the file does not load.
#include <gtk/gtk.h>

#include <cstdio>

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_gtk_window_player FILE\n");
    return 2;
  }
  GError* error = nullptr;
  GdkPixbufAnimation* animation = gdk_pixbuf_animation_new_from_file(argv[1], &error);
  if (!animation) {
    std::fprintf(stderr, "bench_gtk_window_player: %s\n", error ? error->message : argv[1]);
    return 1;
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "GdkPixbufAnimation in a GtkImage");
  gtk_container_add(GTK_CONTAINER(window), gtk_image_new_from_animation(animation));
  g_object_unref(animation);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
