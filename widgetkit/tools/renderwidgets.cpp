// Renders every widget of the library to PNG files (normal, and hovered or pressed where that differs)
// so that a person can look at them: renderwidgets <output folder>. Runs on the offscreen platform
// unless another one is chosen.

#include "devservice/server.h"
#include "events.h"
#include "testpictures.h"
#include "platform/nativemessage.h"
#include "widgetkit/lummodaldlg.h"
#include "widgetkit/lumshellmessagetipdlg.h"
#include "widgetkit/qroundprogressbar.h"
#include "widgetkit/widgetkit.h"
#include "widgetkit/xclickablelabels.h"
#include "widgetkit/xcornermark.h"
#include "widgetkit/xdialogbases.h"
#include "widgetkit/xflowlayout.h"
#include "widgetkit/xframeanimations.h"
#include "widgetkit/xhoverscrollbar.h"
#include "widgetkit/ximagebuttons.h"
#include "widgetkit/xlabels.h"
#include "widgetkit/xmaskwidgets.h"
#include "widgetkit/xmessageboxes.h"
#include "widgetkit/xpushbutton.h"
#include "widgetkit/xshadows.h"
#include "widgetkit/xtoasts.h"

#include <QApplication>
#include <QBoxLayout>
#include <QBuffer>
#include <QCursor>
#include <QLineEdit>
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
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
#include <memory>

