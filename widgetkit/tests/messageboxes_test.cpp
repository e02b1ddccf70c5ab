/*
 * Tests the message boxes of widgetkit by checking the widgets they build rather than their names.
 * XMessageBox is checked for its fixed frameless layout, the signals from its buttons, the box
 * types that hide Cancel, its error and login looks, the style file read from the skin folder, and
 * its placement over a parent or a shade. XInputMessageBox is checked for enabling OK only when
 * the typed text matches exactly. Boxes made on the stack switch off WA_DeleteOnClose so that Qt
 * never deletes them. Heap boxes are watched through QPointer and made to delete through settle().
 */
#include "pixels.h"
#include "sheetpictures.h"
#include "widgetkit/widgetkit.h"
#include "widgetkit/ximagebuttons.h"
#include "widgetkit/xmessageboxes.h"
#include "widgetkit/xshadows.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Expected sizes go through the same ratio scaling as the widgets, so the checks hold at any
// screen density.
QSize R(int w, int h) {
  return widgetkit::ratioScale(w, h);
}
int s(int v) {
  return widgetkit::smallRatioScale(v);
}

// The OK button is found by its object name and may be null if no child has that name.
XImageButton* okButton(QWidget* box) {
  return box->findChild<XImageButton*>("MessageBox_okButton_IDNAME");
}

// Cancel is matched by its CSS_Type property, not by name. The first match is returned, or nullptr
// if none matches.
XImageButton* cancelButton(QWidget* box) {
  for (XImageButton* b : box->findChildren<XImageButton*>())
    if (b->property("CSS_Type").toString() == "MessageBox_cancleButton_CSSTYPE") return b;
  return nullptr;
}

QLabel* messageLabel(QWidget* box) {
  return box->findChild<QLabel*>("MessageBox_text");
}

// Deletes what closing left for later.
void settle() {
  // Closing a box with WA_DeleteOnClose queues a deferred delete. Posting DeferredDelete events
  // runs it now, so QPointer guards read null right after.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QApplication::processEvents();
}

