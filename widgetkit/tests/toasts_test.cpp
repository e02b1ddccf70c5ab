/*
 * Tests for the toast widgets: the text toast, the fading toast, the arrow toast, the sliding
 * message tip and the top banner. Each test finds the widget's own timers, animations and labels
 * by object name and drives them directly instead of waiting. fire() runs a running timer's time
 * out at once, at() freezes an animation at a chosen moment so property values can be compared per
 * millisecond, and settle() delivers deferred deletions so a QPointer shows whether a widget
 * closed with WA_DeleteOnClose is gone. The click test needs a real X display and skips elsewhere.
 */
#include "eventloopwait.h"
#include "pixels.h"
#include "widgetkit/lumshellhelper.h"
#include "widgetkit/widgetkit.h"
#include "widgetkit/ximagebuttons.h"
#include "widgetkit/xtoasts.h"
#include "xclicks.h"

#include <QApplication>
#include <QBoxLayout>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QParallelAnimationGroup>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs a single-shot timer's time out now, as if its interval had passed.
void fire(QTimer* timer) {
  ASSERT_NE(timer, nullptr);
  // A timer that is not running here means the widget never started it, which the test must catch
  // rather than hide by emitting the signal anyway.
  ASSERT_TRUE(timer->isActive());
  // Stopped first so the real interval cannot emit the time out a second time later on.
  timer->stop();
  ASSERT_TRUE(QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection));
}

void settle() {
  // Deferred deletions are sent explicitly so that deleteLater, used by WA_DeleteOnClose, has run
  // before the caller's QPointer checks.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QApplication::processEvents();
}

// An animation held at a moment of its timeline.
void at(QAbstractAnimation* animation, int ms) {
  // Paused first so the animation's own timer cannot move it past ms; the properties read
  // afterwards are those of exactly that moment.
  animation->pause();
  animation->setCurrentTime(ms);
}

// ---- text toast ----

TEST(Toast, LivesFiveSecondsFromItsFirstText) {
  QWidget window;
  window.setGeometry(100, 80, 600, 400);
  QPointer<XToastWidget> toast = new XToastWidget(&window);
  EXPECT_TRUE(toast->testAttribute(Qt::WA_DeleteOnClose));
  EXPECT_TRUE(toast->testAttribute(Qt::WA_TransparentForMouseEvents)) << "clicks go through";
  EXPECT_EQ(toast->windowFlags() & Qt::WindowType_Mask, Qt::ToolTip);
  auto* lifetime = toast->findChild<QTimer*>("toastLifetime");
  ASSERT_NE(lifetime, nullptr);
  EXPECT_FALSE(lifetime->isActive()) << "not before a text";

  // The first text starts the single-shot 5000 ms lifetime; before it the timer was idle.
  toast->setToastText(QString::fromUtf8("老师已开启麦克风"));
  EXPECT_TRUE(lifetime->isActive());
  EXPECT_TRUE(lifetime->isSingleShot());
  EXPECT_EQ(lifetime->interval(), 5000);
  // An unchanged timer id is taken as the sign that the second text left the running countdown
  // alone.
  const int timerId = lifetime->timerId();
  toast->setToastText(QString::fromUtf8("第二条消息"));
  EXPECT_EQ(lifetime->timerId(), timerId) << "a second text does not restart it";
  EXPECT_EQ(toast->findChild<QLabel*>("toastText")->text(), QString::fromUtf8("第二条消息"));
  EXPECT_FALSE(toast->isVisible()) << "its user shows it";

  // Covers the whole window, as the toast is used; its own pixels outside the text are checked
  // elsewhere.
  toast->setGeometry(window.geometry());
  toast->show();
  fire(lifetime);
  settle();
  EXPECT_TRUE(toast.isNull()) << "closed and deleted";
}

