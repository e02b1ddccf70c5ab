// The title bar's and bottom bar's pictures, the loading spinner and the three reward animations' frames
// (their sounds are written by the media's sound tool).
//
//   <m>rx/young/pic_db, ic_logo, ic_zbj_lesson              title bar background, logo, lesson mark
//   <m>rx/young/teacherTitleBar/ic_wl_none, _fine, _bad     the long connection's state
//   <m>rx/young/teacherTitleBar/ic_help, barrage/ic_dmsz,
//   ic_sx, ic_full, ic_close                                buttons, normal, hover and press
//   <m>rx/young/pic_zbj_xsq                                 the bottom bar's stage front
//   <m>rx/young/ic_jz                                       the loading spinner
//   gif/well/1_000 .. 049            one bean (738 x 561)
//   gif/bean+3+5/beans_000 .. 015    several beans (747 x 552)
//   gif/qunfa/1_000 .. 028           a bean for everyone (738 x 535)
//   <m>rx/young/XMessageBox.qss                             the message boxes' skin style

#include "roompictures.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// The bean's gold and its darker rim and crease, shared by lessonMark and drawBean.
const QColor kGold(0xff, 0xc8, 0x2e);
const QColor kGoldDark(0xd9, 0x8a, 0x10);

// A left-to-right gradient, then a darker strip of one twentieth of the height along the bottom
// edge, 2 pixels at the 40-pixel bar of density 1.
void titleBackground(QPainter& p, const QRectF& r) {
  QLinearGradient gradient(r.topLeft(), r.topRight());
  gradient.setColorAt(0, QColor(0x3b, 0x24, 0xc8));
  gradient.setColorAt(1, QColor(0x5c, 0x52, 0xfd));
  p.fillRect(r, gradient);
  p.fillRect(QRectF(r.left(), r.bottom() - r.height() / 20, r.width(), r.height() / 20), QColor(0x2a, 0x1b, 0x8c));
}

void logo(QPainter& p, const QRectF& r) {
  // All shapes are measured in 24ths of the height from the painter's origin, not from
  // r.topLeft(), so the text starts at 28 units past the round mark.
  const qreal u = r.height() / 24;
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawEllipse(QRectF(1 * u, 1 * u, 22 * u, 22 * u));
  QPainterPath play;
  play.moveTo(9 * u, 6.5 * u);
  play.lineTo(17 * u, 12 * u);
  play.lineTo(9 * u, 17.5 * u);
  play.closeSubpath();
  p.setBrush(QColor(0x5c, 0x52, 0xfd));
  p.drawPath(play);
  p.setPen(Qt::white);
  // The name's width depends on the build machine's fonts: the size steps down until the name ends a
  // little before the picture's right edge, so no letter is cut.
  const QString name = QStringLiteral("LUMORA");
  const QRectF space(28 * u, 0, r.width() - 29 * u, r.height());
  QFont font;
  font.setBold(true);
  // For the 96 x 24 logo of density 1, u is 1, so the size tries 15 pixels first against a space
  // 67 wide. If no size fits, the loop leaves the font at 2 pixels.
  for (int size = static_cast<int>(15 * u); size > 1; --size) {
    font.setPixelSize(size);
    const QFontMetricsF metrics(font);
    // The larger of the advance and the bounding box's right edge is used, so a glyph that
    // overhangs its advance still counts.
    if (std::max(metrics.horizontalAdvance(name), metrics.boundingRect(name).right()) <= space.width()) break;
  }
  p.setFont(font);
  p.drawText(space, Qt::AlignLeft | Qt::AlignVCenter, name);
}

void lessonMark(QPainter& p, const QRectF& r) {
  // Twentieths of the width, measured from the painter's origin.
  const qreal u = r.width() / 20;
  p.setPen(Qt::NoPen);
  p.setBrush(kGold);
  p.drawRoundedRect(QRectF(2 * u, 3 * u, 16 * u, 14 * u), 2 * u, 2 * u);
  p.setPen(QPen(Qt::white, 1.5 * u));
  p.drawLine(QPointF(10 * u, 4 * u), QPointF(10 * u, 16 * u));
  p.drawLine(QPointF(4.5 * u, 8 * u), QPointF(8 * u, 8 * u));
  p.drawLine(QPointF(12 * u, 8 * u), QPointF(15.5 * u, 8 * u));
}