TEST(MessageBox, BuiltAsItsOwnersExpect) {
  QPointer<XMessageBox> box = new XMessageBox();
  EXPECT_EQ(box->objectName(), "XMessageBox_IDNAME");
  EXPECT_TRUE(box->testAttribute(Qt::WA_DeleteOnClose));
  EXPECT_TRUE(box->testAttribute(Qt::WA_TranslucentBackground));
  // Masking keeps only the window type, so hint bits such as FramelessWindowHint do not spoil the
  // equality.
  EXPECT_EQ(box->windowFlags() & Qt::WindowType_Mask, Qt::Tool);
  EXPECT_TRUE(box->windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
  // Equal maximum and minimum sizes mean the box has a fixed size.
  EXPECT_EQ(box->maximumSize(), R(380, 244));
  EXPECT_EQ(box->minimumSize(), R(380, 244));

  QLabel* text = messageLabel(box);
  ASSERT_NE(text, nullptr);
  // The white panel is reached through the label's parent because the test looks it up by no name
  // of its own.
  QWidget* panel = text->parentWidget();
  EXPECT_EQ(panel->property("CSS_Type").toString(), "MessageBox_subWidget_CSSTYPE");
  EXPECT_EQ(panel->maximumSize(), R(360, 224));
  EXPECT_EQ(box->layout()->contentsMargins(), QMargins(10, 10, 10, 10));
  EXPECT_EQ(text->minimumWidth(), s(280));
  EXPECT_EQ(text->styleSheet(), QStringLiteral("font-size:%1px;color:rgb(51,51,51);").arg(s(18)));
  EXPECT_EQ(text->alignment(), Qt::AlignHCenter | Qt::AlignVCenter);
  EXPECT_TRUE(text->wordWrap());

  XImageButton* ok = okButton(box);
  XImageButton* cancel = cancelButton(box);
  ASSERT_NE(ok, nullptr);
  ASSERT_NE(cancel, nullptr);
  EXPECT_EQ(ok->property("CSS_Type").toString(), "MessageBox_okButton_CSSTYPE");
  EXPECT_EQ(ok->text(), QString::fromUtf8("确定"));
  EXPECT_EQ(cancel->text(), QString::fromUtf8("取消"));
  EXPECT_EQ(ok->maximumSize(), R(130, 44));
  EXPECT_EQ(cancel->maximumSize(), R(130, 44));
  EXPECT_TRUE(ok->imagePath().isEmpty());
  EXPECT_EQ(ok->focusPolicy(), Qt::NoFocus);

  auto* column = qobject_cast<QVBoxLayout*>(panel->layout());
  ASSERT_NE(column, nullptr);
  EXPECT_EQ(column->contentsMargins(), QMargins(s(40), s(40), s(40), s(40)));
  EXPECT_EQ(column->spacing(), s(40));
  // The button row is the column's last item.
  auto* row = qobject_cast<QHBoxLayout*>(column->itemAt(column->count() - 1)->layout());
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->spacing(), s(20));
  EXPECT_EQ(row->itemAt(0)->widget(), cancel) << "cancel, then OK";
  EXPECT_EQ(row->itemAt(1)->widget(), ok);

  box->setText(QString::fromUtf8("确定要退出教室吗？"));
  box->setOkText(QString::fromUtf8("退出"));
  box->setCancleText(QString::fromUtf8("再想想"));
  EXPECT_EQ(text->text(), QString::fromUtf8("确定要退出教室吗？"));
  EXPECT_EQ(ok->text(), QString::fromUtf8("退出"));
  EXPECT_EQ(cancel->text(), QString::fromUtf8("再想想"));
  // With no skin file present, the box sets an empty style sheet.
  EXPECT_TRUE(box->styleSheet().isEmpty()) << "no style file in the skin folder";

  // The first argument becomes the x offset and the second the blur radius; the y offset stays 0
  // and the colour is gray.
  box->setEffect(2, 10);
  auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(box->graphicsEffect());
  ASSERT_NE(shadow, nullptr);
  EXPECT_EQ(shadow->offset(), QPointF(2, 0));
  EXPECT_EQ(shadow->color(), QColor(Qt::gray));
  EXPECT_EQ(shadow->blurRadius(), 10);
  box->close();
  settle();
  EXPECT_TRUE(box.isNull()) << "closing deletes it";
}

TEST(MessageBox, ButtonsReportAndTheBoxStaysOpen) {
  QPointer<XMessageBox> box = new XMessageBox();
  box->setText(QString::fromUtf8("网络异常，是否重试？"));
  QSignalSpy closeAsked(box.data(), &XMessageBox::sigClose);
  QSignalSpy cancelled(box.data(), &XMessageBox::sigCancle);
  box->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(box.data()));

  struct Case {
    XImageButton* button;
    int closes, cancels;
  } cases[] = {{okButton(box), 1, 0}, {cancelButton(box), 1, 1}, {okButton(box), 2, 1}};
  for (const Case& c : cases) {
    QTest::mouseClick(c.button, Qt::LeftButton, {}, c.button->rect().center());
    settle();
    // ASSERT rather than EXPECT, because the following lines dereference the box.
    ASSERT_FALSE(box.isNull()) << "a button never closes the box";
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(closeAsked.count(), c.closes);
    EXPECT_EQ(cancelled.count(), c.cancels);
  }

  // The owner closes it in answer to the signal.
  QObject::connect(box.data(), &XMessageBox::sigClose, box.data(), &QWidget::close);
  // Now the sigClose connection closes the box, and WA_DeleteOnClose deletes it once settle()
  // runs.
  QTest::mouseClick(okButton(box), Qt::LeftButton, {}, okButton(box)->rect().center());
  settle();
  EXPECT_TRUE(box.isNull());
}

