// The classroom screen as a student sees it, read back from an X display of the size the test runs on
// (xvfb-run at 1366 x 768 and 1920 x 1080): the title and seat bars, a toast, the remote-login box and a
// reward frame. Each case saves the screen as "<build>/roomshots/<name>-<w>x<h>.png" and checks what a
// person would look at: where the bars are, that their pictures are drawn and their texts whole, that the
// notices sit where they belong. There is no compositor on the display: the notice windows take the shape
// of what they draw there (roomnotices_tests checks what they leave of the page); the checks here look
// only at what those windows draw themselves.
#include "comfunction.h"
#include "eventloopwait.h"
#include "pictureset.h"
#include "testenvironment.h"
#include "trackingend.h"
#include "x11windows.h"
#include "xbottomwidget.h"
#include "xdtclassroom.h"
#include "xglobaldata.h"
#include "xstudenttitlewidget.h"
#include "xstudenttitlewidgetui.h"
#include "xstudentvideobg.h"

#include <platform/desktopcomposition.h>
#include <widgetkit/widgetkit.h>
#include <widgetkit/xclickablelabels.h>
#include <widgetkit/xframeanimations.h>
#include <widgetkit/ximagebuttons.h>
#include <widgetkit/xmessageboxes.h>
#include <widgetkit/xshadows.h>
#include <widgetkit/xtoasts.h>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>

namespace {

// The tracking logger the classroom window starts ends with the cases, while the home is there.
[[maybe_unused]] const bool kTrackingEnds = lumtest::endTrackingWithTheCases();

const char kLessonTitle[] = "Unit 7 Animals on the farm";
const char kToastText[] = "老师邀请你上台啦，请打开摄像头和麦克风，准备好回答问题吧！";

QScreen* screen() { return QGuiApplication::primaryScreen(); }

QString sizeText() {
  return QStringLiteral("%1x%2").arg(screen()->geometry().width()).arg(screen()->geometry().height());
}

QImage grabScreen() { return screen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32); }

// The screen once it has stopped changing (two grabs 100 ms apart alike, nothing left to paint), at most
// 30 s; the last grab when it never settles.
QImage settledScreen() {
  QImage last = grabScreen();
  // The same for half a second: a composing manager (kwin) can take longer than a tenth of one to draw a
  // window it has just mapped, and the screen stays as it was meanwhile. Whether it settled or not, the
  // last grab is the answer.
  int unchanged = 0;
  (void)QTest::qWaitFor(
      [&] {
        QTest::qWait(100);
        QImage next = grabScreen();
        unchanged = next == last ? unchanged + 1 : 0;
        last = std::move(next);
        return unchanged >= 5;
      },
      30000);
  return last;
}

void save(const QImage& image, const char* name) {
  const QString folder = QString::fromStdString(lumtest::binaryDir()) + QStringLiteral("/../roomshots");
  QDir().mkpath(folder);
  const QString file = QDir::cleanPath(folder + QStringLiteral("/%1-%2.png").arg(QLatin1String(name), sizeText()));
  EXPECT_TRUE(image.save(file, "PNG")) << file.toStdString();
  std::printf("screenshot %s\n", qPrintable(file));
}

int colourDistance(QRgb a, QRgb b) {
  return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

std::string colourText(QRgb c) {
  return QStringLiteral("rgb(%1,%2,%3)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c)).toStdString();
}

bool nearWhite(QRgb c) { return qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) > 200; }

int countPixels(const QImage& image, const QRect& area, const std::function<bool(QRgb)>& test) {
  int count = 0;
  const QRect inside = area & image.rect();
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x)
      if (test(image.pixel(x, y))) ++count;
  return count;
}

// Where the screen shows a widget: its window's place as the X server has it, and the widget's place in
// its window. Qt's record of a window the manager has just framed can stay at the frame's first place
// (x11windows::placeOnScreen) while the window shows where it belongs.
QRect globalRect(const QWidget* widget) {
  const QWidget* window = widget->window();
  const QRect shown = x11windows::placeOnScreen(window->winId());
  return QRect(shown.topLeft() + widget->mapTo(window, QPoint(0, 0)), widget->size());
}

// A window the manager frames is on the screen once the manager has mapped its frame, in its place.
bool shownByTheManager(const QWidget* window) {
  return lumtest::processEventsUntil([window] { return x11windows::viewable(window->winId()); });
}

