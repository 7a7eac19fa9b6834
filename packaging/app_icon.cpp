// Draws the program's icon into a hicolor icon theme folder at the sizes desktops look for:
//   app_icon <theme folder> <icon name>
// writes <theme folder>/<N>x<N>/apps/<icon name>.png. The drawing is the skin's logo, so the
// menu entry and the window show the same picture.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>

#include "skin/art/glyphs.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: app_icon <theme folder> <icon name>\n");
    return 64;
  }
  QGuiApplication app(argc, argv);
  const QString theme = QString::fromLocal8Bit(argv[1]);
  const QString name = QString::fromLocal8Bit(argv[2]);
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
      QPainter p(&image);
      p.setRenderHint(QPainter::Antialiasing);
      art::DrawLogo(p, QRectF(0, 0, size, size));
    }
    const QString folder = QStringLiteral("%1/%2x%2/apps").arg(theme).arg(size);
    const QString path = QStringLiteral("%1/%2.png").arg(folder, name);
    if (!QDir().mkpath(folder) || !image.save(path, "PNG", 9)) {
      std::fprintf(stderr, "app_icon: cannot write %s\n", qPrintable(path));
      return 1;
    }
  }
  return 0;
}
