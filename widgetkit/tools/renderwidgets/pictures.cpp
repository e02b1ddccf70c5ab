// The pictures of the render: the skin pictures drawn into a folder of their own for the image widgets,
// and one sheet of the bundle's pictures.

#include "renderwidgets.h"

#include "widgetkit/widgetkit.h"

#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <functional>

namespace renderwidgets {

// Points the widget library at the folder and draws every picture into it.
SkinPictures::SkinPictures() {
  // Points the "resources" search path at the folder, then sets the prefix, skin "young", PNG
  // suffix, multiple 1 and no scaling. Only then are the pictures drawn.
  QDir::setSearchPaths("resources", {m_dir.path()});
  widgetkit* k = widgetkit::instance();
  k->setSearchPrefix("resources");
  k->setSkin("young");
  k->setImageSuffix("png");
  k->setImageMultiple(1);
  k->setCtrIsScale(false);
  draw();
}

// Clears the prefix, skin, suffix and the "resources" search path.
SkinPictures::~SkinPictures() {
  // Back to the defaults, under which the bundle's own names resolve.
  widgetkit* k = widgetkit::instance();
  k->setSearchPrefix(QString());
  k->setSkin(QString());
  k->setImageSuffix(QString());
  QDir::setSearchPaths("resources", {});
}

// A picture drawn to a file below the folder (a relative path, which may hold ':').
void SkinPictures::drawFile(const QString& relative, const QSize& size,
                            const std::function<void(QPainter&, const QRectF&)>& paint) {
  // The transparent fill keeps the areas outside the drawn shapes clear, such as the corners of
  // rounded faces.
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    paint(p, QRectF(QPointF(0, 0), QSizeF(size)));
  }
  // The relative path is joined to the folder, and any subfolders it names are created first.
  const QString path = m_dir.path() + QLatin1Char('/') + relative;
  QDir().mkpath(QFileInfo(path).absolutePath());
  image.save(path, "PNG");
}

// The picture an image name reaches under the settings above ("/x" or ":/images/x").
void SkinPictures::drawNamed(const QString& imageName, const QSize& size,
                             const std::function<void(QPainter&, const QRectF&)>& paint) {
  // An image name maps to the skin folder. For example, "/tab" becomes "young/tab.png", and
  // ":/images/x" becomes "young:/images/x.png".
  drawFile("young" + imageName + ".png", size, paint);
}

void SkinPictures::picture(const QString& name, const QSize& size,
                           const std::function<void(QPainter&, const QRectF&)>& paint) {
  // For example, "mic_hover" becomes "young/mic_hover.png", the same file that
  // drawNamed("/mic_hover") writes.
  drawFile("young/" + name + ".png", size, paint);
}

// A rounded button face with a word on it.
void SkinPictures::face(const QString& name, const QSize& size, const QColor& fill, const QColor& border, const QColor& ink,
                        const QString& word) {
  // An invalid border colour means no outline is drawn. The shape is inset 1 px with 8 px corners.
  picture(name, size, [=](QPainter& p, const QRectF& r) {
    p.setPen(border.isValid() ? QPen(border, 1.5) : Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 8, 8);
    QFont font = p.font();
    // The font size is 38% of the height, truncated. For example, 44 gives 16 px, 36 gives 13 px
    // and 40 gives 15 px.
    font.setPixelSize(int(size.height() * 0.38));
    p.setFont(font);
    p.setPen(ink);
    p.drawText(r, Qt::AlignCenter, word);
  });
}