TEST(Toast, TextInTheMiddleNormalAndBig) {
  const QString normal =
      "background: rgba(82,92,102,204);border-radius: 4px;font-size: 12px;color: #FFFFFF;padding-top:6px;"
      "padding-bottom:6px;padding-left:16px;padding-right:16px";
  // The big style scales its radius, font and paddings through smallRatioScale, so the expected
  // string is built with the same calls: 7, 16, 24 for top and bottom, 48 for left and right.
  const QString big = QStringLiteral(
                          "background: rgba(0,0,0,0.7);border-radius: %1px;font-size: %2px;color: #FFFFFF;"
                          "padding-top:%3px;padding-bottom:%3px;padding-left:%4px;padding-right:%4px")
                          .arg(widgetkit::smallRatioScale(7))
                          .arg(widgetkit::smallRatioScale(16))
                          .arg(widgetkit::smallRatioScale(24))
                          .arg(widgetkit::smallRatioScale(48));
  struct Case {
    bool big;
    QString style;
  } cases[] = {{false, normal}, {true, big}};
  for (const Case& c : cases) {
    // A top-level toast; it is deleted by close() and settle() at the end of each round.
    auto* toast = new XToastWidget(nullptr);
    toast->setToastText(QString::fromUtf8("请保持网络畅通"));
    if (c.big) toast->setBigStyle();
    auto* label = toast->findChild<QLabel*>("toastText");
    EXPECT_EQ(label->styleSheet(), c.style);
    toast->setGeometry(50, 40, 500, 300);
    toast->show();
    QApplication::processEvents();
    // The label's centre may sit up to 2 px from the toast's centre, summed over x and y, to allow
    // for rounding.
    EXPECT_LE((label->geometry().center() - toast->rect().center()).manhattanLength(), 2) << "centred";
    const QImage image = pixels::grab(toast);
    EXPECT_EQ(image.pixelColor(5, 5).alpha(), 0) << "clear around the text";
    const QRect box = label->geometry();
    // Three pixels in from the label's left edge, on its middle row: inside the padded box and
    // clear of the glyphs.
    EXPECT_GT(image.pixelColor(box.left() + 3, box.center().y()).alpha(), 150) << "a dark box behind the text";
    int light = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
      for (int x = box.left(); x <= box.right(); ++x) light += qGray(image.pixel(x, y)) > 200 && qAlpha(image.pixel(x, y)) > 200;
    EXPECT_GT(light, 20) << "white Chinese text on it";
    toast->close();
    settle();
  }
}

// As the classroom shows its toast: over its whole window, which goes on being used under it. On X the
// server decides who gets a click; the toast's window must not take it, neither on its text nor around it.
TEST(Toast, ClicksOnTheShownToastReachTheButtonUnderIt) {
  if (!xclicks::onRealDisplay()) GTEST_SKIP() << xclicks::kNeedsRealDisplay;
  xclicks::ButtonWindow under(QRect(260, 170, 560, 380), QStringLiteral("under the toast"));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(under.window()));

  QPointer<XToastWidget> toast = new XToastWidget(under.window());
  toast->setToastText(QString::fromUtf8("老师已开启麦克风"));
  toast->setGeometry(under.window()->geometry());
  toast->setBigStyle();
  // Held on the screen for the clicks: they are no race against its lifetime.
  toast->findChild<QTimer*>("toastLifetime")->stop();
  toast->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(toast));
  const QLabel* text = toast->findChild<QLabel*>("toastText");
  const struct Case {
    const char* where;
    QPoint point;
  } cases[] = {{"on the text", text->mapToGlobal(text->rect().center())},
               {"beside it", toast->mapToGlobal(QPoint(20, 20))}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    // Each point must lie over the toast, or a click reaching the window under it would prove
    // nothing.
    ASSERT_TRUE(toast->geometry().contains(c.point));
    // The server's decision, asked before the click: a manager may still be taking the windows there.
    EXPECT_TRUE(lumtest::processEventsUntil(
        [&] { return xclicks::windowTakingClicksAt(c.point) == under.window()->winId(); }, 5000))
        << "the toast's window or another one takes the clicks there";
    const int before = under.clicks();
    const QString failure = xclicks::leftClickAt(c.point);
    ASSERT_TRUE(failure.isEmpty()) << qPrintable(failure);
    // Waits for the click to arrive; the 100 ms settle afterwards gives a duplicate delivery the
    // chance to show up in the count.
    EXPECT_TRUE(lumtest::processEventsUntil([&] { return under.clicks() > before; }, 5000)) << "the toast took the click";
    lumtest::settle(100);
    EXPECT_EQ(under.clicks(), before + 1);
  }
  ASSERT_FALSE(toast.isNull());
  EXPECT_TRUE(toast->isVisible()) << "the clicks went under it while it showed";
  toast->close();
  settle();
}