// Four rising bars; `lit` of them in the colour, the rest faint.
void signalBars(QPainter& p, const QRectF& r, int lit, const QColor& colour) {
  // For the 18 x 14 picture of density 1, u is 1. The bars are 4, 7, 10 and 13 high at x 1, 5.4,
  // 9.8 and 14.2, each 3 wide, so the last ends at 17.2. They all stand on y 13, one unit above
  // the bottom.
  const qreal u = r.width() / 18;
  p.setPen(Qt::NoPen);
  for (int bar = 0; bar < 4; ++bar) {
    const qreal height = (4 + bar * 3) * u;
    // A lit count of 0 leaves every bar faint, and 4 lights them all.
    p.setBrush(bar < lit ? colour : QColor(255, 255, 255, 70));
    p.drawRoundedRect(QRectF((1 + bar * 4.4) * u, r.height() - height - u, 3 * u, height), u, u);
  }
}

// A round button face of the title bar: a faint disc under the mouse, a stronger one when pressed.
void buttonFace(QPainter& p, const QRectF& r, int state) {
  // State 0 (normal) leaves the picture transparent, 1 (hover) gives a faint disc and 2 (press) a
  // stronger one, in the order of the states array in drawBarPictures.
  if (state == 0) return;
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, state == 1 ? 50 : 90));
  p.drawEllipse(r.adjusted(1, 1, -1, -1));
}

