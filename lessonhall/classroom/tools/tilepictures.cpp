// The video tiles' pictures and the frames of the animations that play on and around a tile.
//
//   <m>rx/young/videoWidget/pic_lsmrt            the teacher's tile while no picture comes (296 x 222)
//   <m>rx/young/videoWidget/student_closecamera  a student's tile while no picture comes (192 x 108)
//   <m>rx/young/videoWidget/student_offline      a student who left, and the seat under every tile
//   <m>rx/young/videoWidget/student_nolook       a student's camera off, or the picture covered
//   <m>rx/young/videoWidget/pic_zbj_xd           the bean in the bean counter
//   <m>rx/young/videoWidget/ic_sxt, ic_yl         camera and microphone, each also crossed out ("_check")
//   <m>rx/young/videoWidget/ic_yl_0 .. ic_yl_6    the microphone's volume, none to all six bars lit
//   <m>rx/young/pic_zbj_jx, _mx, _sx, _hx, _tx, _moon   the six seats' badges (their groups' stars)
//   gif/openCloseDoor/<seat>-0_000 .. 005        doors closing over the tile of a seat (288 x 162)
//   gif/openCloseDoor/<seat>-1_000 .. 007        the doors opening again, the last frame empty
//   gif/bean+<n>/<n>_000 .. 015                  a reward of n beans, n of 1 to kMostBeansDrawn (241 x 249)
//   gif/png1x_pc/+1_000 .. 024                   the first bean of a larger reward
//   gif/png1x_loop/+1_000 .. 012                 each further bean of it, played in a loop
//   gif/bullet/right/right_000 .. 012            a right answer (150 x 111)
//   gif/bullet/encourage/encourage_000 .. 012    an answer worth trying again
//   gif/thumbup/<praise>/<name>_000 .. 012       praise: excellent, wonderful, nice try, good job (150 x 114)
// For m of 2 and 3 the names carry "@<m>x" and the pictures m times the pixels. Frames have one size
// (an animation draws them scaled into its own) and are kept small: few frames, flat shapes.