namespace {

// The output folder, set once in main from the single argument. Every writer resolves its file
// name against it with filePath, so the name "shade" becomes "<folder>/shade.png".
QDir g_out;
// The count printed at the end of main. save and saveRow raise it only when the PNG is written;
// some renderers raise it themselves right after saving a sheet.
int g_written = 0;

// Puts the widget's pixels on a neutral backdrop with a margin, so translucent parts and shadows show.
// state runs once the window is up, since showing it may settle the pointer state anew.
void save(QWidget* widget, const QString& name, const std::function<void()>& state = {}) {
  // The window is shown and events are processed before the grab, so layout and the first paint
  // have run. A widget grabbed before its first show may not be laid out yet.
  widget->show();
  QApplication::processEvents();
  if (state) state();
  // grab renders the widget and its children into a pixmap of the widget's own size. Windows that
  // are separate top-level widgets, such as tips, are not included; composed() below handles
  // those.
  const QPixmap pixels = widget->grab();
  // Hidden again, so that the next window gets the pointer.
  widget->hide();
  // There is a 16 px border on every side. A 200 x 80 widget gives a 232 x 112 sheet with the
  // widget's pixels starting at (16, 16).
  const int margin = 16;
  QImage sheet(pixels.size() + QSize(2 * margin, 2 * margin), QImage::Format_ARGB32);
  // This is the same backdrop colour that saveRow, renderPictures and the modal pulse sheets use,
  // so all pictures share one background.
  sheet.fill(QColor(0xd8, 0xdc, 0xe2));
  {
    // The painter lives only in this inner block, so it has finished with the image before
    // sheet.save reads it.
    QPainter painter(&sheet);
    painter.drawPixmap(margin, margin, pixels);
  }
  const QString path = g_out.filePath(name + ".png");
  // A failed write only prints to stderr and leaves g_written unchanged. The run goes on with the
  // next picture.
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
  // On, the pointer moves to the widget's centre. Off, it moves to (1, 1) of the widget's
  // top-level window, a corner away from the laid-out children, so the widget gets a leave.
  if (on)
    QTest::mouseMove(widget, widget->rect().center());
  else
    QTest::mouseMove(widget->window(), QPoint(1, 1));
  // This delivers the enter/leave and hover events caused by the move, so the next grab already
  // shows the changed look.
  QApplication::processEvents();
}

// setDown changes only the drawn down state and emits none of the button's signals. update queues
// a repaint so the following grab picks the state up.
void pressed(QPushButton* button, bool on) {
  button->setDown(on);
  button->update();
}

// findChild searches all descendants, not only direct children, and returns nullptr when no object
// has that name.
template <typename T>
T* find(QWidget* parent, const char* name) {
  return parent->findChild<T*>(QLatin1String(name));
}

// This renders the shell tip dialog with its close button in three looks, then three
// message-dialog variants: three buttons, a middle title with a link in the text, and a two-button
// error.
void renderShellDialogs() {
  LumShellTipDlg tip;
  tip.setTitleName(QString::fromUtf8("课件下载"));
  auto* content = new QLabel(QString::fromUtf8("课件正在下载，请稍候……"));
  content->setAlignment(Qt::AlignCenter);
  tip.setContentWidget(content);
  // The first save shows the dialog at rest. The next ones reuse the same window with one control
  // put into a state.
  save(&tip, "shelltipdialog");
  auto* close = find<QPushButton>(&tip, "closeBtn");
  // The lambda runs inside save after the window is shown, because showing may settle the pointer
  // state again. Hover is undone at once so the next picture starts from the rest look.
  save(&tip, "shelltipdialog_close_hover", [&] { hover(close, true); });
  hover(close, false);
  // The pressed look is set the same way and released right after, so the dialog returns to its
  // rest state.
  save(&tip, "shelltipdialog_close_pressed", [&] { pressed(close, true); });
  pressed(close, false);

  LumShellMessageTipDlg message;
  message.SetTitleText(QString::fromUtf8("提示"));
  message.setMessage(QString::fromUtf8("确定要退出教室吗？"));
  // The flags are OR-ed, so one call asks for the close, OK and cancel buttons together.
  message.setButton(LumShellMessageTipDlg::CloseButton | LumShellMessageTipDlg::OkButton | LumShellMessageTipDlg::CancelButton);
  message.setButtonText(LumShellMessageTipDlg::OkButton, QString::fromUtf8("确定"));
  message.setButtonText(LumShellMessageTipDlg::CancelButton, QString::fromUtf8("取消"));
  save(&message, "messagedialog");
  // These buttons are found by their object names inside the dialog. Each is hovered, and OK is
  // also pressed.
  auto* ok = find<QPushButton>(&message, "okButton");
  auto* cancel = find<QPushButton>(&message, "cancelButton");
  save(&message, "messagedialog_ok_hover", [&] { hover(ok, true); });
  hover(ok, false);
  save(&message, "messagedialog_cancel_hover", [&] { hover(cancel, true); });
  hover(cancel, false);
  save(&message, "messagedialog_ok_pressed", [&] { pressed(ok, true); });
  pressed(ok, false);

  // The same dialog type is used with a middle title and a rich-text message holding an anchor.
  LumShellMessageTipDlg subtitle;
  subtitle.SetTitleText(QString::fromUtf8("提示"));
  subtitle.SetMidTitleText(QString::fromUtf8("温馨提示"));
  subtitle.setMessage(QString::fromUtf8("老师已结束本节课，<a href=\"https://example.com/\">查看课堂报告</a>"));
  subtitle.setButton(LumShellMessageTipDlg::CloseButton | LumShellMessageTipDlg::OkButton);
  subtitle.setButtonText(LumShellMessageTipDlg::OkButton, QString::fromUtf8("我知道了"));
  save(&subtitle, "messagedialog_subtitle");

  // A two-button variant with a different title and message.
  LumShellMessageTipDlg warning;
  warning.SetTitleText(QString::fromUtf8("错误"));
  warning.setMessage(QString::fromUtf8("白板使用中，请先关闭白板！"));
  warning.setButton(LumShellMessageTipDlg::CloseButton | LumShellMessageTipDlg::OkButton);
  warning.setButtonText(LumShellMessageTipDlg::OkButton, QString::fromUtf8("确定"));
  save(&warning, "messagedialog_warning");
}

// This produces four sheets, pushbuttons_normal/hover/pressed/disabled.png. Each sheet shows every
// styled button kind in one state, on a white panel.
void renderButtons() {
  QWidget panel;
  panel.setObjectName("panel");
  panel.setStyleSheet("QWidget#panel { background: #ffffff; }");
  panel.setAttribute(Qt::WA_StyledBackground);
  auto* layout = new QVBoxLayout(&panel);
  // Each kind pairs a CSS_Type value, the property that style-sheet selectors like
  // [CSS_Type="..."] match, with the button's text.
  struct Kind {
    const char* css;
    const char* text;
  } kinds[] = {{"blue_btn", "开始上课"}, {"over_video", "上台"}, {"msg_dlg_OK", "确定"}, {"msg_dlg_Cancel", "取消"}, {"check_box", "选项 A"}};
  QList<XPushButton*> buttons;
  for (const Kind& k : kinds) {
    auto* button = new XPushButton(&panel);
    button->setText(QString::fromUtf8(k.text));
    button->setProperty("CSS_Type", k.css);
    // The two msg_dlg kinds get a fixed 90 x 30 size. The others take what the vertical layout
    // gives them.
    if (QByteArray(k.css).startsWith("msg_dlg")) button->setFixedSize(90, 30);
    layout->addWidget(button);
    buttons << button;
  }
  // The panel is shown once and events are processed so the layout assigns each button its final
  // geometry. The loop below depends on those geometries.
  panel.show();
  QApplication::processEvents();
  // One sheet per state: each button grabbed in that state where it sits on the panel.
  const char* states[] = {"normal", "hover", "pressed", "disabled"};
  // The index s selects the state: 0 normal, 1 hover, 2 pressed, 3 disabled. states[s] names the
  // output file.
  for (int s = 0; s < 4; ++s) {
    // The panel's picture is taken in the rest state as the base. Each button is then repainted
    // over it in the current state, at its own place.
    QImage sheet = panel.grab().toImage();
    QPainter painter(&sheet);
    for (XPushButton* b : buttons) {
      if (s == 1) hover(b, true);
      if (s == 2) pressed(b, true);
      if (s == 3) b->setEnabled(false);
      // geometry() is in panel coordinates because the buttons are direct children of the panel,
      // so each grab lands exactly over the button's spot.
      painter.drawPixmap(b->geometry().topLeft(), b->grab());
      // The state is undone before the next button, so only one button is ever hovered, pressed or
      // disabled while it is grabbed.
      if (s == 1) hover(b, false);
      if (s == 2) pressed(b, false);
      if (s == 3) b->setEnabled(true);
    }
    painter.end();
    // The file is pushbuttons_<state>.png, written without the stdout line that save prints.
    sheet.save(g_out.filePath(QStringLiteral("pushbuttons_%1.png").arg(states[s])));
    ++g_written;
  }
}

// A rounded, bordered background drawn from a type-selector style sheet. The label is placed by
// hand at (70, 30) inside the 200 x 80 widget.
void renderBaseWidgets() {
  XBaseStyleWidget widget;
  widget.setStyleSheet("XBaseStyleWidget { background: #ffffff; border: 1px solid #4cc760; border-radius: 10px; }");
  widget.resize(200, 80);
  auto* label = new QLabel(QString::fromUtf8("圆角背景"), &widget);
  label->move(70, 30);
  save(&widget, "basestylewidget");
}

// This produces four pictures: a shade over a window, a border shadow, an outer shadow around a
// label, and a button's tool tip.
void renderShadows() {
  QWidget area;
  area.resize(480, 300);
  area.setStyleSheet("background: #e8f5ea;");
  auto* title = new QLabel(QString::fromUtf8("教室"), &area);
  title->move(20, 20);
  // The area is shown so the backdrop picture below has content. The shade itself is a separate
  // window created next.
  area.show();
  auto* content = new QLabel(QString::fromUtf8("加载中……"));
  content->setAlignment(Qt::AlignCenter);
  content->resize(200, 100);
  content->setAutoFillBackground(true);
  QPalette palette = content->palette();
  palette.setColor(QPalette::Window, Qt::white);
  content->setPalette(palette);
  // The shade is created without a parent. Show receives the full 480 x 300 rectangle, the content
  // label and an empty QSize.
  auto* shade = new CShadeWidget();
  QRect rect(0, 0, 480, 300);
  shade->Show(rect, content, QSize());
  // The shade over a picture of what it covers.
  QImage composed = area.grab().toImage().convertToFormat(QImage::Format_ARGB32);
  {
    QPainter painter(&composed);
    // The shade is drawn at (0, 0) because its rectangle starts where the area's picture starts.
    painter.drawPixmap(0, 0, shade->grab());
  }
  composed.save(g_out.filePath("shade.png"));
  ++g_written;
  // The shade is closed once its picture is saved, so it does not stay up under the windows that
  // follow.
  shade->close();

  QWidget holder;
  // The holder's background is translucent and the card's is transparent, so only what
  // XBorderShadow draws shows on save's backdrop.
  holder.setAttribute(Qt::WA_TranslucentBackground);
  holder.resize(240, 140);
  auto* card = new QWidget(&holder);
  card->setGeometry(0, 0, 240, 140);
  card->setStyleSheet("background: transparent;");
  // The shadow is a child of the card and is bound to that same card.
  auto* shadow = new XBorderShadow(card);
  shadow->bind(card);
  save(&holder, "bordershadow");

  QWidget parent;
  parent.resize(320, 200);
  parent.setStyleSheet("QWidget#parent { background: #ffffff; }");
  // The object name is set after the style sheet. Style sheets are matched when the widget is
  // polished, so the #parent selector still applies.
  parent.setObjectName("parent");
  parent.setAttribute(Qt::WA_StyledBackground);
  auto* boxed = new QLabel(QString::fromUtf8("外阴影"), &parent);
  boxed->setAlignment(Qt::AlignCenter);
  boxed->setStyleSheet("background: #f8f8f8;");
  // The shadow is a child of the parent and is bound to the label it should surround.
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
  // The tip text is given with Qt::AlignBottom. The XToolTip it creates is looked up below as a
  // child of the host.
  button->setTipInfo(QString::fromUtf8("点击举手发言"), Qt::AlignBottom);
  host.show();
  // findChild<XToolTip*>() takes the first XToolTip found under the host. If there is none it
  // returns nullptr.
  auto* tip = host.findChild<XToolTip*>();
  // adjustSize fits the tip to its text before it is shown and grabbed on its own by save.
  tip->adjustSize();
  save(tip, "tooltip");
  tip->hide();
}

// This renders a hover scroll bar on a long list, in two looks, and a flow layout of tags wrapped
// at 260 px.
void renderLayouts() {
  QListWidget list;
  list.resize(220, 160);
  // Forty items are far more than 160 px can show, so the list has a scroll range for the bar to
  // reflect.
  for (int i = 1; i <= 40; ++i) list.addItem(QString::fromUtf8("第 %1 课").arg(i));
  auto* bar = new XHoverScrollBar(Qt::Vertical, &list);
  bar->bind(&list);
  list.show();
  // A resize event whose old and new sizes are both the current size is delivered directly, so
  // resize handling runs once more with the shown size.
  QResizeEvent resize(list.size(), list.size());
  QApplication::sendEvent(&list, &resize);
  save(&list, "hoverscrollbar");
  // An Enter event is sent straight to the list, without moving the pointer, to produce the
  // second, hovered picture.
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
  // heightForWidth(260) gives the height the wrapped rows need at that width, so the host is
  // neither cut off nor padded below.
  flowHost.resize(260, flow->heightForWidth(260));
  save(&flowHost, "flowlayout");
}

// ---- pictures of the image widgets ----

// Skin pictures drawn for the render, in a folder reached as the programs reach theirs: the search
// prefix "resources", the skin "young" and the suffix "png".
class SkinPictures {
 public:
  // m_dir already exists here because members are built before the body runs. The "resources"
  // search path and the library settings point into it, and draw() fills it before any widget
  // loads a picture.
  SkinPictures() {
    QDir::setSearchPaths("resources", {m_dir.path()});
    widgetkit* k = widgetkit::instance();
    k->setSearchPrefix("resources");
    k->setSkin("young");
    k->setImageSuffix("png");
    // These settings hold while the object lives. renderMessageBoxes turns setCtrIsScale to true
    // for its own pictures and sets it back to false.
    k->setImageMultiple(1);
    k->setCtrIsScale(false);
    draw();
  }
  // The three string settings and the search path are reset here. m_dir is destroyed after this
  // body runs, so its files remain available until every setting is reset.
  ~SkinPictures() {
    // Back to the defaults, under which the bundle's own names resolve.
    widgetkit* k = widgetkit::instance();
    k->setSearchPrefix(QString());
    k->setSkin(QString());
    k->setImageSuffix(QString());
    QDir::setSearchPaths("resources", {});
  }
  // This is a path inside the temporary folder. For example, filePath("badge_1.png") gives
  // "<temp>/badge_1.png", and filePath("young/mic.png") gives the microphone picture.
  QString filePath(const QString& name) const { return m_dir.filePath(name); }