TEST(MessageBox, BoxTypesHideTheCancelButton) {
  struct Case {
    int type;
    bool hiddenBefore;
    bool visible;
  } cases[] = {{0, false, false}, {1, false, false}, {2, false, true}, {7, false, true}, {2, true, false}};
  for (const Case& c : cases) {
    XMessageBox box;
    box.setAttribute(Qt::WA_DeleteOnClose, false);
    // isVisible() is only true once the window itself is shown, so the box is shown before the
    // check.
    box.show();
    if (c.hiddenBefore) cancelButton(&box)->hide();
    box.setBoxType(c.type);
    EXPECT_EQ(cancelButton(&box)->isVisible(), c.visible) << "type " << c.type;
    EXPECT_TRUE(okButton(&box)->isVisible());
    box.hide();
  }
}

TEST(MessageBox, ErrorLineAndLoginLooks) {
  XMessageBox box;
  box.setAttribute(Qt::WA_DeleteOnClose, false);
  box.setError(QString::fromUtf8("账号已在其他设备登录"));
  auto* error = box.findChild<QLabel*>("MessageBox_error");
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->text(), QString::fromUtf8("账号已在其他设备登录"));
  // Unlike the message label, the error style uses fixed pixel sizes that are not passed through
  // smallRatioScale.
  EXPECT_EQ(error->styleSheet(), "font-size:16px;color:rgb(255, 99, 99);line-height:28px;");
  EXPECT_EQ(error->alignment(), Qt::AlignCenter);
  QLayout* column = messageLabel(&box)->parentWidget()->layout();
  // Setting an error also replaces the column margins, pushing the content down by 170 pixels.
  EXPECT_EQ(column->contentsMargins(), QMargins(0, 170, 0, 40));
  EXPECT_EQ(column->itemAt(column->count() - 1)->widget(), error) << "appended to the column";

  // The strings must match byte for byte, including the space before the pressed rule.
  const QString backLogin =
      "QPushButton{border-image: url(:/png/backlogin_normal)}QPushButton:hover{border-image:url(:/png/backlogin_hover)} "
      "QPushButton:pressed{border-image:url(:/png/backlogin_active)}";
  const QString goOn =
      "QPushButton{border-image: url(:/png/goon_normal)}QPushButton:hover{border-image:url(:/png/goon_hover)} "
      "QPushButton:pressed{border-image:url(:/png/goon_active)}";
  box.show();
  box.setLiveRoomLogin();
  EXPECT_EQ(cancelButton(&box)->styleSheet(), backLogin);
  EXPECT_EQ(okButton(&box)->styleSheet(), goOn);
  EXPECT_TRUE(cancelButton(&box)->isVisible());
  // The back-to-login look hides Cancel and gives OK the look that Cancel had in the live-room
  // look.
  box.setBackLogin();
  EXPECT_FALSE(cancelButton(&box)->isVisible());
  EXPECT_EQ(okButton(&box)->styleSheet(), backLogin);
  box.hide();
}

// The back-to-login and go-on buttons' pictures, which their style sheets name as resources, are in the
// library's bundle.
TEST(MessageBox, BackLoginAndGoOnPicturesAreTheLibrarys) {
  const struct {
    const char* look;
    std::function<void(XMessageBox&)> set;
  } looks[] = {{"back to login", [](XMessageBox& b) { b.setBackLogin(); }},
               {"live room login", [](XMessageBox& b) { b.setLiveRoomLogin(); }}};
  for (const auto& look : looks) {
    XMessageBox box;
    box.setAttribute(Qt::WA_DeleteOnClose, false);
    look.set(box);
    for (QPushButton* button : {okButton(&box), cancelButton(&box)}) {
      // A button whose look sets no sheet has nothing to resolve, so it is skipped.
      if (button->styleSheet().isEmpty()) continue;
      // named() must find at least one picture, so that an empty missing() list cannot pass just
      // because nothing was parsed.
      EXPECT_FALSE(sheetpictures::named(button->styleSheet()).isEmpty()) << look.look;
      EXPECT_EQ(sheetpictures::missing(button->styleSheet()), QStringList()) << look.look;
    }
  }
}