#include "roompictures.h"

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace tiledrawing {

// Rewards of one to this many beans have their own animation; the tile asks for "bean+<n>" by the count.
constexpr int kMostBeansDrawn = 10;

const QColor kDeep(0x2a, 0x1b, 0x8c);
const QColor kPurple(0x3b, 0x24, 0xc8);
const QColor kBright(0x5c, 0x52, 0xfd);
const QColor kLit(0x3c, 0xe0, 0x5a);
const QColor kCrossed(0xff, 0x5a, 0x50);
const QColor kFigure(255, 255, 255, 215);

QPen roundPen(const QColor& colour, qreal width) {
  return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void fillDownwards(QPainter& p, const QRectF& r, const QColor& top, const QColor& bottom) {
  QLinearGradient gradient(r.topLeft(), r.bottomLeft());
  gradient.setColorAt(0, top);
  gradient.setColorAt(1, bottom);
  p.fillRect(r, gradient);
}

// A head and shoulders standing on the bottom edge of r, as on the seats' cards.
void figure(QPainter& p, const QRectF& r, qreal centreX, qreal headY, qreal headRadius, const QColor& colour) {
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawEllipse(QPointF(centreX, headY), headRadius, headRadius);
  QPainterPath shoulders;
  shoulders.addRoundedRect(QRectF(centreX - headRadius * 2.3, headY + headRadius * 1.25, headRadius * 4.6,
                                  headRadius * 3),
                           headRadius * 1.1, headRadius * 1.1);
  QPainterPath inside;
  inside.addRect(r);
  p.drawPath(shoulders.intersected(inside));
}

// A diagonal line through a glyph. On an icon (nothing under the glyph) a gap is cleared around it first,
// so that the line stands apart from the glyph on any colour.
void crossOut(QPainter& p, const QRectF& box, const QColor& colour, qreal width, bool icon) {
  if (icon) {
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.setPen(roundPen(Qt::black, width * 2.6));
    p.drawLine(box.topLeft(), box.bottomRight());
    p.restore();
  }
  p.setPen(roundPen(colour, width));
  p.drawLine(box.topLeft(), box.bottomRight());
}

void cameraGlyph(QPainter& p, const QRectF& box, const QColor& colour, qreal width) {
  p.setPen(roundPen(colour, width));
  p.setBrush(Qt::NoBrush);
  const QRectF body(box.left(), box.top() + box.height() * 0.18, box.width() * 0.66, box.height() * 0.64);
  p.drawRoundedRect(body, box.height() * 0.14, box.height() * 0.14);
  QPainterPath lens;
  lens.moveTo(body.right() + width * 0.8, box.center().y());
  lens.lineTo(box.right(), box.top() + box.height() * 0.24);
  lens.lineTo(box.right(), box.bottom() - box.height() * 0.24);
  lens.closeSubpath();
  p.drawPath(lens);
}

void microphoneGlyph(QPainter& p, const QRectF& box, const QColor& colour) {
  const qreal u = box.height() / 16;
  const qreal x = box.center().x();
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawRoundedRect(QRectF(x - 3 * u, box.top() + 1 * u, 6 * u, 9 * u), 3 * u, 3 * u);
  p.setPen(roundPen(colour, 1.4 * u));
  p.setBrush(Qt::NoBrush);
  p.drawArc(QRectF(x - 5 * u, box.top() + 3 * u, 10 * u, 9.5 * u), 200 * 16, 140 * 16);
  p.drawLine(QPointF(x, box.top() + 12.5 * u), QPointF(x, box.top() + 14.5 * u));
  p.drawLine(QPointF(x - 2.5 * u, box.top() + 14.8 * u), QPointF(x + 2.5 * u, box.top() + 14.8 * u));
}

// The teacher's placeholder: the teacher in front of a board, on the room's purple.
void teacherPlaceholder(QPainter& p, const QRectF& r) {
  const qreal u = r.width() / 296;
  fillDownwards(p, r, kPurple, kDeep);
  const QRectF board(r.center().x() - 92 * u, 26 * u, 184 * u, 96 * u);
  p.setPen(QPen(QColor(0xc8, 0x9a, 0x5b), 5 * u));
  p.setBrush(QColor(0x1f, 0x6b, 0x5c));
  p.drawRoundedRect(board, 6 * u, 6 * u);
  p.setPen(roundPen(QColor(255, 255, 255, 170), 3 * u));
  p.drawLine(QPointF(board.left() + 18 * u, 50 * u), QPointF(board.left() + 70 * u, 50 * u));
  p.drawLine(QPointF(board.left() + 18 * u, 68 * u), QPointF(board.left() + 54 * u, 68 * u));
  p.drawLine(QPointF(board.right() - 64 * u, 58 * u), QPointF(board.right() - 18 * u, 58 * u));
  figure(p, r, r.center().x(), 132 * u, 26 * u, kFigure);
  // The collar, in the room's colour.
  QPainterPath collar;
  collar.moveTo(r.center().x() - 16 * u, 166 * u);
  collar.lineTo(r.center().x(), 186 * u);
  collar.lineTo(r.center().x() + 16 * u, 166 * u);
  p.setPen(roundPen(kBright, 4 * u));
  p.setBrush(Qt::NoBrush);
  p.drawPath(collar);
}

// A student's tile without a picture: a camera crossed out.
void studentNoCamera(QPainter& p, const QRectF& r) {
  const qreal u = r.width() / 192;
  fillDownwards(p, r, QColor(0x4b, 0x44, 0xc9), QColor(0x2f, 0x28, 0x96));
  const QRectF glyph(r.center().x() - 24 * u, r.center().y() - 16 * u, 48 * u, 32 * u);
  cameraGlyph(p, glyph, QColor(255, 255, 255, 210), 3 * u);
  crossOut(p, glyph.adjusted(2 * u, -4 * u, -2 * u, 4 * u), QColor(255, 255, 255, 210), 3 * u, false);
}

// A student's camera off or the picture covered: an eye crossed out.
void studentNoLook(QPainter& p, const QRectF& r) {
  const qreal u = r.width() / 192;
  fillDownwards(p, r, QColor(0x26, 0x20, 0x5f), QColor(0x1b, 0x15, 0x48));
  const QPointF c = r.center();
  QPainterPath eye;
  eye.moveTo(c.x() - 26 * u, c.y());
  eye.quadTo(c.x(), c.y() - 24 * u, c.x() + 26 * u, c.y());
  eye.quadTo(c.x(), c.y() + 24 * u, c.x() - 26 * u, c.y());
  const QColor line(255, 255, 255, 200);
  p.setPen(roundPen(line, 3 * u));
  p.setBrush(Qt::NoBrush);
  p.drawPath(eye);
  p.setPen(Qt::NoPen);
  p.setBrush(line);
  p.drawEllipse(c, 6 * u, 6 * u);
  crossOut(p, QRectF(c.x() - 22 * u, c.y() - 20 * u, 44 * u, 40 * u), line, 3 * u, false);
}

// A student who left: the seat's figure faded, and a moon.
void studentOffline(QPainter& p, const QRectF& r) {
  const qreal u = r.width() / 192;
  fillDownwards(p, r, QColor(0x5a, 0x5d, 0x72), QColor(0x44, 0x46, 0x5a));
  figure(p, r, r.center().x(), 44 * u, 17 * u, QColor(255, 255, 255, 70));
  QPainterPath moon;
  moon.addEllipse(QPointF(r.center().x() + 34 * u, 28 * u), 10 * u, 10 * u);
  QPainterPath bite;
  bite.addEllipse(QPointF(r.center().x() + 39 * u, 24 * u), 9 * u, 9 * u);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 190));
  p.drawPath(moon.subtracted(bite));
}

