// Renders every widget of the library to PNG files (normal, and hovered or pressed where that differs)
// so that a person can look at them: renderwidgets <output folder>. Runs on the offscreen platform
// unless another one is chosen.

#include "devservice/server.h"
#include "events.h"
#include "testpictures.h"
#include "widgetkit/lumshellmessagetipdlg.h"
#include "widgetkit/widgetkit.h"
#include "widgetkit/xclickablelabels.h"
#include "widgetkit/xdialogbases.h"
#include "widgetkit/xflowlayout.h"
#include "widgetkit/xhoverscrollbar.h"
#include "widgetkit/ximagebuttons.h"
#include "widgetkit/xlabels.h"
#include "widgetkit/xmessageboxes.h"
#include "widgetkit/xpushbutton.h"
#include "widgetkit/xshadows.h"
#include "widgetkit/xtoasts.h"

#include <QApplication>
#include <QBoxLayout>
#include <QBuffer>
#include <QLineEdit>
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QParallelAnimationGroup>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

QDir g_out;
int g_written = 0;

// Puts the widget's pixels on a neutral backdrop with a margin, so translucent parts and shadows show.
// state runs once the window is up, since showing it may settle the pointer state anew.
void save(QWidget* widget, const QString& name, const std::function<void()>& state = {}) {
  widget->show();
  QApplication::processEvents();
  if (state) state();
  const QPixmap pixels = widget->grab();
  // Hidden again, so that the next window gets the pointer.
  widget->hide();
  const int margin = 16;
  QImage sheet(pixels.size() + QSize(2 * margin, 2 * margin), QImage::Format_ARGB32);
  sheet.fill(QColor(0xd8, 0xdc, 0xe2));
  {
    QPainter painter(&sheet);
    painter.drawPixmap(margin, margin, pixels);
  }
  const QString path = g_out.filePath(name + ".png");
  if (sheet.save(path)) {
    ++g_written;
    std::printf("%s\n", qPrintable(path));
  } else {
    std::fprintf(stderr, "renderwidgets: cannot write %s\n", qPrintable(path));
  }
}

// The state a person sees with the pointer over the widget (a real pointer move: style sheets follow
// the pointer, not an attribute) or the button held down.
void hover(QWidget* widget, bool on) {
  if (on)
    QTest::mouseMove(widget, widget->rect().center());
  else
    QTest::mouseMove(widget->window(), QPoint(1, 1));
  QApplication::processEvents();
}

void pressed(QPushButton* button, bool on) {
  button->setDown(on);
  button->update();
}

template <typename T>
T* find(QWidget* parent, const char* name) {
  return parent->findChild<T*>(QLatin1String(name));
}

void renderShellDialogs() {
  LumShellTipDlg tip;
  tip.setTitleName(QString::fromUtf8("课件下载"));
  auto* content = new QLabel(QString::fromUtf8("课件正在下载，请稍候……"));
  content->setAlignment(Qt::AlignCenter);
  tip.setContentWidget(content);
  save(&tip, "shelltipdialog");
  auto* close = find<QPushButton>(&tip, "closeBtn");
  save(&tip, "shelltipdialog_close_hover", [&] { hover(close, true); });
  hover(close, false);
  save(&tip, "shelltipdialog_close_pressed", [&] { pressed(close, true); });
  pressed(close, false);

  LumShellMessageTipDlg message;
  message.SetTitleText(QString::fromUtf8("提示"));
  message.setMessage(QString::fromUtf8("确定要退出教室吗？"));
  message.setButton(LumShellMessageTipDlg::CloseButton | LumShellMessageTipDlg::OkButton | LumShellMessageTipDlg::CancelButton);
  message.setButtonText(LumShellMessageTipDlg::OkButton, QString::fromUtf8("确定"));
  message.setButtonText(LumShellMessageTipDlg::CancelButton, QString::fromUtf8("取消"));
  save(&message, "messagedialog");
  auto* ok = find<QPushButton>(&message, "okButton");
  auto* cancel = find<QPushButton>(&message, "cancelButton");
  save(&message, "messagedialog_ok_hover", [&] { hover(ok, true); });
  hover(ok, false);
  save(&message, "messagedialog_cancel_hover", [&] { hover(cancel, true); });
  hover(cancel, false);
  save(&message, "messagedialog_ok_pressed", [&] { pressed(ok, true); });
  pressed(ok, false);

  LumShellMessageTipDlg subtitle;
  subtitle.SetTitleText(QString::fromUtf8("提示"));
  subtitle.SetMidTitleText(QString::fromUtf8("温馨提示"));
  subtitle.setMessage(QString::fromUtf8("老师已结束本节课，<a href=\"https://example.com/\">查看课堂报告</a>"));
  subtitle.setButton(LumShellMessageTipDlg::CloseButton | LumShellMessageTipDlg::OkButton);
  subtitle.setButtonText(LumShellMessageTipDlg::OkButton, QString::fromUtf8("我知道了"));
  save(&subtitle, "messagedialog_subtitle");

  LumShellMessageTipDlg warning;
  warning.SetTitleText(QString::fromUtf8("错误"));
  warning.setMessage(QString::fromUtf8("白板使用中，请先关闭白板！"));
  warning.setButton(LumShellMessageTipDlg::CloseButton | LumShellMessageTipDlg::OkButton);
  warning.setButtonText(LumShellMessageTipDlg::OkButton, QString::fromUtf8("确定"));
  save(&warning, "messagedialog_warning");
}

