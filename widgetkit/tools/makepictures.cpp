// Draws the widget library's pictures and writes the resource collection file that bundles them with
// the style sheet. Runs at build time:
//   makepictures <output folder> <style sheet> <collection file> [<programs' resources folder>]
// With the programs' resources folder it also draws there, at the three densities of the programs'
// picture sets, the pictures the library's widgets look up through the settings (the names passed to
// generateImageUrl): under the programs' settings (search prefix "resources" on "<m>rx", skin "young",
// suffix "png") a name ":/images/x" is the file "<m>rx/young:/images/x[@<m>x].png", and "/button_qd" is
// "<m>rx/young/button_qd[@<m>x].png".

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <QTextStream>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

// The palette that every picture draws from. Each green and red shade is picked by a state index
// below: plain, hover, press.
const QColor kGreen(0x4c, 0xc7, 0x60);
const QColor kGreenLight(0x6f, 0xd3, 0x81);
const QColor kGreenDark(0x3a, 0xa6, 0x4d);
const QColor kGrey(0x8a, 0x8f, 0x99);
const QColor kDark(0x33, 0x33, 0x33);
const QColor kRed(0xf2, 0x5c, 0x54);
const QColor kRedDark(0xd9, 0x44, 0x3c);
const QColor kBlue(0x3d, 0x8b, 0xf2);
const QColor kOrange(0xfa, 0xa2, 0x2b);

// One entry of the list that main walks. The size is in pixels at density 1, and draw paints in
// those same units whatever the density, because write scales the painter first.
struct Picture {
  QString name;  // the name in the bundle, below "images/" unless it names a folder of its own ("png/...")
  int width, height;
  // Called with a painter that is already scaled and with the rectangle (0, 0, width, height), so
  // a draw function never sees the density.
  std::function<void(QPainter&, const QRectF&)> draw;
  // Also drawn for the programs' settings, as the file that name reaches there (empty: not looked up
  // through the settings).
  QString skinName = QString();
};