// ---- fading toast ----

TEST(BaseToast, FadesInAndOut) {
  LumShellBaseToast toast;
  EXPECT_EQ(toast.windowFlags(), Qt::FramelessWindowHint | Qt::ToolTip);
  EXPECT_TRUE(toast.testAttribute(Qt::WA_TranslucentBackground));
  EXPECT_TRUE(toast.testAttribute(Qt::WA_NoSystemBackground));
  EXPECT_TRUE(toast.testAttribute(Qt::WA_AlwaysShowToolTips));
  auto* in = toast.findChild<QPropertyAnimation*>("fadeIn");
  auto* out = toast.findChild<QPropertyAnimation*>("fadeOut");
  ASSERT_TRUE(in && out);
  EXPECT_EQ(in->duration(), 300);
  EXPECT_EQ(out->duration(), 300);

  // Fading out a hidden toast does nothing; the fade-out animation is never started.
  toast.fadeOut();
  EXPECT_EQ(out->state(), QAbstractAnimation::Stopped) << "hidden: nothing to fade";

  toast.fadeIn();
  EXPECT_TRUE(toast.isVisible());
  EXPECT_NE(in->state(), QAbstractAnimation::Stopped);
  struct Moment {
    int ms;
    double opacity;
  } rising[] = {{0, 0.0}, {150, 0.5}, {300, 1.0}};
  for (const Moment& m : rising) {
    at(in, m.ms);
    EXPECT_NEAR(toast.windowOpacity(), m.opacity, 0.01) << m.ms << " ms";
  }
  // A second fadeIn on a visible toast has no effect; the following fadeOut stops the fade-in and
  // starts its own.
  toast.fadeIn();  // visible already
  toast.fadeOut();
  EXPECT_EQ(in->state(), QAbstractAnimation::Stopped);
  EXPECT_NE(out->state(), QAbstractAnimation::Stopped);
  at(out, 150);
  EXPECT_NEAR(toast.windowOpacity(), 0.5, 0.01);
  // During the fade-out the toast still counts as visible, so fadeIn does not start again.
  toast.fadeIn();
  EXPECT_EQ(in->state(), QAbstractAnimation::Stopped) << "counts as visible while fading out";
  EXPECT_TRUE(toast.isVisible());
  out->resume();
  // Moved to its end, the fade-out finishes: the animation stops and the toast hides itself.
  out->setCurrentTime(300);  // the end of the fade
  EXPECT_EQ(out->state(), QAbstractAnimation::Stopped);
  EXPECT_FALSE(toast.isVisible()) << "hidden when the fade ends";
}

