// Draws the launcher window's pictures: the title bar's (icon, background, logo, minimise and close
// buttons, each normal and under the mouse), the loading dialog's animated GIF, and the 71 frames of the
// loading animation. Usage: makelobbypictures <resource-bundle folder> <program resources folder>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <cstdio>
#include <vector>

namespace {

const QColor kBlue(0, 129, 228);

bool save(const QImage& image, const QString& path) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  if (image.save(path, "PNG")) return true;
  std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
  return false;
}

QImage canvas(int w, int h, const QColor& fill = Qt::transparent) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(fill);
  return image;
}

QImage buttonPicture(bool close, bool hover) {
  QImage image = canvas(30, 30);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  if (hover) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 60));
    p.drawRoundedRect(QRectF(1, 1, 28, 28), 4, 4);
  }
  p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
  if (close) {
    p.drawLine(QPointF(9, 9), QPointF(21, 21));
    p.drawLine(QPointF(21, 9), QPointF(9, 21));
  } else {
    p.drawLine(QPointF(8, 15), QPointF(22, 15));
  }
  return image;
}

QImage logo() {
  QImage image = canvas(91, 24);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawEllipse(QRectF(1, 1, 22, 22));
  p.setBrush(kBlue);
  QPainterPath play;
  play.moveTo(9, 7);
  play.lineTo(17, 12);
  play.lineTo(9, 17);
  play.closeSubpath();
  p.drawPath(play);
  // The product name beside the mark, shrunk until it fits the label's 91 x 24.
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setBold(true);
  const QRect text(27, 0, 91 - 27, 24);
  for (int pixels = 17; pixels >= 8; --pixels) {
    font.setPixelSize(pixels);
    if (QFontMetrics(font).horizontalAdvance(QStringLiteral("Rakuqi")) <= text.width()) break;
  }
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Rakuqi"));
  return image;
}

QImage titleIcon() {
  QImage image = canvas(64, 64);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(kBlue);
  p.drawRoundedRect(QRectF(2, 2, 60, 60), 14, 14);
  p.setBrush(Qt::white);
  QPainterPath play;
  play.moveTo(24, 18);
  play.lineTo(46, 32);
  play.lineTo(24, 46);
  play.closeSubpath();
  p.drawPath(play);
  return image;
}

QImage background() {
  QImage image = canvas(64, 64);
  QPainter p(&image);
  QLinearGradient gradient(0, 0, 0, 64);
  gradient.setColorAt(0, QColor(240, 247, 255));
  gradient.setColorAt(1, QColor(222, 236, 252));
  p.fillRect(image.rect(), gradient);
  return image;
}

// One frame of the loading animation: twelve dots on a ring, the brightest moving round.
QImage loadingFrame(int index, int frames, int width, int height) {
  QImage image = canvas(width, height);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  const int size = qMin(width, height);
  const QPointF centre(width / 2.0, height / 2.0);
  const double radius = size * 0.34;
  const double lead = 12.0 * index / frames;
  for (int dot = 0; dot < 12; ++dot) {
    double behind = lead - dot;
    while (behind < 0) behind += 12;
    const int alpha = 255 - static_cast<int>(behind * 18);
    QColor color = kBlue;
    color.setAlpha(qBound(40, alpha, 255));
    p.setBrush(color);
    const double angle = dot * M_PI / 6 - M_PI / 2;
    const double r = size * (0.045 + 0.03 * (alpha / 255.0));
    p.drawEllipse(centre + QPointF(radius * qCos(angle), radius * qSin(angle)), r, r);
  }
  return image;
}