void renderButtons() {
  QWidget panel;
  panel.setObjectName("panel");
  panel.setStyleSheet("QWidget#panel { background: #ffffff; }");
  panel.setAttribute(Qt::WA_StyledBackground);
  auto* layout = new QVBoxLayout(&panel);
  struct Kind {
    const char* css;
    const char* text;
  } kinds[] = {{"blue_btn", "开始上课"}, {"over_video", "上台"}, {"msg_dlg_OK", "确定"}, {"msg_dlg_Cancel", "取消"}, {"check_box", "选项 A"}};
  QList<XPushButton*> buttons;
  for (const Kind& k : kinds) {
    auto* button = new XPushButton(&panel);
    button->setText(QString::fromUtf8(k.text));
    button->setProperty("CSS_Type", k.css);
    if (QByteArray(k.css).startsWith("msg_dlg")) button->setFixedSize(90, 30);
    layout->addWidget(button);
    buttons << button;
  }
  panel.show();
  QApplication::processEvents();
  // One sheet per state: each button grabbed in that state where it sits on the panel.
  const char* states[] = {"normal", "hover", "pressed", "disabled"};
  for (int s = 0; s < 4; ++s) {
    QImage sheet = panel.grab().toImage();
    QPainter painter(&sheet);
    for (XPushButton* b : buttons) {
      if (s == 1) hover(b, true);
      if (s == 2) pressed(b, true);
      if (s == 3) b->setEnabled(false);
      painter.drawPixmap(b->geometry().topLeft(), b->grab());
      if (s == 1) hover(b, false);
      if (s == 2) pressed(b, false);
      if (s == 3) b->setEnabled(true);
    }
    painter.end();
    sheet.save(g_out.filePath(QStringLiteral("pushbuttons_%1.png").arg(states[s])));
    ++g_written;
  }
}

void renderBaseWidgets() {
  XBaseStyleWidget widget;
  widget.setStyleSheet("XBaseStyleWidget { background: #ffffff; border: 1px solid #4cc760; border-radius: 10px; }");
  widget.resize(200, 80);
  auto* label = new QLabel(QString::fromUtf8("圆角背景"), &widget);
  label->move(70, 30);
  save(&widget, "basestylewidget");
}

void renderShadows() {
  QWidget area;
  area.resize(480, 300);
  area.setStyleSheet("background: #e8f5ea;");
  auto* title = new QLabel(QString::fromUtf8("教室"), &area);
  title->move(20, 20);
  area.show();
  auto* content = new QLabel(QString::fromUtf8("加载中……"));
  content->setAlignment(Qt::AlignCenter);
  content->resize(200, 100);
  content->setAutoFillBackground(true);
  QPalette palette = content->palette();
  palette.setColor(QPalette::Window, Qt::white);
  content->setPalette(palette);
  auto* shade = new CShadeWidget();
  QRect rect(0, 0, 480, 300);
  shade->Show(rect, content, QSize());
  // The shade over a picture of what it covers.
  QImage composed = area.grab().toImage().convertToFormat(QImage::Format_ARGB32);
  {
    QPainter painter(&composed);
    painter.drawPixmap(0, 0, shade->grab());
  }
  composed.save(g_out.filePath("shade.png"));
  ++g_written;
  shade->close();

  QWidget holder;
  holder.setAttribute(Qt::WA_TranslucentBackground);
  holder.resize(240, 140);
  auto* card = new QWidget(&holder);
  card->setGeometry(0, 0, 240, 140);
  card->setStyleSheet("background: transparent;");
  auto* shadow = new XBorderShadow(card);
  shadow->bind(card);
  save(&holder, "bordershadow");

  QWidget parent;
  parent.resize(320, 200);
  parent.setStyleSheet("QWidget#parent { background: #ffffff; }");
  parent.setObjectName("parent");
  parent.setAttribute(Qt::WA_StyledBackground);
  auto* boxed = new QLabel(QString::fromUtf8("外阴影"), &parent);
  boxed->setAlignment(Qt::AlignCenter);
  boxed->setStyleSheet("background: #f8f8f8;");
  auto* outer = new XOuterShadow(&parent);
  outer->bindWidget(boxed);
  parent.show();
  boxed->setGeometry(60, 50, 200, 100);
  save(&parent, "outershadow");

  QWidget host;
  host.resize(200, 60);
  auto* button = new XPushButton(&host);
  button->setText(QString::fromUtf8("举手"));
  button->setGeometry(60, 15, 80, 30);
  button->setTipInfo(QString::fromUtf8("点击举手发言"), Qt::AlignBottom);
  host.show();
  auto* tip = host.findChild<XToolTip*>();
  tip->adjustSize();
  save(tip, "tooltip");
  tip->hide();
}