// Round caps and joins keep the short strokes of the small glyphs from ending in square corners.
QPen roundPen(const QColor& color, qreal width) {
  return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A cross inside r, inset by margin.
void cross(QPainter& p, const QRectF& r, qreal margin, const QColor& color, qreal width) {
  p.setPen(roundPen(color, width));
  // Each side moves in by margin: a 16 by 16 rectangle with margin 4 gives the square from (4, 4)
  // to (12, 12) for the two diagonals.
  const QRectF c = r.adjusted(margin, margin, -margin, -margin);
  p.drawLine(c.topLeft(), c.bottomRight());
  p.drawLine(c.topRight(), c.bottomLeft());
}

void roundedBackground(QPainter& p, const QRectF& r, const QColor& fill, qreal radius) {
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(r, radius, radius);
}

// State 0 is the plain picture, 1 hover and 2 press, in the order of the suffixes in pictures().
// Plain is a grey cross alone; the others put a white cross on a red disc.
void closeGlyph(QPainter& p, const QRectF& r, int state) {
  if (state == 0) {
    // The margin is a quarter of the width, 4 on 16 pixels; the white cross below uses 0.3 (4.8),
    // so it sits well inside the disc.
    cross(p, r, r.width() * 0.25, kGrey, 1.6);
    return;
  }
  p.setPen(Qt::NoPen);
  p.setBrush(state == 1 ? kRed : kRedDark);
  p.drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
  cross(p, r, r.width() * 0.3, Qt::white, 1.6);
}

void minGlyph(QPainter& p, const QRectF& r, int state) {
  // Only hover and press get the rounded backdrop, the press one darker; the plain state is the
  // dash alone.
  if (state > 0) roundedBackground(p, r.adjusted(0.5, 0.5, -0.5, -0.5), state == 1 ? QColor(0xe6, 0xe8, 0xeb) : QColor(0xcf, 0xd3, 0xd8), 3);
  p.setPen(roundPen(state == 0 ? kGrey : kDark, 1.6));
  // Half a pixel below the centre: on 16 pixels the centre y is 8, so the dash is drawn at 8.5.
  const qreal y = r.center().y() + 0.5;
  p.drawLine(QPointF(r.left() + r.width() * 0.25, y), QPointF(r.right() - r.width() * 0.25, y));
}

void cancelButton(QPainter& p, const QRectF& r, int state) {
  // Indexed by state, which must be 0, 1 or 2.
  const QColor fills[] = {Qt::white, QColor(0xea, 0xf8, 0xec), QColor(0xd3, 0xf0, 0xd8)};
  p.setPen(QPen(kGreen, 1));
  p.setBrush(fills[state]);
  // Insetting by half a pixel puts the 1-pixel stroke on the outermost pixels instead of half
  // outside the image.
  p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
  // A fixed 12 by 12 square at the centre, so the cross keeps its size whatever the button's
  // width.
  const QRectF glyph(r.center().x() - 6, r.center().y() - 6, 12, 12);
  cross(p, glyph, 1, kGreen, 2);
}

void confirmButton(QPainter& p, const QRectF& r, int state) {
  const QColor fills[] = {kGreen, kGreenLight, kGreenDark};
  roundedBackground(p, r, fills[state], 6);
  p.setPen(roundPen(Qt::white, 2.2));
  const QPointF c = r.center();
  QPainterPath tick;
  // From 7 left of the centre down to 2 left and 5 below, then up to 7 right and 5 above (y grows
  // downward).
  tick.moveTo(c + QPointF(-7, 0));
  tick.lineTo(c + QPointF(-2, 5));
  tick.lineTo(c + QPointF(7, -5));
  // roundedBackground left a green brush set; without clearing it, drawPath would fill the open
  // tick as a triangle.
  p.setBrush(Qt::NoBrush);
  p.drawPath(tick);
}

void errorIcon(QPainter& p, const QRectF& r) {
  p.setPen(Qt::NoPen);
  p.setBrush(kRed);
  p.drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
  cross(p, r, 5, Qt::white, 1.6);
}

void informationIcon(QPainter& p, const QRectF& r) {
  p.setPen(Qt::NoPen);
  p.setBrush(kBlue);
  p.drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
  p.setBrush(Qt::white);
  // The dot and the stroke under it form the letter: the dot centred 4.5 below the top, the stroke
  // from 7.5 below the top to 3.5 above the bottom.
  p.drawEllipse(QPointF(r.center().x(), r.top() + 4.5), 1.2, 1.2);
  p.setPen(roundPen(Qt::white, 1.8));
  p.drawLine(QPointF(r.center().x(), r.top() + 7.5), QPointF(r.center().x(), r.bottom() - 3.5));
}

void exclamationMark(QPainter& p, const QRectF& r, const QColor& color) {
  p.setPen(roundPen(color, 1.8));
  // Positions are fractions of the height, so the mark scales with its rectangle. On 16 pixels the
  // stroke runs from about 4.5 to 9.6, and the dot sits at about 12.2.
  p.drawLine(QPointF(r.center().x(), r.top() + r.height() * 0.28), QPointF(r.center().x(), r.top() + r.height() * 0.6));
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawEllipse(QPointF(r.center().x(), r.top() + r.height() * 0.76), 1.1, 1.1);
}

void warningIcon(QPainter& p, const QRectF& r) {
  QPainterPath triangle;
  // The apex is 1 below the top and the base 1.5 above the bottom, so the 1-pixel outline stays
  // inside the image.
  triangle.moveTo(r.center().x(), r.top() + 1);
  triangle.lineTo(r.right() - 0.5, r.bottom() - 1.5);
  triangle.lineTo(r.left() + 0.5, r.bottom() - 1.5);
  triangle.closeSubpath();
  p.setPen(roundPen(kOrange, 1));
  p.setBrush(kOrange);
  p.drawPath(triangle);
  // The rectangle's top is lowered by 1.5, which shifts and slightly shortens the mark to keep it
  // clear of the narrow apex.
  exclamationMark(p, r.adjusted(0, 1.5, 0, 0), Qt::white);
}

void messageBackground(QPainter& p, const QRectF& r) {
  p.setPen(QPen(QColor(0xff, 0xcc, 0xc7), 1));
  p.setBrush(QColor(0xff, 0xf1, 0xf0));
  p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}

void messageClose(QPainter& p, const QRectF& r, int state) {
  if (state > 0) {
    p.setPen(Qt::NoPen);
    // Translucent black darkens whatever lies under the button instead of setting a colour. Press,
    // at alpha 48, is twice as dark as hover at 24.
    p.setBrush(state == 1 ? QColor(0, 0, 0, 24) : QColor(0, 0, 0, 48));
    p.drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
  }
  cross(p, r, 5.5, state == 0 ? kGrey : kDark, 1.5);
}

// A shadow strip, darkest at the side it starts from and clear at the other.
void shadowStrip(QPainter& p, const QRectF& r, const QPointF& from, const QPointF& to) {
  QLinearGradient gradient(from, to);
  gradient.setColorAt(0, QColor(0, 0, 0, 56));
  // Alpha falls from 56 to 18 over the first half and from 18 to 0 over the second, so the shadow
  // fades fastest near its start.
  gradient.setColorAt(0.5, QColor(0, 0, 0, 18));
  gradient.setColorAt(1, QColor(0, 0, 0, 0));
  p.fillRect(r, gradient);
}

void chevron(QPainter& p, const QRectF& r, bool up, const QColor& color, qreal width) {
  const QPointF c = r.center();
  // On 11 pixels each arm reaches 3.3 to either side and 1.76 above or below the centre.
  const qreal w = r.width() * 0.3, h = r.height() * 0.16;
  // dir flips the shape: for down, the tip is below the centre and the ends above; for up, the
  // reverse.
  const qreal dir = up ? -1 : 1;
  QPainterPath path;
  path.moveTo(c + QPointF(-w, -dir * h));
  path.lineTo(c + QPointF(0, dir * h));
  path.lineTo(c + QPointF(w, -dir * h));
  p.setPen(roundPen(color, width));
  // Cleared so the open chevron is only stroked, not filled shut; hoverArrow calls here with a
  // brush still set.
  p.setBrush(Qt::NoBrush);
  p.drawPath(path);
}

void hoverArrow(QPainter& p, const QRectF& r, bool up) {
  roundedBackground(p, r, QColor(0xe9, 0xeb, 0xf0), 3);
  chevron(p, r, up, kDark, 1.6);
}

// The system tip's panel: white, a light edge, a soft green band at the top under the warning icon.
void systemTipBackground(QPainter& p, const QRectF& r) {
  p.setPen(QPen(QColor(0xe3, 0xe6, 0xea), 1));
  p.setBrush(Qt::white);
  p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  // The gradient runs in picture coordinates from y 0 to 96, whatever the panel's height.
  QLinearGradient band(0, 0, 0, 96);
  band.setColorAt(0, QColor(0xea, 0xf8, 0xec));
  band.setColorAt(1, QColor(255, 255, 255, 0));
  QPainterPath panel;
  // Inset one pixel, with a radius one smaller, so the band stays inside the light edge drawn
  // above.
  panel.addRoundedRect(r.adjusted(1, 1, -1, -1), 11, 11);
  QPainterPath top;
  top.addRect(QRectF(0, 0, r.width(), 96));
  // The band fills only where the inner panel and the top 96 pixels overlap, so it keeps the
  // panel's rounded top corners.
  p.fillPath(panel.intersected(top), band);
}

void systemTipWarning(QPainter& p, const QRectF& r) {
  p.setPen(Qt::NoPen);
  p.setBrush(kOrange);
  p.drawEllipse(r.adjusted(1, 1, -1, -1));
  p.setBrush(Qt::white);
  // On 48 pixels the bar runs from 10 to 29, and the dot below it is centred at 37.
  p.drawRoundedRect(QRectF(r.center().x() - 3, r.top() + 10, 6, 19), 3, 3);
  p.drawEllipse(QPointF(r.center().x(), r.bottom() - 11), 3.4, 3.4);
}

// A message box's picture button, without words (the box writes them): a pill in the state's shade.
void pillButton(QPainter& p, const QRectF& r, const QColor& fill) {
  // A radius of half the height gives fully round ends: 44 high gives 21.5 on the 43-high inset
  // rectangle.
  roundedBackground(p, r.adjusted(0.5, 0.5, -0.5, -0.5), fill, r.height() / 2 - 0.5);
}

// The type-to-confirm box's buttons, words and all.
void wordButton(QPainter& p, const QRectF& r, const QColor& fill, const QColor& edge, const QColor& ink,
                const QString& words) {
  // An invalid colour such as QColor() means no edge is drawn.
  p.setPen(edge.isValid() ? QPen(edge, 1) : QPen(Qt::NoPen));
  p.setBrush(fill);
  p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), r.height() / 2 - 0.5, r.height() / 2 - 0.5);
  QFont font;
  // A pixel size, so the words keep one size in the logical picture; the painter's scale in write
  // enlarges them with the density.
  font.setPixelSize(16);
  p.setFont(font);
  p.setPen(ink);
  p.drawText(r, Qt::AlignCenter, words);
}

