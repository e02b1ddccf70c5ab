// The render of the short-lived windows: message boxes, toasts, veils, the system tip and the modal dialog.

#include "renderwidgets.h"

#include "events.h"
#include "platform/nativemessage.h"
#include "widgetkit/lummodaldlg.h"
#include "widgetkit/widgetkit.h"
#include "widgetkit/ximagebuttons.h"
#include "widgetkit/xmaskwidgets.h"
#include "widgetkit/xmessageboxes.h"
#include "widgetkit/xtoasts.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCursor>
#include <QLineEdit>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QParallelAnimationGroup>
#include <QVBoxLayout>

#include <cstdio>
#include <memory>

namespace renderwidgets {

namespace {

// A style file of the kind a skin folder may carry for the message box.
const char kMessageBoxSkinStyle[] =
    "QWidget[CSS_Type=\"MessageBox_subWidget_CSSTYPE\"]{background:#ffffff;border-radius:12px;}"
    "QPushButton[CSS_Type=\"MessageBox_okButton_CSSTYPE\"]{background:#4cc760;color:#ffffff;border-radius:8px;"
    "font-size:13px;}"
    "QPushButton[CSS_Type=\"MessageBox_okButton_CSSTYPE\"]:hover{background:#6fd381;}"
    "QPushButton[CSS_Type=\"MessageBox_okButton_CSSTYPE\"]:pressed{background:#3aa64d;}"
    "QPushButton[CSS_Type=\"MessageBox_cancleButton_CSSTYPE\"]{background:#ffffff;color:#4cc760;"
    "border:1px solid #4cc760;border-radius:8px;font-size:13px;}";

}  // namespace

// Writes the message-box sheets: plain; skinned at rest, with OK hovered and with OK pressed; OK
// only; with an error line; and the input box with three texts. Scaling is switched on at the
// start and off again at the end, so every box here is drawn scaled.
void renderMessageBoxes() {
  // Sized as in the programs: design sizes and pictures scaled to the screen.
  widgetkit::instance()->setCtrIsScale(true);
  // Each box has WA_DeleteOnClose turned off and goes straight into a unique_ptr, so closing it
  // cannot delete it and the unique_ptr alone frees it when its block ends.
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
    // The hover and press states are set inside save's state callback, after the box is shown, so
    // they survive the pointer state that showing settles. Each is undone afterwards so the next
    // sheet starts from the button at rest.
    auto* ok = box->findChild<QPushButton*>("MessageBox_okButton_IDNAME");
    save(box.get(), "messagebox_ok_hover", [&] { hover(ok, true); });
    hover(ok, false);
    save(box.get(), "messagebox_ok_pressed", [&] { pressed(ok, true); });
    pressed(ok, false);
  }
  {
    auto box = makeBox(true);
    // One box per block, so a setting made for one sheet never leaks into another.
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
    // The three sheets differ only in the line edit's text: empty, a part of the word, and the
    // same string that setRightText was given. findChild takes the first QLineEdit under the box.
    save(box, "inputmessagebox");
    box->findChild<QLineEdit*>()->setText(QString::fromUtf8("删"));
    save(box, "inputmessagebox_wrong");
    box->findChild<QLineEdit*>()->setText(QString::fromUtf8("删除"));
    save(box, "inputmessagebox_right");
  }
  widgetkit::instance()->setCtrIsScale(false);
}