TEST(BaseToast, ContentWidgetIsSwappedNotDeleted) {
  LumShellBaseToast toast;
  // The content layout is found by its type; the toast has one QHBoxLayout.
  auto* layout = toast.findChild<QHBoxLayout*>();
  ASSERT_NE(layout, nullptr);
  auto* first = new QLabel("first");
  toast.setContentWidget(first);
  EXPECT_EQ(first->parentWidget(), &toast);
  EXPECT_EQ(layout->indexOf(first), 0);
  // Setting the current content again adds no second layout item.
  toast.setContentWidget(first);
  EXPECT_EQ(layout->count(), 1) << "the same content again: nothing";

  toast.show();
  QPointer<QLabel> second = new QLabel("second");
  // Swapping takes the old content out of the layout and hides it but keeps it as the toast's
  // child, so it is neither deleted nor shown.
  toast.setContentWidget(second);
  EXPECT_EQ(layout->indexOf(first), -1);
  EXPECT_TRUE(first->isHidden()) << "kept, hidden";
  EXPECT_EQ(first->parentWidget(), &toast);
  EXPECT_EQ(toast.contentWidget(), second.data());

  // A null content empties the layout without deleting the content it held.
  toast.setContentWidget(nullptr);
  EXPECT_EQ(layout->count(), 0);
  EXPECT_EQ(toast.contentWidget(), nullptr);
  EXPECT_FALSE(second.isNull());

  toast.setContentWidget(second);
  // Deleted behind the toast's back, the content must be noticed as gone, or contentWidget() would
  // return a dangling pointer.
  delete second;
  EXPECT_EQ(toast.contentWidget(), nullptr) << "a content deleted elsewhere is dropped";
}

// ---- arrow toast ----

TEST(ArrowToast, TheArrowTipLandsOnTheArrowPoint) {
  const QColor orange(0xFC, 0xA5, 0x33);
  const QPoint point(600, 420);
  // Directions 0 to 5: values above 2 put the arrow on the top edge, the rest on the bottom, which
  // is why the layout's 7 px margin sits on that side.
  for (int d = 0; d <= 5; ++d) {
    const auto direction = LumShellArrowToast::ArrowDirection(d);
    SCOPED_TRACE(d);
    LumShellArrowToast toast;
    toast.setArrowDirection(direction);
    const bool top = d > 2;
    EXPECT_EQ(toast.findChild<QHBoxLayout*>()->contentsMargins(), top ? QMargins(0, 7, 0, 0) : QMargins(0, 0, 0, 7));
    toast.setMessage(QString::fromUtf8("点这里开始答题"));
    toast.setArrowPoint(point);
    toast.move(10, 10);
    toast.show();
    QApplication::processEvents();

    // The first paint places the toast so its arrow tip lands on the arrow point, so the check
    // runs after a grab.
    QImage image = pixels::grab(&toast);  // the first paint moves the toast
    const int w = toast.width(), h = toast.height();
    // The arrow sits half the width in for directions 2 and 5 and a sixth in otherwise, counted
    // from the left, or from the right for 1 and 4; the tip is 7 px further. For w = 180: d 0
    // gives tip x 37, d 1 gives 180 - 1 - 37 = 142, d 2 gives 97.
    const int a = (d == 2 || d == 5) ? w / 2 : w / 6;
    const bool right = d == 1 || d == 4;
    const QPoint tip(right ? w - 1 - (a + 7) : a + 7, top ? 0 : h - 1);
    EXPECT_EQ(toast.mapToGlobal(tip), point);
    const QPoint moved = toast.pos();
    image = pixels::grab(&toast);
    EXPECT_EQ(toast.pos(), moved) << "the next paint finds the tip in place";

    // Three pixels from the tip towards the bubble lie inside the orange arrow; twelve pixels to
    // the side lie outside it and must stay transparent.
    const QPoint intoArrow = tip + QPoint(0, top ? 3 : -3);
    EXPECT_TRUE(pixels::near(image.pixelColor(intoArrow), orange, 40)) << qPrintable(pixels::describe(image.pixelColor(intoArrow)));
    const QPoint beside = tip + QPoint(12, top ? 2 : -2);
    EXPECT_EQ(image.pixelColor(beside).alpha(), 0) << "clear beside the arrow";
    // The middle pixel may fall on a glyph, so dark text is accepted as well as orange.
    EXPECT_TRUE(pixels::near(image.pixelColor(w / 2, h / 2), orange, 40) ||
                qGray(image.pixel(w / 2, h / 2)) < 100)
        << "the bubble, or the text on it";
  }
}