  // A picture drawn to a file below the folder (a relative path, which may hold ':').
  void drawFile(const QString& relative, const QSize& size, const std::function<void(QPainter&, const QRectF&)>& paint) {
    // The image starts fully transparent, so anything paint leaves untouched stays see-through in
    // the PNG.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
      QPainter p(&image);
      p.setRenderHint(QPainter::Antialiasing);
      p.setRenderHint(QPainter::TextAntialiasing);
      paint(p, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    // The path is joined with '/' rather than QDir::filePath, so the relative text is kept as
    // given. For example, drawNamed(":/images/systemprompt_bg", ...) gives
    // "<temp>/young:/images/systemprompt_bg.png".
    const QString path = m_dir.path() + QLatin1Char('/') + relative;
    // mkpath creates any folders the relative path needs, such as "young" or "young:/images",
    // before the save.
    QDir().mkpath(QFileInfo(path).absolutePath());
    image.save(path, "PNG");
  }
  // The picture an image name reaches under the settings above ("/x" or ":/images/x").
  void drawNamed(const QString& imageName, const QSize& size, const std::function<void(QPainter&, const QRectF&)>& paint) {
    // Image names start with '/' or ':', so prefixing "young" yields "young/mic.png" for "/mic".
    drawFile("young" + imageName + ".png", size, paint);
  }

 private:
  void picture(const QString& name, const QSize& size, const std::function<void(QPainter&, const QRectF&)>& paint) {
    // Private names have no leading slash, so the '/' is supplied here. For example, "tab_hover"
    // becomes "young/tab_hover.png".
    drawFile("young/" + name + ".png", size, paint);
  }

  // A rounded button face with a word on it.
  void face(const QString& name, const QSize& size, const QColor& fill, const QColor& border, const QColor& ink,
            const QString& word) {
    // The lambda captures by value because it runs inside drawFile, after face's arguments would
    // otherwise be gone.
    picture(name, size, [=](QPainter& p, const QRectF& r) {
      // Passing QColor() means no border: a default-constructed colour is invalid, so no pen is
      // drawn.
      p.setPen(border.isValid() ? QPen(border, 1.5) : Qt::NoPen);
      p.setBrush(fill);
      // The 1 px inset keeps the 1.5 px border inside the image instead of half-clipped at the
      // edges.
      p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 8, 8);
      QFont font = p.font();
      // The text height is 38% of the face height. A 44 px face gives int(16.72) = 16 px text, and
      // a 36 px face gives 13 px.
      font.setPixelSize(int(size.height() * 0.38));
      p.setFont(font);
      p.setPen(ink);
      p.drawText(r, Qt::AlignCenter, word);
    });
  }