// The stroke is a twelfth of the width, 2 pixels on a 24-pixel button, with round ends and joins.
QPen glyphPen(const QRectF& r) { return QPen(Qt::white, r.width() / 12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

void barHelpButton(QPainter& p, const QRectF& r, int state) {
  buttonFace(p, r, state);
  p.setPen(glyphPen(r));
  p.setBrush(Qt::NoBrush);
  // A ring inset by a fifth on each side, with the "?" centred in it.
  p.drawEllipse(r.adjusted(r.width() * 0.2, r.height() * 0.2, -r.width() * 0.2, -r.height() * 0.2));
  QFont font;
  font.setBold(true);
  font.setPixelSize(static_cast<int>(r.height() * 0.42));
  p.setFont(font);
  p.drawText(r, Qt::AlignCenter, QStringLiteral("?"));
}

void barrageButton(QPainter& p, const QRectF& r, int state) {
  buttonFace(p, r, state);
  const qreal u = r.width() / 24;
  p.setPen(glyphPen(r));
  p.setBrush(Qt::NoBrush);
  QPainterPath bubble;
  bubble.addRoundedRect(QRectF(4 * u, 5 * u, 16 * u, 11 * u), 3 * u, 3 * u);
  bubble.moveTo(8 * u, 16 * u);
  bubble.lineTo(7 * u, 20 * u);
  bubble.lineTo(12 * u, 16 * u);
  p.drawPath(bubble);
  p.drawLine(QPointF(8 * u, 9 * u), QPointF(16 * u, 9 * u));
  p.drawLine(QPointF(8 * u, 12 * u), QPointF(13 * u, 12 * u));
}

void minimiseButton(QPainter& p, const QRectF& r, int state) {
  buttonFace(p, r, state);
  p.setPen(glyphPen(r));
  p.drawLine(QPointF(r.width() * 0.3, r.height() * 0.5), QPointF(r.width() * 0.7, r.height() * 0.5));
}

void fullButton(QPainter& p, const QRectF& r, int state) {
  buttonFace(p, r, state);
  p.setPen(glyphPen(r));
  p.setBrush(Qt::NoBrush);
  p.drawRect(r.adjusted(r.width() * 0.3, r.height() * 0.3, -r.width() * 0.3, -r.height() * 0.3));
}

void closeButton(QPainter& p, const QRectF& r, int state) {
  buttonFace(p, r, state);
  p.setPen(glyphPen(r));
  p.drawLine(QPointF(r.width() * 0.32, r.height() * 0.32), QPointF(r.width() * 0.68, r.height() * 0.68));
  p.drawLine(QPointF(r.width() * 0.68, r.height() * 0.32), QPointF(r.width() * 0.32, r.height() * 0.68));
}

// The front edge of the stage the six seats stand on.
void stageFront(QPainter& p, const QRectF& r) {
  QLinearGradient gradient(r.topLeft(), r.bottomLeft());
  gradient.setColorAt(0, QColor(0x7b, 0x6c, 0xff));
  gradient.setColorAt(1, QColor(0x3b, 0x24, 0xc8));
  p.setPen(Qt::NoPen);
  p.setBrush(gradient);
  // The rectangle is stretched half a height below the picture, so only its top corners show
  // rounded and the bottom stays square.
  p.drawRoundedRect(r.adjusted(0, 0, 0, r.height() / 2), r.height() / 2, r.height() / 2);
}

// A ring with a gap; turned step by step it reads as a spinner.
void spinner(QPainter& p, const QRectF& r) {
  const QRectF ring = r.adjusted(r.width() * 0.12, r.height() * 0.12, -r.width() * 0.12, -r.height() * 0.12);
  p.setPen(QPen(QColor(255, 255, 255, 60), r.width() / 9));
  p.drawEllipse(ring);
  p.setPen(QPen(Qt::white, r.width() / 9, Qt::SolidLine, Qt::RoundCap));
  // Qt counts angles in sixteenths of a degree, positive anticlockwise. The arc starts at the top
  // and runs 110 degrees clockwise, over a faint full ring.
  p.drawArc(ring, 90 * 16, -110 * 16);
}

// One bean springs up, turns and settles while "+1" fades in; every frame differs.
void oneBeanFrame(QPainter& p, const QRectF& r, int frame, int last) {
  // Every frame drawer divides by last, so last must be above 0; drawRewardFrames passes 49, 15
  // and 28.
  const qreal t = static_cast<qreal>(frame) / last;
  // The rise ends at t = 0.625, about frame 31 of 49. After that the bean keeps its size and
  // height, and only the rays turn and the bean wobbles.
  const qreal rise = std::sin(std::min(t * 1.6, 1.0) * M_PI / 2);
  const qreal size = r.width() * (0.12 + 0.18 * rise);
  const QPointF centre(r.center().x(), r.height() * (0.75 - 0.3 * rise));
  drawBeanRays(p, centre, size, 12, frame * 4, rise, 0.6, 0.5, 0.08);
  // The wobble swings two full times over the animation, up to 15 degrees either way.
  drawBean(p, centre, size, std::sin(t * 4 * M_PI) * 15);
  drawCaption(p, r, QStringLiteral("+1"), std::min(1.0, t * 2));
}

// Beans fly out of the middle in a fountain, one more with every frame.
void moreBeansFrame(QPainter& p, const QRectF& r, int frame, int last) {
  const qreal t = static_cast<qreal>(frame) / last;
  for (int n = 0; n <= frame; ++n) {
    // Bean n appears at frame n, and its age grows to 1 at the last frame. With last 15, bean 0 is
    // 1/16 old at frame 0 and 16/16 at frame 15.
    const qreal age = (frame - n + 1.0) / (last + 1.0);
    // The angles fall between -60 and 59 degrees: n = 1 gives -13, n = 2 gives 34 and n = 3 gives
    // -39.
    const qreal direction = (n * 47 % 120 - 60) * M_PI / 180;
    const QPointF centre(r.center().x() + std::sin(direction) * r.width() * 0.45 * age,
                         r.height() * 0.7 - std::cos(direction) * r.height() * 0.6 * age + r.height() * 0.5 * age * age);
    drawBean(p, centre, r.width() * 0.08, n * 37 + frame * 20);
  }
  drawCaption(p, r, QStringLiteral("+3 / +5"), std::min(1.0, t * 3));
}

// Beans rain down over the whole class.
void allBeansFrame(QPainter& p, const QRectF& r, int frame, int last) {
  const qreal t = static_cast<qreal>(frame) / last;
  for (int n = 0; n < 18; ++n) {
    // The fractional part of n times 0.37 spreads the 18 columns over 6 % to 94 % of the width.
    // For n = 1 the column is at 0.06 + 0.37 x 0.88, about 0.386.
    const qreal x = r.width() * (0.06 + (n * 0.37 - std::floor(n * 0.37)) * 0.88);
    // Each bean starts 0.13 of the height below the one before and falls 1.2 heights over the
    // animation. fmod wraps it back above the top once it has fallen 1.1 heights.
    const qreal y = std::fmod(r.height() * (t * 1.2 + n * 0.13), r.height() * 1.1) - r.height() * 0.08;
    drawBean(p, QPointF(x, y), r.width() * 0.06, n * 29 + frame * 12);
  }
  drawCaption(p, r, QStringLiteral("全班 +1"), std::min(1.0, t * 2));
}

}  // namespace

void drawBean(QPainter& p, const QPointF& centre, qreal size, qreal angle) {
  // save and restore keep the translate and rotate from carrying over to the caller's later
  // drawing.
  p.save();
  p.translate(centre);
  p.rotate(angle);
  // The gradient's centre is moved up and left, so the light falls on the upper-left of the body.
  QRadialGradient shine(QPointF(-size * 0.2, -size * 0.2), size);
  shine.setColorAt(0, QColor(0xff, 0xf1, 0xa8));
  shine.setColorAt(0.5, kGold);
  shine.setColorAt(1, kGoldDark);
  p.setPen(Qt::NoPen);
  p.setBrush(shine);
  p.drawEllipse(QRectF(-size * 0.5, -size * 0.38, size, size * 0.76));
  p.setPen(QPen(kGoldDark, size / 14, Qt::SolidLine, Qt::RoundCap));
  p.drawArc(QRectF(-size * 0.1, -size * 0.3, size * 0.5, size * 0.6), 120 * 16, 120 * 16);
  p.restore();
}

void drawBeanRays(QPainter& p, const QPointF& centre, qreal size, int rays, qreal turn, qreal rise, qreal inner,
                  qreal length, qreal thickness) {
  p.save();
  p.setPen(Qt::NoPen);
  // The rays' alpha follows rise, so at rise 0 they are both invisible and of zero length.
  p.setBrush(QColor(255, 236, 150, static_cast<int>(120 * rise)));
  for (int ray = 0; ray < rays; ++ray) {
    // Each ray is turned around the centre inside its own save and restore, so the rotations do
    // not add up from ray to ray.
    p.save();
    p.translate(centre);
    p.rotate(ray * 360.0 / rays + turn);
    p.drawRoundedRect(QRectF(size * inner, -size * thickness / 2, size * length * rise, size * thickness),
                      size * thickness / 2, size * thickness / 2);
    p.restore();
  }
  p.restore();
}

void drawCaption(QPainter& p, const QRectF& r, const QString& text, qreal opacity) {
  p.save();
  // The opacity stays inside save and restore, so drawing after the caption is not faded.
  p.setOpacity(opacity);
  QFont font;
  font.setBold(true);
  font.setPixelSize(static_cast<int>(r.height() * 0.12));
  p.setFont(font);
  QPainterPath path;
  const QFontMetricsF metrics(font);
  // Text added as a path can be filled white and outlined in one drawPath. It is centred by its
  // advance, with the baseline at 86 % of the height.
  path.addText(QPointF(r.center().x() - metrics.horizontalAdvance(text) / 2, r.height() * 0.86), font, text);
  p.setPen(QPen(QColor(0x8a, 0x3d, 0x00), r.height() / 90));
  p.setBrush(Qt::white);
  p.drawPath(path);
  p.restore();
}

// Returns false if any frame fails, but still tries every frame after a failure.
bool saveFrames(const QString& prefix, int last, int width, int height, const DrawFrame& drawFrame) {
  bool ok = true;
  // Frames 0 to last inclusive make last + 1 files. Frame 7 is written as "<prefix>007.png".
  for (int frame = 0; frame <= last; ++frame) {
    ok &= save(prefix + QStringLiteral("%1.png").arg(frame, 3, 10, QLatin1Char('0')), width, height,
               [&](QPainter& p, const QRectF& r) { drawFrame(p, r, frame, last); });
  }
  return ok;
}

bool drawBarPictures(const QString& root) {
  using Button = void (*)(QPainter&, const QRectF&, int);
  // Each button is saved in the three states under its own path. The entries' folders differ, so
  // the paths start with "/".
  const struct {
    const char* name;
    Button draw;
  } buttons[] = {{"/teacherTitleBar/ic_help", barHelpButton},
                 {"/barrage/ic_dmsz", barrageButton},
                 {"/ic_sx", minimiseButton},
                 {"/ic_full", fullButton},
                 {"/ic_close", closeButton}};
  const char* states[] = {"", "_hover", "_press"};
  bool ok = true;
  for (int m = 1; m <= 3; ++m) {
    const QString folder = root + QStringLiteral("/%1rx/young").arg(m);
    const QString density = (m > 1 ? QStringLiteral("@%1x").arg(m) : QString()) + QStringLiteral(".png");
    // The lambda captures folder and density by reference, so each density's loop pass builds its
    // names from that pass's values.
    auto file = [&](const QString& name) { return folder + name + density; };
    ok &= save(file("/pic_db"), 1366 * m, 40 * m, titleBackground);
    ok &= save(file("/ic_logo"), 96 * m, 24 * m, logo);
    ok &= save(file("/ic_zbj_lesson"), 20 * m, 20 * m, lessonMark);
    ok &= save(file("/teacherTitleBar/ic_wl_none"), 18 * m, 14 * m,
               [](QPainter& p, const QRectF& r) { signalBars(p, r, 0, Qt::white); });
    ok &= save(file("/teacherTitleBar/ic_wl_fine"), 18 * m, 14 * m,
               [](QPainter& p, const QRectF& r) { signalBars(p, r, 4, QColor(0x3c, 0xe0, 0x5a)); });
    ok &= save(file("/teacherTitleBar/ic_wl_bad"), 18 * m, 14 * m,
               [](QPainter& p, const QRectF& r) { signalBars(p, r, 1, QColor(0xff, 0x3b, 0x30)); });
    for (const auto& button : buttons) {
      for (int state = 0; state < 3; ++state) {
        ok &= save(file(QLatin1String(button.name) + QLatin1String(states[state])), 24 * m, 24 * m,
                   [&](QPainter& p, const QRectF& r) { button.draw(p, r, state); });
      }
    }
    ok &= save(file("/pic_zbj_xsq"), 1234 * m, 24 * m, stageFront);
    ok &= save(file("/ic_jz"), 36 * m, 36 * m, spinner);
  }
  return ok;
}

bool writeMessageBoxStyle(const QString& root) {
  bool ok = true;
  for (int m = 1; m <= 3; ++m) {
    // The boxes' panel is see-through without a skin's style: white here, the OK button green, text sizes
    // of the density's screens.
    const int text = m == 1 ? 16 : m == 2 ? 22 : 32;
    // Each arg fills the lowest-numbered marker left, including every repeat of it, so %2 fills
    // both button radii. For m = 2 the values are a panel radius of 24, a button radius of 16, a
    // font size of 22 and a border of 2.
    const QString style =
        QStringLiteral("QWidget[CSS_Type=\"MessageBox_subWidget_CSSTYPE\"]{background:#ffffff;border-radius:%1px;}"
                       "QPushButton[CSS_Type=\"MessageBox_okButton_CSSTYPE\"]{background:#5c52fd;color:#ffffff;"
                       "border-radius:%2px;font-size:%3px;}"
                       "QPushButton[CSS_Type=\"MessageBox_okButton_CSSTYPE\"]:hover{background:#7b6cff;}"
                       "QPushButton[CSS_Type=\"MessageBox_okButton_CSSTYPE\"]:pressed{background:#3b24c8;}"
                       "QPushButton[CSS_Type=\"MessageBox_cancleButton_CSSTYPE\"]{background:#ffffff;color:#5c52fd;"
                       "border:%4px solid #5c52fd;border-radius:%2px;font-size:%3px;}")
            .arg(12 * m)
            .arg(8 * m)
            .arg(text)
            .arg(m);
    const QString path = root + QStringLiteral("/%1rx/young/XMessageBox.qss").arg(m);
    // The folder is created first, and Truncate replaces any older file.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A failed open or write is reported with its path and marks the result false, and the other
    // densities are still written.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(style.toUtf8()) < 0) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
      ok = false;
    }
  }
  return ok;
}

bool drawRewardFrames(const QString& root) {
  // The counts 49, 15 and 28 give 50, 16 and 29 frames, at the sizes listed for each animation at
  // the top of the file.
  bool ok = saveFrames(root + QStringLiteral("/gif/well/1_"), 49, 738, 561, oneBeanFrame);
  ok &= saveFrames(root + QStringLiteral("/gif/bean+3+5/beans_"), 15, 747, 552, moreBeansFrame);
  ok &= saveFrames(root + QStringLiteral("/gif/qunfa/1_"), 28, 738, 535, allBeansFrame);
  return ok;
}