void SkinPictures::draw() {
  const QColor green(0x4c, 0xc7, 0x60), light(0x6f, 0xd3, 0x81), dark(0x3a, 0xa6, 0x4d), grey(0xcc, 0xcc, 0xcc);
  // Four states of one face, and the hover state of a second face.
  face("button_qd", QSize(130, 44), green, QColor(), Qt::white, QString::fromUtf8("确定"));
  face("button_qd_hover", QSize(130, 44), light, QColor(), Qt::white, QString::fromUtf8("确定"));
  face("button_qd_press", QSize(130, 44), dark, QColor(), Qt::white, QString::fromUtf8("确定"));
  face("button_qd_disable", QSize(130, 44), grey, QColor(), Qt::white, QString::fromUtf8("确定"));
  face("button_qx", QSize(130, 44), Qt::white, green, green, QString::fromUtf8("取消"));
  face("button_qx_hover", QSize(130, 44), QColor(0xea, 0xf8, 0xec), green, green, QString::fromUtf8("取消"));

  // One picture per state, each saying which it is.
  const struct {
    const char* state;
    QColor fill;
    const char* word;
  } tabs[] = {{"", QColor(0xe9, 0xeb, 0xf0), "普通"},          {"_hover", QColor(0xd5, 0xef, 0xda), "悬停"},
              {"_press", QColor(0x9b, 0xd8, 0xa6), "按下"},     {"_disable", QColor(0xcc, 0xcc, 0xcc), "禁用"},
              {"_check", green, "选中"},                        {"_checkhover", light, "选中悬停"},
              {"_checkdisable", QColor(0x9e, 0xb8, 0xa3), "选中禁用"}};
  for (const auto& t : tabs) {
    // The three states starting with "_check" get white ink, and the rest get dark grey. The name
    // is "tab" plus the state, e.g. "tab_checkhover".
    const QColor ink = QByteArray(t.state).startsWith("_check") ? QColor(Qt::white) : QColor(0x33, 0x33, 0x33);
    face(QStringLiteral("tab%1").arg(t.state), QSize(96, 36), t.fill, QColor(), ink, QString::fromUtf8(t.word));
  }
  // Only the normal and checked pictures: the other states borrow them.
  face("lean", QSize(96, 36), QColor(0xe9, 0xeb, 0xf0), QColor(), QColor(0x33, 0x33, 0x33), QString::fromUtf8("普通"));
  face("lean_check", QSize(96, 36), green, QColor(), Qt::white, QString::fromUtf8("选中"));

  // A round microphone button.
  const struct {
    const char* state;
    QColor ring, body;
  } mics[] = {{"", green, Qt::white}, {"_hover", light, QColor(0xf0, 0xfb, 0xf2)},
              {"_press", dark, QColor(0xd3, 0xf0, 0xd8)}, {"_disable", grey, QColor(0xf2, 0xf2, 0xf2)}};
  for (const auto& m : mics) {
    // Each 40 px state draws a ring with a body, a capsule, a curved stand and a stem in the
    // state's ring colour.
    picture(QStringLiteral("mic%1").arg(m.state), QSize(40, 40), [=](QPainter& p, const QRectF& r) {
      p.setPen(QPen(m.ring, 2));
      p.setBrush(m.body);
      p.drawEllipse(r.adjusted(1, 1, -1, -1));
      p.setBrush(m.ring);
      p.setPen(Qt::NoPen);
      p.drawRoundedRect(QRectF(r.center().x() - 4, r.top() + 9, 8, 14), 4, 4);
      p.setPen(QPen(m.ring, 2, Qt::SolidLine, Qt::RoundCap));
      p.setBrush(Qt::NoBrush);
      // Angles are in sixteenths of a degree. Starting at 180° with a 180° span draws the lower
      // half-circle under the capsule.
      p.drawArc(QRectF(r.center().x() - 8, r.top() + 12, 16, 16), 180 * 16, 180 * 16);
      p.drawLine(QPointF(r.center().x(), r.top() + 28), QPointF(r.center().x(), r.top() + 32));
    });
  }

  // A round check box.
  const struct {
    const char* state;
    QColor ring;
    bool dot;
  } radios[] = {{"", QColor(0x99, 0x99, 0x99), false}, {"_hover", green, false}, {"_check", green, true},
                {"_checkhover", light, true},         {"_disable", grey, false}, {"_checkdisable", grey, true}};
  for (const auto& r0 : radios) {
    // Each 28 px state draws a 24 px ring, inset by 2.
    picture(QStringLiteral("radio%1").arg(r0.state), QSize(28, 28), [=](QPainter& p, const QRectF& r) {
      p.setPen(QPen(r0.ring, 2));
      p.setBrush(Qt::white);
      p.drawEllipse(r.adjusted(2, 2, -2, -2));
      // Only the checked states get the inner dot, which is inset by 8 to a 12 px circle.
      if (!r0.dot) return;
      p.setPen(Qt::NoPen);
      p.setBrush(r0.ring);
      p.drawEllipse(r.adjusted(8, 8, -8, -8));
    });
  }
  for (const auto& tip : {std::make_pair("tip_off", "点击选择"), std::make_pair("tip_on", "已选择")}) {
    // The bubble fills the top 24 of 30 px. A centred 12 px wide arrow points down in the last 6
    // px.
    picture(tip.first, QSize(84, 30), [=](QPainter& p, const QRectF& r) {
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(51, 54, 64, 230));
      p.drawRoundedRect(r.adjusted(0, 0, 0, -6), 6, 6);
      QPolygonF arrow;
      arrow << QPointF(r.center().x() - 6, r.bottom() - 6) << QPointF(r.center().x(), r.bottom())
            << QPointF(r.center().x() + 6, r.bottom() - 6);
      p.drawPolygon(arrow);
      QFont font = p.font();
      font.setPixelSize(13);
      p.setFont(font);
      p.setPen(Qt::white);
      p.drawText(r.adjusted(0, 0, 0, -6), Qt::AlignCenter, QString::fromUtf8(tip.second));
    });
  }

  // The system tip's background and warning icon: the library's own, where the skin's settings look.
  for (const char* name : {":/images/systemprompt_bg", ":/images/systemprompt_warning"}) {
    // The bundled picture is loaded and redrawn at its own size. It goes to the file its resource
    // name reaches under the skin settings.
    const QImage bundled(QString::fromLatin1(name));
    drawNamed(QString::fromLatin1(name), bundled.size(),
              [bundled](QPainter& p, const QRectF& r) { p.drawImage(r, bundled); });
  }
  face("tip_ok", QSize(160, 40), green, QColor(), Qt::white, QString::fromUtf8("我知道了"));
  face("tip_ok_hover", QSize(160, 40), light, QColor(), Qt::white, QString::fromUtf8("我知道了"));
  face("tip_ok_press", QSize(160, 40), dark, QColor(), Qt::white, QString::fromUtf8("我知道了"));

  // The corner mark's three badges and a task card, by file path.
  const struct {
    const char* file;
    int width;
  } badges[] = {{"badge_1.png", 20}, {"badge_2.png", 28}, {"badge_3.png", 36}};
  for (const auto& b : badges) {
    // The badges are 20, 28 and 36 px wide and 20 px tall, with 9 px corners. They are written at
    // the top of the folder and read by file path.
    drawFile(b.file, QSize(b.width, 20), [](QPainter& p, const QRectF& r) {
      p.setPen(QPen(Qt::white, 1.5));
      p.setBrush(QColor(0xf2, 0x5c, 0x54));
      p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 9, 9);
    });
  }
  // The 160 by 100 card is written by file path, outside the skin folder.
  drawFile("taskcard.png", QSize(160, 100), [=](QPainter& p, const QRectF& r) {
    p.setPen(QPen(QColor(0xe3, 0xe6, 0xea), 1));
    p.setBrush(QColor(0xf6, 0xfb, 0xf7));
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p.setPen(Qt::NoPen);
    p.setBrush(green);
    p.drawRoundedRect(QRectF(16, 22, 34, 44), 4, 4);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(22, 30, 22, 3));
    p.drawRect(QRectF(22, 38, 22, 3));
    p.drawRect(QRectF(22, 46, 14, 3));
    QFont font = p.font();
    font.setPixelSize(15);
    p.setFont(font);
    p.setPen(QColor(0x29, 0x2e, 0x33));
    p.drawText(QRectF(60, 20, 96, 24), Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8("阅读任务"));
    font.setPixelSize(12);
    p.setFont(font);
    p.setPen(QColor(0x8a, 0x8f, 0x99));
    p.drawText(QRectF(60, 46, 96, 20), Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8("第 3 单元"));
  });
  // The tip bubble starts 6 px down. A centred arrow points up into those 6 px.
  picture("taskcard_tip", QSize(150, 34), [](QPainter& p, const QRectF& r) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(51, 54, 64, 230));
    p.drawRoundedRect(r.adjusted(0, 6, 0, 0), 6, 6);
    QPolygonF arrow;
    arrow << QPointF(r.center().x() - 6, r.top() + 6) << QPointF(r.center().x(), r.top())
          << QPointF(r.center().x() + 6, r.top() + 6);
    p.drawPolygon(arrow);
    QFont font = p.font();
    font.setPixelSize(13);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(r.adjusted(0, 6, 0, 0), Qt::AlignCenter, QString::fromUtf8("完成阅读得星星"));
  });

  // The reconnecting spinner: a ring with a bright head.
  picture("ic_jz", QSize(96, 96), [=](QPainter& p, const QRectF& r) {
    const QRectF ring = r.adjusted(10, 10, -10, -10);
    p.setPen(QPen(QColor(0xe3, 0xe6, 0xea), 10));
    p.drawEllipse(ring);
    // The gradient's 90° start matches the arc's start at the top. The colour fades to transparent
    // at 0.75 of the turn.
    QConicalGradient sweep(r.center(), 90);
    sweep.setColorAt(0, green);
    sweep.setColorAt(0.75, QColor(0x4c, 0xc7, 0x60, 0));
    p.setPen(QPen(QBrush(sweep), 10, Qt::SolidLine, Qt::RoundCap));
    // The negative span sweeps 270° clockwise from the top.
    p.drawArc(ring, 90 * 16, -270 * 16);
  });

  // A wide landscape for the aspect-keeping label, by file path.
  QImage landscape(400, 160, QImage::Format_ARGB32);
  {
    // The sky gradient fills the whole image, so no transparent fill is needed first.
    QPainter p(&landscape);
    QLinearGradient sky(0, 0, 0, 160);
    sky.setColorAt(0, QColor(0x8e, 0xc5, 0xfc));
    sky.setColorAt(1, QColor(0xe0, 0xf2, 0xff));
    p.fillRect(landscape.rect(), sky);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x4c, 0xc7, 0x60));
    p.drawEllipse(QRectF(-60, 100, 300, 140));
    p.setBrush(QColor(0x3a, 0xa6, 0x4d));
    p.drawEllipse(QRectF(160, 110, 320, 120));
    p.setBrush(QColor(0xff, 0xd3, 0x4e));
    p.drawEllipse(QRectF(320, 20, 40, 40));
  }
  // Saved by file path for the aspect-keeping label.
  landscape.save(m_dir.filePath("landscape.png"), "PNG");
}