void beanButton(QPainter& p, const QRectF& r) {
  drawBean(p, r.center(), r.width() * 0.92, -20);
}

void cameraIcon(QPainter& p, const QRectF& r, bool crossed) {
  const qreal u = r.width() / 16;
  const QRectF glyph = r.adjusted(1.5 * u, 3 * u, -1 * u, -3 * u);
  cameraGlyph(p, glyph, Qt::white, 1.4 * u);
  if (crossed) crossOut(p, r.adjusted(2 * u, 2 * u, -2 * u, -2 * u), kCrossed, 1.4 * u, true);
}

void microphoneIcon(QPainter& p, const QRectF& r, bool crossed) {
  microphoneGlyph(p, r, Qt::white);
  const qreal u = r.height() / 16;
  if (crossed) crossOut(p, r.adjusted(1 * u, 1.5 * u, -1 * u, -1.5 * u), kCrossed, 1.4 * u, true);
}

// Six bars, widening upwards; the lowest `level` of them lit.
void volumeLevel(QPainter& p, const QRectF& r, int level) {
  const qreal u = r.height() / 16;
  p.setPen(Qt::NoPen);
  for (int bar = 0; bar < 6; ++bar) {
    const qreal width = r.width() * (0.45 + 0.11 * bar);
    const qreal bottom = r.bottom() - 1 * u - bar * 2.4 * u;
    p.setBrush(bar < level ? kLit : QColor(255, 255, 255, 80));
    p.drawRoundedRect(QRectF(r.center().x() - width / 2, bottom - 1.6 * u, width, 1.6 * u), 0.8 * u, 0.8 * u);
  }
}