TEST(ArrowToast, LabelAndAMovedPoint) {
  LumShellArrowToast toast;
  auto* label = toast.findChild<QLabel*>("arrowToastMessage");
  ASSERT_NE(label, nullptr);
  // Default direction is ArrowTopLeft.
  EXPECT_EQ(toast.arrowDirection(), LumShellArrowToast::ArrowTopLeft);
  EXPECT_EQ(label->property("CSS_Type").toString(), "arrow_tip_label");
  EXPECT_EQ(label->focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(label->contentsMargins(), QMargins(10, 5, 10, 5));
  toast.setMessage("hello");
  EXPECT_EQ(label->text(), "hello");
  toast.setArrowPoint(300, 300);
  toast.show();
  pixels::grab(&toast);
  const QPoint first = toast.pos();
  // Moving the arrow point only takes effect at the next paint; the grab then moves the toast by
  // the same (40, 10).
  toast.setArrowPoint(QPoint(340, 310));
  EXPECT_EQ(toast.pos(), first) << "not before the next paint";
  pixels::grab(&toast);
  EXPECT_EQ(toast.pos(), first + QPoint(40, 10));

  // With its label deleted the toast paints no bubble or arrow at all, so every grabbed pixel is
  // fully transparent.
  delete label;
  const QImage image = pixels::grab(&toast);
  int painted = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) painted += qAlpha(image.pixel(x, y)) > 0;
  EXPECT_EQ(painted, 0) << "without its content the toast paints nothing";
}

// ---- sliding tip ----

QRect geometryOf(XMessageTipBox* tip) {
  return tip->geometry();
}

double opacityOf(XMessageTipBox* tip) {
  // The cast relies on the tip's graphics effect being a QGraphicsOpacityEffect.
  return static_cast<QGraphicsOpacityEffect*>(tip->graphicsEffect())->opacity();
}

TEST(MessageTipBox, OpensRestsClosesAndGoes) {
  QPointer<XMessageTipBox> tip = new XMessageTipBox();
  EXPECT_EQ(tip->maximumSize(), QSize(376, 56));
  EXPECT_TRUE(tip->testAttribute(Qt::WA_DeleteOnClose));
  EXPECT_TRUE(tip->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_EQ(tip->styleSheet(), ".XMessageTipBox{border-image: url(:/images/message_errormessage_bg)}");
  auto* icon = tip->findChild<XBorderLabel*>("tipIcon");
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->imagePath(), ":/images/message_error");
  EXPECT_EQ(icon->maximumSize(), QSize(16, 16));
  tip->setMessageText(QString::fromUtf8("网络连接失败"));
  EXPECT_EQ(tip->findChild<QLabel*>("lableMessageText")->text(), QString::fromUtf8("网络连接失败"));

  // The tip starts one height (56 px) above y 0 and slides to y 40.
  const QRect start(300, -56, 376, 56), end(300, 40, 376, 56);
  tip->setStartEndGeometry(start, end);
  tip->show();
  auto* opening = tip->findChild<QParallelAnimationGroup*>("openingGroup");
  auto* rest = tip->findChild<QTimer*>("restTimer");
  ASSERT_TRUE(opening && rest);
  EXPECT_TRUE(rest->isActive());
  EXPECT_EQ(rest->interval(), 3500);
  EXPECT_TRUE(rest->isSingleShot());

  struct Moment {
    int ms;
    int y;
    double opacity;
  } openingTimeline[] = {{0, -56, 0.0}, {150, -8, 0.3}, {300, 40, 0.6}, {500, 40, 1.0}};
  for (const Moment& m : openingTimeline) {
    at(opening, m.ms);
    EXPECT_EQ(geometryOf(tip), QRect(300, m.y, 376, 56)) << m.ms << " ms";
    EXPECT_NEAR(opacityOf(tip), m.opacity, 0.01) << m.ms << " ms";
  }
  // The closing group does not exist until the rest ends.
  EXPECT_EQ(tip->findChild<QParallelAnimationGroup*>("closingGroup"), nullptr) << "resting";

  // Ending the rest stops the opening, builds the closing group and starts the 500 ms close timer.
  fire(rest);
  auto* closing = tip->findChild<QParallelAnimationGroup*>("closingGroup");
  auto* close = tip->findChild<QTimer*>("closeTimer");
  ASSERT_TRUE(closing && close);
  EXPECT_TRUE(close->isActive());
  EXPECT_EQ(close->interval(), 500);
  EXPECT_EQ(opening->state(), QAbstractAnimation::Stopped);
  // Closing mirrors the opening: y climbs back to -56 within 300 ms while opacity falls from 1.0
  // to 0 over 500 ms.
  Moment closingTimeline[] = {{0, 40, 1.0}, {150, -8, 0.7}, {300, -56, 0.4}, {500, -56, 0.0}};
  for (const Moment& m : closingTimeline) {
    at(closing, m.ms);
    EXPECT_EQ(geometryOf(tip), QRect(300, m.y, 376, 56)) << m.ms << " ms";
    EXPECT_NEAR(opacityOf(tip), m.opacity, 0.01) << m.ms << " ms";
  }
  EXPECT_FALSE(tip.isNull());
  // The close timer closes the tip, and WA_DeleteOnClose deletes it once settle delivers the
  // deferred deletion.
  fire(close);
  settle();
  EXPECT_TRUE(tip.isNull()) << "closed and deleted";
}

