// The render of the dialogs, buttons, base widgets, shadows and layouts.

#include "renderwidgets.h"

#include "widgetkit/lumshellmessagetipdlg.h"
#include "widgetkit/xdialogbases.h"
#include "widgetkit/xflowlayout.h"
#include "widgetkit/xhoverscrollbar.h"
#include "widgetkit/xpushbutton.h"
#include "widgetkit/xshadows.h"

#include <QApplication>
#include <QBoxLayout>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace renderwidgets {

void renderShellDialogs() {
  LumShellTipDlg tip;
  tip.setTitleName(QString::fromUtf8("课件下载"));
  auto* content = new QLabel(QString::fromUtf8("课件正在下载，请稍候……"));
  content->setAlignment(Qt::AlignCenter);
  tip.setContentWidget(content);
  save(&tip, "shelltipdialog");
  auto* close = find<QPushButton>(&tip, "closeBtn");
  // The lambda puts the close button into its hover state for this capture; the call after it
  // clears that state, so the pressed capture that follows does not also show hover.
  save(&tip, "shelltipdialog_close_hover", [&] { hover(close, true); });
  hover(close, false);
  save(&tip, "shelltipdialog_close_pressed", [&] { pressed(close, true); });
  pressed(close, false);

  // The three message dialogs below differ only in their title texts, message and button flags.
  // Each is saved once in its default state, and only this first one also gets per-button state
  // captures.
  LumShellMessageTipDlg message;
  message.SetTitleText(QString::fromUtf8("提示"));
  message.setMessage(QString::fromUtf8("确定要退出教室吗？"));
  // The flags are OR-ed together, so this variant shows close, OK and cancel buttons at once.
  message.setButton(LumShellMessageTipDlg::CloseButton | LumShellMessageTipDlg::OkButton | LumShellMessageTipDlg::CancelButton);
  message.setButtonText(LumShellMessageTipDlg::OkButton, QString::fromUtf8("确定"));
  message.setButtonText(LumShellMessageTipDlg::CancelButton, QString::fromUtf8("取消"));
  save(&message, "messagedialog");
  // The names "okButton" and "cancelButton" must match the dialog's child object names. The
  // pointers from find are used without a null check.
  auto* ok = find<QPushButton>(&message, "okButton");
  auto* cancel = find<QPushButton>(&message, "cancelButton");
  save(&message, "messagedialog_ok_hover", [&] { hover(ok, true); });
  hover(ok, false);
  save(&message, "messagedialog_cancel_hover", [&] { hover(cancel, true); });
  hover(cancel, false);
  save(&message, "messagedialog_ok_pressed", [&] { pressed(ok, true); });
  pressed(ok, false);

  // This variant adds a mid title and a message with a rich-text link, and offers only close and
  // OK.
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

// Builds a white panel holding one XPushButton per CSS_Type kind and writes four sheets, one per
// interaction state.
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
    // The CSS_Type property picks the style for each kind. Only the two "msg_dlg" kinds get a
    // fixed 90x30 size, and the rest take their size from the layout.
    button->setProperty("CSS_Type", k.css);
    if (QByteArray(k.css).startsWith("msg_dlg")) button->setFixedSize(90, 30);
    layout->addWidget(button);
    buttons << button;
  }
  panel.show();
  // Showing the panel and processing events lets the layout assign button geometries before
  // geometry() is read below.
  QApplication::processEvents();
  // One sheet per state: each button grabbed in that state where it sits on the panel.
  const char* states[] = {"normal", "hover", "pressed", "disabled"};
  // Each sheet starts from a grab of the panel with every button in its normal state. For s = 2,
  // each button in turn is pressed, grabbed, painted at its own top-left, then released. Only one
  // button is in the state at a time, yet the finished sheet shows all five pressed.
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
    // Incremented once per sheet, so this function adds four to the count.
    ++g_written;
  }
}

// Captures a 200x80 XBaseStyleWidget whose stylesheet gives a white background, a 1px green border
// and a 10px radius, with a label placed at (70, 30).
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
  // The shade is created without a parent and shown over the full 480x300 rect with the content
  // label and an empty QSize.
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
  // Closed after the capture so it does not stay on screen for later captures.
  shade->close();

  QWidget holder;
  // The holder is translucent and the card is transparent, so the capture holds little besides the
  // shadow bound to the card.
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
  // The label is positioned only after the shadow is bound and the parent is shown. The capture
  // uses this final 200x100 placement at (60, 50).
  boxed->setGeometry(60, 50, 200, 100);
  save(&parent, "outershadow");

  QWidget host;
  host.resize(200, 60);
  auto* button = new XPushButton(&host);
  button->setText(QString::fromUtf8("举手"));
  button->setGeometry(60, 15, 80, 30);
  button->setTipInfo(QString::fromUtf8("点击举手发言"), Qt::AlignBottom);
  host.show();
  // The tooltip is found as a descendant of host and is used without a null check.
  auto* tip = host.findChild<XToolTip*>();
  // adjustSize fits the tooltip to its text before it is saved on its own.
  tip->adjustSize();
  save(tip, "tooltip");
  tip->hide();
}

void renderLayouts() {
  QListWidget list;
  list.resize(220, 160);
  // Forty items in a 160-pixel-high list overflow vertically, so the scroll bar has a range to
  // show.
  for (int i = 1; i <= 40; ++i) list.addItem(QString::fromUtf8("第 %1 课").arg(i));
  auto* bar = new XHoverScrollBar(Qt::Vertical, &list);
  bar->bind(&list);
  list.show();
  // The list was sized before the bar was bound, so a resize event with equal old and new sizes is
  // delivered by hand after binding.
  QResizeEvent resize(list.size(), list.size());
  QApplication::sendEvent(&list, &resize);
  save(&list, "hoverscrollbar");
  // A synthetic Enter event stands in for the pointer entering the list, giving the second
  // capture.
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
  // The host height comes from heightForWidth(260), so it is tall enough for the tags as they wrap
  // at that width.
  flowHost.resize(260, flow->heightForWidth(260));
  save(&flowHost, "flowlayout");
}

}  // namespace renderwidgets
