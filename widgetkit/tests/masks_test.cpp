/*
 * Checks the mask widgets: the quit dialog with its veil, the dark XMaskWidget, the draggable
 * XMovableWidget and the XSystemTipDialog. The widgets are driven by synthetic mouse events,
 * native activation messages and direct setting of the shake animation's time. Results are read
 * back from geometry, signal spies and grabbed pixels. Some checks use the library's bundled
 * pictures, while the SystemTip fixture writes its own, so the tip's sizes and colours are known
 * exactly.
 */
#include "events.h"
#include "messagecapture.h"
#include "pixels.h"
#include "platform/nativemessage.h"
#include "testpictures.h"
#include "widgetkit/widgetkit.h"
#include "widgetkit/ximagebuttons.h"
#include "widgetkit/xmaskwidgets.h"

#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QPixmapCache>
#include <QPointer>
#include <QPropertyAnimation>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Deferred deletes are sent first, so a widget closed with WA_DeleteOnClose is gone before the
// checks. Other pending events are processed after that.
void settle() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QApplication::processEvents();
}

// The child's top-left corner in the ancestor's coordinates.
QPoint topLeftIn(QWidget* child, QWidget* ancestor) {
  return child->mapTo(ancestor, QPoint(0, 0));
}

// ---- quit veil ----