// GIF with a palette of 128 colours whose LZW stream never grows past 8-bit codes: a clear code goes
// out before the table would need a ninth bit, so every code is one byte.
class GifWriter {
 public:
  GifWriter(int w, int h) : w_(w), h_(h) {
    for (int i = 0; i < 127; ++i) {
      const double t = i / 126.0;
      palette_.push_back(qRgb(int(255 - t * 255), int(255 - t * (255 - 129)), int(255 - t * (255 - 228))));
    }
    palette_.push_back(qRgb(0, 0, 0));  // index 127: transparent
    bytes_.append("GIF89a", 6);
    word(w);
    word(h);
    bytes_.append(char(0xF6));  // global table, 7 bits of colour, 128 entries
    bytes_.append(char(127));   // background: the transparent index
    bytes_.append(char(0));
    for (QRgb c : palette_) {
      bytes_.append(char(qRed(c)));
      bytes_.append(char(qGreen(c)));
      bytes_.append(char(qBlue(c)));
    }
    const char loop[] = {'\x21', '\xFF', '\x0B', 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', '\x03', '\x01', 0, 0, 0};
    bytes_.append(loop, sizeof loop);
  }

  void addFrame(const QImage& frame, int delayCentiseconds) {
    const char control[] = {'\x21', '\xF9', '\x04', '\x09', char(delayCentiseconds & 0xFF),
                            char(delayCentiseconds >> 8), '\x7F', 0};
    bytes_.append(control, sizeof control);
    bytes_.append(char(0x2C));
    word(0);
    word(0);
    word(w_);
    word(h_);
    bytes_.append(char(0));
    bytes_.append(char(7));  // minimum code size
    QByteArray codes;
    const int clear = 128;
    int sinceClear = 0;
    for (int y = 0; y < h_; ++y) {
      for (int x = 0; x < w_; ++x) {
        if (sinceClear == 0) codes.append(char(clear));
        codes.append(char(indexOf(frame.pixel(x, y))));
        if (++sinceClear == 120) sinceClear = 0;
      }
    }
    codes.append(char(clear + 1));
    for (int at = 0; at < codes.size(); at += 255) {
      const int n = qMin(255, codes.size() - at);
      bytes_.append(char(n));
      bytes_.append(codes.mid(at, n));
    }
    bytes_.append(char(0));
  }

  QByteArray finish() {
    bytes_.append(char(0x3B));
    return bytes_;
  }

 private:
  void word(int v) {
    bytes_.append(char(v & 0xFF));
    bytes_.append(char((v >> 8) & 0xFF));
  }
  int indexOf(QRgb pixel) const {
    if (qAlpha(pixel) < 128) return 127;
    // Distance from white towards the blue, which is all the animation draws.
    const double t = (255 - qRed(pixel)) / 255.0;
    return qBound(0, int(t * 126 + 0.5), 126);
  }

  int w_;
  int h_;
  std::vector<QRgb> palette_;
  QByteArray bytes_;
};

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: makelobbypictures <bundle folder> <resources folder>\n");
    return 2;
  }
  const QString bundle = QString::fromLocal8Bit(argv[1]);
  const QString resources = QString::fromLocal8Bit(argv[2]);
  bool ok = true;
  const QString title = bundle + "/Resources/title/";
  ok &= save(titleIcon(), title + "title.png");
  ok &= save(background(), title + "bg_2.png");
  ok &= save(logo(), title + "ic_logo.png");
  ok &= save(buttonPicture(true, false), title + "1px/close_normal.png");
  ok &= save(buttonPicture(true, true), title + "1px/close_hover.png");
  ok &= save(buttonPicture(false, false), title + "1px/narrow_normal.png");
  ok &= save(buttonPicture(false, true), title + "1px/narrow_hover.png");

  constexpr int kFrames = 71;
  for (int i = 0; i < kFrames; ++i) {
    // The window shows the frames at 290 x 350 design pixels.
    const QImage frame = loadingFrame(i, kFrames, 145, 175);
    const QString name = QStringLiteral("loading_%1.png").arg(i, 3, 10, QLatin1Char('0'));
    ok &= save(frame, resources + "/gif/apploading/" + name);
    ok &= save(frame, resources + "/apploading/" + name);
  }
  GifWriter gif(96, 96);
  for (int i = 0; i < 24; ++i) gif.addFrame(loadingFrame(i, 24, 96, 96), 6);
  QDir().mkpath(bundle + "/Resources/loading");
  QFile gifFile(bundle + "/Resources/loading/loading.gif");
  ok &= gifFile.open(QIODevice::WriteOnly) && gifFile.write(gif.finish()) > 0;
  gifFile.close();

  QFile qrc(bundle + "/lobbypictures.qrc");
  ok &= qrc.open(QIODevice::WriteOnly);
  QByteArray text = "<RCC>\n <qresource prefix=\"/title\">\n";
  for (const char* name : {"title.png", "bg_2.png", "ic_logo.png", "1px/close_normal.png", "1px/close_hover.png",
                           "1px/narrow_normal.png", "1px/narrow_hover.png"}) {
    text += QByteArray("  <file>Resources/title/") + name + "</file>\n";
  }
  // Not under "/loading": the browser widget's loading picture is the file ":/loading", and a folder of
  // the same name in another bundle makes Qt warn at every look-up of either.
  text += " </qresource>\n <qresource prefix=\"/lobbyloading\">\n  <file>Resources/loading/loading.gif</file>\n";
  text += " </qresource>\n</RCC>\n";
  ok &= qrc.write(text) == text.size();
  return ok ? 0 : 1;
}
