// Build tool: paints the program's icons into a folder as PNG files, for the
// launcher and the desktop's menus (ostrel-<size>.png, tray-stopped.png,
// tray-running.png).
#include <QImage>
#include <QString>
#include <cstdio>

#include "ui/ctrlArtwork.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const QString dir = QString::fromLocal8Bit(argv[1]);
  bool ok = true;
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
    ok &= PaintProgramImage(size).save(dir + QString("/ostrel-%1.png").arg(size));
  ok &= PaintTrayImage(22, false).save(dir + "/tray-stopped.png");
  ok &= PaintTrayImage(22, true).save(dir + "/tray-running.png");
  if (!ok) std::fprintf(stderr, "%s: cannot write the icons into %s\n", argv[0], argv[1]);
  return ok ? 0 : 1;
}