// The groups' stars: Venus, Jupiter, Mercury, Mars, Saturn and the Moon, each a disc of its own colour
// with its own mark, ringed in white to stand out on the dark bar.
void badge(QPainter& p, const QRectF& r, int seat) {
  const qreal u = r.width() / 18;
  const QPointF c = r.center();
  const qreal radius = 7.4 * u;
  static const QColor kDiscs[] = {QColor(0xff, 0xc8, 0x2e), QColor(0x4c, 0xc7, 0x60), QColor(0x3d, 0x8b, 0xf2),
                                  QColor(0xf2, 0x5c, 0x54), QColor(0xd9, 0xa0, 0x5b), QColor(0x7b, 0x6c, 0xff)};
  p.setPen(QPen(Qt::white, 1.1 * u));
  p.setBrush(kDiscs[seat]);
  p.drawEllipse(c, radius, radius);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  switch (seat) {
    case 0: {  // a sparkle
      QPainterPath star;
      for (int point = 0; point < 8; ++point) {
        const qreal angle = point * M_PI / 4 - M_PI / 2;
        const qreal reach = point % 2 ? 1.4 * u : 4.6 * u;
        const QPointF at = c + QPointF(std::cos(angle), std::sin(angle)) * reach;
        if (point == 0)
          star.moveTo(at);
        else
          star.lineTo(at);
      }
      star.closeSubpath();
      p.drawPath(star);
      break;
    }
    case 1:  // bands
      p.setBrush(QColor(0x2f, 0x8f, 0x40));
      p.drawRoundedRect(QRectF(c.x() - 6 * u, c.y() - 3 * u, 12 * u, 1.6 * u), 0.8 * u, 0.8 * u);
      p.drawRoundedRect(QRectF(c.x() - 6.4 * u, c.y() + 1 * u, 12.8 * u, 1.6 * u), 0.8 * u, 0.8 * u);
      break;
    case 2: {  // waves
      p.setPen(roundPen(Qt::white, 1.3 * u));
      p.setBrush(Qt::NoBrush);
      for (int row = 0; row < 2; ++row) {
        const qreal y = c.y() - 1.6 * u + row * 3.4 * u;
        QPainterPath wave;
        wave.moveTo(c.x() - 4.6 * u, y);
        wave.cubicTo(c.x() - 3 * u, y - 2 * u, c.x() - 1.6 * u, y - 2 * u, c.x(), y);
        wave.cubicTo(c.x() + 1.6 * u, y + 2 * u, c.x() + 3 * u, y + 2 * u, c.x() + 4.6 * u, y);
        p.drawPath(wave);
      }
      break;
    }
    case 3: {  // a flame with a tongue inside
      QPainterPath flame;
      flame.moveTo(c.x() + 0.6 * u, c.y() - 5.4 * u);
      flame.cubicTo(c.x() + 5 * u, c.y() - 1 * u, c.x() + 4 * u, c.y() + 4.6 * u, c.x(), c.y() + 4.8 * u);
      flame.cubicTo(c.x() - 4 * u, c.y() + 4.6 * u, c.x() - 4.4 * u, c.y() + 0.4 * u, c.x() - 2 * u, c.y() - 2.2 * u);
      flame.cubicTo(c.x() - 1.6 * u, c.y() - 0.6 * u, c.x() - 0.6 * u, c.y() - 0.4 * u, c.x() - 0.2 * u, c.y() - 1.2 * u);
      flame.cubicTo(c.x() + 0.6 * u, c.y() - 2.6 * u, c.x() + 0.8 * u, c.y() - 4 * u, c.x() + 0.6 * u, c.y() - 5.4 * u);
      QPainterPath tongue;
      tongue.moveTo(c.x(), c.y() + 0.6 * u);
      tongue.cubicTo(c.x() + 2.2 * u, c.y() + 2.2 * u, c.x() + 1.6 * u, c.y() + 3.8 * u, c.x(), c.y() + 3.8 * u);
      tongue.cubicTo(c.x() - 1.6 * u, c.y() + 3.8 * u, c.x() - 1.8 * u, c.y() + 2.2 * u, c.x(), c.y() + 0.6 * u);
      p.drawPath(flame.subtracted(tongue));
      break;
    }
    case 4:  // a ring
      p.setPen(QPen(Qt::white, 1.3 * u));
      p.setBrush(Qt::NoBrush);
      p.save();
      p.translate(c);
      p.rotate(-20);
      p.drawEllipse(QPointF(0, 0), 8.6 * u, 2.6 * u);
      p.restore();
      break;
    default: {  // a crescent
      QPainterPath moon;
      moon.addEllipse(c, 4.8 * u, 4.8 * u);
      QPainterPath bite;
      bite.addEllipse(c + QPointF(2.6 * u, -1.8 * u), 4.2 * u, 4.2 * u);
      p.drawPath(moon.subtracted(bite));
      break;
    }
  }
}

// Two door leaves in the seat's colour meeting in the middle; `closed` 0 leaves the tile open, 1 covers it.
void doors(QPainter& p, const QRectF& r, int seat, qreal closed) {
  if (closed <= 0) return;
  const qreal u = r.width() / 288;
  const qreal leaf = r.width() / 2;
  const qreal shift = leaf * (1 - closed);
  const QColor colour = seatColour(seat);
  for (int side = 0; side < 2; ++side) {
    const QRectF at = side == 0 ? QRectF(r.left() - shift, r.top(), leaf, r.height())
                                : QRectF(r.center().x() + shift, r.top(), leaf, r.height());
    p.setPen(QPen(colour.darker(150), 3 * u));
    p.setBrush(colour);
    p.drawRect(at.adjusted(1.5 * u, 1.5 * u, -1.5 * u, -1.5 * u));
    p.setPen(Qt::NoPen);
    p.setBrush(colour.lighter(118));
    p.drawRoundedRect(at.adjusted(16 * u, 14 * u, -16 * u, -r.height() / 2 - 4 * u), 6 * u, 6 * u);
    p.drawRoundedRect(at.adjusted(16 * u, r.height() / 2 + 4 * u, -16 * u, -14 * u), 6 * u, 6 * u);
    const qreal knobX = side == 0 ? at.right() - 10 * u : at.left() + 10 * u;
    p.setBrush(QColor(0xff, 0xc8, 0x2e));
    p.drawEllipse(QPointF(knobX, r.center().y()), 4 * u, 4 * u);
  }
}