TEST(MaskQuitDialog, TheBundlesButtonsConfirmAndCancel) {
  struct Case {
    const char* button;
    int result;
  } cases[] = {{"maskQuitConfirm", QDialog::Accepted}, {"maskQuitCancel", QDialog::Rejected}};
  for (const Case& c : cases) {
    // The QPointer becomes null when the dialog deletes itself on close, which the last check
    // reads.
    QPointer<XMaskQuitDialog> dialog = new XMaskQuitDialog();
    EXPECT_TRUE(dialog->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_TRUE(dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(dialog->windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    dialog->setAskText(QString::fromUtf8("确定要退出教室吗？"));
    EXPECT_EQ(dialog->findChild<QLabel*>("maskQuitAsk")->text(), QString::fromUtf8("确定要退出教室吗？"));
    dialog->resize(600, 400);
    dialog->show();
    QApplication::processEvents();

    // Under the default settings the names are the bundle's own pictures, hover and press included.
    for (const char* name : {"maskQuitCancel", "maskQuitConfirm"}) {
      auto* button = dialog->findChild<XBorderImage*>(name);
      ASSERT_NE(button, nullptr) << name;
      const QImage picture(button->imagePath());
      ASSERT_FALSE(picture.isNull()) << qPrintable(button->imagePath());
      // A button takes the size of its picture.
      EXPECT_EQ(button->size(), picture.size()) << name;
      EXPECT_EQ(pixels::middle(button), picture.pixelColor(picture.width() / 2, picture.height() / 2)) << name;
      events::hover(button, true);
      // The hover picture's path is the normal path with "_hover" appended.
      const QImage hover(button->imagePath() + "_hover");
      EXPECT_EQ(pixels::middle(button), hover.pixelColor(hover.width() / 2, hover.height() / 2)) << name;
      events::hover(button, false);
    }

    // The white question bar, 140 high, sits at the bottom under the translucent veil.
    auto* panel = dialog->findChild<QWidget*>("maskQuitPanel");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->height(), 140);
    // The bar's bottom edge is at the dialog's height of 400.
    EXPECT_EQ(topLeftIn(panel, dialog).y() + panel->height(), 400);
    const QImage image = pixels::grab(dialog);
    // y 50 lies above the bar, where the veil is white with alpha 153, within 2 per channel.
    EXPECT_TRUE(pixels::near(image.pixelColor(300, 50), QColor(255, 255, 255, 153), 2))
        << qPrintable(pixels::describe(image.pixelColor(300, 50)));
    // y 370 lies inside the 140-high bar, which spans 260 to 400.
    EXPECT_EQ(image.pixelColor(20, 400 - 30), QColor(Qt::white)) << "the bar is opaque";

    // The spy is attached before the click, so the finished emission is counted.
    QSignalSpy finished(dialog.data(), &QDialog::finished);
    auto* button = dialog->findChild<XBorderImage*>(c.button);
    EXPECT_TRUE(events::click(button));
    ASSERT_EQ(finished.count(), 1) << c.button;
    EXPECT_EQ(finished.at(0).at(0).toInt(), c.result) << c.button;
    settle();
    EXPECT_TRUE(dialog.isNull()) << c.button << ": closed and deleted";
  }
}

// ---- dark veil ----

TEST(MaskWidget, CoversTheAvailableAreaInItsColour) {
  XMaskWidget mask;
  // Sized to the screen's available area and fixed there, since its minimum equals its maximum.
  EXPECT_EQ(mask.size(), QSize(widgetkit::screenAvailableWidth(), widgetkit::screenAvailableHeight()));
  EXPECT_EQ(mask.minimumSize(), mask.maximumSize());
  EXPECT_GT(mask.width(), 0);
  EXPECT_EQ(mask.styleSheet(), ".XMaskWidget{background-color: rgba(41,46,51,128);}");
  EXPECT_TRUE(pixels::near(pixels::middle(&mask), QColor(41, 46, 51, 128), 2));

  // Colours are written as #AARRGGBB, alpha first: for example, opaque blue QColor(0, 0, 255) is
  // written as #ff0000ff.
  struct Case {
    QColor colour;
    const char* written;
  } cases[] = {{QColor(255, 0, 0, 128), "#80ff0000"},
               {QColor(0, 0, 255), "#ff0000ff"},
               {QColor(0, 0, 0, 0), "#00000000"},
               {QColor(0x29, 0x2e, 0x33, 0xcc), "#cc292e33"}};
  for (const Case& c : cases) {
    mask.setMaskColor(c.colour);
    EXPECT_EQ(mask.styleSheet(), QStringLiteral(".XMaskWidget{background-color: %1;}").arg(c.written));
    EXPECT_TRUE(pixels::near(pixels::middle(&mask), c.colour, 2))
        << c.written << " shows " << qPrintable(pixels::describe(pixels::middle(&mask)));
  }
}

// ---- movable widget ----

// A mouse event with its own screen position. Moves are made with the left button held, as in a drag
// (the application passes moves without a button only to widgets that track the mouse).
void mouseAt(QWidget* widget, QEvent::Type type, Qt::MouseButton button, const QPoint& local, const QPoint& global) {
  // A press holds the pressed button and a release holds none. A move reports no button change but
  // holds the left button.
  Qt::MouseButtons held = button;
  if (type == QEvent::MouseButtonRelease) held = Qt::NoButton;
  if (type == QEvent::MouseMove) held = Qt::LeftButton;
  QMouseEvent event(type, local, global, button, held, Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

TEST(MovableWidget, DragsOnlyByItsTopStrip) {
  XMovableWidget widget;
  // Beyond the window type, only FramelessWindowHint is set.
  EXPECT_EQ(widget.windowFlags() & ~Qt::WindowType_Mask, Qt::WindowFlags(Qt::FramelessWindowHint));
  EXPECT_TRUE(widget.testAttribute(Qt::WA_TranslucentBackground));
  widget.setGeometry(100, 100, 200, 150);
  widget.show();
  QSignalSpy clicks(&widget, &XBaseStyleWidget::mouseClickSignal);
  // Positions are compared with this starting point, because the window manager may not place the
  // widget exactly at 100, 100.
  const QPoint origin = widget.pos();

  struct Step {
    const char* what;
    QEvent::Type type;
    Qt::MouseButton button;
    QPoint local;   // for presses and releases
    QPoint global;  // for moves: where the pointer is on the screen
    bool dragging;
    QPoint pos;  // the widget's position after the step, relative to where it began
  } steps[] = {
      {"left press at y 40", QEvent::MouseButtonPress, Qt::LeftButton, {10, 40}, {}, true, {0, 0}},
      {"move", QEvent::MouseMove, Qt::NoButton, {}, {110 + 50, 140 + 30}, true, {50, 30}},
      {"move again", QEvent::MouseMove, Qt::NoButton, {}, {110 - 20, 140 + 5}, true, {-20, 5}},
      {"release", QEvent::MouseButtonRelease, Qt::LeftButton, {10, 40}, {}, false, {-20, 5}},
      {"move after the release", QEvent::MouseMove, Qt::NoButton, {}, {400, 400}, false, {-20, 5}},
      {"left press at y 41", QEvent::MouseButtonPress, Qt::LeftButton, {10, 41}, {}, false, {-20, 5}},
      {"move after the low press", QEvent::MouseMove, Qt::NoButton, {}, {400, 400}, false, {-20, 5}},
      {"right press in the strip", QEvent::MouseButtonPress, Qt::RightButton, {5, 5}, {}, false, {-20, 5}},
      {"move after the right press", QEvent::MouseMove, Qt::NoButton, {}, {400, 400}, false, {-20, 5}},
      {"left press at the top edge", QEvent::MouseButtonPress, Qt::LeftButton, {0, 0}, {}, true, {-20, 5}},
      {"move by the corner", QEvent::MouseMove, Qt::NoButton, {}, {300, 200}, true, {300 - 100, 200 - 100}},
      {"right release ends it too", QEvent::MouseButtonRelease, Qt::RightButton, {0, 0}, {}, false, {200, 100}},
  };
  for (const Step& s : steps) {
    // Moves are given by screen point with the local point derived from it. Presses and releases
    // are given by local point with the screen point derived.
    if (s.type == QEvent::MouseMove)
      mouseAt(&widget, s.type, s.button, widget.mapFromGlobal(s.global), s.global);
    else
      mouseAt(&widget, s.type, s.button, s.local, widget.mapToGlobal(s.local));
    EXPECT_EQ(widget.isDragging(), s.dragging) << s.what;
    EXPECT_EQ(widget.pos() - origin, s.pos) << s.what;
  }
  // No mouseClickSignal is emitted during any of these steps.
  EXPECT_EQ(clicks.count(), 0) << "the drag handling replaces the base's clicks";
}

TEST(MovableWidget, DraggingAMaximisedWidgetRestoresIt) {
  struct Case {
    Qt::WindowState state;
    bool restores;
    bool moves;
  } cases[] = {{Qt::WindowNoState, false, true},
               {Qt::WindowMaximized, true, false},
               {Qt::WindowMinimized, false, false},
               {Qt::WindowFullScreen, false, false}};
  for (const Case& c : cases) {
    XMovableWidget widget;
    widget.setGeometry(50, 60, 200, 150);
    widget.show();
    // A state asked for between the showing and the window manager taking the window is lost: the
    // manager reads the window's state when it takes it and announces that one (a window without
    // a manager keeps what it asked for).
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    widget.setWindowState(c.state);
    QApplication::processEvents();
    QSignalSpy restored(&widget, &XMovableWidget::widgetRestore);
    const QPoint before = widget.pos();
    // (10, 10) lies inside the drag strip.
    mouseAt(&widget, QEvent::MouseButtonPress, Qt::LeftButton, {10, 10}, widget.mapToGlobal(QPoint(10, 10)));
    const QPoint to = widget.mapToGlobal(QPoint(10, 10)) + QPoint(33, 44);
    mouseAt(&widget, QEvent::MouseMove, Qt::NoButton, widget.mapFromGlobal(to), to);
    EXPECT_EQ(restored.count(), c.restores ? 1 : 0) << c.state;
    EXPECT_EQ(widget.pos() != before, c.moves) << c.state;
    if (c.restores) {
      EXPECT_EQ(widget.windowState(), Qt::WindowNoState) << "shown normal";
      // The next move drags it as usual.
      const QPoint further = to + QPoint(5, 5);
      mouseAt(&widget, QEvent::MouseMove, Qt::NoButton, widget.mapFromGlobal(further), further);
      EXPECT_EQ(restored.count(), 1);
      EXPECT_NE(widget.pos(), before);
    }
  }
}

// ---- system tip ----

// Under the library's own settings (no search prefix, skin or suffix) the tip's names are those of the
// library's bundle: the tip takes its size from its background and shows its warning, and nothing is
// reported missing.
TEST(SystemTipOfTheBundle, TakesItsSizeAndWarningFromTheLibrarysPictures) {
  // Captures log messages so that reports of missing pictures can be checked.
  lumtest::MessageCapture capture;
  XSystemTipDialog tip;
  tip.setBoxType(BoxWarning);
  auto* icon = tip.findChild<XBorderLabel*>("systemTipWarning");
  ASSERT_NE(icon, nullptr);
  EXPECT_FALSE(tip.size().isEmpty());
  EXPECT_FALSE(icon->size().isEmpty());
  EXPECT_GT(icon->width(), 0);
  EXPECT_LT(icon->width(), tip.width());
  EXPECT_EQ(lumtest::MessageCapture::messages().filter("[widgetkit] no picture"), QStringList());
  tip.show();
  QApplication::processEvents();
  const QImage image = pixels::grab(&tip);
  ASSERT_FALSE(image.isNull());
  // The point three quarters down the middle column must be opaque.
  EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() * 3 / 4).alpha(), 255) << "the panel is drawn";
  const QPoint iconMiddle = topLeftIn(icon, &tip) + QPoint(icon->width() / 2, icon->height() / 2);
  EXPECT_EQ(image.pixelColor(iconMiddle).alpha(), 255) << "the warning is drawn";
}

// The tip takes its fixed size from this background size. The colours are checked again in grabbed
// pixels.
const QSize kBackground(400, 260);
const QColor kBackgroundColour(250, 246, 236);
const QColor kWarningColour(250, 160, 40);
const char kBackgroundName[] = ":/images/systemprompt_bg";
const char kWarningName[] = ":/images/systemprompt_warning";

// The tip's two pictures and an OK button's, as a program supplies them, reached through the
// settings' search prefix.
class SystemTip : public ::testing::Test {
 protected:
  // ASSERT in SetUp ends the test before its body runs when the pictures cannot be written.
  void SetUp() override {
    ASSERT_TRUE(m_pictures.isValid());
    ASSERT_TRUE(testpictures::writePng(m_pictures.fileOfName(kBackgroundName), kBackground,
                                       kBackgroundColour));
    ASSERT_TRUE(testpictures::writePng(m_pictures.fileOfName(kWarningName), QSize(40, 40),
                                       kWarningColour));
    // Four state pictures for "ok", each 100 x 36, named with the given suffixes.
    ASSERT_TRUE(m_pictures.write("ok", {"", "hover", "press", "disable"}, QSize(100, 36)));
  }

  // Kept for the whole test, so the pictures stay readable while the tip loads them.
  testpictures::StatePictures m_pictures;
};

TEST_F(SystemTip, TakesItsSizeFromTheBackgroundAndStacksItsParts) {
  XSystemTipDialog tip;
  EXPECT_EQ(tip.size(), kBackground);
  EXPECT_EQ(tip.minimumSize(), tip.maximumSize());
  EXPECT_TRUE(tip.windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(tip.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_EQ(tip.windowFlags() & Qt::WindowType_Mask, Qt::Tool);

  auto* icon = tip.findChild<XBorderLabel*>("systemTipWarning");
  auto* title = tip.findChild<QLabel*>("systemTipTitle");
  auto* content = tip.findChild<QLabel*>("systemTipContent");
  auto* ok = tip.findChild<XBorderImage*>("systemTipOk");
  ASSERT_TRUE(icon && title && content && ok);
  EXPECT_EQ(title->text(), QString::fromUtf8("系统提示"));
  // The content label is the background width minus 130: 400 - 130 = 270.
  EXPECT_EQ(content->width(), kBackground.width() - 130);
  EXPECT_TRUE(content->wordWrap());
  EXPECT_EQ(icon->size(), QSize(40, 40));

  tip.setTipTitle(QString::fromUtf8("网络异常"));
  tip.setTipContent(QString::fromUtf8(
      "当前网络不稳定，可能影响上课体验。请检查网络连接后重新进入教室，或者联系老师和课程顾问获取帮助。"));
  tip.setOkImage("ok");
  EXPECT_EQ(title->text(), QString::fromUtf8("网络异常"));
  EXPECT_EQ(ok->size(), QSize(100, 36));
  tip.show();
  // Its background draws in by a pixel while the last window of the program to change its activation
  // lost it: on an X display with a window manager the windows' activations arrive while the tip shows.
  // Active, it is whole.
  tip.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&tip));
  QApplication::processEvents();

  // More than two line spacings, less a 2-pixel tolerance, means the text wrapped onto at least
  // two lines.
  EXPECT_GT(content->height(), 2 * content->fontMetrics().lineSpacing() - 2) << "the long text wraps";
  // Top to bottom: icon, title, content, OK; each centred on the tip's middle.
  const QWidget* order[] = {icon, title, content, ok};
  // Each part's centre is within 1 pixel of x 200, and each top is at or below the bottom of the
  // part above it.
  for (int i = 0; i < 4; ++i) {
    const QRect g(topLeftIn(const_cast<QWidget*>(order[i]), &tip), order[i]->size());
    EXPECT_LE(qAbs(g.center().x() - kBackground.width() / 2), 1) << i;
    if (i > 0) {
      const QRect above(topLeftIn(const_cast<QWidget*>(order[i - 1]), &tip), order[i - 1]->size());
      EXPECT_GE(g.top(), above.bottom()) << i;
    }
  }
  EXPECT_EQ(topLeftIn(icon, &tip).y(), 16) << "the top margin";
  // The OK button's bottom edge is at 260 - 40 = 220.
  EXPECT_EQ(topLeftIn(ok, &tip).y() + ok->height(), kBackground.height() - 40) << "the bottom margin";

  const QImage image = pixels::grab(&tip);
  // x 5 at half height falls on the background, outside every part.
  EXPECT_TRUE(pixels::near(image.pixelColor(5, kBackground.height() / 2), kBackgroundColour));
  const QPoint iconMiddle = topLeftIn(icon, &tip) + QPoint(20, 20);
  EXPECT_TRUE(pixels::near(image.pixelColor(iconMiddle), kWarningColour));
  const QPoint okMiddle = topLeftIn(ok, &tip) + QPoint(50, 18);
  // The OK button shows its normal-state picture.
  EXPECT_TRUE(pixels::near(image.pixelColor(okMiddle), testpictures::stateColour("")));
}

TEST_F(SystemTip, OkSignalsAndAccepts) {
  XSystemTipDialog tip;
  tip.setOkImage("ok");
  tip.show();
  QSignalSpy ok(&tip, &XSystemTipDialog::okButtonClicked);
  QSignalSpy accepted(&tip, &QDialog::accepted);
  EXPECT_TRUE(events::click(tip.findChild<XBorderImage*>("systemTipOk")));
  EXPECT_EQ(ok.count(), 1);
  EXPECT_EQ(accepted.count(), 1);
  // Accepting hides the dialog.
  EXPECT_FALSE(tip.isVisible());
}

TEST_F(SystemTip, OnlyTheWarningTypeTakesTheWarningPictureAgain) {
  XSystemTipDialog tip;
  auto* icon = tip.findChild<XBorderLabel*>("systemTipWarning");
  ASSERT_EQ(icon->size(), QSize(40, 40));
  // The program's picture changes; a box type reloads it only for the warning.
  ASSERT_TRUE(testpictures::writePng(m_pictures.fileOfName(kWarningName), QSize(48, 32),
                                     kWarningColour));
  // Clears the pixmap cache so the rewritten file is read again and not served from the cache.
  QPixmapCache::clear();
  struct Case {
    BoxType type;
    QSize size;
  } cases[] = {{BoxInformation, {40, 40}}, {BoxError, {40, 40}}, {BoxWarning, {48, 32}}};
  for (const Case& c : cases) {
    tip.setBoxType(c.type);
    EXPECT_EQ(icon->size(), c.size) << c.type;
  }
}

TEST_F(SystemTip, MarginProperty) {
  XSystemTipDialog tip;
  EXPECT_EQ(tip.changeMargin(), 0);
  EXPECT_EQ(tip.property("changeMargin").toInt(), 0);
  EXPECT_EQ(tip.layout()->contentsMargins(), QMargins(0, 0, 0, 0));
  for (int margin : {12, 0, 3}) {
    // setProperty returns true only for a declared property, so this also checks that changeMargin
    // is declared.
    ASSERT_TRUE(tip.setProperty("changeMargin", margin));
    EXPECT_EQ(tip.changeMargin(), margin);
    EXPECT_EQ(tip.layout()->contentsMargins(), QMargins(margin, margin, margin, margin));
  }
}

TEST_F(SystemTip, ShakesTwiceWithoutRestarting) {
  XSystemTipDialog tip;
  tip.show();
  QApplication::processEvents();
  auto* background = tip.findChild<XBorderLabel*>("systemTipBackground");
  auto* shake = tip.findChild<QPropertyAnimation*>("shakeAnimation");
  ASSERT_TRUE(background && shake);
  EXPECT_EQ(shake->targetObject(), background);
  EXPECT_EQ(shake->propertyName(), "geometry");
  EXPECT_EQ(shake->duration(), 500);
  EXPECT_EQ(shake->loopCount(), 2);
  // 500 ms run twice gives 1000 ms in all.
  EXPECT_EQ(shake->totalDuration(), 1000) << "one run";
  EXPECT_EQ(shake->state(), QAbstractAnimation::Stopped) << "not before it is asked";

  // Full and inset rectangles by turns, every 50 ms. The background keeps its picture's size, so the
  // inset shows as a step of 2 pixels down and right.
  const QRect full(QPoint(0, 0), kBackground);
  // Inset by 2 on every side: 396 x 256 at (2, 2).
  const QRect inset(2, 2, kBackground.width() - 4, kBackground.height() - 4);
  const auto keys = shake->keyValues();
  ASSERT_EQ(keys.size(), 11);
  for (int i = 0; i <= 10; ++i) {
    // The eleven keys step by 0.1, which is 50 ms of the 500 ms duration. Odd keys hold the inset
    // rectangle.
    EXPECT_DOUBLE_EQ(keys[i].first, i / 10.0);
    EXPECT_EQ(keys[i].second.toRect(), i % 2 ? inset : full) << i;
  }
  tip.startMutexEffect();
  ASSERT_EQ(shake->state(), QAbstractAnimation::Running);
  struct Moment {
    int ms;
    QPoint at;
  } moments[] = {{0, {0, 0}}, {50, {2, 2}}, {100, {0, 0}}, {150, {2, 2}}, {450, {2, 2}}, {550, {2, 2}}, {900, {0, 0}}};
  for (const Moment& m : moments) {
    shake->setCurrentTime(m.ms);
    EXPECT_EQ(background->pos(), m.at) << m.ms << " ms";
    EXPECT_EQ(background->size(), kBackground) << m.ms << " ms";
  }
  shake->setCurrentTime(700);
  // While the animation runs, startMutexEffect leaves its current time alone.
  tip.startMutexEffect();
  EXPECT_EQ(shake->currentTime(), 700) << "running: not restarted";
  // Setting the time to the total duration ends the animation, leaving the background at the full
  // rectangle.
  shake->setCurrentTime(1000);
  EXPECT_EQ(shake->state(), QAbstractAnimation::Stopped);
  EXPECT_EQ(background->pos(), QPoint(0, 0));
  tip.startMutexEffect();
  EXPECT_EQ(shake->state(), QAbstractAnimation::Running) << "stopped: starts again";
  EXPECT_EQ(shake->currentTime(), 0);
  // Stopped here so the animation does not keep running after the tip is destroyed.
  shake->stop();
}

TEST_F(SystemTip, ActivationChangesOfAnyWindowInsetTheBackground) {
  XSystemTipDialog tip;
  tip.show();
  QApplication::processEvents();
  auto* background = tip.findChild<XBorderLabel*>("systemTipBackground");
  // The inset rectangle, on a background that keeps its picture's size: a step of one pixel.
  struct Case {
    std::uintptr_t wParam;
    QPoint at;
  } cases[] = {{0, {1, 1}}, {1, {0, 0}}, {0, {1, 1}}, {2, {0, 0}}};
  for (const Case& c : cases) {
    platform::NativeMessage message;
    message.message = platform::WM_NCACTIVATE;
    message.wParam = c.wParam;
    // The message goes through the platform dispatcher, as a message from any window would, not to
    // the tip directly.
    platform::dispatchNativeMessage(message);
    EXPECT_EQ(background->pos(), c.at) << c.wParam;
    EXPECT_EQ(background->size(), kBackground) << c.wParam;
  }
}

TEST(SystemTipWithoutPictures, IsEmptyButWhole) {
  // Names reached through a search prefix on an empty folder: the bundle's pictures are out of reach.
  testpictures::StatePictures none;
  lumtest::MessageCapture capture;
  XSystemTipDialog tip;
  // With no background picture, the tip has a size of zero.
  EXPECT_EQ(tip.size(), QSize(0, 0));
  // The content width would be 0 - 130 by the usual rule. It must be 0, with no message about
  // negative sizes.
  EXPECT_EQ(tip.findChild<QLabel*>("systemTipContent")->width(), 0);
  EXPECT_FALSE(capture.saw("Negative sizes")) << qPrintable(capture.messages().join('\n'));
  // Setting text and running the shake to its end must still work on the empty tip.
  tip.setTipContent("x");
  tip.startMutexEffect();
  tip.findChild<QPropertyAnimation*>("shakeAnimation")->setCurrentTime(1000);
}

}  // namespace