  // This draws every picture the image widgets load. Stateful widgets get one file per state,
  // named base plus a suffix such as "_hover", "_press", "_disable" or "_check".
  void draw() {
    const QColor green(0x4c, 0xc7, 0x60), light(0x6f, 0xd3, 0x81), dark(0x3a, 0xa6, 0x4d), grey(0xcc, 0xcc, 0xcc);
    // The OK face comes in normal, hover, press and disable versions. The cancel face has only
    // normal and hover.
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
    // This loop produces tab.png, tab_hover.png and so on up to tab_checkdisable.png, seven files
    // at 96 x 36.
    for (const auto& t : tabs) {
      // Every "_check..." state gets white text on its green fill. The other states get dark grey
      // text.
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
    // This produces mic.png plus _hover, _press and _disable versions, each a ringed circle with a
    // microphone drawn in the ring colour.
    for (const auto& m : mics) {
      picture(QStringLiteral("mic%1").arg(m.state), QSize(40, 40), [=](QPainter& p, const QRectF& r) {
        p.setPen(QPen(m.ring, 2));
        p.setBrush(m.body);
        p.drawEllipse(r.adjusted(1, 1, -1, -1));
        p.setBrush(m.ring);
        p.setPen(Qt::NoPen);
        // The microphone body is an 8 x 14 rounded bar centred horizontally, starting 9 px from
        // the top.
        p.drawRoundedRect(QRectF(r.center().x() - 4, r.top() + 9, 8, 14), 4, 4);
        p.setPen(QPen(m.ring, 2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Arc angles are in 1/16 degree. Starting at 180 degrees and sweeping 180 degrees
        // counter-clockwise draws the lower half-circle, the cradle under the body.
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
    // Six radio pictures, 28 x 28. Those with a dot get a filled 12 x 12 centre (an inset of 8 on
    // every side) in the ring colour.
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
    // This produces tip_off.png and tip_on.png, each a dark bubble whose bottom 6 px hold a
    // downward arrow at the centre.
    for (const auto& tip : {std::make_pair("tip_off", "点击选择"), std::make_pair("tip_on", "已选择")}) {
      picture(tip.first, QSize(84, 30), [=](QPainter& p, const QRectF& r) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(51, 54, 64, 230));
        // The body stops 6 px above the bottom so the arrow triangle fills that strip.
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

    // The system tip's background and warning icon, which the program that shows the tip supplies.
    drawNamed(":/images/systemprompt_bg", QSize(420, 270), [](QPainter& p, const QRectF& r) {
      p.setPen(QPen(QColor(0xe3, 0xe6, 0xea), 1));
      p.setBrush(Qt::white);
      p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
      QLinearGradient band(0, 0, 0, 90);
      band.setColorAt(0, QColor(0xea, 0xf8, 0xec));
      band.setColorAt(1, QColor(255, 255, 255, 0));
      QPainterPath top;
      top.addRoundedRect(r.adjusted(1, 1, -1, 0), 13, 13);
      // The band is filled only where the rounded outline meets the top 90 px strip, so the tint
      // follows the rounded top corners and fades out by y = 90.
      p.fillPath(top.intersected(QPainterPath([&] {
                   QPainterPath clip;
                   clip.addRect(QRectF(0, 0, r.width(), 90));
                   return clip;
                 }())),
                 band);
    });
    drawNamed(":/images/systemprompt_warning", QSize(48, 48), [](QPainter& p, const QRectF& r) {
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0xfa, 0xa2, 0x2b));
      p.drawEllipse(r.adjusted(1, 1, -1, -1));
      p.setBrush(Qt::white);
      p.drawRoundedRect(QRectF(r.center().x() - 3, r.top() + 10, 6, 20), 3, 3);
      p.drawEllipse(QRectF(r.center().x() - 3.5, r.bottom() - 15, 7, 7));
    });
    face("tip_ok", QSize(160, 40), green, QColor(), Qt::white, QString::fromUtf8("我知道了"));
    face("tip_ok_hover", QSize(160, 40), light, QColor(), Qt::white, QString::fromUtf8("我知道了"));
    face("tip_ok_press", QSize(160, 40), dark, QColor(), Qt::white, QString::fromUtf8("我知道了"));

    // The corner mark's three badges and a task card, by file path.
    const struct {
      const char* file;
      int width;
    } badges[] = {{"badge_1.png", 20}, {"badge_2.png", 28}, {"badge_3.png", 36}};
    for (const auto& b : badges) {
      drawFile(b.file, QSize(b.width, 20), [](QPainter& p, const QRectF& r) {
        p.setPen(QPen(Qt::white, 1.5));
        p.setBrush(QColor(0xf2, 0x5c, 0x54));
        // A radius of 9 on an 18 px-high inner rect makes the ends fully round, so the badges are
        // pills.
        p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 9, 9);
      });
    }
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
    // This is the reverse of the tip bubble: the arrow points up from the top 6 px and the text
    // sits in the body below it.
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
      // The conical gradient is centred on the ring and starts at 90 degrees. The head is green,
      // fading to transparent three quarters of the way round.
      QConicalGradient sweep(r.center(), 90);
      sweep.setColorAt(0, green);
      sweep.setColorAt(0.75, QColor(0x4c, 0xc7, 0x60, 0));
      p.setPen(QPen(QBrush(sweep), 10, Qt::SolidLine, Qt::RoundCap));
      // A start of 90 degrees with a negative span of 270 degrees draws three quarters of the ring
      // clockwise from the top.
      p.drawArc(ring, 90 * 16, -270 * 16);
    });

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
    // Saved as "landscape.png" at the top of the folder, and reached through filePath rather than
    // a skin name.
    landscape.save(m_dir.filePath("landscape.png"), "PNG");
  }

  // This folder holds every drawn picture. QTemporaryDir removes it when the object is destroyed,
  // at the end of main's inner block.
  QTemporaryDir m_dir;
};

// Pictures side by side on the neutral backdrop, each with its caption above it.
void saveRow(const QString& name, const QList<QPair<QString, QImage>>& cells) {
  // captionHeight reserves a strip above the pictures, and the caption's baseline sits 12 px into
  // it.
  const int margin = 16, gap = 20, captionHeight = 18;
  QFont font = QApplication::font();
  font.setPixelSize(12);
  const QFontMetrics metrics(font);
  // A cell is as wide as the wider of its picture and its caption. A long caption over a small
  // picture therefore widens the gap to the next cell.
  auto cellWidth = [&](const QPair<QString, QImage>& cell) {
    return qMax(cell.second.width(), metrics.horizontalAdvance(cell.first));
  };
  // Worked example: cells 60 and 80 wide give width = 16 + 60 + 20 + 80 + 20 = 196. The sheet
  // width then becomes 196 - 20 + 16 = 192.
  int width = margin, height = 0;
  for (const auto& cell : cells) {
    width += cellWidth(cell) + gap;
    height = qMax(height, cell.second.height());
  }
  // The trailing gap is replaced by the right margin. The height is the tallest picture plus the
  // caption strip plus 16 px above and below.
  QImage sheet(width - gap + margin, height + captionHeight + 2 * margin, QImage::Format_ARGB32);
  sheet.fill(QColor(0xd8, 0xdc, 0xe2));
  {
    QPainter painter(&sheet);
    painter.setFont(font);
    painter.setPen(QColor(0x52, 0x5c, 0x66));
    int x = margin;
    for (const auto& cell : cells) {
      painter.drawText(QPoint(x, margin + 12), cell.first);
      // Pictures are top-aligned under their captions. Shorter ones leave backdrop below them.
      painter.drawImage(x, margin + captionHeight, cell.second);
      x += cellWidth(cell) + gap;
    }
  }
  // Only a successful write is counted and printed. A failure is silent here.
  if (sheet.save(g_out.filePath(name + ".png"))) {
    ++g_written;
    std::printf("%s\n", qPrintable(g_out.filePath(name + ".png")));
  }
}

// This converts a widget's grab to a QImage, the form saveRow's cells take.
QImage grabbed(QWidget* widget) {
  return widget->grab().toImage();
}

// This writes five rows: a border image's states, two image buttons (full and borrowed pictures),
// a stacked button's pages, and the scale and border labels.
void renderImageButtons(const SkinPictures& skin) {
  {
    QWidget host;
    host.resize(60, 60);
    // "/mic" resolves to young/mic.png under the SkinPictures settings. Four versions of that
    // picture were drawn.
    auto* mic = new XBorderImage("/mic", &host);
    mic->move(10, 10);
    host.show();
    QList<QPair<QString, QImage>> cells;
    cells << qMakePair(QString("normal"), grabbed(mic));
    events::hover(mic, true);
    cells << qMakePair(QString("hover"), grabbed(mic));
    // The press and release go through the test helpers at (2, 2), inside the 40 x 40 picture. The
    // release restores the rest state before hover is cleared.
    events::mouse(mic, QEvent::MouseButtonPress, Qt::LeftButton, QPoint(2, 2));
    cells << qMakePair(QString("press"), grabbed(mic));
    events::mouse(mic, QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(2, 2));
    events::hover(mic, false);
    // Disabled is grabbed last and never undone, because the host and its button go out of scope
    // right after.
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
    // The hover looks come from real pointer moves, which need an exposed window. If exposure
    // times out, a warning is printed and the row is still made.
    if (!QTest::qWaitForWindowExposed(&host)) std::fprintf(stderr, "renderwidgets: the window did not show; hover looks may be missing\n");
    QList<QPair<QString, QImage>> cells;
    // Each cell applies its state, grabs, then undoes the state, so every look starts from the
    // plain button.
    auto cell = [&](const char* caption, const std::function<void()>& set, const std::function<void()>& unset) {
      set();
      cells << qMakePair(QString(caption), grabbed(button));
      unset();
    };
    cell("normal", [] {}, [] {});
    cell("hover", [&] { hover(button, true); }, [&] { hover(button, false); });
    cell("pressed", [&] { button->setDown(true); }, [&] { button->setDown(false); });
    cell("disabled", [&] { button->setEnabled(false); }, [&] { button->setEnabled(true); });
    // The button is made checkable only here, after the four unchecked looks, so setChecked takes
    // effect for the last three cells.
    button->setCheckable(true);
    cell("checked", [&] { button->setChecked(true); }, [&] { button->setChecked(false); });
    cell("checked hover", [&] { button->setChecked(true); hover(button, true); },
         [&] { hover(button, false); button->setChecked(false); });
    cell("checked disabled", [&] { button->setChecked(true); button->setEnabled(false); },
         [&] { button->setEnabled(true); button->setChecked(false); });
    // The two passes write imagebutton_states.png and imagebutton_fallback.png respectively.
    saveRow(QString(base) == "/tab" ? "imagebutton_states" : "imagebutton_fallback", cells);
  }

  {
    XStackedButton stack;
    // Two images with an object name each, and an empty third list. The loop below shows each page
    // by index up to count().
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
    // Only the width is set meaningfully: 240. The caption names the width alone.
    scaled.resize(240, 10);
    scaled.show();
    // The same picture is shown twice: once with the flag true at its own size, and once with the
    // flag false in a 200 x 60 host.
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

// This writes a clickable text label's looks, a check image's looks with its tip window, and
// check-image groups in a row and a column.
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
    // A green hover colour on white text over the dark bar, compared in the second cell.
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
    // "/radio" resolves to the six radio pictures drawn by SkinPictures. The two tip pictures are
    // tip_off and tip_on.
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
    // The tip is a separate top-level window, so grabbing the host misses it. It is found by
    // object name and must be visible to be drawn.
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->objectName() != "checkImageTipPicture" || !w->isVisible()) continue;
      QPainter painter(&withTip);
      // A top-level window's pos() is in screen coordinates. Subtracting the host's global origin
      // gives the spot inside the host's picture.
      painter.drawPixmap(w->pos() - host.mapToGlobal(QPoint(0, 0)), w->grab());
    }
    cells << qMakePair(QString("hover with tip"), withTip);
    // The click checks the image while the pointer is still over it, hence the "checked, hovered"
    // caption.
    events::click(image);
    cells << qMakePair(QString("checked, hovered"), grabbed(image));
    events::hover(image, false);
    cells << qMakePair(QString("checked"), grabbed(image));
    image->setEnabled(false);
    cells << qMakePair(QString("checked disabled"), grabbed(image));
    // The image is unchecked, then enabled and disabled once more before the last cell, which is
    // the unchecked disabled look.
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
    // The group has no parent until the layout adds it, and from then the host owns it.
    auto* group = new XCheckImageGroup(orientation);
    group->setCheckImageList({"/radio", "/radio", "/radio", "/radio"});
    // Index 1 is current, so the second of the four radios shows checked.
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
    // The full text is much wider than 110 px, so the label shows an elided form and the full text
    // only in its tip.
    const QString full = QString::fromUtf8("张三丰老师的少儿编程启蒙课");
    name->setGeometry(80, 70, 110, 20);
    // This elides to 110 px, the label's own width as set above, using the label's font.
    name->setText(name->fontMetrics().elidedText(full, Qt::ElideRight, 110));
    name->setTipFontSize(widgetkit::smallRatioScale(14));
    name->setTipInfo(full, Qt::AlignTop);
    host.show();
    events::hover(name, true);
    QImage composed = grabbed(&host);
    {
      QPainter painter(&composed);
      // tipWindow is a separate window, placed into the host's picture by subtracting the host's
      // global origin from its position.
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
      // The height is three line spacings of the label's font, so at most three lines fit in 220
      // px.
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
    // The GIF is written into the temporary folder, so it is removed with the skin pictures.
    testpictures::writeFile(path, testpictures::solidGif(QSize(48, 48), {QColor(0x4c, 0xc7, 0x60), QColor(0xfa, 0xa2, 0x2b)},
                                                         {0, 1}, 20));
    XLoadGifLabel gif;
    gif.resize(64, 64);
    // The path is set before startMovie, so the movie starts with the file already given.
    gif.setGifPath(path);
    gif.startMovie();
    save(&gif, "loadgiflabel");
  }

  {
    // The server holds two routes: a PNG avatar and a 502 HTML page. baseUrl is read only after
    // start has run.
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
    // The PNG bytes are passed with their explicit size, so zero bytes inside the image data are
    // kept in the std::string.
    server.respond("GET", "/avatar.png", devservice::Response::text(std::string(bytes.constData(), size_t(bytes.size())), "image/png"));
    // This route answers with HTML and status 502, for the label's failure look.
    server.respond("GET", "/broken.png", devservice::Response::text("<html>502</html>", "text/html", 502));
    server.start(0);

    // The default picture is the microphone drawn by SkinPictures, shown while no URL is set.
    const QString defaultPicture = skin.filePath("young/mic.png");
    // Each label is created without a parent and owned by the unique_ptr it is returned into. An
    // empty path leaves the URL unset.
    auto label = [&](const QString& path) {
      auto* l = new XHttpPicLabel();
      l->setStyleSheet("QLabel{background:#ffffff;}");
      l->resize(120, 120);
      l->setTimeout(5000);
      l->setDefaultPic(defaultPicture);
      if (!path.isEmpty()) l->setPicUrl(QString::fromStdString(server.baseUrl()) + path);
      // qWaitFor polls while processing events, up to 10 s. That is longer than the 5 s timeout
      // set on the label, so a stuck request still ends first.
      if (!QTest::qWaitFor([l] { return !l->isLoading(); }, 10000))
        std::fprintf(stderr, "renderwidgets: the picture did not arrive\n");
      return l;
    };
    // The three labels are built one after another, each waiting for its own load before the next
    // request starts.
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
  // Delete-on-close is turned off, so closing a box never deletes it out from under the unique_ptr
  // that owns it.
  auto makeBox = [](bool styled) {
    auto* box = new XMessageBox();
    box->setAttribute(Qt::WA_DeleteOnClose, false);
    box->setText(QString::fromUtf8("确定要退出教室吗？"));
    // Only the styled boxes get the skin style, so messagebox_plain shows the look without it.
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
    // The OK button is found by its object name. Its :hover and :pressed rules in
    // kMessageBoxSkinStyle produce the next two pictures.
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
    // The same ownership pattern as makeBox: delete-on-close is off and a unique_ptr owns the box.
    auto* box = new XInputMessageBox();
    box->setAttribute(Qt::WA_DeleteOnClose, false);
    std::unique_ptr<XInputMessageBox> owner(box);
    box->setTitle(QString::fromUtf8("删除作品"));
    box->setAddText(QString::fromUtf8("删除后无法恢复"));
    box->setRightText(QString::fromUtf8("删除"));
    save(box, "inputmessagebox");
    // The first text typed is a partial form of the word given to setRightText, and the second is
    // the full word. The two saves show the box after each.
    box->findChild<QLineEdit*>()->setText(QString::fromUtf8("删"));
    save(box, "inputmessagebox_wrong");
    box->findChild<QLineEdit*>()->setText(QString::fromUtf8("删除"));
    save(box, "inputmessagebox_right");
  }
  // This restores the false value that SkinPictures set, for the renderers that follow.
  widgetkit::instance()->setCtrIsScale(false);
}

void renderToasts() {
  // The same toast is shown in two looks, written as toast.png and toast_big.png.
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
      // The toast is drawn at (0, 0) over the window's picture, so a translucent toast shows the
      // window through it.
      painter.drawPixmap(0, 0, toast->grab());
    }
    saveRow(big ? "toast_big" : "toast", {qMakePair(QString(big ? "big style" : "normal style"), composed)});
    toast->close();
  }