qreal easeOut(qreal t) {
  return std::sin(std::clamp(t, 0.0, 1.0) * M_PI / 2);
}

// Beans springing up from the bean counter, one more beside the first for each bean up to five, and
// the count fading in.
void beansPlusFrame(QPainter& p, const QRectF& r, int frame, int last, int count) {
  const qreal t = static_cast<qreal>(frame) / last;
  const qreal rise = easeOut(t * 1.6);
  const qreal size = r.width() * (0.12 + 0.14 * rise);
  const QPointF centre(r.center().x(), r.height() * (0.62 - 0.24 * rise));
  drawBeanRays(p, centre, size, 8, frame * 5, rise, 0.62, 0.45, 0.1);
  p.setPen(Qt::NoPen);
  const int others = std::min(count, 5) - 1;
  for (int n = 0; n < others; ++n) {
    const qreal angle = (n - (others - 1) / 2.0) * 0.7 - M_PI / 2;
    const QPointF at = centre + QPointF(std::cos(angle), std::sin(angle)) * size * 0.95 * rise;
    drawBean(p, at, size * 0.55, n * 40 + frame * 10);
  }
  drawBean(p, centre, size, std::sin(t * 4 * M_PI) * 15);
  drawCaption(p, r, QStringLiteral("+%1").arg(count), std::min(1.0, t * 2));
}

// The first bean of a larger reward drops in from above and bounces.
void firstBeanFrame(QPainter& p, const QRectF& r, int frame, int last) {
  const qreal t = static_cast<qreal>(frame) / last;
  const qreal fall = std::min(1.0, t * 2.2);
  const qreal bounce = t * 2.2 > 1 ? std::abs(std::sin((t * 2.2 - 1) * M_PI * 1.5)) * (1 - t) * 0.25 : 0;
  const qreal size = r.width() * 0.24;
  const QPointF centre(r.center().x(), r.height() * (0.08 + 0.5 * fall * fall - bounce));
  drawBean(p, centre, size, frame * 14);
  drawCaption(p, r, QStringLiteral("+1"), std::clamp(t * 3 - 0.8, 0.0, 1.0));
}

// Each further bean hops once; the first and last frames are alike, so the loop runs on smoothly.
void loopBeanFrame(QPainter& p, const QRectF& r, int frame, int last) {
  const qreal t = static_cast<qreal>(frame) / last;
  const qreal hop = std::sin(t * M_PI);
  const qreal size = r.width() * 0.24;
  drawBean(p, QPointF(r.center().x(), r.height() * (0.58 - 0.18 * hop)), size, std::sin(t * 2 * M_PI) * 20);
  drawCaption(p, r, QStringLiteral("+1"), 1.0);
}

// A speech bubble popping up over the tile, with its glyph.
void bubble(QPainter& p, const QRectF& r, int frame, int last, const QColor& colour,
            const std::function<void(QPainter&, const QRectF&)>& glyph) {
  const qreal t = static_cast<qreal>(frame) / last;
  const qreal grow = easeOut(t * 2.5);
  const qreal floatUp = std::sin(t * M_PI * 2) * r.height() * 0.02;
  const qreal w = r.width() * 0.62 * grow;
  const qreal h = r.height() * 0.62 * grow;
  if (w < 1 || h < 1) return;
  const QRectF body(r.center().x() - w / 2, r.height() * 0.4 - h / 2 + floatUp, w, h);
  QPainterPath path;
  path.addRoundedRect(body, h * 0.3, h * 0.3);
  QPainterPath tail;
  tail.moveTo(body.center().x() - w * 0.1, body.bottom() - 1);
  tail.lineTo(body.center().x(), body.bottom() + h * 0.22);
  tail.lineTo(body.center().x() + w * 0.1, body.bottom() - 1);
  tail.closeSubpath();
  path = path.united(tail);
  p.setPen(QPen(Qt::white, r.width() / 60));
  p.setBrush(colour);
  p.drawPath(path);
  glyph(p, body.adjusted(w * 0.3, h * 0.2, -w * 0.3, -h * 0.2));
}