void renderLayouts() {
  QListWidget list;
  list.resize(220, 160);
  for (int i = 1; i <= 40; ++i) list.addItem(QString::fromUtf8("第 %1 课").arg(i));
  auto* bar = new XHoverScrollBar(Qt::Vertical, &list);
  bar->bind(&list);
  list.show();
  QResizeEvent resize(list.size(), list.size());
  QApplication::sendEvent(&list, &resize);
  save(&list, "hoverscrollbar");
  QEvent enter(QEvent::Enter);
  QApplication::sendEvent(&list, &enter);
  save(&list, "hoverscrollbar_hover");

  QWidget flowHost;
  flowHost.setObjectName("flowHost");
  flowHost.setStyleSheet("QWidget#flowHost { background: #ffffff; }");
  flowHost.setAttribute(Qt::WA_StyledBackground);
  auto* flow = new XFlowLayout(&flowHost, 10, 8, 8);
  const char* words[] = {"苹果", "香蕉", "西瓜很大", "葡萄", "橙子", "草莓和蓝莓", "梨", "菠萝"};
  for (const char* word : words) {
    auto* tag = new QLabel(QString::fromUtf8(word));
    tag->setStyleSheet("background: #4cc760; color: white; border-radius: 4px; padding: 4px 10px;");
    flow->addWidget(tag);
  }
  flowHost.resize(260, flow->heightForWidth(260));
  save(&flowHost, "flowlayout");
}

// ---- pictures of the image widgets ----

// Skin pictures drawn for the render, in a folder reached as the programs reach theirs: the search
// prefix "resources", the skin "young" and the suffix "png".
class SkinPictures {
 public:
  SkinPictures() {
    QDir::setSearchPaths("resources", {m_dir.path()});
    widgetkit* k = widgetkit::instance();
    k->setSearchPrefix("resources");
    k->setSkin("young");
    k->setImageSuffix("png");
    k->setImageMultiple(1);
    k->setCtrIsScale(false);
    draw();
  }
  ~SkinPictures() {
    // Back to the defaults, under which the bundle's own names resolve.
    widgetkit* k = widgetkit::instance();
    k->setSearchPrefix(QString());
    k->setSkin(QString());
    k->setImageSuffix(QString());
    QDir::setSearchPaths("resources", {});
  }
  QString filePath(const QString& name) const { return m_dir.filePath(name); }

 private:
  void picture(const QString& name, const QSize& size, const std::function<void(QPainter&, const QRectF&)>& paint) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
      QPainter p(&image);
      p.setRenderHint(QPainter::Antialiasing);
      p.setRenderHint(QPainter::TextAntialiasing);
      paint(p, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    const QString path = m_dir.filePath("young/" + name + ".png");
    QDir().mkpath(QFileInfo(path).absolutePath());
    image.save(path, "PNG");
  }

