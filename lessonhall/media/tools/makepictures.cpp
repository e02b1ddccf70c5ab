// Draws the pictures the classroom's media widgets take from its resources (the video placeholder and the
// raised hand) and writes the resource collection file that bundles them. Runs at build time:
// makepictures <output folder> <collection file>.

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>

#include <cstdio>

namespace {

// A grey placeholder with a camera glyph; the top half lighter than the bottom, so that a picture turned
// upside down shows.
QImage defaultVideoWnd() {
  QImage image(320, 180, QImage::Format_ARGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(0, 0, 320, 90, QColor(0x5a, 0x60, 0x6b));
  p.fillRect(0, 90, 320, 90, QColor(0x3b, 0x40, 0x48));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xd5, 0xd9, 0xe0));
  p.drawRoundedRect(QRectF(120, 66, 60, 48), 8, 8);
  QPainterPath lens;
  lens.moveTo(184, 90);
  lens.lineTo(206, 74);
  lens.lineTo(206, 106);
  lens.closeSubpath();
  p.drawPath(lens);
  return image;
}

QImage raiseHand() {
  QImage image(50, 50, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xfa, 0xa2, 0x2b));
  p.drawEllipse(QRectF(1, 1, 48, 48));
  p.setBrush(Qt::white);
  p.drawRoundedRect(QRectF(15, 22, 20, 18), 5, 5);
  for (int finger = 0; finger < 4; ++finger) p.drawRoundedRect(QRectF(15 + finger * 5, 10 + (finger % 3), 4, 16), 2, 2);
  p.drawRoundedRect(QRectF(33, 20, 5, 11), 2, 2);
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: makepictures <output folder> <collection file>\n");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(folder);
  const struct {
    const char* alias;
    QImage image;
  } pictures[] = {{"defaultVideoWnd", defaultVideoWnd()}, {"raiseHand", raiseHand()}};
  QFile qrc(QString::fromLocal8Bit(argv[2]));
  if (!qrc.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 1;
  QTextStream out(&qrc);
  out << "<RCC>\n  <qresource prefix=\"/\">\n";
  for (const auto& picture : pictures) {
    const QString file = folder + "/" + picture.alias + ".png";
    if (!picture.image.save(file, "PNG")) return 1;
    out << "    <file alias=\"" << picture.alias << "\">" << file << "</file>\n";
  }
  out << "  </qresource>\n</RCC>\n";
  return 0;
}