void tick(QPainter& p, const QRectF& box) {
  QPainterPath path;
  path.moveTo(box.left(), box.center().y());
  path.lineTo(box.left() + box.width() * 0.38, box.bottom());
  path.lineTo(box.right(), box.top());
  p.setPen(roundPen(Qt::white, box.height() * 0.2));
  p.setBrush(Qt::NoBrush);
  p.drawPath(path);
}

void heart(QPainter& p, const QRectF& box) {
  const qreal s = std::min(box.width(), box.height());
  const QRectF b(box.center().x() - s / 2, box.center().y() - s / 2, s, s);
  QPainterPath path;
  path.moveTo(b.center().x(), b.bottom());
  path.cubicTo(b.left() - s * 0.1, b.top() + s * 0.55, b.left() + s * 0.1, b.top() - s * 0.05, b.center().x(),
               b.top() + s * 0.25);
  path.cubicTo(b.right() - s * 0.1, b.top() - s * 0.05, b.right() + s * 0.1, b.top() + s * 0.55, b.center().x(),
               b.bottom());
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawPath(path);
}

// A thumb up on a disc that grows in, the praise written under it.
void praiseFrame(QPainter& p, const QRectF& r, int frame, int last, const QColor& colour, const QString& words) {
  const qreal t = static_cast<qreal>(frame) / last;
  const qreal grow = easeOut(t * 2.5);
  const qreal radius = r.height() * 0.3 * grow;
  const QPointF c(r.center().x(), r.height() * 0.4);
  if (radius >= 1) {
    p.setPen(QPen(Qt::white, r.width() / 60));
    p.setBrush(colour);
    p.drawEllipse(c, radius, radius);
    // A fist with the thumb up: the cuff, the palm with the curled fingers' lines, the thumb leaning
    // up from the palm's left.
    const qreal u = radius / 10;
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(c.x() - 7.8 * u, c.y() - 0.6 * u, 2.6 * u, 7.2 * u), 0.8 * u, 0.8 * u);
    p.drawRoundedRect(QRectF(c.x() - 4.4 * u, c.y() - 1.4 * u, 10.4 * u, 8.2 * u), 2.2 * u, 2.2 * u);
    p.save();
    p.translate(c.x() - 3.2 * u, c.y() - 0.6 * u);
    p.rotate(14);
    p.drawRoundedRect(QRectF(-0.4 * u, -7.4 * u, 3.6 * u, 8.4 * u), 1.8 * u, 1.8 * u);
    p.restore();
    p.setPen(roundPen(colour, 0.7 * u));
    for (int finger = 0; finger < 3; ++finger) {
      const qreal y = c.y() + 1 * u + finger * 2 * u;
      p.drawLine(QPointF(c.x() + 1.2 * u, y), QPointF(c.x() + 5.2 * u, y));
    }
  }
  drawCaption(p, r, words, std::clamp(t * 3 - 0.6, 0.0, 1.0));
}