TEST(MessageBox, StyleFileOfTheSkinFolder) {
  widgetkit* k = widgetkit::instance();
  // The process id makes the skin folder unique to this run, so parallel test processes do not
  // overwrite each other's style file.
  const QString skin = QStringLiteral("messageboxtest%1").arg(QCoreApplication::applicationPid());
  k->setSkin(skin);
  const QString path = k->generateFileUrl("XMessageBox.qss");
  QDir folder = QFileInfo(path).dir();
  // generateFileUrl only builds the path, so the folder is created before the file is written.
  ASSERT_TRUE(folder.mkpath("."));
  struct Case {
    QByteArray content;
    QString expected;
  } cases[] = {
      {"QWidget[CSS_Type=\"MessageBox_subWidget_CSSTYPE\"]{background:#ffffff;border-radius:12px;}",
       "QWidget[CSS_Type=\"MessageBox_subWidget_CSSTYPE\"]{background:#ffffff;border-radius:12px;}"},
      {QByteArray("QLabel{color:red;}\0QLabel{color:blue;}", 38), "QLabel{color:red;}"},
      {QByteArray("/* 提示框 */QLabel{}"), QString::fromUtf8("/* 提示框 */QLabel{}")},
  };
  for (const Case& c : cases) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(c.content);
    file.close();
    // Each box reads the style file when it is built, so a new box is made after each write.
    XMessageBox box;
    box.setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_EQ(box.styleSheet(), c.expected);
  }

  // With the file's white rounded panel, the box shows its text in the middle of a white card.
  {
    // The scope closes the file, so its bytes are on disk before the box below reads them.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(cases[0].content);
  }
  XMessageBox box;
  box.setAttribute(Qt::WA_DeleteOnClose, false);
  box.setText(QString::fromUtf8("上课时间到了"));
  box.show();
  const QImage image = pixels::grab(&box);
  QWidget* panel = messageLabel(&box)->parentWidget();
  // A point 14 pixels below the panel's top edge, halfway across, lies on the panel's background
  // above the centred text.
  const QPoint inside = panel->geometry().topLeft() + QPoint(panel->width() / 2, 14);
  EXPECT_TRUE(pixels::near(image.pixelColor(inside), Qt::white)) << qPrintable(pixels::describe(image.pixelColor(inside)));
  // Pixel (1,1) falls in the 10-pixel outer margin, which the translucent background leaves fully
  // transparent.
  EXPECT_EQ(image.pixelColor(1, 1).alpha(), 0) << "translucent outside the panel";
  const QImage text = pixels::grab(messageLabel(&box));
  int dark = 0;
  for (int y = 0; y < text.height(); ++y)
    for (int x = 0; x < text.width(); ++x) dark += qGray(text.pixel(x, y)) < 128 && qAlpha(text.pixel(x, y)) > 128;
  EXPECT_GT(dark, 10) << "the Chinese text is drawn";
  box.hide();

  // The shared density and "resources" folders of the build stay: other tests may be writing beside it.
  folder.removeRecursively();
  // Restoring the default skin keeps later tests from reading this deleted folder.
  k->setSkin(QString());
}

TEST(MessageBox, CentresOnItsParentWherever) {
  QWidget parent;
  parent.setGeometry(120, 90, 600, 400);
  parent.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
  auto* box = new XMessageBox(&parent);
  box->show();
  const QPoint corner = parent.mapToGlobal(QPoint(0, 0));
  // The box is centred in global coordinates. For example, a 380 by 244 box over this 600 by 400
  // parent would sit 110 and 78 pixels in from the parent's corner.
  EXPECT_EQ(box->pos(), corner + QPoint((600 - box->width()) / 2, (400 - box->height()) / 2));
  box->close();

  // In front of a shade, inside the shade's frame.
  auto* shaded = new XMessageBox(&parent);
  QPointer<XMessageBox> guard = shaded;
  // setShadowWindow creates a CShadeWidget under the parent, shows it with the box, and records
  // the box as the window it shows.
  shaded->setShadowWindow(QRect(0, 0, 600, 400));
  auto* shade = parent.findChild<CShadeWidget*>();
  ASSERT_NE(shade, nullptr);
  QPointer<CShadeWidget> shadeGuard = shade;
  EXPECT_TRUE(shade->isVisible());
  EXPECT_EQ(shade->GetShowWnd(), shaded);
  EXPECT_TRUE(shaded->isVisible());
  EXPECT_EQ(shaded->pos(), QPoint(0, 0));
  shaded->close();
  settle();
  EXPECT_TRUE(guard.isNull());
  EXPECT_TRUE(shadeGuard.isNull()) << "the shade goes with the box";
  // The second settle runs any deferred delete posted while the first one ran.
  settle();
}

