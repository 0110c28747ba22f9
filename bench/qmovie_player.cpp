// The second peer's whole cycle, as a program of its own so that its memory is Qt's alone:
//   bench_qmovie_player FILE N
// loads FILE with Qt 5's QMovie and steps it through N frames, reading every composited frame.
// Run it with QT_QPA_PLATFORM=offscreen where there is no display. Exits 0 when the file loaded and
// N frames were shown, 3 when the movie stopped before (its loop count ran out).
#include <QGuiApplication>
#include <QImage>
#include <QMovie>
#include <QString>

#include <cstdlib>

int main(int argc, char** argv) {
  // A GUI application, as a program showing the movie would have one.
  QGuiApplication application(argc, argv);
  if (argc != 3) return 2;
  QMovie movie(QString::fromLocal8Bit(argv[1]));
  if (!movie.isValid()) return 1;
  const int frames = std::atoi(argv[2]);
  volatile unsigned checksum = 0;
  int shown = 0;
  for (int i = 0; i < frames; ++i) {
    if (!movie.jumpToNextFrame()) break;  // the first jump reads the first frame
    const QImage frame = movie.currentImage();
    if (!frame.isNull()) checksum = checksum + frame.constBits()[0];
    ++shown;
  }
  return shown == frames ? 0 : 3;
}