std::vector<Picture> pictures() {
  std::vector<Picture> list;
  // Suffixes for states 0, 1 and 2. Each draw lambda captures s and passes it on as the state.
  const char* states[] = {"", "_hover", "_press"};
  // The skin's copy of a bundle picture that the widgets look up through the settings.
  auto looked = [](const QString& name) { return QStringLiteral(":/images/") + name; };
  // Three pictures per stateful kind: close, close_hover and close_press, and likewise for the
  // others.
  for (int s = 0; s < 3; ++s) {
    list.push_back({QStringLiteral("close%1").arg(states[s]), 16, 16, [s](QPainter& p, const QRectF& r) { closeGlyph(p, r, s); }});
    list.push_back({QStringLiteral("min%1").arg(states[s]), 16, 16, [s](QPainter& p, const QRectF& r) { minGlyph(p, r, s); }});
    const QString cancel = QStringLiteral("popup_cancel%1").arg(states[s]);
    // Cancel, confirm and message-close also get skin copies; close and min stay in the bundle
    // only.
    list.push_back({cancel, 100, 32, [s](QPainter& p, const QRectF& r) { cancelButton(p, r, s); }, looked(cancel)});
    const QString confirm = QStringLiteral("popup_determine%1").arg(states[s]);
    list.push_back({confirm, 100, 32, [s](QPainter& p, const QRectF& r) { confirmButton(p, r, s); }, looked(confirm)});
    const QString close = QStringLiteral("message_close%1").arg(states[s]);
    list.push_back({close, 18, 18, [s](QPainter& p, const QRectF& r) { messageClose(p, r, s); }, looked(close)});
  }
  // A free function converts straight to the draw member, because its signature matches.
  list.push_back({"message_error", 16, 16, errorIcon, looked("message_error")});
  list.push_back({"message_information", 16, 16, informationIcon, looked("message_information")});
  list.push_back({"message_warning", 16, 16, warningIcon, looked("message_warning")});
  list.push_back({"systemprompt_bg", 420, 270, systemTipBackground, looked("systemprompt_bg")});
  list.push_back({"systemprompt_warning", 48, 48, systemTipWarning, looked("systemprompt_warning")});
  // The message box's back-to-login and go-on buttons, named by their style sheets as ":/png/<name>".
  const struct {
    const char* name;
    QColor fill;
  } pills[] = {{"png/backlogin_normal", kOrange},          {"png/backlogin_hover", QColor(0xfb, 0xb6, 0x55)},
               {"png/backlogin_active", QColor(0xe0, 0x8a, 0x14)}, {"png/goon_normal", kGreen},
               {"png/goon_hover", kGreenLight},             {"png/goon_active", kGreenDark}};
  for (const auto& pill : pills) {
    // Copied out so the lambda holds its own colour, not a reference into the array, which ends
    // with this function.
    const QColor fill = pill.fill;
    list.push_back({pill.name, 130, 44, [fill](QPainter& p, const QRectF& r) { pillButton(p, r, fill); }});
  }
  // The type-to-confirm box's buttons, reached only through the settings (no bundle copy is looked up).
  list.push_back({QString(), 120, 40, [](QPainter& p, const QRectF& r) {
                    wordButton(p, r, Qt::white, kGreen, kGreen, QString::fromUtf8("取消"));
                  }, "/button_qx"});
  list.push_back({QString(), 120, 40, [](QPainter& p, const QRectF& r) {
                    wordButton(p, r, kGreen, QColor(), Qt::white, QString::fromUtf8("确定"));
                  }, "/button_qd"});
  list.push_back({QString(), 120, 40, [](QPainter& p, const QRectF& r) {
                    wordButton(p, r, QColor(0xc9, 0xcd, 0xd4), QColor(), Qt::white, QString::fromUtf8("确定"));
                  }, "/button_qd_disable"});
  // From here on, pictures are drawn for the bundle only.
  list.push_back({"message_errormessage_bg", 376, 56, messageBackground});
  // Each shadow strip is 14 pixels across; each pair fades in opposite directions along its
  // length.
  list.push_back({"horizontalShadowTopToBottom", 1920, 14, [](QPainter& p, const QRectF& r) { shadowStrip(p, r, r.topLeft(), r.bottomLeft()); }});
  list.push_back({"horizontalShadowBottomToTop", 1920, 14, [](QPainter& p, const QRectF& r) { shadowStrip(p, r, r.bottomLeft(), r.topLeft()); }});
  list.push_back({"verticalShadowLeftToRight", 14, 1080, [](QPainter& p, const QRectF& r) { shadowStrip(p, r, r.topLeft(), r.topRight()); }});
  list.push_back({"verticalShadowRightToLeft", 14, 1080, [](QPainter& p, const QRectF& r) { shadowStrip(p, r, r.topRight(), r.topLeft()); }});
  list.push_back({"ic_up", 11, 11, [](QPainter& p, const QRectF& r) { chevron(p, r, true, kGrey, 1.4); }});
  list.push_back({"ic_down", 11, 11, [](QPainter& p, const QRectF& r) { chevron(p, r, false, kGrey, 1.4); }});
  list.push_back({"ic_up_hover", 18, 18, [](QPainter& p, const QRectF& r) { hoverArrow(p, r, true); }});
  list.push_back({"ic_down_hover", 18, 18, [](QPainter& p, const QRectF& r) { hoverArrow(p, r, false); }});
  list.push_back({"exclamation", 16, 16, [](QPainter& p, const QRectF& r) {
                    p.setPen(Qt::NoPen);
                    p.setBrush(kOrange);
                    p.drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
                    exclamationMark(p, r, Qt::white);
                  }});
  list.push_back({"pb_close", 12, 12, [](QPainter& p, const QRectF& r) { cross(p, r, 2.5, kGrey, 1.5); }});
  return list;
}

