// Draws the program's icon as a PNG of the given size, for the icon theme's
// bitmap sizes. The shapes are those of data/icons/qinglanxia.svg, in its
// 256-unit square; change both together.
//   qlx_draw_icon SIZE OUT.png
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  const int size = argc == 3 ? std::atoi(argv[1]) : 0;
  if (size < 8 || size > 1024) {
    std::fprintf(stderr, "usage: %s SIZE OUT.png\n", argv[0]);
    return 2;
  }
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 256.0, size / 256.0);
  p.setPen(Qt::NoPen);

  QLinearGradient sky(16, 16, 240, 240);
  sky.setColorAt(0, QColor(0x1b, 0x3a, 0x4b));
  sky.setColorAt(1, QColor(0x5c, 0x9e, 0xad));
  p.setBrush(sky);
  p.drawRoundedRect(QRectF(16, 16, 224, 224), 40, 40);

  p.setBrush(QColor(0xe8, 0xf4, 0xf2));
  const QPointF mountain[] = {{40, 150}, {96, 80}, {124, 112}, {160, 60}, {216, 150}};
  p.drawPolygon(mountain, 5);

  p.setBrush(QColor(255, 255, 255, 153));  // the mist, 0.6 opaque
  p.drawRoundedRect(QRectF(44, 116, 96, 8), 4, 4);
  p.drawRoundedRect(QRectF(120, 100, 84, 8), 4, 4);

  p.setBrush(QColor(0xf2, 0xc1, 0x4e));
  p.drawRoundedRect(QRectF(56, 148, 144, 72), 8, 8);
  p.setBrush(QColor(0xd9, 0xa4, 0x3a));
  p.drawRoundedRect(QRectF(48, 136, 160, 22), 6, 6);
  p.setBrush(QColor(0x1b, 0x3a, 0x4b));
  p.drawRoundedRect(QRectF(118, 162, 20, 26), 4, 4);
  p.end();

  if (!image.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
