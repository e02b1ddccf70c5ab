// Draws the classroom's pictures into the resource folder beside the program. Runs at build time:
// makeroompictures <resources folder>.
//
//   gif/ending/ending_000.png .. ending_034.png   the end-of-class countdown face (290 x 350)
//   <m>rx/young/videoWidget/pic_0 .. pic_5         seat backgrounds of the bottom bar
//   <m>rx/young/classHelpWidget/pic_tc             the help pop-up
//   <m>rx/young/classHelpWidget/button_csjj        its button, normal, hover and press
//   1rx/young/icon.png, 1rx/young/pic_bg.png       the window's icon and background
//   the title and bottom bars' pictures, the reward frames and sounds  (roombarpictures.cpp)
//   the video tiles' pictures and their animations' frames             (tilepictures.cpp)
// For m of 2 and 3 the names carry "@<m>x" and the pictures m times the pixels.

#include "roompictures.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <cmath>
#include <cstdio>
#include <functional>

bool save(const QString& path, int width, int height, const Draw& draw) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter, QRectF(0, 0, width, height));
  }
  if (!image.save(path, "PNG")) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
  }
  return true;
}

QColor seatColour(int n) {
  static const QColor kColours[] = {QColor(0x7b, 0x6c, 0xff), QColor(0x4c, 0xc7, 0x60), QColor(0xfa, 0xa2, 0x2b),
                                    QColor(0x3d, 0x8b, 0xf2), QColor(0xf2, 0x5c, 0x54), QColor(0x2b, 0xc4, 0xc4)};
  return kColours[((n % 6) + 6) % 6];
}

namespace {

// One frame of the countdown face: a clock whose hand goes round once in the 34 frames, on a disc whose
// hue moves with the frame, so every frame differs from its neighbours.
void endingFrame(QPainter& p, const QRectF& r, int frame) {
  const QPointF centre(r.center().x(), r.height() * 0.45);
  const qreal radius = r.width() * 0.32;
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromHsv((frame * 10) % 360, 150, 235));
  p.drawEllipse(centre, radius, radius);
  p.setBrush(Qt::white);
  p.drawEllipse(centre, radius * 0.8, radius * 0.8);
  p.setPen(QPen(QColor(0x33, 0x33, 0x33), 6, Qt::SolidLine, Qt::RoundCap));
  const qreal angle = (frame % 34) * 2 * M_PI / 34.0 - M_PI / 2;
  p.drawLine(centre, centre + QPointF(std::cos(angle), std::sin(angle)) * radius * 0.65);
  p.setBrush(QColor(0x33, 0x33, 0x33));
  p.drawEllipse(centre, 6, 6);
}

// A seat: a rounded card in the seat's colour with a head and shoulders.
void seat(QPainter& p, const QRectF& r, int n) {
  const qreal unit = r.width() / 150.0;
  p.setPen(Qt::NoPen);
  p.setBrush(seatColour(n));
  p.drawRoundedRect(r, 8 * unit, 8 * unit);
  p.setBrush(QColor(255, 255, 255, 200));
  const QPointF head(r.center().x(), r.height() * 0.4);
  p.drawEllipse(head, 18 * unit, 18 * unit);
  QPainterPath shoulders;
  shoulders.addRoundedRect(QRectF(r.center().x() - 36 * unit, r.height() * 0.62, 72 * unit, 40 * unit), 18 * unit,
                           18 * unit);
  p.drawPath(shoulders.intersected([&] {
    QPainterPath inside;
    inside.addRect(r);
    return inside;
  }()));
}

void helpPanel(QPainter& p, const QRectF& r) {
  const qreal unit = r.width() / 334.0;
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawRoundedRect(r.adjusted(2 * unit, 2 * unit, -2 * unit, -2 * unit), 12 * unit, 12 * unit);
  p.setPen(QColor(0x33, 0x33, 0x33));
  QFont font;
  font.setPixelSize(static_cast<int>(16 * unit));
  p.setFont(font);
  p.drawText(QRectF(24 * unit, 24 * unit, r.width() - 48 * unit, 100 * unit), Qt::AlignLeft | Qt::TextWordWrap,
             QString::fromUtf8("画面卡住或听不到声音？\n点击下面的按钮重新进入教室。"));
}

void helpButton(QPainter& p, const QRectF& r, int state) {
  const QColor fills[] = {QColor(0x4c, 0xc7, 0x60), QColor(0x6f, 0xd3, 0x81), QColor(0x3a, 0xa6, 0x4d)};
  p.setPen(Qt::NoPen);
  p.setBrush(fills[state]);
  p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
  p.setPen(Qt::white);
  QFont font;
  font.setPixelSize(static_cast<int>(r.height() * 0.45));
  p.setFont(font);
  p.drawText(r, Qt::AlignCenter, QString::fromUtf8("重新进入"));
}

void icon(QPainter& p, const QRectF& r) {
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x4c, 0xc7, 0x60));
  p.drawRoundedRect(r.adjusted(2, 2, -2, -2), 12, 12);
  p.setBrush(Qt::white);
  QPainterPath play;
  play.moveTo(r.width() * 0.38, r.height() * 0.28);
  play.lineTo(r.width() * 0.72, r.height() * 0.5);
  play.lineTo(r.width() * 0.38, r.height() * 0.72);
  play.closeSubpath();
  p.drawPath(play);
}

void background(QPainter& p, const QRectF& r) {
  QLinearGradient gradient(r.topLeft(), r.bottomLeft());
  gradient.setColorAt(0, QColor(0x2a, 0x1b, 0x8c));
  gradient.setColorAt(1, QColor(0x12, 0x0a, 0x4f));
  p.fillRect(r, gradient);
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: makeroompictures <resources folder>\n");
    return 2;
  }
  const QString root = QString::fromLocal8Bit(argv[1]);
  bool ok = true;
  for (int frame = 0; frame <= 34; ++frame) {
    ok &= save(root + QStringLiteral("/gif/ending/ending_%1.png").arg(frame, 3, 10, QLatin1Char('0')), 290, 350,
               [frame](QPainter& p, const QRectF& r) { endingFrame(p, r, frame); });
  }
  for (int m = 1; m <= 3; ++m) {
    const QString folder = root + QStringLiteral("/%1rx/young").arg(m);
    const QString density = m > 1 ? QStringLiteral("@%1x").arg(m) : QString();
    for (int n = 0; n < 6; ++n) {
      ok &= save(folder + QStringLiteral("/videoWidget/pic_%1%2.png").arg(n).arg(density), 150 * m, 112 * m,
                 [n](QPainter& p, const QRectF& r) { seat(p, r, n); });
    }
    ok &= save(folder + QStringLiteral("/classHelpWidget/pic_tc%1.png").arg(density), 334 * m, 204 * m, helpPanel);
    const char* states[] = {"", "_hover", "_press"};
    for (int state = 0; state < 3; ++state) {
      ok &= save(folder + QStringLiteral("/classHelpWidget/button_csjj%1%2.png").arg(QLatin1String(states[state]), density),
                 120 * m, 36 * m, [state](QPainter& p, const QRectF& r) { helpButton(p, r, state); });
    }
  }
  ok &= save(root + QStringLiteral("/1rx/young/icon.png"), 64, 64, icon);
  ok &= save(root + QStringLiteral("/1rx/young/pic_bg.png"), 1366, 768, background);
  ok &= drawBarPictures(root);
  ok &= drawRewardFrames(root);
  ok &= drawTilePictures(root);
  ok &= writeMessageBoxStyle(root);
  return ok ? 0 : 1;
}