  // A rounded button face with a word on it.
  void face(const QString& name, const QSize& size, const QColor& fill, const QColor& border, const QColor& ink,
            const QString& word) {
    picture(name, size, [=](QPainter& p, const QRectF& r) {
      p.setPen(border.isValid() ? QPen(border, 1.5) : Qt::NoPen);
      p.setBrush(fill);
      p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 8, 8);
      QFont font = p.font();
      font.setPixelSize(int(size.height() * 0.38));
      p.setFont(font);
      p.setPen(ink);
      p.drawText(r, Qt::AlignCenter, word);
    });
  }

  void draw() {
    const QColor green(0x4c, 0xc7, 0x60), light(0x6f, 0xd3, 0x81), dark(0x3a, 0xa6, 0x4d), grey(0xcc, 0xcc, 0xcc);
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
      picture(QStringLiteral("mic%1").arg(m.state), QSize(40, 40), [=](QPainter& p, const QRectF& r) {
        p.setPen(QPen(m.ring, 2));
        p.setBrush(m.body);
        p.drawEllipse(r.adjusted(1, 1, -1, -1));
        p.setBrush(m.ring);
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(r.center().x() - 4, r.top() + 9, 8, 14), 4, 4);
        p.setPen(QPen(m.ring, 2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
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
      picture(QStringLiteral("radio%1").arg(r0.state), QSize(28, 28), [=](QPainter& p, const QRectF& r) {
        p.setPen(QPen(r0.ring, 2));
        p.setBrush(Qt::white);
        p.drawEllipse(r.adjusted(2, 2, -2, -2));
        if (!r0.dot) return;
        p.setPen(Qt::NoPen);
        p.setBrush(r0.ring);
        p.drawEllipse(r.adjusted(8, 8, -8, -8));
      });
    }
    for (const auto& tip : {std::make_pair("tip_off", "点击选择"), std::make_pair("tip_on", "已选择")}) {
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

    // A wide landscape for the aspect-keeping label, by file path.
    QImage landscape(400, 160, QImage::Format_ARGB32);
    {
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
    landscape.save(m_dir.filePath("landscape.png"), "PNG");
  }

  QTemporaryDir m_dir;
};

// Pictures side by side on the neutral backdrop, each with its caption above it.
void saveRow(const QString& name, const QList<QPair<QString, QImage>>& cells) {
  const int margin = 16, gap = 20, captionHeight = 18;
  QFont font = QApplication::font();
  font.setPixelSize(12);
  const QFontMetrics metrics(font);
  auto cellWidth = [&](const QPair<QString, QImage>& cell) {
    return qMax(cell.second.width(), metrics.horizontalAdvance(cell.first));
  };
  int width = margin, height = 0;
  for (const auto& cell : cells) {
    width += cellWidth(cell) + gap;
    height = qMax(height, cell.second.height());
  }
  QImage sheet(width - gap + margin, height + captionHeight + 2 * margin, QImage::Format_ARGB32);
  sheet.fill(QColor(0xd8, 0xdc, 0xe2));
  {
    QPainter painter(&sheet);
    painter.setFont(font);
    painter.setPen(QColor(0x52, 0x5c, 0x66));
    int x = margin;
    for (const auto& cell : cells) {
      painter.drawText(QPoint(x, margin + 12), cell.first);
      painter.drawImage(x, margin + captionHeight, cell.second);
      x += cellWidth(cell) + gap;
    }
  }
  if (sheet.save(g_out.filePath(name + ".png"))) {
    ++g_written;
    std::printf("%s\n", qPrintable(g_out.filePath(name + ".png")));
  }
}

QImage grabbed(QWidget* widget) {
  return widget->grab().toImage();
}

void renderImageButtons(const SkinPictures& skin) {
  {
    QWidget host;
    host.resize(60, 60);
    auto* mic = new XBorderImage("/mic", &host);
    mic->move(10, 10);
    host.show();
    QList<QPair<QString, QImage>> cells;
    cells << qMakePair(QString("normal"), grabbed(mic));
    events::hover(mic, true);
    cells << qMakePair(QString("hover"), grabbed(mic));
    events::mouse(mic, QEvent::MouseButtonPress, Qt::LeftButton, QPoint(2, 2));
    cells << qMakePair(QString("press"), grabbed(mic));
    events::mouse(mic, QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(2, 2));
    events::hover(mic, false);
    mic->setEnabled(false);
    cells << qMakePair(QString("disable"), grabbed(mic));
    saveRow("borderimage_states", cells);
  }

  // The seven looks of an image push button, and the same with only two pictures to borrow from.
  for (const char* base : {"/tab", "/lean"}) {
    QWidget host;
    host.resize(160, 80);
    auto* button = new XImageButton(base, &host);
    button->move(20, 20);
    host.show();
    if (!QTest::qWaitForWindowExposed(&host)) std::fprintf(stderr, "renderwidgets: the window did not show; hover looks may be missing\n");
    QList<QPair<QString, QImage>> cells;
    auto cell = [&](const char* caption, const std::function<void()>& set, const std::function<void()>& unset) {
      set();
      cells << qMakePair(QString(caption), grabbed(button));
      unset();
    };
    cell("normal", [] {}, [] {});
    cell("hover", [&] { hover(button, true); }, [&] { hover(button, false); });
    cell("pressed", [&] { button->setDown(true); }, [&] { button->setDown(false); });
    cell("disabled", [&] { button->setEnabled(false); }, [&] { button->setEnabled(true); });
    button->setCheckable(true);
    cell("checked", [&] { button->setChecked(true); }, [&] { button->setChecked(false); });
    cell("checked hover", [&] { button->setChecked(true); hover(button, true); },
         [&] { hover(button, false); button->setChecked(false); });
    cell("checked disabled", [&] { button->setChecked(true); button->setEnabled(false); },
         [&] { button->setEnabled(true); button->setChecked(false); });
    saveRow(QString(base) == "/tab" ? "imagebutton_states" : "imagebutton_fallback", cells);
  }

  {
    XStackedButton stack;
    stack.setButtonImageList({"/mic", "/radio_check"}, {"micButton", "radioButton"}, {});
    QList<QPair<QString, QImage>> cells;
    for (int i = 0; i < stack.count(); ++i) {
      stack.setCurrentButton(i);
      cells << qMakePair(QStringLiteral("page %1").arg(i), grabbed(&stack));
    }
    saveRow("stackedbutton", cells);
  }

  {
    XScaleLabel scaled(skin.filePath("landscape.png"));
    scaled.resize(240, 10);
    scaled.show();
    XBorderLabel fixedLabel("/tip_on", true);
    QWidget looseHost;
    looseHost.resize(200, 60);
    auto* loose = new XBorderLabel("/tip_on", false, &looseHost);
    loose->setGeometry(0, 0, 200, 60);
    saveRow("scalelabel_borderlabel", {qMakePair(QString("XScaleLabel 240 wide"), grabbed(&scaled)),
                                       qMakePair(QString("XBorderLabel, picture size"), grabbed(&fixedLabel)),
                                       qMakePair(QString("XBorderLabel, stretched"), grabbed(&looseHost))});
  }
}

void renderClickableLabels() {
  {
    QWidget bar;
    bar.setObjectName("bar");
    bar.setStyleSheet("QWidget#bar { background: #2f3542; }");
    bar.setAttribute(Qt::WA_StyledBackground);
    bar.resize(160, 40);
    auto* link = new XButtonLabel(&bar);
    link->setLabelText(QString::fromUtf8("课堂帮助"));
    link->setStyleSheet("QLabel{color:#ffffff;font-size:14px;}");
    link->setHoverColor(QColor(0x4c, 0xc7, 0x60));
    link->setGeometry(20, 8, 120, 24);
    bar.show();
    QList<QPair<QString, QImage>> cells;
    cells << qMakePair(QString("normal"), grabbed(&bar));
    events::hover(link, true);
    cells << qMakePair(QString("hover colour"), grabbed(&bar));
    events::hover(link, false);
    link->setEnabled(false);
    cells << qMakePair(QString("disabled"), grabbed(&bar));
    saveRow("buttonlabel", cells);
  }

  {
    QWidget host;
    host.resize(300, 140);
    host.setObjectName("host");
    host.setStyleSheet("QWidget#host { background: #ffffff; }");
    host.setAttribute(Qt::WA_StyledBackground);
    auto* image = new XCheckImage("/radio", &host);
    image->move(136, 80);
    image->setToolTipInfo({"/tip_off", "/tip_on"}, Qt::AlignTop);
    host.show();
    QList<QPair<QString, QImage>> cells;
    cells << qMakePair(QString("unchecked"), grabbed(image));
    events::hover(image, true);
    cells << qMakePair(QString("hover"), grabbed(image));
    // The tip picture above the hovered image, drawn where it sits.
    QImage withTip = grabbed(&host);
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->objectName() != "checkImageTipPicture" || !w->isVisible()) continue;
      QPainter painter(&withTip);
      painter.drawPixmap(w->pos() - host.mapToGlobal(QPoint(0, 0)), w->grab());
    }
    cells << qMakePair(QString("hover with tip"), withTip);
    events::click(image);
    cells << qMakePair(QString("checked, hovered"), grabbed(image));
    events::hover(image, false);
    cells << qMakePair(QString("checked"), grabbed(image));
    image->setEnabled(false);
    cells << qMakePair(QString("checked disabled"), grabbed(image));
    image->setImageChecked(false);
    image->setEnabled(true);
    image->setEnabled(false);
    cells << qMakePair(QString("disabled"), grabbed(image));
    saveRow("checkimage", cells);
  }

  for (auto orientation : {Qt::Horizontal, Qt::Vertical}) {
    QWidget host;
    host.setObjectName("host");
    host.setStyleSheet("QWidget#host { background: #ffffff; }");
    host.setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(&host);
    auto* group = new XCheckImageGroup(orientation);
    group->setCheckImageList({"/radio", "/radio", "/radio", "/radio"});
    group->setCurrentIndex(1);
    layout->addWidget(group);
    save(&host, orientation == Qt::Horizontal ? "checkimagegroup_row" : "checkimagegroup_column");
  }
}

// A picture server on 127.0.0.1 for the label that fetches its picture.
void renderLabels(const SkinPictures& skin) {
  {
    QWidget host;
    host.resize(260, 110);
    host.setObjectName("host");
    host.setStyleSheet("QWidget#host { background: #ffffff; }");
    host.setAttribute(Qt::WA_StyledBackground);
    auto* name = new XLabel(&host);
    const QString full = QString::fromUtf8("张三丰老师的少儿编程启蒙课");
    name->setGeometry(80, 70, 110, 20);
    name->setText(name->fontMetrics().elidedText(full, Qt::ElideRight, 110));
    name->setTipFontSize(widgetkit::smallRatioScale(14));
    name->setTipInfo(full, Qt::AlignTop);
    host.show();
    events::hover(name, true);
    QImage composed = grabbed(&host);
    {
      QPainter painter(&composed);
      QWidget* tip = name->tipWindow();
      painter.drawPixmap(tip->pos() - host.mapToGlobal(QPoint(0, 0)), tip->grab());
    }
    saveRow("label_tip", {qMakePair(QString("elided name, full name in the tip"), composed)});
    events::hover(name, false);
  }

  {
    const QString text = QString::fromUtf8(
        "本节课我们将学习如何用积木搭建一个会动的小车，并且认识齿轮、轴和电机之间的关系。"
        "课后请完成练习册第十二页的题目，下节课老师会抽查。");
    XElidedLabel fits(QString::fromUtf8("短短一行字"));
    XElidedLabel elided(text);
    for (XElidedLabel* l : {&fits, &elided}) {
      l->setStyleSheet("XElidedLabel{background:#ffffff;color:#333333;}");
      l->resize(220, QFontMetrics(l->font()).lineSpacing() * 3);
    }
    saveRow("elidedlabel", {qMakePair(QString("fits"), grabbed(&fits)),
                            qMakePair(QString("three lines, the last elided"), grabbed(&elided))});

    XLabelBrowser browser(true);
    browser.setStyleSheet("QTextBrowser{background:#ffffff;border:none;}");
    browser.resize(240, 40);
    browser.setHtml(QString::fromUtf8("<b>作业提醒</b><br>请在<span style='color:#4cc760'>周五</span>前提交作品。"));
    browser.show();
    save(&browser, "labelbrowser");
  }

  {
    const QString path = skin.filePath("spinner.gif");
    testpictures::writeFile(path, testpictures::solidGif(QSize(48, 48), {QColor(0x4c, 0xc7, 0x60), QColor(0xfa, 0xa2, 0x2b)},
                                                         {0, 1}, 20));
    XLoadGifLabel gif;
    gif.resize(64, 64);
    gif.setGifPath(path);
    gif.startMovie();
    save(&gif, "loadgiflabel");
  }

  {
    devservice::Server server;
    QImage photo(240, 180, QImage::Format_ARGB32);
    {
      QPainter p(&photo);
      QLinearGradient g(0, 0, 240, 180);
      g.setColorAt(0, QColor(0xfa, 0xa2, 0x2b));
      g.setColorAt(1, QColor(0xf2, 0x5c, 0x54));
      p.fillRect(photo.rect(), g);
      QFont font = p.font();
      font.setPixelSize(28);
      p.setFont(font);
      p.setPen(Qt::white);
      p.drawText(photo.rect(), Qt::AlignCenter, QString::fromUtf8("头像"));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    photo.save(&buffer, "PNG");
    server.respond("GET", "/avatar.png", devservice::Response::text(std::string(bytes.constData(), size_t(bytes.size())), "image/png"));
    server.respond("GET", "/broken.png", devservice::Response::text("<html>502</html>", "text/html", 502));
    server.start(0);

    const QString defaultPicture = skin.filePath("young/mic.png");
    auto label = [&](const QString& path) {
      auto* l = new XHttpPicLabel();
      l->setStyleSheet("QLabel{background:#ffffff;}");
      l->resize(120, 120);
      l->setTimeout(5000);
      l->setDefaultPic(defaultPicture);
      if (!path.isEmpty()) l->setPicUrl(QString::fromStdString(server.baseUrl()) + path);
      if (!QTest::qWaitFor([l] { return !l->isLoading(); }, 10000))
        std::fprintf(stderr, "renderwidgets: the picture did not arrive\n");
      return l;
    };
    std::unique_ptr<XHttpPicLabel> waiting(label(QString())), loaded(label("/avatar.png")), failed(label("/broken.png"));
    saveRow("httppiclabel", {qMakePair(QString("default picture"), grabbed(waiting.get())),
                             qMakePair(QString("240 x 180 fetched, shrunk"), grabbed(loaded.get())),
                             qMakePair(QString("failed: empty"), grabbed(failed.get()))});
    server.stop();
  }
}

// A style file of the kind a skin folder may carry for the message box.
const char kMessageBoxSkinStyle[] =
    "QWidget[CSS_Type=\"MessageBox_subWidget_CSSTYPE\"]{background:#ffffff;border-radius:12px;}"
    "QPushButton[CSS_Type=\"MessageBox_okButton_CSSTYPE\"]{background:#4cc760;color:#ffffff;border-radius:8px;"
    "font-size:13px;}"
    "QPushButton[CSS_Type=\"MessageBox_okButton_CSSTYPE\"]:hover{background:#6fd381;}"
    "QPushButton[CSS_Type=\"MessageBox_okButton_CSSTYPE\"]:pressed{background:#3aa64d;}"
    "QPushButton[CSS_Type=\"MessageBox_cancleButton_CSSTYPE\"]{background:#ffffff;color:#4cc760;"
    "border:1px solid #4cc760;border-radius:8px;font-size:13px;}";

void renderMessageBoxes() {
  // Sized as in the programs: design sizes and pictures scaled to the screen.
  widgetkit::instance()->setCtrIsScale(true);
  auto makeBox = [](bool styled) {
    auto* box = new XMessageBox();
    box->setAttribute(Qt::WA_DeleteOnClose, false);
    box->setText(QString::fromUtf8("确定要退出教室吗？"));
    if (styled) box->setStyleSheet(kMessageBoxSkinStyle);
    box->setEffect(2, 10);
    return std::unique_ptr<XMessageBox>(box);
  };
  {
    auto plain = makeBox(false);
    save(plain.get(), "messagebox_plain");
  }
  {
    auto box = makeBox(true);
    save(box.get(), "messagebox_skinned");
    auto* ok = box->findChild<QPushButton*>("MessageBox_okButton_IDNAME");
    save(box.get(), "messagebox_ok_hover", [&] { hover(ok, true); });
    hover(ok, false);
    save(box.get(), "messagebox_ok_pressed", [&] { pressed(ok, true); });
    pressed(ok, false);
  }
  {
    auto box = makeBox(true);
    box->setBoxType(1);
    box->setOkText(QString::fromUtf8("我知道了"));
    box->setText(QString::fromUtf8("老师已结束本节课"));
    save(box.get(), "messagebox_ok_only");
  }
  {
    auto box = makeBox(true);
    box->setText(QString::fromUtf8("登录已失效"));
    box->setError(QString::fromUtf8("账号已在其他设备登录"));
    save(box.get(), "messagebox_error");
  }
  {
    auto* box = new XInputMessageBox();
    box->setAttribute(Qt::WA_DeleteOnClose, false);
    std::unique_ptr<XInputMessageBox> owner(box);
    box->setTitle(QString::fromUtf8("删除作品"));
    box->setAddText(QString::fromUtf8("删除后无法恢复"));
    box->setRightText(QString::fromUtf8("删除"));
    save(box, "inputmessagebox");
    box->findChild<QLineEdit*>()->setText(QString::fromUtf8("删"));
    save(box, "inputmessagebox_wrong");
    box->findChild<QLineEdit*>()->setText(QString::fromUtf8("删除"));
    save(box, "inputmessagebox_right");
  }
  widgetkit::instance()->setCtrIsScale(false);
}

void renderToasts() {
  for (bool big : {false, true}) {
    QWidget window;
    window.resize(420, 200);
    window.setObjectName("window");
    window.setStyleSheet("QWidget#window { background: #e8f5ea; }");
    window.setAttribute(Qt::WA_StyledBackground);
    window.show();
    auto* toast = new XToastWidget(&window);
    toast->setToastText(QString::fromUtf8("老师已将你设为静音"));
    if (big) toast->setBigStyle();
    toast->setGeometry(window.geometry());
    toast->show();
    QImage composed = grabbed(&window);
    {
      QPainter painter(&composed);
      painter.drawPixmap(0, 0, toast->grab());
    }
    saveRow(big ? "toast_big" : "toast", {qMakePair(QString(big ? "big style" : "normal style"), composed)});
    toast->close();
  }

  {
    QList<QPair<QString, QImage>> cells;
    const char* names[] = {"bottom left", "bottom right", "bottom centre", "top left", "top right", "top centre"};
    for (int d = 0; d <= 5; ++d) {
      LumShellArrowToast toast;
      toast.setArrowDirection(LumShellArrowToast::ArrowDirection(d));
      toast.setMessage(QString::fromUtf8("点这里开始答题"));
      toast.setArrowPoint(400, 300);
      toast.show();
      toast.grab();  // the first paint brings the tip onto the point
      cells << qMakePair(QString(names[d]), grabbed(&toast));
    }
    saveRow("arrowtoast", cells);
  }

  {
    QList<QPair<QString, QImage>> cells;
    const struct {
      BoxType type;
      const char* text;
    } kinds[] = {{BoxError, "网络连接失败"}, {BoxWarning, "摄像头被占用"}, {BoxInformation, "作业已提交"}};
    for (const auto& kind : kinds) {
      auto* tip = new XMessageTipBox();
      tip->setBoxType(kind.type);
      tip->setMessageText(QString::fromUtf8(kind.text));
      tip->setStartEndGeometry(QRect(40, -56, 376, 56), QRect(40, 30, 376, 56));
      tip->show();
      // At rest: the end of the opening.
      auto* opening = tip->findChild<QParallelAnimationGroup*>("openingGroup");
      opening->pause();
      opening->setCurrentTime(opening->duration());
      cells << qMakePair(QString(kind.text), grabbed(tip));
      tip->close();
    }
    saveRow("messagetipbox", cells);
  }

  {
    XTopMessageTip banner;
    banner.setMessage(QString::fromUtf8("老师邀请你上台，请打开摄像头"));
    banner.setStyleSheet("XTopMessageTip{background:#fff7e8;}");
    banner.setAttribute(Qt::WA_StyledBackground);
    save(&banner, "topmessagetip");
  }
}

// The bundle's pictures, four times their size, on one sheet.
void renderPictures() {
  QList<QImage> images;
  QStringList names;
  QDirIterator it(":/images");
  while (it.hasNext()) {
    names << it.next();
  }
  names.sort();
  const int scale = 4, cell = 90, columns = 6;
  QImage sheet(columns * cell, ((names.size() + columns - 1) / columns) * cell, QImage::Format_ARGB32);
  sheet.fill(QColor(0xd8, 0xdc, 0xe2));
  QPainter painter(&sheet);
  for (int i = 0; i < names.size(); ++i) {
    QImage picture(names[i]);
    QImage shown = picture.width() > 100 || picture.height() > 100
                       ? picture.scaled(cell - 10, cell - 10, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                       : picture.scaled(picture.size() * scale, Qt::KeepAspectRatio, Qt::FastTransformation);
    if (shown.width() > cell - 10) shown = shown.scaledToWidth(cell - 10, Qt::SmoothTransformation);
    const QPoint at((i % columns) * cell + (cell - shown.width()) / 2, (i / columns) * cell + (cell - shown.height()) / 2);
    painter.drawImage(at, shown);
  }
  painter.end();
  sheet.save(g_out.filePath("pictures.png"));
  ++g_written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: renderwidgets <output folder>\n");
    return 2;
  }
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  g_out = QDir(QString::fromLocal8Bit(argv[1]));
  if (!g_out.mkpath(".")) {
    std::fprintf(stderr, "renderwidgets: cannot create %s\n", argv[1]);
    return 1;
  }
  widgetkit::instance();  // the library's style sheet
  renderShellDialogs();
  renderButtons();
  renderBaseWidgets();
  renderShadows();
  renderLayouts();
  {
    SkinPictures skin;
    renderImageButtons(skin);
    renderClickableLabels();
    renderLabels(skin);
    renderMessageBoxes();
  }
  // The toasts name the bundle's own pictures, which resolve under the default settings.
  renderToasts();
  renderPictures();
  std::printf("%d pictures written\n", g_written);
  return 0;
}