  {
    QList<QPair<QString, QImage>> cells;
    const char* names[] = {"bottom left", "bottom right", "bottom centre", "top left", "top right", "top centre"};
    // d runs over six directions. names lists the captions in the same order as the integer values
    // cast to ArrowDirection.
    for (int d = 0; d <= 5; ++d) {
      LumShellArrowToast toast;
      toast.setArrowDirection(LumShellArrowToast::ArrowDirection(d));
      toast.setMessage(QString::fromUtf8("点这里开始答题"));
      // Every toast aims at the same point, (400, 300). Only the arrow direction changes between
      // cells.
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
      // The tip moves from y = -56 (just above the top edge, as it is 56 high) to y = 30.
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
    // This is saved plainly on the backdrop, with a light style-sheet background.
    save(&banner, "topmessagetip");
  }
}

// A widget's picture with other windows drawn over it where they sit on the screen.
QImage composed(QWidget* base, const QList<QWidget*>& over, const QMargins& margin = QMargins()) {
  // Worked example: with the base at global (60, 40) and a 32/24 margin, the origin is (28, 16).
  // The base lands at (32, 24), and a window at global (100, 50) lands at (72, 34).
  QImage sheet(base->size().grownBy(margin), QImage::Format_ARGB32);
  sheet.fill(Qt::transparent);
  QPainter painter(&sheet);
  const QPoint origin = base->mapToGlobal(QPoint(0, 0)) - QPoint(margin.left(), margin.top());
  painter.drawPixmap(margin.left(), margin.top(), base->grab());
  for (QWidget* w : over) {
    // Null or hidden windows are skipped, so callers may pass a pointer that a search left as
    // nullptr.
    if (w && w->isVisible()) painter.drawPixmap(w->mapToGlobal(QPoint(0, 0)) - origin, w->grab());
  }
  return sheet;
}

// A window with something in it, for the veils and shades to cover.
std::unique_ptr<QWidget> classroomWindow(const QSize& size) {
  auto window = std::make_unique<QWidget>();
  window->setObjectName("classroom");
  window->setStyleSheet("QWidget#classroom { background: #e8f5ea; } QLabel { color: #292e33; font-size: 16px; }");
  window->setAttribute(Qt::WA_StyledBackground);
  // The window is placed at (60, 40), so covering windows can be placed by matching this geometry.
  window->setGeometry(QRect(QPoint(60, 40), size));
  auto* layout = new QVBoxLayout(window.get());
  auto* title = new QLabel(QString::fromUtf8("第 3 单元 · 认识动物"));
  auto* body = new QLabel(QString::fromUtf8("老师正在讲解课件，请认真听讲。"));
  layout->addWidget(title);
  layout->addWidget(body);
  layout->addStretch();
  // The window is shown and laid out before it is returned, so grabs and mapToGlobal use settled
  // positions.
  window->show();
  QApplication::processEvents();
  return window;
}

// The veils under the default settings, where the quit veil's names are the bundle's pictures.
void renderMasks() {
  {
    auto window = classroomWindow(QSize(520, 320));
    auto* veil = new XMaskQuitDialog();
    std::unique_ptr<XMaskQuitDialog> owner(veil);
    veil->setAttribute(Qt::WA_DeleteOnClose, false);
    veil->setAskText(QString::fromUtf8("确定要退出教室吗？"));
    // Both windows are top-level, so sharing the geometry makes the veil cover the window exactly.
    veil->setGeometry(window->geometry());
    veil->show();
    QApplication::processEvents();
    QList<QPair<QString, QImage>> cells;
    cells << qMakePair(QString("quit veil"), composed(window.get(), {veil}));
    // The confirm image is found by object name. Its hovered look is the second cell.
    auto* confirm = veil->findChild<XBorderImage*>("maskQuitConfirm");
    events::hover(confirm, true);
    cells << qMakePair(QString("confirm hovered"), composed(window.get(), {veil}));
    events::hover(confirm, false);
    saveRow("maskquitdialog", cells);
  }
  {
    XMaskWidget mask;
    // The window takes the mask's own size and the mask is moved onto it, so the veil covers all
    // of it.
    auto window = classroomWindow(mask.size());
    mask.move(window->pos());
    mask.show();
    QList<QPair<QString, QImage>> cells;
    // Both cells are halved, keeping the aspect ratio, so the two full-size pictures fit side by
    // side on one row.
    const QSize half = mask.size() / 2;
    cells << qMakePair(QString("dark veil (half size)"), composed(window.get(), {&mask}).scaled(half, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    // The second cell is a white veil at alpha 170 of 255.
    mask.setMaskColor(QColor(255, 255, 255, 170));
    cells << qMakePair(QString("white at alpha 170"), composed(window.get(), {&mask}).scaled(half, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    saveRow("maskwidget", cells);
  }
}

void renderSystemTip() {
  XSystemTipDialog tip;
  tip.setTipContent(QString::fromUtf8("当前网络不稳定，可能影响上课体验。请检查网络连接后重新进入教室。"));
  // "/tip_ok" resolves to the three tip_ok pictures. The background and warning icon come from the
  // ":/images" names drawn by SkinPictures.
  tip.setOkImage("/tip_ok");
  tip.show();
  QApplication::processEvents();
  QList<QPair<QString, QImage>> cells;
  cells << qMakePair(QString("system tip"), grabbed(&tip));
  auto* ok = tip.findChild<XBorderImage*>("systemTipOk");
  events::hover(ok, true);
  cells << qMakePair(QString("OK hovered"), grabbed(&tip));
  events::hover(ok, false);
  // The shake animation is found by object name after startMutexEffect and frozen at 50 ms. It is
  // then stopped before the last cell.
  tip.startMutexEffect();
  auto* shake = tip.findChild<QPropertyAnimation*>("shakeAnimation");
  shake->pause();
  shake->setCurrentTime(50);
  cells << qMakePair(QString("shaking, at 50 ms"), grabbed(&tip));
  shake->stop();
  // A non-client activation message with wParam 0 is dispatched without a window. The last cell
  // shows the tip afterwards.
  platform::NativeMessage inactive;
  inactive.message = platform::WM_NCACTIVATE;
  inactive.wParam = 0;
  platform::dispatchNativeMessage(inactive);
  cells << qMakePair(QString("a window inactive"), grabbed(&tip));
  saveRow("systemtip", cells);
}

void renderModalDialog() {
  LumModalDlg dialog;
  dialog.setObjectName("modal");
  dialog.setStyleSheet("QDialog#modal { background: #ffffff; border: 2px solid #4cc760; } QLabel { color: #292e33; }");
  auto* layout = new QVBoxLayout(&dialog);
  auto* label = new QLabel(QString::fromUtf8("请先完成当前练习"));
  label->setAlignment(Qt::AlignCenter);
  layout->addWidget(label);
  // rest is the dialog's resting geometry. It is also the reference each pulse frame is placed
  // against.
  const QRect rest(200, 150, 260, 120);
  dialog.setModal(true);
  dialog.setGeometry(rest);
  dialog.show();
  QApplication::processEvents();
  // A click beside the dialog: the pointer away from it and the activation message.
  QCursor::setPos(10, 10);
  platform::NativeMessage message;
  message.message = platform::WM_NCACTIVATE;
  // The activation message goes to the dialog's own window handle.
  platform::dispatchNativeMessage(message, dialog.windowHandle());
  auto* pulse = dialog.findChild<QPropertyAnimation*>("pulseAnimation");
  // If no pulse animation was created, a message is printed and the function returns without
  // writing a row.
  if (!pulse) {
    std::fprintf(stderr, "renderwidgets: the dialog did not pulse\n");
    return;
  }
  pulse->pause();
  QList<QPair<QString, QImage>> cells;
  // The pulse is paused and the frame is set by hand at 0, 40, 80 and 100 ms. This makes the four
  // cells repeatable.
  for (int ms : {0, 40, 80, 100}) {
    pulse->setCurrentTime(ms);
    QImage sheet(rest.size() + QSize(40, 40), QImage::Format_ARGB32);
    sheet.fill(QColor(0xd8, 0xdc, 0xe2));
    QPainter painter(&sheet);
    // Each frame is placed at the dialog's offset from rest plus a 20 px border. A dialog moved to
    // (204, 150) is drawn at (24, 20) on the 300 x 160 sheet.
    painter.drawPixmap(dialog.geometry().topLeft() - rest.topLeft() + QPoint(20, 20), dialog.grab());
    painter.end();
    cells << qMakePair(QStringLiteral("pulse at %1 ms").arg(ms), sheet);
  }
  pulse->stop();
  saveRow("modaldialog_pulse", cells);
}

void renderCornerMarks(const SkinPictures& skin) {
  const QStringList badges = {skin.filePath("badge_1.png"), skin.filePath("badge_2.png"), skin.filePath("badge_3.png")};
  {
    QList<QPair<QString, QImage>> cells;
    // Three counts are fed to the three badge pictures. Each mark is scaled to three times its
    // size for the row.
    for (int count : {3, 12, 250}) {
      XCornerMark mark;
      mark.setImageList(badges);
      mark.numberChanged(count);
      cells << qMakePair(QStringLiteral("count %1").arg(count), grabbed(&mark).scaled(mark.size() * 3));
    }
    XCornerMark rolling;
    rolling.setImageList(badges);
    rolling.numberChanged(3);
    // Changing the count from 3 to 7 starts the roll animation, which is frozen at 250 ms for the
    // fifth cell.
    rolling.numberChanged(7);
    auto* roll = rolling.findChild<QPropertyAnimation*>("rollAnimation");
    roll->pause();
    roll->setCurrentTime(250);
    cells << qMakePair(QString("3 rolling to 7, at 250 ms"), grabbed(&rolling).scaled(rolling.size() * 3));
    roll->stop();
    saveRow("cornermark_counts", cells);
  }
  {
    QList<QPair<QString, QImage>> cells;
    const struct {
      Qt::Alignment side;
      int count;
      const char* caption;
    } sides[] = {{Qt::AlignTop | Qt::AlignRight, 5, "top right, 5"},
                 {Qt::AlignTop | Qt::AlignLeft, 12, "top left, 12"},
                 {Qt::AlignBottom | Qt::AlignRight, 120, "bottom right, 99+"},
                 {Qt::AlignBottom | Qt::AlignLeft, 0, "bottom left, 0"}};
    for (const auto& s : sides) {
      // The card is placed at (300, 200) so the corner mark and tip positions come out in plain
      // screen coordinates.
      XTaskCard card(skin.filePath("taskcard.png"));
      card.move(300, 200);
      auto* mark = new XCornerMark();
      // The mark is owned by this unique_ptr, not by the card. Declared after the card, it is
      // destroyed before the card at the end of each pass.
      std::unique_ptr<XCornerMark> owner(mark);
      mark->setImageList(badges);
      card.setCornerMask(mark, s.side);
      // The number is delivered by emitting the card's own signal, as the card's users would.
      emit card.sigChangeNumber(s.count);
      QApplication::processEvents();
      // A margin of 32 x 24 around the card leaves room for a badge hanging over its corner.
      cells << qMakePair(QString(s.caption), composed(&card, {mark}, QMargins(32, 24, 32, 24)));
    }
    {
      XTaskCard card(skin.filePath("taskcard.png"));
      // A dynamic property names the hover tip picture, which resolves to the taskcard_tip picture
      // drawn by SkinPictures.
      card.setProperty("toolTipImg", "/taskcard_tip");
      card.move(300, 200);
      auto* mark = new XCornerMark();
      std::unique_ptr<XCornerMark> owner(mark);
      mark->setImageList(badges);
      card.setCornerMask(mark, Qt::AlignTop | Qt::AlignRight);
      emit card.sigChangeNumber(3);
      events::hover(&card, true);
      QWidget* tip = nullptr;
      // The tip window is found among the top-level windows. If none is visible, tip stays nullptr
      // and composed skips it.
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "taskCardTip" && w->isVisible()) tip = w;
      // The bottom margin grows to 56 for this cell, since the tip appears below the card.
      cells << qMakePair(QString("hovered: the tip below"), composed(&card, {mark, tip}, QMargins(32, 24, 32, 56)));
      events::hover(&card, false);
    }
    saveRow("taskcard", cells);
  }
}

void renderRoundProgress() {
  QList<QPair<QString, QImage>> cells;
  const struct {
    QRoundProgressBar::BarStyle style;
    double value;
    bool colours;
    const char* caption;
  } bars[] = {{QRoundProgressBar::BarRing, 57, true, "ring, 57 of 100"},
              {QRoundProgressBar::BarRing, 90, false, "ring, 90"},
              {QRoundProgressBar::BarPie, 25, true, "pie, 25"},
              {QRoundProgressBar::BarArc, 30, false, "arc, 30"},
              {QRoundProgressBar::BarArc, 0, false, "arc at the minimum"},
              {QRoundProgressBar::BarArc, 100, false, "arc at the maximum"}};
  for (const auto& b : bars) {
    // Each bar is grabbed without being shown, at 166 x 166.
    QRoundProgressBar bar;
    bar.resize(166, 166);
    bar.setBarStyle(b.style);
    // Only bars marked "colours" get a two-stop data gradient from green to orange.
    if (b.colours) bar.setDataColors({{0.0, QColor(0x4c, 0xc7, 0x60)}, {1.0, QColor(0xfa, 0xa2, 0x2b)}});
    // Arc bars get 12 px outline and data pens. The other styles keep their default widths.
    if (b.style == QRoundProgressBar::BarArc) {
      bar.setOutlinePenWidth(12);
      bar.setDataPenWidth(12);
    }
    bar.setValue(b.value);
    cells << qMakePair(QString(b.caption), grabbed(&bar));
  }
  saveRow("roundprogressbar", cells);
}

// Frame files go below the application folder's "resources", where the animation reads them.
void renderFrameAnimations() {
  // The frames are written into the folder the animation reads, and they remain only as long as
  // this object does.
  testpictures::ResourceFolder folder;
  const int last = 7;
  for (int i = 0; i <= last; ++i) {
    QImage frame(120, 90, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::transparent);
    QPainter p(&frame);
    p.setRenderHint(QPainter::Antialiasing);
    // t runs from 0 to 1 across the eight frames, so frame 0 is at the start of the hop and frame
    // 7 at the end.
    const double t = double(i) / last;
    // The hop height is 240 * t * (1 - t). It is 0 at frames 0 and 7 and about 58.8 px at frames 3
    // and 4, where t is 3/7 or 4/7.
    const double height = 60 * 4 * t * (1 - t);  // a hop
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 40));
    p.drawEllipse(QRectF(10 + 80 * t, 76, 24, 6));
    p.setBrush(QColor(0xfa, 0xa2, 0x2b));
    p.drawEllipse(QRectF(10 + 80 * t, 52 - height, 24, 24));
    p.setPen(QColor(0x29, 0x2e, 0x33));
    // The frame number is printed zero-padded to three digits, for example "003", matching the
    // number in the file name.
    p.drawText(QRectF(0, 0, 118, 14), Qt::AlignRight, QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0')));
    p.end();
    // The files are hop/hop_000.png through hop/hop_007.png.
    const QString file = folder.filePath(QStringLiteral("hop/hop_%1.png").arg(i, 3, 10, QLatin1Char('0')));
    QDir().mkpath(QFileInfo(file).absolutePath());
    if (!frame.save(file)) std::fprintf(stderr, "renderwidgets: cannot write %s\n", qPrintable(file));
  }
  {
    xSequenceFrame frames;
    frames.setAttribute(Qt::WA_DeleteOnClose, false);
    // The path prefix is given up to "hop_", leaving the numbered part of the name to the
    // animation.
    frames.setImagePath(folder.prefix() + "hop/hop_");
    frames.setMaxImageCount(last);
    frames.setTime(60000);  // ticked here, not by the clock
    frames.setSize(120, 90);
    frames.start();
    // The animation's timer is found by object name, so the frames can be stepped by hand.
    auto* timer = frames.findChild<QTimer*>("frameTimer");
    QList<QPair<QString, QImage>> cells;
    for (int i = 0; i <= last; ++i) {
      // The caption records the frame index before the step, so each cell names the frame it
      // shows.
      cells << qMakePair(QStringLiteral("frame %1").arg(frames.frameIndex()), grabbed(&frames));
      // This emits the timer's timeout signal through the meta-object, one step per call. The long
      // interval set above keeps the real timer from firing in between.
      QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
    }
    frames.onStop();
    saveRow("sequenceframe", cells);
  }
  {
    auto window = classroomWindow(QSize(420, 260));
    auto* frames = new xSequenceFrame(window.get());
    frames->setImagePath(folder.prefix() + "hop/hop_");
    frames->setMaxImageCount(last);
    frames->setTime(60000);
    frames->setSize(120, 90);
    // The shade is given the classroom window's geometry, so it should cover that window.
    frames->setShadowWindow(window->geometry());
    frames->start();
    // Two steps from the start, matching the "frame 2" caption below.
    QMetaObject::invokeMethod(frames->findChild<QTimer*>("frameTimer"), "timeout", Qt::DirectConnection);
    QMetaObject::invokeMethod(frames->findChild<QTimer*>("frameTimer"), "timeout", Qt::DirectConnection);
    QApplication::processEvents();
    saveRow("sequenceframe_shade", {qMakePair(QString("frame 2 over the shade"), composed(window.get(), {frames->shadeWindow()}))});
    frames->onStop();  // the shade closes and takes the animation along
    // Deferred deletions queued by onStop run now, while the window they relate to still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

void renderSpinner() {
  XPicAnimWidget spinner;
  // "/ic_jz" resolves to the spinner ring drawn by SkinPictures.
  spinner.setInfo("/ic_jz", 80);
  spinner.showAnim();
  auto* timer = spinner.findChild<QTimer*>("rotationTimer");
  QList<QPair<QString, QImage>> cells;
  // There are five cells. Each is captioned with the angle before its step, then the rotation
  // timer is stepped once.
  for (int step = 0; step <= 4; ++step) {
    cells << qMakePair(QStringLiteral("%1 degrees").arg(spinner.angle()), grabbed(&spinner));
    QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
  }
  spinner.hideAnim();
  saveRow("picanimwidget", cells);
}

// The bundle's pictures, four times their size, on one sheet.
void renderPictures() {
  QList<QImage> images;
  QStringList names;
  // The iterator lists the entries directly under ":/images", giving full paths such as
  // ":/images/<name>".
  QDirIterator it(":/images");
  while (it.hasNext()) {
    names << it.next();
  }
  // The names are sorted so the sheet's order stays the same from run to run.
  names.sort();
  const int scale = 4, cell = 90, columns = 6;
  // The row count is rounded up. For example, 13 pictures give (13 + 5) / 6 = 3 rows, a 540 x 270
  // sheet.
  QImage sheet(columns * cell, ((names.size() + columns - 1) / columns) * cell, QImage::Format_ARGB32);
  sheet.fill(QColor(0xd8, 0xdc, 0xe2));
  QPainter painter(&sheet);
  for (int i = 0; i < names.size(); ++i) {
    QImage picture(names[i]);
    // Pictures over 100 px are shrunk smoothly to fit 80 px. Smaller ones are enlarged four times
    // with fast scaling, which keeps their pixels sharp.
    QImage shown = picture.width() > 100 || picture.height() > 100
                       ? picture.scaled(cell - 10, cell - 10, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                       : picture.scaled(picture.size() * scale, Qt::KeepAspectRatio, Qt::FastTransformation);
    // An enlarged picture wider than 80 px is narrowed again. A 30 px icon becomes 120 px, then 80
    // px.
    if (shown.width() > cell - 10) shown = shown.scaledToWidth(cell - 10, Qt::SmoothTransformation);
    // Each picture is centred in its 90 px cell. Index i sits in column i % 6 and row i / 6.
    const QPoint at((i % columns) * cell + (cell - shown.width()) / 2, (i / columns) * cell + (cell - shown.height()) / 2);
    painter.drawImage(at, shown);
  }
  painter.end();
  sheet.save(g_out.filePath("pictures.png"));
  ++g_written;
}

}  // namespace

int main(int argc, char** argv) {
  // Exactly one argument is accepted, the output folder. Anything else prints usage and exits with
  // 2.
  if (argc != 2) {
    std::fprintf(stderr, "usage: renderwidgets <output folder>\n");
    return 2;
  }
  // The platform is chosen when QApplication is built, so the variable must be set before that. A
  // value already present is left as it is.
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  g_out = QDir(QString::fromLocal8Bit(argv[1]));
  // mkpath(".") creates the folder and any missing parents. Failure ends the run with exit code 1
  // before any rendering.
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
    // The skin pictures and settings live for exactly this block. The renderers after it run under
    // the default settings that the destructor restores.
    SkinPictures skin;
    renderImageButtons(skin);
    renderClickableLabels();
    renderLabels(skin);
    renderMessageBoxes();
    renderSystemTip();
    renderCornerMarks(skin);
    renderSpinner();
    renderFrameAnimations();
  }
  renderModalDialog();
  renderRoundProgress();
  renderMasks();
  // The toasts name the bundle's own pictures, which resolve under the default settings.
  renderToasts();
  renderPictures();
  // This prints the number of pictures counted as written.
  std::printf("%d pictures written\n", g_written);
  return 0;
}