std::string rectText(const QRect& r) {
  return QStringLiteral("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

// The picture a name of the current set stands for, as the widgets load it.
QImage setPicture(const QString& name) {
  return QImage(widgetkit::instance()->generateImageUrl(name, QString())).convertToFormat(QImage::Format_ARGB32);
}

// Text fits its label: the widest line of its font within the label's contents.
void expectTextFits(const QLabel* label, const char* what) {
  const QFontMetrics metrics(label->font());
  int widest = 0;
  for (const QString& line : label->text().split('\n')) widest = std::max(widest, metrics.horizontalAdvance(line));
  EXPECT_LE(widest, label->contentsRect().width())
      << what << " \"" << label->text().toStdString() << "\" needs " << widest << " px, has "
      << label->contentsRect().width();
}

class RoomShots : public ::testing::Test {
 protected:
  void SetUp() override {
    const QSize size = screen()->geometry().size();
    applyPictureSet(pictureSetFor(size.width(), size.height()));
    // A duplex lesson 12 minutes in, 45 minutes long, on a good long connection; no service is reached.
    XGlobalData::instance()->iniLiveRoomData(
        QStringLiteral(R"({"liveInfo":{"liveId":2002,"courseId":88,"unitName":"%1","diffTime":720,)"
                       R"("allTime":2700,"timeStamp":%2},"curUserInfo":{"userUid":7001},"sdk":{"sdkType":1,"duplexMode":1}})")
            .arg(QLatin1String(kLessonTitle))
            .arg(QDateTime::currentSecsSinceEpoch()));
    XGlobalData::instance()->scsConnected = 1;
    XGlobalData::instance()->scsQualityLevel = 86;

    room_ = std::make_unique<XDTClassRoom>();
    room_->initTitleBar();
    room_->setGeometry(screen()->availableGeometry());
    room_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(room_.get()));
    // The clock stands still, on a tick that shows the connection's state.
    room_->titleWidget()->timer()->stop();
    do room_->titleWidget()->onTimeOut();
    while (room_->titleWidget()->counter() % 5 != 0);
  }
  void TearDown() override {
    room_.reset();
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (qobject_cast<XMessageBox*>(widget) || qobject_cast<CShadeWidget*>(widget)) widget->deleteLater();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  QWidget* page() const { return room_->findChild<QWidget*>(QStringLiteral("docmentWnd")); }

  std::unique_ptr<XDTClassRoom> room_;
};

TEST_F(RoomShots, TheBarsSpanTheScreenWithTheirPicturesAndWholeTexts) {
  const QImage shot = settledScreen();
  save(shot, "bars");
  const QRect available = screen()->availableGeometry();
  const int titleHeight = static_cast<int>(ComFunction::scaledHeight(40));
  const int pageHeight = static_cast<int>(ComFunction::scaledHeight(560));

  // The title strip: the window's whole width, the title area's height, at the top.
  xstudentTitleWidgetUI* strip = room_->titleWidget()->ui();
  const QRect stripRect = globalRect(strip);
  EXPECT_EQ(globalRect(room_->findChild<QWidget*>(QStringLiteral("titleWidget"))),
            QRect(available.topLeft(), QSize(available.width(), titleHeight)));
  EXPECT_EQ(stripRect.topLeft(), available.topLeft());
  EXPECT_EQ(stripRect.width(), available.width());
  // The strip keeps its design height scaled with the screen; the title area is measured against a 728-pixel
  // screen and may be a pixel or three taller.
  EXPECT_EQ(stripRect.height(), widgetkit::ratioScale(1366, 40).height());
  EXPECT_LE(stripRect.height(), titleHeight);

  // Its picture "/pic_db" is drawn: in the gaps between its parts the screen shows the picture stretched
  // over the strip, not the window's background.
  const QImage stripPicture = setPicture(QStringLiteral("/pic_db"));
  ASSERT_FALSE(stripPicture.isNull()) << "no /pic_db in this set";
  const QImage stretched = stripPicture.scaled(stripRect.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  auto* logo = strip->findChild<XBorderLabel*>(QStringLiteral("logoLabel"));
  auto* lessonGroup = strip->findChild<QWidget*>(QStringLiteral("widget"));
  auto* rightGroup = strip->findChild<QWidget*>(QStringLiteral("titleRightTextLabel"));
  ASSERT_TRUE(logo && lessonGroup && rightGroup);
  const int middle = stripRect.height() / 3;
  const QRect logoRect = globalRect(logo);
  const QRect lessonRect = globalRect(lessonGroup);
  const QRect signalRect = globalRect(strip->signalPicture());
  for (int x : {(logoRect.right() + lessonRect.left()) / 2, (lessonRect.right() + signalRect.left()) / 2}) {
    const QPoint at(x, stripRect.top() + middle);
    const QRgb expected = stretched.pixel(at - stripRect.topLeft());
    EXPECT_LE(colourDistance(shot.pixel(at), expected), 24)
        << "title strip at " << x << ": " << colourText(shot.pixel(at)) << ", its picture " << colourText(expected);
  }

  // The logo: drawn, and its name ends before the label's right edge (a cut letter would reach it).
  EXPECT_GT(countPixels(shot, logoRect, nearWhite), 20) << "no logo at " << rectText(logoRect);
  const QRect logoRightEdge(logoRect.right() - 1, logoRect.top(), 2, logoRect.height());
  EXPECT_EQ(countPixels(shot, logoRightEdge, nearWhite), 0) << "the logo's name is cut at " << rectText(logoRect);

  // The lesson's name beside its picture, the clock and the connection: whole texts, on the screen.
  QLabel* title = strip->titleLabel();
  EXPECT_EQ(title->text(), QString::fromUtf8(kLessonTitle));
  expectTextFits(title, "lesson title");
  EXPECT_TRUE(lessonRect.contains(globalRect(title))) << rectText(globalRect(title)) << " in " << rectText(lessonRect);
  auto* lessonPicture = lessonGroup->findChild<XBorderLabel*>(QStringLiteral("lessonPicture"));
  ASSERT_NE(lessonPicture, nullptr);
  EXPECT_LE(globalRect(lessonPicture).right(), globalRect(title).left());
  EXPECT_GT(countPixels(shot, globalRect(title), nearWhite), 30) << "no title text on the screen";
  QLabel* time = strip->timeLabel();
  EXPECT_TRUE(time->text().startsWith(QStringLiteral("课节时长：45分钟 | 已上课："))) << time->text().toStdString();
  expectTextFits(time, "clock");
  EXPECT_TRUE(lessonRect.contains(globalRect(time))) << rectText(globalRect(time)) << " in " << rectText(lessonRect);
  EXPECT_LT(globalRect(title).right(), globalRect(time).left());
  EXPECT_GT(countPixels(shot, globalRect(time), nearWhite), 30) << "no clock on the screen";
  EXPECT_EQ(strip->signalLabel()->text(), QStringLiteral("Ping:86"));
  expectTextFits(strip->signalLabel(), "connection");
  EXPECT_LT(lessonRect.right(), signalRect.left());

  // The buttons in a row inside the strip, the close button last, near the right edge.
  QRect previous = globalRect(strip->signalLabel());
  for (QWidget* button : std::initializer_list<QWidget*>{strip->barrageButton(), strip->helpButton(),
                                                         strip->minButton(), strip->closeButton()}) {
    const QRect r = globalRect(button);
    EXPECT_TRUE(button->isVisible()) << button->objectName().toStdString();
    EXPECT_TRUE(stripRect.contains(r)) << button->objectName().toStdString() << " " << rectText(r);
    EXPECT_GT(r.left(), previous.right()) << button->objectName().toStdString();
    previous = r;
  }
  EXPECT_GE(previous.right(), stripRect.right() - static_cast<int>(widgetkit::widthByScreen(30)) - 2);

  // The seat bar: under the page area down to the screen's bottom, six whole seats with their pictures.
  XBottomWidget* bottom = room_->bottomWidget();
  ASSERT_NE(bottom, nullptr);
  const QRect bottomRect = globalRect(bottom);
  EXPECT_EQ(bottomRect, QRect(available.left(), available.top() + titleHeight + pageHeight, available.width(),
                              available.height() - titleHeight - pageHeight));
  EXPECT_EQ(globalRect(page()).bottom() + 1, bottomRect.top());
  const QList<XStudentVideoBG*> seats = bottom->seatTiles();
  const QList<QRect> seatRects = bottom->seatRects();
  ASSERT_EQ(seats.size(), 6);
  for (int n = 0; n < 6; ++n) {
    XBorderLabel* picture = seats[n]->pictureLabel();
    const QRect card = globalRect(picture->parentWidget());
    EXPECT_TRUE(bottomRect.contains(seatRects[n])) << n << " " << rectText(seatRects[n]);
    EXPECT_TRUE(card.contains(seatRects[n])) << "seat " << n << " picture " << rectText(seatRects[n]) << " cut by its card "
                                             << rectText(card);
    const QImage seatPicture = setPicture(QStringLiteral("/videoWidget/pic_%1").arg(n))
                                   .scaled(seatRects[n].size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    for (const QPoint& inside : {QPoint(seatRects[n].width() / 2, seatRects[n].height() / 5),
                                 QPoint(seatRects[n].width() - 4, seatRects[n].height() / 2)}) {
      const QRgb seen = shot.pixel(seatRects[n].topLeft() + inside);
      EXPECT_LE(colourDistance(seen, seatPicture.pixel(inside)), 24)
          << "seat " << n << " at " << inside.x() << "," << inside.y() << ": " << colourText(seen) << ", its picture "
          << colourText(seatPicture.pixel(inside));
    }
    if (n > 0) {
      EXPECT_GT(seatRects[n].left(), seatRects[n - 1].right()) << n;
    }
  }
  auto* stage = bottom->findChild<XBorderLabel*>(QStringLiteral("bottomPicture"));
  ASSERT_NE(stage, nullptr);
  EXPECT_EQ(globalRect(stage).bottom(), bottomRect.bottom());
  EXPECT_TRUE(bottomRect.contains(globalRect(stage))) << rectText(globalRect(stage));
}

TEST_F(RoomShots, AToastShowsItsWholeTextOnItsPlateInTheMiddleOfTheWindow) {
  room_->showToast(QString::fromUtf8(kToastText));
  const QList<XToastWidget*> toasts = room_->findChildren<XToastWidget*>();
  ASSERT_EQ(toasts.size(), 1);
  XToastWidget* toast = toasts.first();
  // It stays while it is looked at.
  if (auto* lifetime = toast->findChild<QTimer*>(QStringLiteral("toastLifetime"))) lifetime->stop();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(toast));
  const QImage shot = settledScreen();
  save(shot, "toast");

  const QRect roomRect = globalRect(room_.get());
  EXPECT_EQ(globalRect(toast), roomRect);
  auto* text = toast->findChild<QLabel*>(QStringLiteral("toastText"));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text().split('\n').size(), 2) << text->text().toStdString();
  EXPECT_EQ(text->text().remove('\n'), QString::fromUtf8(kToastText));
  expectTextFits(text, "toast");
  const QRect plate = globalRect(text);
  const QPoint windowCentre = roomRect.center();
  EXPECT_NEAR(plate.center().x(), windowCentre.x(), 2) << rectText(plate);
  EXPECT_NEAR(plate.center().y(), windowCentre.y(), 2) << rectText(plate);
  // The text in white on the dark plate: white only inside the plate's text, dark in its padding.
  EXPECT_GT(countPixels(shot, plate, nearWhite), 200) << "no toast text in " << rectText(plate);
  const int padding = widgetkit::smallRatioScale(24) / 2;
  const QRect padTop(plate.left() + padding, plate.top() + 2, plate.width() - 2 * padding, padding - 2);
  EXPECT_EQ(countPixels(shot, padTop, nearWhite), 0) << "the plate's padding " << rectText(padTop);
  EXPECT_EQ(countPixels(shot, padTop, [](QRgb c) { return std::max({qRed(c), qGreen(c), qBlue(c)}) > 90; }), 0)
      << "the plate is not dark at " << rectText(padTop);
}

TEST_F(RoomShots, TheRemoteLoginBoxSitsInTheMiddleWithItsTextAndButton) {
  // Where a compositor runs the box's shadow blends with what lies under it, which the checks below do
  // not expect.
  if (platform::translucentWindowsComposed())
    GTEST_SKIP() << "needs a display without a compositor: a compositing manager runs on this one";
  room_->onLoginDialog();
  XMessageBox* box = room_->loginBox();
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
  ASSERT_TRUE(shownByTheManager(box));
  const QImage shot = settledScreen();
  save(shot, "remotelogin");

  const QRect boxRect = globalRect(box);
  const QRect roomRect = globalRect(room_.get());
  EXPECT_NEAR(boxRect.center().x(), roomRect.center().x(), 2) << rectText(boxRect);
  EXPECT_NEAR(boxRect.center().y(), roomRect.center().y(), 2) << rectText(boxRect);
  EXPECT_TRUE(roomRect.contains(boxRect)) << rectText(boxRect) << " in " << rectText(roomRect);

  auto* message = box->findChild<QLabel*>(QStringLiteral("MessageBox_text"));
  auto* button = box->findChild<QPushButton*>(QStringLiteral("MessageBox_okButton_IDNAME"));
  ASSERT_TRUE(message && button);
  EXPECT_EQ(message->text(), QString::fromUtf8("账号已在别处登录！"));
  EXPECT_EQ(button->text(), QString::fromUtf8("返回登陆"));
  EXPECT_TRUE(button->isVisible());
  const QRect buttonRect = globalRect(button);
  const QRect messageRect = globalRect(message);
  EXPECT_TRUE(boxRect.contains(buttonRect)) << rectText(buttonRect) << " in " << rectText(boxRect);
  const QRect panel = globalRect(message->parentWidget());
  EXPECT_TRUE(boxRect.contains(panel));
  EXPECT_NEAR(buttonRect.center().x(), panel.center().x(), 2) << rectText(buttonRect) << " on " << rectText(panel);
  EXPECT_LT(messageRect.bottom(), buttonRect.top());
  const QFontMetrics metrics(button->font());
  EXPECT_LE(metrics.horizontalAdvance(button->text()), buttonRect.width());

  // The skin's style: a white panel with the message in dark text and the button in its colour, its
  // label in white.
  const QPoint panelCorner = panel.topLeft() + QPoint(panel.width() / 2, widgetkit::smallRatioScale(12));
  EXPECT_TRUE(nearWhite(shot.pixel(panelCorner))) << "the panel at its top: " << colourText(shot.pixel(panelCorner));
  EXPECT_GT(countPixels(shot, messageRect, [](QRgb c) { return qGray(c) < 110; }), 30) << "no message text";
  const QPoint buttonFace(buttonRect.left() + 5, buttonRect.center().y());
  EXPECT_LE(colourDistance(shot.pixel(buttonFace), qRgb(0x5c, 0x52, 0xfd)), 24)
      << "the button's face " << colourText(shot.pixel(buttonFace));
  EXPECT_GT(countPixels(shot, buttonRect.adjusted(8, 4, -8, -4), nearWhite), 20) << "no button text";
  // Without a compositor the box ends at its panel, drawn where it is: white to its right edge, and beside
  // it the room as beyond the box, with no dark band of the shadow.
  for (const int y : {panel.top() + panel.height() / 3, panel.center().y()}) {
    EXPECT_TRUE(nearWhite(shot.pixel(panel.right() - 3, y))) << "the panel's right edge " << colourText(shot.pixel(panel.right() - 3, y));
    const QPoint beside(panel.right() + 4, y);
    const QPoint beyond(boxRect.right() + 4, y);
    EXPECT_LE(colourDistance(shot.pixel(beside), shot.pixel(beyond)), 24)
        << "beside the panel " << colourText(shot.pixel(beside)) << ", beyond the box " << colourText(shot.pixel(beyond));
  }
}

TEST_F(RoomShots, ABeanFrameIsDrawnInTheMiddleOfThePageArea) {
  room_->playOneBeanGif();
  xSequenceFrame* bean = room_->beanAnimation();
  ASSERT_NE(bean, nullptr);
  auto* frameTimer = bean->findChild<QTimer*>(QStringLiteral("frameTimer"));
  ASSERT_NE(frameTimer, nullptr);
  // Held on frame 30, where the bean has risen and "+1" shows.
  frameTimer->stop();
  for (int frame = 0; frame < 30; ++frame) QMetaObject::invokeMethod(frameTimer, "timeout");
  ASSERT_NE(bean->shadeWindow(), nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(bean->shadeWindow()));
  ASSERT_TRUE(shownByTheManager(bean->shadeWindow()));
  const QImage shot = settledScreen();
  save(shot, "bean");

  const QRect pageRect = globalRect(page());
  EXPECT_EQ(globalRect(bean->shadeWindow()), pageRect);
  const QRect beanRect = globalRect(bean);
  EXPECT_TRUE(pageRect.contains(beanRect)) << rectText(beanRect) << " in " << rectText(pageRect);
  EXPECT_NEAR(beanRect.center().x(), pageRect.center().x(), 2);
  EXPECT_NEAR(beanRect.center().y(), pageRect.center().y(), 2);

  // Where the frame's picture is opaque, the screen shows it.
  const QImage frame = QImage(bean->frameFile(bean->frameIndex())).convertToFormat(QImage::Format_ARGB32);
  ASSERT_FALSE(frame.isNull()) << bean->frameFile(bean->frameIndex()).toStdString();
  ASSERT_EQ(frame.size(), beanRect.size());
  int opaque = 0;
  int alike = 0;
  for (int y = 0; y < frame.height(); y += 3) {
    for (int x = 0; x < frame.width(); x += 3) {
      const QRgb wanted = frame.pixel(x, y);
      if (qAlpha(wanted) < 255) continue;
      ++opaque;
      if (colourDistance(shot.pixel(beanRect.topLeft() + QPoint(x, y)), wanted) <= 24) ++alike;
    }
  }
  ASSERT_GT(opaque, 500);
  EXPECT_GE(alike, opaque * 95 / 100) << alike << " of " << opaque << " opaque frame pixels on the screen";
}

}  // namespace