// The bundle's pictures, four times their size, on one sheet.
void renderPictures() {
  QList<QImage> images;
  QStringList names;
  // Every entry directly under ":/images" is collected, then sorted by name for a stable order.
  QDirIterator it(":/images");
  while (it.hasNext()) {
    names << it.next();
  }
  names.sort();
  const int scale = 4, cell = 90, columns = 6;
  // The grid is six 90 px columns. The rows are the count rounded up to a multiple of six, so 13
  // pictures give 3 rows and a 540 by 270 sheet.
  QImage sheet(columns * cell, ((names.size() + columns - 1) / columns) * cell, QImage::Format_ARGB32);
  sheet.fill(QColor(0xd8, 0xdc, 0xe2));
  QPainter painter(&sheet);
  for (int i = 0; i < names.size(); ++i) {
    QImage picture(names[i]);
    // Pictures over 100 px on either side are fitted smoothly into 80 by 80. Smaller ones are
    // enlarged four times without smoothing, so their pixels stay sharp.
    QImage shown = picture.width() > 100 || picture.height() > 100
                       ? picture.scaled(cell - 10, cell - 10, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                       : picture.scaled(picture.size() * scale, Qt::KeepAspectRatio, Qt::FastTransformation);
    // An enlarged picture wider than 80 px is cut back to 80. For example, 24 px becomes 96 and
    // then 80.
    if (shown.width() > cell - 10) shown = shown.scaledToWidth(cell - 10, Qt::SmoothTransformation);
    // Each picture is centred in its cell. For example, an 80 px wide picture in column 2 starts
    // at x = 180 + 5.
    const QPoint at((i % columns) * cell + (cell - shown.width()) / 2, (i / columns) * cell + (cell - shown.height()) / 2);
    painter.drawImage(at, shown);
  }
  painter.end();
  sheet.save(g_out.filePath("pictures.png"));
  // The whole sheet counts as one written picture.
  ++g_written;
}

}  // namespace renderwidgets
