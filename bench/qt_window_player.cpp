// A Qt 5 window playing a GIF the way a Qt program does it with no code of its own: a QLabel
// showing a QMovie, on Qt's event loop. For the window benchmark:
//   bench_qt_window_player FILE
// Runs until it is killed or the window is closed; exits 1 when the file does not load.
#include <QApplication>
#include <QLabel>
#include <QMovie>
#include <QString>
#include <cstdio>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_qt_window_player FILE\n");
    return 2;
  }
  QMovie movie(QString::fromLocal8Bit(argv[1]));
  if (!movie.isValid()) {
    std::fprintf(stderr, "bench_qt_window_player: %s does not load\n", argv[1]);
    return 1;
  }
  QLabel label;
  label.setWindowTitle("QMovie in a QLabel");
  label.setMovie(&movie);
  movie.start();
  label.show();
  return application.exec();
}