TEST(MessageTipBox, TheClosePictureClosesAtOnceAndOnce) {
  QPointer<XMessageTipBox> tip = new XMessageTipBox();
  tip->setStartEndGeometry(QRect(0, 0, 376, 56), QRect(0, 60, 376, 56));
  tip->show();
  auto* closePicture = tip->findChild<XBorderImage*>("tipClose");
  ASSERT_NE(closePicture, nullptr);
  EXPECT_EQ(closePicture->size(), QSize(18, 18));
  for (int i = 0; i < 2; ++i) {
    // Clicked at the middle of the 18x18 picture; a second click must not build a second closing
    // group.
    QTest::mouseClick(closePicture, Qt::LeftButton, {}, QPoint(9, 9));
    ASSERT_FALSE(tip.isNull());
    EXPECT_EQ(tip->findChildren<QParallelAnimationGroup*>("closingGroup").size(), 1);
  }
  EXPECT_FALSE(tip->findChild<QTimer*>("restTimer")->isActive()) << "the rest is over";
  fire(tip->findChild<QTimer*>("closeTimer"));
  settle();
  EXPECT_TRUE(tip.isNull());
}

TEST(MessageTipBox, BoxTypesPickTheIcon) {
  XMessageTipBox tip;
  // The tip lives on the stack, so it must not be deleted when closed.
  tip.setAttribute(Qt::WA_DeleteOnClose, false);
  auto* icon = tip.findChild<XBorderLabel*>("tipIcon");
  struct Case {
    int type;
    QString icon;
  } cases[] = {{BoxWarning, ":/images/message_warning"}, {BoxInformation, ":/images/message_information"},
               {7, ":/images/message_information"}, {BoxError, ":/images/message_error"}, {-1, ":/images/message_error"}};
  for (const Case& c : cases) {
    tip.setBoxType(BoxType(c.type));
    EXPECT_EQ(icon->imagePath(), c.icon) << c.type;
  }
}