// One picture of the list, drawn at `multiple` times its pixels and written as a PNG (its folder made as needed).
bool write(const Picture& picture, int multiple, const QString& file) {
  // Filled transparent first, so that wherever a draw function leaves a pixel unpainted, the PNG
  // is clear there.
  QImage image(picture.width * multiple, picture.height * multiple, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    // The painter is scoped so that it ends, finishing its work on the image, before the image is
    // saved.
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The scale lets draw functions work in logical units: at multiple 2, a 16-pixel picture
    // becomes a 32-pixel image.
    painter.scale(multiple, multiple);
    picture.draw(painter, QRectF(0, 0, picture.width, picture.height));
  }
  // Creates folders for names such as "png/goon_normal" and for the skin's density folders.
  QDir().mkpath(QFileInfo(file).absolutePath());
  // On failure, one message is printed and main stops with exit status 1.
  if (image.save(file, "PNG")) return true;
  std::fprintf(stderr, "makepictures: cannot write %s\n", qPrintable(file));
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // Created first, because the word buttons draw text, which needs the application's font setup.
  QGuiApplication app(argc, argv);
  // The program takes three or four arguments; any other count prints the usage and exits with 2.
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: makepictures <output folder> <style sheet> <collection file> [<programs' resources folder>]\n");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  // Made absolute because the collection file names it as a path, and rcc resolves relative paths
  // from the collection file's folder.
  const QString styleSheet = QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath();
  // Empty when the argument is not given, which turns off all skin drawing below.
  const QString programResources = argc == 5 ? QString::fromLocal8Bit(argv[4]) : QString();
  if (!QDir().mkpath(folder)) {
    std::fprintf(stderr, "makepictures: cannot create %s\n", argv[1]);
    return 1;
  }

  QString collection;
  QTextStream out(&collection);
  // The collection is built in a string and written only at the end, so a failed picture leaves
  // any earlier collection file untouched.
  out << "<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"/\">\n";
  out << "  <file alias=\"qss/lumshelltipdlgs\">" << styleSheet << "</file>\n";
  for (const Picture& picture : pictures()) {
    if (!picture.name.isEmpty()) {
      const QString file = QDir(folder).absoluteFilePath(picture.name + ".png");
      // Bundle pictures are drawn at density 1 only.
      if (!write(picture, 1, file)) return 1;
      // The bundle names carry no file suffix.
      const QString alias = picture.name.contains(QLatin1Char('/')) ? picture.name : "images/" + picture.name;
      out << "  <file alias=\"" << alias << "\">" << file << "</file>\n";
    }
    // A skin copy needs both a skin name on the picture and a resources folder on the command
    // line.
    if (picture.skinName.isEmpty() || programResources.isEmpty()) continue;
    for (int m = 1; m <= 3; ++m) {
      // m of 1 gives no suffix, 2 gives "@2x" and 3 gives "@3x".
      const QString density = m > 1 ? QStringLiteral("@%1x").arg(m) : QString();
      if (!write(picture, m, programResources + QStringLiteral("/%1rx/young").arg(m) + picture.skinName + density + ".png"))
        return 1;
    }
  }
  out << "</qresource>\n</RCC>\n";
  // Pushes what the stream holds into the string before it is encoded.
  out.flush();

  QFile qrc(QString::fromLocal8Bit(argv[3]));
  // Truncate, so an older, longer file leaves no tail behind; the whole text is written as UTF-8.
  if (!qrc.open(QIODevice::WriteOnly | QIODevice::Truncate) || qrc.write(collection.toUtf8()) < 0) {
    std::fprintf(stderr, "makepictures: cannot write %s\n", argv[3]);
    return 1;
  }
  // Reached only after every picture and the collection file are written.
  return 0;
}