bool iconSet(const QString& root) {
  using Picture = std::function<void(QPainter&, const QRectF&)>;
  const struct {
    const char* name;
    int width, height;
    Picture draw;
  } pictures[] = {
      {"/videoWidget/pic_lsmrt", 296, 222, teacherPlaceholder},
      {"/videoWidget/student_closecamera", 192, 108, studentNoCamera},
      {"/videoWidget/student_offline", 192, 108, studentOffline},
      {"/videoWidget/student_nolook", 192, 108, studentNoLook},
      {"/videoWidget/pic_zbj_xd", 14, 14, beanButton},
      {"/videoWidget/ic_sxt", 16, 16, [](QPainter& p, const QRectF& r) { cameraIcon(p, r, false); }},
      {"/videoWidget/ic_sxt_check", 16, 16, [](QPainter& p, const QRectF& r) { cameraIcon(p, r, true); }},
      {"/videoWidget/ic_yl", 12, 16, [](QPainter& p, const QRectF& r) { microphoneIcon(p, r, false); }},
      {"/videoWidget/ic_yl_check", 12, 16, [](QPainter& p, const QRectF& r) { microphoneIcon(p, r, true); }},
  };
  static const char* const kBadges[] = {"/pic_zbj_jx", "/pic_zbj_mx", "/pic_zbj_sx",
                                        "/pic_zbj_hx", "/pic_zbj_tx", "/pic_zbj_moon"};
  bool ok = true;
  for (int m = 1; m <= 3; ++m) {
    const QString folder = root + QStringLiteral("/%1rx/young").arg(m);
    const QString density = (m > 1 ? QStringLiteral("@%1x").arg(m) : QString()) + QStringLiteral(".png");
    for (const auto& picture : pictures)
      ok &= save(folder + QLatin1String(picture.name) + density, picture.width * m, picture.height * m, picture.draw);
    for (int level = 0; level <= 6; ++level) {
      ok &= save(folder + QStringLiteral("/videoWidget/ic_yl_%1").arg(level) + density, 8 * m, 16 * m,
                 [level](QPainter& p, const QRectF& r) { volumeLevel(p, r, level); });
    }
    for (int seat = 0; seat < 6; ++seat) {
      ok &= save(folder + QLatin1String(kBadges[seat]) + density, 18 * m, 18 * m,
                 [seat](QPainter& p, const QRectF& r) { badge(p, r, seat); });
    }
  }
  return ok;
}

bool frameSets(const QString& root) {
  const QString gif = root + QStringLiteral("/gif");
  bool ok = true;
  for (int seat = 0; seat < 6; ++seat) {
    ok &= saveFrames(gif + QStringLiteral("/openCloseDoor/%1-0_").arg(seat), 5, 288, 162,
                     [seat](QPainter& p, const QRectF& r, int frame, int last) {
                       doors(p, r, seat, easeOut((frame + 1.0) / (last + 1.0)));
                     });
    ok &= saveFrames(gif + QStringLiteral("/openCloseDoor/%1-1_").arg(seat), 7, 288, 162,
                     [seat](QPainter& p, const QRectF& r, int frame, int last) {
                       doors(p, r, seat, 1 - easeOut(static_cast<qreal>(frame) / last));
                     });
  }
  for (int count = 1; count <= kMostBeansDrawn; ++count) {
    ok &= saveFrames(gif + QStringLiteral("/bean+%1/%1_").arg(count), 15, 241, 249,
                     [count](QPainter& p, const QRectF& r, int frame, int last) {
                       beansPlusFrame(p, r, frame, last, count);
                     });
  }
  ok &= saveFrames(gif + QStringLiteral("/png1x_pc/+1_"), 24, 241, 249, firstBeanFrame);
  ok &= saveFrames(gif + QStringLiteral("/png1x_loop/+1_"), 12, 241, 249, loopBeanFrame);
  ok &= saveFrames(gif + QStringLiteral("/bullet/right/right_"), 12, 150, 111,
                   [](QPainter& p, const QRectF& r, int frame, int last) {
                     bubble(p, r, frame, last, QColor(0x4c, 0xc7, 0x60), tick);
                   });
  ok &= saveFrames(gif + QStringLiteral("/bullet/encourage/encourage_"), 12, 150, 111,
                   [](QPainter& p, const QRectF& r, int frame, int last) {
                     bubble(p, r, frame, last, QColor(0xfa, 0xa2, 0x2b), heart);
                   });
  const struct {
    const char* prefix;
    QColor colour;
    const char* words;
  } praises[] = {{"/thumbup/excellent/excellent_", QColor(0xff, 0xb0, 0x1e), "Excellent!"},
                 {"/thumbup/wonderful/wonderful_", QColor(0x7b, 0x6c, 0xff), "Wonderful!"},
                 {"/thumbup/nice try/nicetry_", QColor(0x3d, 0x8b, 0xf2), "Nice try!"},
                 {"/thumbup/good job/goodjob_", QColor(0x4c, 0xc7, 0x60), "Good job!"}};
  for (const auto& praise : praises) {
    ok &= saveFrames(gif + QLatin1String(praise.prefix), 12, 150, 114,
                     [&praise](QPainter& p, const QRectF& r, int frame, int last) {
                       praiseFrame(p, r, frame, last, praise.colour, QLatin1String(praise.words));
                     });
  }
  return ok;
}

}  // namespace tiledrawing

bool drawTilePictures(const QString& root) {
  bool ok = tiledrawing::iconSet(root);
  ok &= tiledrawing::frameSets(root);
  return ok;
}