TEST(MessageTipBox, StaticFunctionsRunTheTipModally) {
  struct Case {
    const char* kind;
    std::function<void(const QString&, const QRect&, const QRect&)> run;
    QString icon;
  } cases[] = {
      {"error", XMessageTipBox::error, ":/images/message_error"},
      {"warning", XMessageTipBox::warning, ":/images/message_warning"},
      {"information", XMessageTipBox::information, ":/images/message_information"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    QString seenIcon, seenText;
    bool seenModal = false, seenVisible = false;
    QPointer<XMessageTipBox> seen;
    // Looks at the running tip from inside its event loop, then lets its rest and closing run out.
    QTimer::singleShot(0, [&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* tip = qobject_cast<XMessageTipBox*>(w)) seen = tip;
      // With no tip found the recorded values stay empty and false, and the checks after the call
      // report it.
      if (!seen) return;
      seenIcon = seen->findChild<XBorderLabel*>("tipIcon")->imagePath();
      seenText = seen->findChild<QLabel*>("lableMessageText")->text();
      seenModal = seen->isModal();
      seenVisible = seen->isVisible();
      // Ending the rest and then the close lets the tip close, which ends the loop and returns the
      // static call.
      fire(seen->findChild<QTimer*>("restTimer"));
      fire(seen->findChild<QTimer*>("closeTimer"));
    });
    c.run(QString::fromUtf8("保存失败"), QRect(10, -56, 376, 56), QRect(10, 30, 376, 56));
    EXPECT_EQ(seenIcon, c.icon);
    EXPECT_EQ(seenText, QString::fromUtf8("保存失败"));
    EXPECT_TRUE(seenModal);
    EXPECT_TRUE(seenVisible);
    settle();
    EXPECT_TRUE(seen.isNull()) << "deleted when it returned";
  }
}

// ---- top banner ----

TEST(TopMessageTip, BannerLayoutAndLifetime) {
  XTopMessageTip banner;
  EXPECT_EQ(banner.maximumSize(), QSize(400, 48));
  EXPECT_TRUE(banner.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(banner.windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_EQ(banner.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
  // The banner lives on the stack and is only hidden on close, never deleted.
  EXPECT_FALSE(banner.testAttribute(Qt::WA_DeleteOnClose));
  auto* icon = banner.findChild<QLabel*>("bannerIcon");
  auto* text = banner.findChild<QLabel*>("bannerText");
  auto* close = banner.findChild<QPushButton*>("bannerClose");
  ASSERT_TRUE(icon && text && close);
  EXPECT_EQ(icon->geometry(), QRect(24, 16, 16, 16));
  EXPECT_FALSE(icon->pixmap(Qt::ReturnByValue).isNull()) << "the bundle's exclamation picture";
  EXPECT_EQ(text->pos(), QPoint(52, 16));
  EXPECT_EQ(text->height(), 16);
  EXPECT_EQ(close->geometry(), QRect(374, 16, 11, 11));
  EXPECT_TRUE(close->isFlat());
  EXPECT_FALSE(close->icon().isNull());
  banner.setMessage(QString::fromUtf8("老师邀请你上台，请打开摄像头和麦克风后回答问题"));
  EXPECT_EQ(text->text(), QString::fromUtf8("老师邀请你上台，请打开摄像头和麦克风后回答问题"));
  // The text must reach past x 300 yet stop before the close button at x 374.
  EXPECT_GE(text->geometry().right(), 300) << "a long message is not cut at a label's default width";
  EXPECT_LT(text->geometry().right(), close->x());

  auto* lifetime = banner.findChild<QTimer*>("bannerLifetime");
  ASSERT_NE(lifetime, nullptr);
  // The lifetime counts from construction, so a banner shown late lives for less than 5000 ms.
  EXPECT_TRUE(lifetime->isActive()) << "counting from construction, shown or not";
  EXPECT_EQ(lifetime->interval(), 5000);
  banner.show();
  // A window manager must have taken the window before it is hidden: one shown, hidden and shown again
  // within a moment can be left unmapped by it (openbox), which no banner living seconds meets.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&banner));
  const QImage image = pixels::grab(&banner);
  // (32, 24) is the centre of the icon's rectangle (24, 16, 16, 16).
  EXPECT_GT(image.pixelColor(32, 24).alpha(), 200) << "the icon is drawn";
  // The lifetime's end hides the banner rather than deleting it, so it can be shown again.
  fire(lifetime);
  EXPECT_FALSE(banner.isVisible());

  banner.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&banner));
  // The point (5, 5) lies inside the 11x11 close button.
  QTest::mouseClick(close, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_FALSE(banner.isVisible()) << "the close button hides it";
}

}  // namespace