// The toast is a child of the stack window, so it is destroyed with the window at the end of each
// pass. Only the window is shown for save-like grabbing; the toast's own grab is painted over it.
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
      // Drawn at (0, 0) of the window's picture, whatever the toast's position inside the window,
      // so the sheet shows the toast's full face.
      painter.drawPixmap(0, 0, toast->grab());
    }
    saveRow(big ? "toast_big" : "toast", {qMakePair(QString(big ? "big style" : "normal style"), composed)});
    toast->close();
  }

  {
    QList<QPair<QString, QImage>> cells;
    const char* names[] = {"bottom left", "bottom right", "bottom centre", "top left", "top right", "top centre"};
    // d runs 0 to 5, cast to the arrow direction and matched by index to names. Each toast is a
    // stack object destroyed at the end of its pass.
    for (int d = 0; d <= 5; ++d) {
      LumShellArrowToast toast;
      toast.setArrowDirection(LumShellArrowToast::ArrowDirection(d));
      toast.setMessage(QString::fromUtf8("点这里开始答题"));
      // The same point for all six, so only the direction changes from cell to cell.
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
      // The start rectangle sits above the screen's top edge (y from -56 to 0) and the end one at
      // y 30, so the opening slides the tip down by 86 px.
      tip->setStartEndGeometry(QRect(40, -56, 376, 56), QRect(40, 30, 376, 56));
      tip->show();
      // At rest: the end of the opening.
      auto* opening = tip->findChild<QParallelAnimationGroup*>("openingGroup");
      // Pausing and jumping to the group's duration shows the end of the opening at once, without
      // waiting for the timers.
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

// The veils under the default settings, where the quit veil's names are the bundle's pictures.
void renderMasks() {
  {
    // classroomWindow places the window at (60, 40). Giving the veil the same geometry makes
    // composed draw it at offset (0, 0), covering the window exactly.
    auto window = classroomWindow(QSize(520, 320));
    auto* veil = new XMaskQuitDialog();
    std::unique_ptr<XMaskQuitDialog> owner(veil);
    veil->setAttribute(Qt::WA_DeleteOnClose, false);
    veil->setAskText(QString::fromUtf8("确定要退出教室吗？"));
    veil->setGeometry(window->geometry());
    veil->show();
    QApplication::processEvents();
    QList<QPair<QString, QImage>> cells;
    cells << qMakePair(QString("quit veil"), composed(window.get(), {veil}));
    auto* confirm = veil->findChild<XBorderImage*>("maskQuitConfirm");
    events::hover(confirm, true);
    cells << qMakePair(QString("confirm hovered"), composed(window.get(), {veil}));
    events::hover(confirm, false);
    saveRow("maskquitdialog", cells);
  }
  {
    // The window takes the mask's size, and the mask is moved onto it, so composed lays the veil
    // over the window with no offset.
    XMaskWidget mask;
    auto window = classroomWindow(mask.size());
    mask.move(window->pos());
    mask.show();
    QList<QPair<QString, QImage>> cells;
    const QSize half = mask.size() / 2;
    // Halved with the aspect ratio kept. For example, a 600×400 mask gives a 300×200 cell.
    cells << qMakePair(QString("dark veil (half size)"), composed(window.get(), {&mask}).scaled(half, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    // Same composition again after the veil's colour is set to white at alpha 170 of 255.
    mask.setMaskColor(QColor(255, 255, 255, 170));
    cells << qMakePair(QString("white at alpha 170"), composed(window.get(), {&mask}).scaled(half, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    saveRow("maskwidget", cells);
  }
}

// Four cells: at rest, OK hovered, the shake frozen partway, and after a WM_NCACTIVATE with wParam
// 0 is dispatched.
void renderSystemTip() {
  XSystemTipDialog tip;
  tip.setTipContent(QString::fromUtf8("当前网络不稳定，可能影响上课体验。请检查网络连接后重新进入教室。"));
  tip.setOkImage("/tip_ok");
  tip.show();
  QApplication::processEvents();
  QList<QPair<QString, QImage>> cells;
  cells << qMakePair(QString("system tip"), grabbed(&tip));
  auto* ok = tip.findChild<XBorderImage*>("systemTipOk");
  events::hover(ok, true);
  cells << qMakePair(QString("OK hovered"), grabbed(&tip));
  events::hover(ok, false);
  tip.startMutexEffect();
  auto* shake = tip.findChild<QPropertyAnimation*>("shakeAnimation");
  shake->pause();
  // Paused before the time is set, so the grab shows the fixed frame at 50 ms rather than wherever
  // the timer reached. It is stopped once the frame is taken.
  shake->setCurrentTime(50);
  cells << qMakePair(QString("shaking, at 50 ms"), grabbed(&tip));
  shake->stop();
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
  // Each frame's sheet is rest's size plus 20 px on every side (260×120 becomes 300×160). The
  // dialog is drawn at its current offset from rest plus (20, 20), so any move during the pulse
  // shows as a shift from that margin.
  const QRect rest(200, 150, 260, 120);
  dialog.setModal(true);
  dialog.setGeometry(rest);
  dialog.show();
  QApplication::processEvents();
  // A click beside the dialog: the pointer away from it and the activation message.
  QCursor::setPos(10, 10);
  platform::NativeMessage message;
  message.message = platform::WM_NCACTIVATE;
  platform::dispatchNativeMessage(message, dialog.windowHandle());
  auto* pulse = dialog.findChild<QPropertyAnimation*>("pulseAnimation");
  // Without the animation there is nothing to freeze, so no sheet is written and only the message
  // on stderr remains.
  if (!pulse) {
    std::fprintf(stderr, "renderwidgets: the dialog did not pulse\n");
    return;
  }
  pulse->pause();
  QList<QPair<QString, QImage>> cells;
  for (int ms : {0, 40, 80, 100}) {
    pulse->setCurrentTime(ms);
    QImage sheet(rest.size() + QSize(40, 40), QImage::Format_ARGB32);
    sheet.fill(QColor(0xd8, 0xdc, 0xe2));
    QPainter painter(&sheet);
    painter.drawPixmap(dialog.geometry().topLeft() - rest.topLeft() + QPoint(20, 20), dialog.grab());
    // Ended before the image is copied into the cell, so the copy holds the finished frame.
    painter.end();
    cells << qMakePair(QStringLiteral("pulse at %1 ms").arg(ms), sheet);
  }
  pulse->stop();
  saveRow("modaldialog_pulse", cells);
}

}  // namespace renderwidgets
