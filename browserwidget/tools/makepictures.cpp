// Draws the browser widget's pictures (loading animation, close button in three states, the error
// picture) and writes the resource collection file that bundles them under ":/loading", ":/close",
// ":/close_hover", ":/close_press" and ":/web_error". Runs at build time:
// makepictures <output folder> <collection file>.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <QTextStream>
#include <QVector>

#include <cmath>
#include <cstdio>

namespace {

const QColor kGrey(0x8a, 0x8f, 0x99);
const QColor kDark(0x50, 0x50, 0x50);
const QColor kRed(0xf2, 0x5c, 0x54);
const QColor kRedDark(0xd9, 0x44, 0x3c);
const QColor kPaper(0xf4, 0xf5, 0xf7);
const QColor kLine(0xc8, 0xcc, 0xd2);

// A looping GIF of frames drawn with the four colours of the palette (one index per pixel); index 0 is
// transparent. The picture data puts a clear code after every two pixels, so every code stays three
// bits wide and no compression table is needed: the file is larger than it could be, and simple.
QByteArray gifBytes(int width, int height, const QVector<QColor>& palette, const QVector<QVector<int>>& frames,
                    int delay) {
  QByteArray out("GIF89a");
  auto word = [&out](int v) {
    out.append(char(v & 0xFF));
    out.append(char((v >> 8) & 0xFF));
  };
  word(width);
  word(height);
  out.append(char(0x80 | 0x01));  // a global table of 4 colours
  out.append(char(0));
  out.append(char(0));
  for (int i = 0; i < 4; ++i) {
    const QColor c = palette.value(i, QColor(Qt::black));
    out.append(char(c.red()));
    out.append(char(c.green()));
    out.append(char(c.blue()));
  }
  out.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
  for (const QVector<int>& pixels : frames) {
    // Each frame replaces the last one (disposal 2) and leaves index 0 transparent.
    out.append("\x21\xF9\x04", 3);
    out.append(char((2 << 2) | 0x01));
    word(delay);
    out.append(char(0));
    out.append(char(0));
    out.append(char(0x2C));
    word(0);
    word(0);
    word(width);
    word(height);
    out.append(char(0));
    out.append(char(2));  // minimum code size
    QByteArray data;
    quint32 buffer = 0;
    int bits = 0;
    auto code = [&](int c) {
      buffer |= quint32(c & 7) << bits;
      bits += 3;
      while (bits >= 8) {
        data.append(char(buffer & 0xFF));
        buffer >>= 8;
        bits -= 8;
      }
    };
    for (int i = 0; i < pixels.size(); ++i) {
      if (i % 2 == 0) code(4);  // clear
      code(pixels[i] & 3);
    }
    code(5);  // end
    if (bits > 0) data.append(char(buffer & 0xFF));
    for (int at = 0; at < data.size(); at += 255) {
      const QByteArray block = data.mid(at, 255);
      out.append(char(block.size()));
      out.append(block);
    }
    out.append(char(0));
  }
  out.append(char(0x3B));
  return out;
}

// Three dots of 60 by 30 pixels; the dark one walks from left to right, its neighbours fade.
QByteArray loadingAnimation() {
  const int width = 60, height = 30;
  const QVector<QColor> palette = {QColor(255, 255, 255), QColor(0xd5, 0xd8, 0xdc), QColor(0xa8, 0xad, 0xb5),
                                   QColor(0x6e, 0x74, 0x7d)};
  const int centres[3] = {14, 30, 46};
  QVector<QVector<int>> frames;
  for (int step = 0; step < 6; ++step) {
    QVector<int> pixels(width * height, 0);
    for (int dot = 0; dot < 3; ++dot) {
      const int distance = std::abs(step % 3 - dot);
      const int colour = step < 3 ? 3 - distance : 1 + (distance == 0 ? 1 : 0);
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          const double dx = x + 0.5 - centres[dot], dy = y + 0.5 - height / 2.0;
          if (dx * dx + dy * dy <= 5.0 * 5.0) pixels[y * width + x] = colour;
        }
      }
    }
    frames << pixels;
  }
  return gifBytes(width, height, palette, frames, 12);
}

QImage canvas(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

// A cross on a round back: none when resting, red when hovered, darker red when pressed.
QImage closeButton(int state) {
  QImage image = canvas(28, 28);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QColor cross = kGrey;
  if (state > 0) {
    p.setPen(Qt::NoPen);
    p.setBrush(state == 1 ? kRed : kRedDark);
    p.drawEllipse(QRectF(2, 2, 24, 24));
    cross = Qt::white;
  }
  p.setPen(QPen(cross, 2.0, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(9.5, 9.5), QPointF(18.5, 18.5));
  p.drawLine(QPointF(18.5, 9.5), QPointF(9.5, 18.5));
  return image;
}

// A browser window whose page did not come: a window frame with its title dots and a torn page
// with an exclamation mark.
QImage errorPicture() {
  QImage image = canvas(145, 130);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF frame(8.5, 10.5, 128, 100);
  p.setPen(QPen(kLine, 3));
  p.setBrush(kPaper);
  p.drawRoundedRect(frame, 8, 8);
  p.drawLine(QPointF(frame.left(), 32), QPointF(frame.right(), 32));
  p.setPen(Qt::NoPen);
  for (int i = 0; i < 3; ++i) {
    p.setBrush(i == 0 ? kRed : kLine);
    p.drawEllipse(QPointF(24 + i * 12, 21.5), 3.5, 3.5);
  }
  QPainterPath tear;
  tear.moveTo(30, 48);
  for (int i = 0; i <= 8; ++i) tear.lineTo(30 + i * 10.625, i % 2 ? 56 : 48);
  p.setPen(QPen(kLine, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPath(tear);
  p.setPen(Qt::NoPen);
  p.setBrush(kDark);
  p.drawEllipse(QPointF(72.5, 82), 15, 15);
  p.setBrush(Qt::white);
  p.drawRoundedRect(QRectF(70.5, 71, 4, 13), 2, 2);
  p.drawEllipse(QPointF(72.5, 89.5), 2.3, 2.3);
  p.setPen(QPen(kLine, 3, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(40, 118), QPointF(105, 118));
  return image;
}

bool writeBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: makepictures <output folder> <collection file>\n");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  const QString collection = QString::fromLocal8Bit(argv[2]);
  if (!QDir().mkpath(folder)) return 1;
  QDir dir(folder);
  bool ok = writeBytes(dir.filePath("loading.gif"), loadingAnimation());
  ok = ok && closeButton(0).save(dir.filePath("close.png"), "PNG");
  ok = ok && closeButton(1).save(dir.filePath("close_hover.png"), "PNG");
  ok = ok && closeButton(2).save(dir.filePath("close_press.png"), "PNG");
  ok = ok && errorPicture().save(dir.filePath("web_error.png"), "PNG");
  if (!ok) {
    std::fprintf(stderr, "makepictures: cannot write the pictures into %s\n", argv[1]);
    return 1;
  }
  QFile file(collection);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) return 1;
  QTextStream out(&file);
  out << "<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"/\">\n";
  const char* const names[][2] = {{"loading", "loading.gif"},         {"close", "close.png"},
                                  {"close_hover", "close_hover.png"}, {"close_press", "close_press.png"},
                                  {"web_error", "web_error.png"}};
  for (const auto& name : names) {
    out << "  <file alias=\"" << name[0] << "\">" << dir.absoluteFilePath(name[1]) << "</file>\n";
  }
  out << "</qresource>\n</RCC>\n";
  return out.status() == QTextStream::Ok ? 0 : 1;
}
