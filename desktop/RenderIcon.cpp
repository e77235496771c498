// Renders the scalable icon into a square PNG of the given size:
//   korvel_render_icon <icon.svg> <size> <icon.png>
// The build runs it for each size of the hicolor theme that we install, so the
// artwork has a single source.

#include <QImage>
#include <QPainter>
#include <QString>
#include <QSvgRenderer>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <icon.svg> <size> <icon.png>\n", argv[0]);
    return 2;
  }
  bool isNumber = false;
  const int size = QString(argv[2]).toInt(&isNumber);
  if (!isNumber || size < 1 || size > 4096) {
    std::fprintf(stderr, "%s: not a size in pixels: %s\n", argv[0], argv[2]);
    return 2;
  }
  QSvgRenderer renderer{QString(argv[1])};
  if (!renderer.isValid()) {
    std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
    return 1;
  }
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    renderer.render(&painter);
  }
  if (!image.save(QString(argv[3]), "PNG")) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[3]);
    return 1;
  }
  return 0;
}
