// The launcher's window frame and its small pieces: the title bar form and its buttons, no drag, the
// content hook, the loading dialog with its GIF, the shade widget and the style helpers.
#include "cshadewidget.h"
#include "dtshellmaindlg.h"
#include "loadingdlg.h"
#include "shellstyle.h"
#include "eventloopwait.h"
#include "testenvironment.h"
#include "ui_lumshellmaindlg.h"

#include <widgetkit/widgetkit.h>
#include <widgetkit/xpushbutton.h>

#include <QApplication>
#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QMovie>
#include <QScreen>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// The frame with its form reachable, as the lesson-list window sees it.
class Frame : public DTShellMainDlg {
 public:
  using DTShellMainDlg::ui;
};

TEST(ShellFrame, TheFormHasItsNamesSizesAndTitle) {
  Frame frame;
  EXPECT_EQ(frame.objectName(), "lumshellmaindlg");
  EXPECT_EQ(frame.windowTitle(), "Rakuqi");
  EXPECT_FALSE(frame.windowIcon().isNull());
  EXPECT_TRUE(frame.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(frame.testAttribute(Qt::WA_NoSystemBackground));
  // The frame is never resized or moved here, so construction alone must place it over the primary
  // screen's available area, the area left after panels such as a taskbar.
  EXPECT_EQ(frame.geometry(), QGuiApplication::primaryScreen()->availableGeometry());
  struct Named {
    const char* name;
    const char* className;
  } named[] = {{"titleBarWidget", "QWidget"},         {"leftCornerWidgets", "QWidget"},
               {"titleLeftTextLabel", "QLabel"},      {"titleCenterTextLabel", "QLabel"},
               {"rightCornerWidgets", "QWidget"},     {"minBtn", "XPushButton"},
               {"closeBtn", "XPushButton"},           {"contentWidget", "QWidget"}};
  // findChild searches every descendant, so a widget is found however deeply the form nests it;
  // className gives the most derived class that carries Q_OBJECT, so a plain QWidget cannot stand
  // in for an XPushButton.
  for (const Named& n : named) {
    QWidget* widget = frame.findChild<QWidget*>(n.name);
    ASSERT_NE(widget, nullptr) << n.name;
    EXPECT_STREQ(widget->metaObject()->className(), n.className) << n.name;
  }
  for (const char* name : {"verticalLayout_3", "horizontalLayout_3", "horizontalLayout_2", "horizontalLayout",
                           "contentWidgetLayout"}) {
    EXPECT_NE(frame.findChild<QLayout*>(name), nullptr) << name;
  }
  EXPECT_EQ(frame.ui()->titleBarWidget->minimumHeight(), 40);
  EXPECT_EQ(frame.ui()->titleBarWidget->maximumHeight(), 50);
  EXPECT_EQ(frame.ui()->titleLeftTextLabel->minimumSize(), QSize(91, 24));
  EXPECT_EQ(frame.ui()->titleLeftTextLabel->maximumSize(), QSize(91, 24));
  EXPECT_EQ(frame.ui()->horizontalLayout->spacing(), 16);
  EXPECT_EQ(frame.ui()->horizontalLayout_3->contentsMargins(), QMargins(36, 0, 30, 0));
  EXPECT_EQ(frame.ui()->minBtn->focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(frame.ui()->closeBtn->focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(frame.ui()->titleCenterTextLabel->styleSheet(), "color: rgb(153, 153, 153);");
  EXPECT_TRUE(frame.ui()->titleBarWidget->styleSheet().contains("background:rgba(0, 129, 228, 1);"));
  EXPECT_TRUE(frame.ui()->contentWidget->styleSheet().contains(":/title/Resources/title/bg_2.png"));
  // A QPixmap made from a resource path is null when that path is not compiled into the resources
  // or cannot be decoded, so each picture the form's style sheets name must load.
  for (const char* picture : {":/title/Resources/title/title.png", ":/title/Resources/title/bg_2.png",
                              ":/title/Resources/title/ic_logo.png", ":/title/Resources/title/1px/close_normal.png",
                              ":/title/Resources/title/1px/close_hover.png", ":/title/Resources/title/1px/narrow_normal.png",
                              ":/title/Resources/title/1px/narrow_hover.png"}) {
    EXPECT_FALSE(QPixmap(picture).isNull()) << picture;
  }
}

// The buttons are 30 x 30, 34 wide under the mouse (the hover rule's height has no valid unit), show the
// hover picture there and come back to 30 when the mouse leaves. The title bar's rule stays on the bar,
// and the widget library's application-wide rules for its own "closeBtn" and "minBtn" draw nothing over
// the pictures (both have an opaque white stroke through their middle).
TEST(ShellFrame, TheButtonsAre30PixelsSquareAnd34WideUnderTheMouse) {
  // The widget library must exist and must already have set an application-wide style sheet,
  // because this case checks that those rules do not paint over the two buttons.
  ASSERT_TRUE(widgetkit::instance());
  ASSERT_FALSE(qApp->styleSheet().isEmpty());
  Frame frame;
  frame.resize(800, 400);
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  for (XPushButton* button : {frame.ui()->closeBtn, frame.ui()->minBtn}) {
    EXPECT_TRUE(button->isFlat());
    EXPECT_EQ(button->size(), QSize(30, 30)) << qPrintable(button->objectName());
    const QImage normal = button->grab().toImage();
    // Pixel (15, 15) is the centre of the 30 x 30 button and lies on the picture's white stroke;
    // any rule drawing over the picture would change it.
    EXPECT_EQ(normal.pixel(15, 15), qRgb(255, 255, 255)) << qPrintable(button->objectName());
    QTest::mouseMove(button, QPoint(15, 15));
    // On X11 the hover comes from the server, a moment after the pointer moved.
    ASSERT_TRUE(lumtest::processEventsUntil([&] { return button->underMouse(); })) << qPrintable(button->objectName());
    // The hover rule's sizes apply only after the style repolishes the button on hover, so the 34
    // x 30 size is polled for rather than read at once.
    ASSERT_TRUE(lumtest::processEventsUntil([&] { return button->size() == QSize(34, 30); }))
        << qPrintable(button->objectName()) << " " << button->width() << "x" << button->height();
    const QImage hovered = button->grab().toImage();
    EXPECT_EQ(hovered.size(), QSize(34, 30));
    // Only the left 30 x 30 of the hovered grab is compared, because the normal grab is that size;
    // a difference shows the hover picture replaced the normal one.
    EXPECT_NE(hovered.copy(0, 0, 30, 30), normal) << qPrintable(button->objectName());
    EXPECT_EQ(hovered.pixel(15, 15), qRgb(255, 255, 255)) << qPrintable(button->objectName());
    // The title bar is at most 50 high, so y = 300 in the 800 x 400 frame is below both buttons
    // and ends the hover.
    QTest::mouseMove(&frame, QPoint(400, 300));
    QApplication::processEvents();
    ASSERT_TRUE(lumtest::processEventsUntil([&] { return button->size() == QSize(30, 30); }))
        << qPrintable(button->objectName()) << " " << button->width() << "x" << button->height();
  }
  // The label's minimum and maximum are both 91 x 24, so the buttons' growth under the mouse never
  // squeezes it.
  EXPECT_EQ(frame.ui()->titleLeftTextLabel->size(), QSize(91, 24));
}

TEST(ShellFrame, AButtonWithoutAHoverPictureShowsItsNormalOneOnHover) {
  QPushButton button;
  button.setObjectName("plain");
  // With an empty hover picture, the normal picture's url appears in both the normal rule and the
  // hover rule, so hovering shows the same picture.
  DTShellMainDlg::setButtonImages(&button, ":/a.png", "");
  EXPECT_EQ(button.styleSheet().count("url(:/a.png)"), 2);
  DTShellMainDlg::setButtonImages(&button, ":/a.png", ":/b.png");
  // The whole style text is compared, so any change in spacing or rule order in setButtonImages
  // fails here; the last rule sets "image: none" on this button, clearing an image that an
  // application-wide rule for its name might give it.
  EXPECT_EQ(button.styleSheet(),
            "QPushButton#plain{border: 0px; background-image: url(:/a.png); background-repeat: no-repeat;  max-width: "
            "30px; max-height: 30px; min-width: 30px; min-height: 30px;}QPushButton:hover#plain{border: 0px;  "
            "background-image: url(:/b.png); background-repeat: no-repeat;  max-width: 34px; max-height: 34px; "
            "min-width: 34px; min-height: 34p}QPushButton#plain{image: none;}");
}

TEST(ShellFrame, TheButtonsCloseAndMinimiseAndNoPressStartsADrag) {
  Frame frame;
  frame.resize(600, 400);
  frame.move(50, 40);
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  const QPoint before = frame.pos();
  // The press lands inside the title bar's height, the place a drag would start; the frame must
  // neither report a drag nor move.
  QTest::mousePress(&frame, Qt::LeftButton, Qt::NoModifier, QPoint(200, 20));
  EXPECT_FALSE(frame.isDragging());
  QTest::mouseMove(&frame, QPoint(260, 90));
  QTest::mouseRelease(&frame, Qt::LeftButton, Qt::NoModifier, QPoint(260, 90));
  EXPECT_EQ(frame.pos(), before);

  // Emitting released directly runs the connected slots without a mouse event, so the result does
  // not depend on where the buttons sit on screen.
  emit frame.ui()->minBtn->released();
  EXPECT_TRUE(frame.isMinimized());
  frame.showNormal();
  emit frame.ui()->closeBtn->released();
  EXPECT_FALSE(frame.isVisible());
}

TEST(ShellFrame, TheContentHookReplacesHidesAndIgnoresTheSameWidget) {
  Frame frame;
  auto* first = new QLabel("first");
  frame.setContentWidget(first);
  EXPECT_EQ(frame.contentWidget(), first);
  EXPECT_EQ(frame.ui()->contentWidgetLayout->indexOf(first), 0);
  frame.show();
  QApplication::processEvents();
  EXPECT_TRUE(first->isVisible());
  // Giving the widget that is already the content must not insert it a second time, which the
  // layout count of 1 confirms.
  frame.setContentWidget(first);  // already shown: nothing changes
  EXPECT_TRUE(first->isVisible());
  EXPECT_EQ(frame.ui()->contentWidgetLayout->count(), 1);
  // A null content takes the old widget out of the layout and hides it.
  frame.setContentWidget(nullptr);
  EXPECT_EQ(frame.contentWidget(), nullptr);
  EXPECT_FALSE(first->isVisible());
  EXPECT_EQ(frame.ui()->contentWidgetLayout->indexOf(first), -1);
}

TEST(LoadingDialog, OneDialogPlaysTheLoadingGifAndAnnouncesItsClose) {
  lobby::loadingDlg* dialog = lobby::loadingDlg::instance();
  // instance() hands back the same dialog on each call while it exists.
  EXPECT_EQ(lobby::loadingDlg::instance(), dialog);
  EXPECT_EQ(dialog->size(), QSize(469, 484));
  EXPECT_EQ(dialog->windowTitle(), "loadingDlg");
  EXPECT_TRUE(dialog->testAttribute(Qt::WA_TranslucentBackground));
  for (Qt::WindowType flag : {Qt::Dialog, Qt::FramelessWindowHint, Qt::WindowSystemMenuHint, Qt::WindowStaysOnTopHint}) {
    EXPECT_TRUE(dialog->windowFlags().testFlag(flag)) << flag;
  }
  EXPECT_EQ(dialog->label()->alignment(), Qt::AlignCenter);
  EXPECT_EQ(dialog->label()->movie(), dialog->movie());
  EXPECT_EQ(dialog->movie()->fileName(), ":/lobbyloading/Resources/loading/loading.gif");
  EXPECT_EQ(dialog->movie()->cacheMode(), QMovie::CacheAll);
  ASSERT_TRUE(dialog->movie()->isValid());
  EXPECT_GT(dialog->movie()->frameCount(), 1);
  // The GIF's frames are 96 x 96, far smaller than the 469 x 484 dialog, and the label's centre
  // alignment places them in its middle.
  EXPECT_EQ(dialog->movie()->currentImage().size(), QSize(96, 96));

  dialog->showDialog();
  EXPECT_TRUE(dialog->isVisible());
  // The spy is made after showDialog, so only signals from closeDialog are counted, and exactly
  // one is expected.
  QSignalSpy closing(dialog, &lobby::loadingDlg::CloseShadeSignal);
  dialog->closeDialog();
  EXPECT_EQ(closing.size(), 1);
  EXPECT_FALSE(dialog->isVisible());
  delete dialog;
  // After the dialog is deleted, instance() must still give a dialog; it is deleted too, so later
  // cases start without one.
  lobby::loadingDlg* next = lobby::loadingDlg::instance();
  EXPECT_NE(next, nullptr);
  delete next;
}

TEST(ShadeWidget, ItsFormAndItsDarkCover) {
  QWidget parent;
  parent.setGeometry(10, 20, 500, 400);
  lobby::CShadeWidget shade(&parent);
  EXPECT_FALSE(shade.isVisible());
  EXPECT_TRUE(shade.windowFlags().testFlag(Qt::Tool));
  EXPECT_TRUE(shade.windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_EQ(shade.frame()->objectName(), "fmShade");
  EXPECT_EQ(shade.frame()->frameShape(), QFrame::NoFrame);
  EXPECT_NE(shade.findChild<QGridLayout*>("gridLayout"), nullptr);
  EXPECT_NE(shade.frame()->findChild<QGridLayout*>("gridLayout_2"), nullptr);
  // Unlike the frame, the shade covers the whole primary screen, not only its available area.
  EXPECT_EQ(shade.geometry(), QGuiApplication::primaryScreen()->geometry());

  auto* content = new QWidget;
  content->resize(100, 60);
  // The frame becomes 300 x 200 and the 100 x 60 content is centred in it: x = (300 - 100) / 2 =
  // 100, y = (200 - 60) / 2 = 70.
  shade.showContent(content, 300, 200);
  EXPECT_EQ(shade.frame()->size(), QSize(300, 200));
  EXPECT_EQ(content->parentWidget(), shade.frame());
  EXPECT_EQ(content->pos(), QPoint(100, 70));
  // Only the start and end of the frame's colour rule are fixed; the values between them are not
  // checked.
  EXPECT_TRUE(shade.frame()->styleSheet().startsWith("QFrame#fmShade {background-color: rgb("));
  EXPECT_TRUE(shade.frame()->styleSheet().endsWith(", 0);}"));
  EXPECT_EQ(shade.styleSheet(), "border-image:url(:/title/Resources/title/bg_2.png)");
  EXPECT_TRUE(shade.isVisible());

  // The second variant lets a content wired to the shade go and sizes the frame to the new one.
  QObject::connect(content, &QObject::destroyed, &shade, [] {});
  auto* next = new QWidget;
  next->resize(80, 40);
  // The one-argument form sizes the frame to the content's own 80 x 40, puts the content at the
  // frame's corner, moves the shade to the parent's top left (10, 20, from its geometry) and
  // replaces the picture background with an empty one.
  shade.showContent(next);
  EXPECT_EQ(content->parentWidget(), nullptr);
  EXPECT_FALSE(content->isVisible());
  EXPECT_EQ(shade.frame()->size(), QSize(80, 40));
  EXPECT_EQ(next->pos(), QPoint(0, 0));
  EXPECT_EQ(shade.pos(), QPoint(10, 20));
  EXPECT_EQ(shade.styleSheet(), "background-image:url()");
  shade.resizeFrame(120, 90);
  EXPECT_EQ(shade.frame()->size(), QSize(120, 90));
  shade.showContent(nullptr);
  EXPECT_FALSE(shade.frame()->isVisible());
  // The first content was given up and has no parent, so no widget deletes it and the test must.
  delete content;

  // A shade without a parent paints a dark cover itself; the grab's centre pixel must have alpha
  // 178 and no red.
  lobby::CShadeWidget cover;
  cover.resize(40, 30);
  const QImage picture = cover.grab().toImage();
  EXPECT_EQ(qAlpha(picture.pixel(20, 15)), 178);
  EXPECT_EQ(qRed(picture.pixel(20, 15)), 0);
}

TEST(ShellStyle, FilesBecomeStyleSheetsAndTheTypeProperty) {
  const QString folder = QString::fromStdString(lumtest::tempHome());
  const auto write = [&](const QString& name, const QByteArray& text) {
    QFile file(folder + "/" + name);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    return file.fileName();
  };
  const QString a = write("a.qss", "QLabel { color: red; }\n");
  const QString b = write("b.qss", "QPushButton { color: blue; }\n");
  QLabel label;
  label.setStyleSheet("kept");
  // A file that cannot be read leaves the widget's existing sheet as it was.
  shellstyle::applyStyleSheetFile(&label, folder + "/missing.qss");
  EXPECT_EQ(label.styleSheet(), "kept");
  // A null widget is ignored and must not crash.
  shellstyle::applyStyleSheetFile(nullptr, a);
  shellstyle::applyStyleSheetFile(&label, a);
  EXPECT_EQ(label.styleSheet(), "QLabel { color: red; }\n");
  const QString before = qApp->styleSheet();
  // Readable files are joined in the given order and the missing one is skipped; each text is
  // added as it stands, so the newline ending a.qss is what separates the two rules.
  shellstyle::applyApplicationStyleSheets({a, folder + "/missing.qss", b});
  EXPECT_EQ(qApp->styleSheet(), "QLabel { color: red; }\nQPushButton { color: blue; }\n");
  // The application's sheet is put back so that later cases, such as the button case, still see
  // the widget library's rules.
  qApp->setStyleSheet(before);

  shellstyle::setCssType(&label, "title");
  EXPECT_EQ(label.property("CSS_Type").toString(), "title");
  label.setFocusPolicy(Qt::StrongFocus);
  // The third argument also takes the focus away, so the StrongFocus set just above becomes
  // NoFocus.
  shellstyle::setCssType(&label, "body", true);
  EXPECT_EQ(label.property("CSS_Type").toString(), "body");
  EXPECT_EQ(label.focusPolicy(), Qt::NoFocus);
  shellstyle::setCssType(nullptr, "x");

  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  // Integer division centres the size; for an available area of (0, 0, 1920, 1040), 200 x 100
  // gives (860, 470).
  EXPECT_EQ(shellstyle::centerOnPrimaryScreen(QSize(200, 100)),
            QPoint(area.x() + (area.width() - 200) / 2, area.y() + (area.height() - 100) / 2));
}

}  // namespace