// ---- type-to-confirm box ----

TEST(InputMessageBox, OkOnlyForTheExpectedText) {
  XInputMessageBox box;
  box.setAttribute(Qt::WA_DeleteOnClose, false);
  // Like XMessageBox, the box has a fixed size; only the maximum is checked here.
  EXPECT_EQ(box.maximumSize(), R(420, 311));
  EXPECT_EQ(box.windowModality(), Qt::ApplicationModal);
  box.setTitle(QString::fromUtf8("删除课程"));
  box.setAddText(QString::fromUtf8("删除后无法恢复"));
  box.setRightText("abc");
  auto* line = box.findChild<QLineEdit*>();
  auto* ok = box.findChild<XImageButton*>("InputMessageBox_ok");
  auto* cancel = box.findChild<XImageButton*>("InputMessageBox_cancel");
  auto* error = box.findChild<QLabel*>("InputMessageBox_error");
  ASSERT_TRUE(line && ok && cancel && error);
  EXPECT_EQ(ok->imagePath(), "/button_qd");
  EXPECT_EQ(cancel->imagePath(), "/button_qx");
  EXPECT_EQ(error->text(), QString::fromUtf8("输入错误，请重新验证"));
  // OK starts disabled, before anything is typed.
  EXPECT_FALSE(ok->isEnabled());
  box.show();
  EXPECT_EQ(line->placeholderText(), QString::fromUtf8("请输入\"abc\"验证操作"));
  EXPECT_FALSE(error->isVisible());

  QSignalSpy right(&box, &XInputMessageBox::rightSignal);
  QSignalSpy cancelled(&box, &XInputMessageBox::cancelSignal);
  struct Case {
    QString typed;
    bool errorShown, okEnabled;
    int rights;
  } cases[] = {
      {"ab", true, false, 0}, {"abc", false, true, 1}, {"", false, false, 0}, {"abcd", true, false, 0}, {"ABC", true, false, 0},
  };
  for (const Case& c : cases) {
    // Clearing the spy makes each case count only its own click.
    right.clear();
    line->setText(c.typed);
    EXPECT_EQ(error->isVisible(), c.errorShown) << qPrintable(c.typed);
    EXPECT_EQ(ok->isEnabled(), c.okEnabled) << qPrintable(c.typed);
    ok->click();
    EXPECT_EQ(right.count(), c.rights) << qPrintable(c.typed);
  }
  cancel->click();
  EXPECT_EQ(cancelled.count(), 1);
  EXPECT_TRUE(box.isVisible()) << "neither button closes the box";

  // onLineFinish enables OK even though the text last typed, "ABC", does not match.
  box.onLineFinish();
  EXPECT_TRUE(ok->isEnabled());
  box.setErrorText("wrong");
  EXPECT_EQ(error->text(), "wrong");
  // The first path goes to Cancel and the second to OK.
  box.setImagePath("/other_qx", "/other_qd");
  EXPECT_EQ(cancel->imagePath(), "/other_qx");
  EXPECT_EQ(ok->imagePath(), "/other_qd");
  box.setEffect(3, 8);
  ASSERT_NE(qobject_cast<QGraphicsDropShadowEffect*>(box.graphicsEffect()), nullptr);
  box.hide();
}

}  // namespace
