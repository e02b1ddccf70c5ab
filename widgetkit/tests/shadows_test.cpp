/*
 * Tests the shade overlay, the border and outer shadows and the tool tip by rendering them. It
 * also reads the property each binder sets on its widget: CustomBorderShadow, OuterShadow or
 * ToolTip. Binding a second binder makes the property name the newer one. Deleting a binder must
 * clear the property on every widget it was bound to, yet leave a newer binder's name in place.
 * The tool-tip tests send Enter, Leave and mouse events to the target and wait on its 500 ms delay
 * timer.
 */
#include "pixels.h"
#include "widgetkit/xpushbutton.h"
#include "widgetkit/xshadows.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

TEST(Shade, BlackAt178OverTheRectangleWithTheContentInTheMiddle) {
  auto* shade = new CShadeWidget();
  auto* content = new QWidget();
  content->resize(200, 100);
  QPalette palette = content->palette();
  palette.setColor(QPalette::Window, Qt::white);
  content->setPalette(palette);
  content->setAutoFillBackground(true);
  QRect area(40, 30, 600, 400);
  // The shade covers the given rectangle and moves the content into its fmShade frame at (0, 0).
  // It sizes the frame to the 200×100 content and centres the frame in the 600×400 shade.
  shade->Show(area, content, QSize());

  EXPECT_TRUE(shade->isVisible());
  EXPECT_EQ(shade->geometry(), area);
  EXPECT_EQ(shade->GetShowWnd(), content);
  auto* frame = shade->findChild<QFrame*>("fmShade");
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(content->parentWidget(), frame);
  EXPECT_EQ(content->pos(), QPoint(0, 0));
  EXPECT_EQ(frame->size(), QSize(200, 100));
  EXPECT_EQ(frame->styleSheet(), "QFrame#fmShade {background-color: rgba(255, 255, 255, 0);border-radius:10px;}");
  EXPECT_EQ(frame->geometry().center(), QRect(QPoint(0, 0), area.size()).center());

  const QImage image = pixels::grab(shade);
  const QColor corner = image.pixelColor(5, 5);
  // (5, 5) lies outside the frame, so it shows the shade itself, black at alpha 178; the frame's
  // centre shows the white content.
  EXPECT_EQ(corner.alpha(), 178);
  EXPECT_EQ(qRed(image.pixel(5, 5)), 0);
  EXPECT_EQ(image.pixelColor(frame->geometry().center()), QColor(Qt::white)) << "the content shows";
  shade->close();  // deletes itself and the content
  EXPECT_TRUE(QTest::qWaitFor([&] { return !shade->isVisible(); }));
}

TEST(Shade, WithoutContentAndWithAParent) {
  QWidget parent;
  parent.move(70, 60);
  parent.resize(300, 200);
  parent.show();
  auto* shade = new CShadeWidget(&parent);
  QRect area(5, 5, 200, 150);
  // Without content the frame stays hidden; with a parent the shade goes to the parent's corner
  // (70, 60), not the rectangle's (5, 5), yet keeps the rectangle's 200×150 size.
  shade->Show(area, nullptr, QSize());
  EXPECT_TRUE(shade->findChild<QFrame*>("fmShade")->isHidden());
  EXPECT_EQ(shade->pos(), parent.geometry().topLeft()) << "the parent's corner, not the rectangle's";
  EXPECT_EQ(shade->size(), area.size());
  const QImage image = pixels::grab(shade);
  EXPECT_EQ(image.pixelColor(100, 75).alpha(), 178);
  // RestSize sets the frame's maximum size.
  shade->RestSize(QSize(50, 40));
  EXPECT_EQ(shade->findChild<QFrame*>("fmShade")->maximumSize(), QSize(50, 40));
  delete shade;
}

// One band pixel takes half of each of the two outlines that straddle it.
double overAlpha(double a, double b) {
  // Column 9 straddles outlines 9 and 10, so a = 100/255/2 ≈ 0.196 and b = 150/255/2 ≈ 0.294,
  // giving 0.196 + 0.294 × 0.804 ≈ 0.432, alpha about 110.
  return a + b * (1 - a);
}

TEST(BorderShadow, OutlinesFadeFromTheInsideOut) {
  QWidget window;
  // A translucent window leaves all but the shadow transparent, so the sampled alpha is the
  // shadow's alone; black colour means only alpha varies.
  window.setAttribute(Qt::WA_TranslucentBackground);
  window.resize(200, 120);
  auto* target = new QWidget(&window);
  target->setGeometry(0, 0, 200, 120);
  auto* shadow = new XBorderShadow(target);
  shadow->bind(target);
  shadow->setColor(QColor(0, 0, 0));
  window.show();
  const QImage image = pixels::grab(&window);

  // Outline d pixels in (d = 10 innermost ... 1 outermost) has alpha int(150 - 50 * sqrt(10 - d)).
  auto outline = [](int d) { return d < 1 || d > 10 ? 0.0 : int(150 - 50 * std::sqrt(double(10 - d))) / 255.0; };
  // d = 10 gives 150, d = 9 gives 150 − 50 = 100, d = 8 gives 150 − 70.7, kept as 79, and d = 1
  // gives 0; the loop checks the lambda against this table, rounding back to 0–255.
  const int alphas[] = {150, 100, 79, 63, 50, 38, 27, 17, 8, 0};
  for (int d = 10; d >= 1; --d) EXPECT_EQ(int(outline(d) * 255 + 0.5), alphas[10 - d]);
  // Row 60 is half way down; columns 0 to 11 and their mirrors from the right edge must match the
  // blended outline alphas within 6 steps.
  for (int x = 0; x <= 11; ++x) {
    const double expected = overAlpha(outline(x) / 2, outline(x + 1) / 2) * 255;
    EXPECT_NEAR(qAlpha(image.pixel(x, 60)), expected, 6) << "column " << x;
    EXPECT_NEAR(qAlpha(image.pixel(199 - x, 60)), expected, 6) << "column " << 199 - x;
  }
  EXPECT_EQ(qAlpha(image.pixel(100, 60)), 0) << "the middle stays clear";

  // A newer shadow replaces the older one.
  auto* second = new XBorderShadow(&window);
  second->bind(target);
  EXPECT_EQ(target->property("CustomBorderShadow").value<QObject*>(), second);
  // The replaced shadow is left to deferred deletion; once those events run it is no longer among
  // target's children.
  QTest::qWait(0);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(target->findChildren<QObject*>().contains(shadow), false);
}

TEST(OuterShadow, StripsFollowTheWidget) {
  QWidget parent;
  parent.resize(400, 300);
  auto* target = new QWidget(&parent);
  XOuterShadow shadow;
  shadow.bindWidget(target);
  parent.show();
  // Geometry is set after binding and showing, so the four strips must follow it. Each is 14 deep
  // and flush with one side of (50, 40, 200, 100): left at 50 − 14 = 36, right at 50 + 200 = 250,
  // top at 40 − 14 = 26, bottom at 40 + 100 = 140.
  target->setGeometry(50, 40, 200, 100);
  const auto strips = parent.findChildren<QLabel*>();
  ASSERT_EQ(strips.size(), 4);
  QList<QRect> rects;
  for (QLabel* strip : strips) rects << strip->geometry();
  EXPECT_TRUE(rects.contains(QRect(36, 40, 14, 100)));   // left
  EXPECT_TRUE(rects.contains(QRect(250, 40, 14, 100)));  // right
  EXPECT_TRUE(rects.contains(QRect(50, 26, 200, 14)));   // top
  EXPECT_TRUE(rects.contains(QRect(50, 140, 200, 14)));  // bottom
  const QImage image = pixels::grab(&parent);
  // Lower grey is darker: column 49 touches the widget while 36 is the far end of the left strip;
  // rows 141 and 153 do the same below.
  EXPECT_LT(qGray(image.pixel(49, 90)), qGray(image.pixel(36, 90))) << "darkest next to the widget";
  EXPECT_LT(qGray(image.pixel(150, 141)), qGray(image.pixel(150, 153)));
  shadow.bindWidget(nullptr);
}

TEST(OuterShadow, AShadowWhoseWidgetsParentWentFirstGoesWithoutTouchingFreedStrips) {
  auto* parent = new QWidget;
  auto* target = new QWidget(parent);
  // The shadow has no parent, so it outlives parent and target and is deleted last.
  auto* shadow = new XOuterShadow;
  shadow->bindWidget(target);
  target->setGeometry(20, 20, 80, 40);
  delete parent;  // the strips and the widget go with it
  delete shadow;  // the address sanitizer fails a read of a freed strip
}

TEST(ShadowProperties, ABinderThatWentIsNotReadByTheNextOne) {
  QWidget window;
  window.resize(200, 100);
  auto* target = new QWidget(&window);
  target->setGeometry(20, 20, 80, 40);

  // For each binder kind, one is bound and deleted and another bound; the second bind must read
  // nothing of the first, and the property then names the second.
  auto* firstOuter = new XOuterShadow;
  firstOuter->bindWidget(target);
  delete firstOuter;
  XOuterShadow secondOuter;
  secondOuter.bindWidget(target);
  EXPECT_EQ(target->property("OuterShadow").value<XOuterShadow*>(), &secondOuter);

  auto* firstBorder = new XBorderShadow;
  firstBorder->bind(target);
  delete firstBorder;
  XBorderShadow secondBorder;
  secondBorder.bind(target);
  EXPECT_EQ(target->property("CustomBorderShadow").value<QObject*>(), &secondBorder);

  auto* firstTip = new XToolTip;
  firstTip->bind(target);
  delete firstTip;
  XToolTip secondTip;
  secondTip.bind(target);
  EXPECT_EQ(target->property("ToolTip").value<XToolTip*>(), &secondTip);
  window.show();
  target->resize(90, 40);  // the second shadow follows
  secondTip.bind(nullptr);
}

// A binder bound to two widgets, then gone: neither widget may still name it, or the next binder reads
// a freed object (the address sanitizer reports the read).
TEST(ShadowProperties, ABinderOfTwoWidgetsThatWentIsNamedByNeither) {
  // Each kind gives a way to bind one new parentless binder to two widgets, and a way to bind a
  // fresh one parented to a single widget.
  struct Kind {
    const char* property;
    std::function<QObject*(QWidget*, QWidget*)> bindBoth;  // a new binder bound to both widgets
    std::function<void(QWidget*)> bindFresh;
  } kinds[] = {
      {"CustomBorderShadow",
       [](QWidget* a, QWidget* b) {
         auto* s = new XBorderShadow;
         s->bind(a);
         s->bind(b);
         return static_cast<QObject*>(s);
       },
       [](QWidget* w) { (new XBorderShadow(w))->bind(w); }},
      {"OuterShadow",
       [](QWidget* a, QWidget* b) {
         auto* s = new XOuterShadow;
         s->bindWidget(a);
         s->bindWidget(b);
         return static_cast<QObject*>(s);
       },
       [](QWidget* w) { (new XOuterShadow(w))->bindWidget(w); }},
      {"ToolTip",
       [](QWidget* a, QWidget* b) {
         auto* t = new XToolTip;
         t->bind(a);
         t->bind(b);
         return static_cast<QObject*>(t);
       },
       [](QWidget* w) { (new XToolTip(w))->bind(w); }},
  };
  for (const Kind& k : kinds) {
    QWidget window;
    auto* a = new QWidget(&window);
    auto* b = new QWidget(&window);
    // The binder goes at once; both widgets must lose the property so the fresh binders that
    // follow read nothing freed.
    delete k.bindBoth(a, b);
    EXPECT_FALSE(a->property(k.property).isValid()) << k.property;
    EXPECT_FALSE(b->property(k.property).isValid()) << k.property;
    k.bindFresh(a);
    k.bindFresh(b);
    EXPECT_NE(a->property(k.property).value<QObject*>(), nullptr) << k.property;
  }

  // A binder replaced on one widget leaves the newer one named there when it goes.
  QWidget target;
  auto* older = new XToolTip;
  older->bind(&target);
  XToolTip newer;
  newer.bind(&target);
  // Deleting the older binder leaves the property alone, since it already names the newer one.
  delete older;
  EXPECT_EQ(target.property("ToolTip").value<XToolTip*>(), &newer);
}

TEST(ToolTip, ShowsAfterTheDelayAboveOrBelowAndHidesOnLeaveOrRelease) {
  QWidget window;
  window.resize(300, 200);
  auto* target = new XPushButton(&window);
  target->setGeometry(100, 80, 60, 40);
  window.show();
  // A window manager places the window when it takes it: the tip goes by where the button is then.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // setTipInfo creates the tip; the window then finds it, the button's ToolTip property names it
  // and its delay timer runs 500 ms.
  target->setTipInfo(QString::fromUtf8("提示文字"), Qt::AlignBottom);
  auto* tip = window.findChild<XToolTip*>();
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(target->property("ToolTip").value<XToolTip*>(), tip);
  auto* timer = tip->findChild<QTimer*>("tipDelayTimer");
  ASSERT_NE(timer, nullptr);
  EXPECT_EQ(timer->interval(), 500);

  QEvent enter(QEvent::Enter);
  // Enter starts the timer and places the tip at once, centred under the button: x = left + 60 / 2
  // − tip width / 2, y = top + 40 + 6.
  QApplication::sendEvent(target, &enter);
  EXPECT_TRUE(timer->isActive());
  EXPECT_FALSE(tip->isVisible()) << "not before the delay";
  QPoint p = target->mapToGlobal(QPoint(0, 0));
  EXPECT_EQ(tip->pos(), QPoint(p.x() + 30 - tip->width() / 2, p.y() + 40 + 6)) << "46 below the top edge";
  EXPECT_TRUE(QTest::qWaitFor([&] { return tip->isVisible(); }, 5000));

  // The click's release hides the tip and stops the timer; a later Enter shows it again and Leave
  // hides it.
  QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_FALSE(tip->isVisible()) << "a release hides it under the pointer";
  EXPECT_FALSE(timer->isActive());
  QApplication::sendEvent(target, &enter);
  EXPECT_TRUE(QTest::qWaitFor([&] { return tip->isVisible(); }, 5000)) << "the next enter shows it again";
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(target, &leave);
  EXPECT_FALSE(tip->isVisible());
  EXPECT_FALSE(timer->isActive());

  target->setTipInfo("above", Qt::AlignTop);
  QApplication::sendEvent(target, &enter);
  p = target->mapToGlobal(QPoint(0, 0));
  // Top alignment puts the tip 6 pixels above: y = top − tip height − 6. With AlignLeft the tip is
  // expected at (0, 0).
  EXPECT_EQ(tip->pos(), QPoint(p.x() + 30 - tip->width() / 2, p.y() - tip->height() - 6));
  target->setTipInfo("nowhere", Qt::AlignLeft);
  QApplication::sendEvent(target, &enter);
  EXPECT_EQ(tip->pos(), QPoint(0, 0));
  QApplication::sendEvent(target, &leave);
}

// With both tips bound to one widget, an Enter starts only the second one's timer; the first still
// exists and is unbound before the objects go out of scope.
TEST(ToolTip, ASecondTipTakesTheEventsAndTheFirstStays) {
  QWidget target;
  target.resize(50, 20);
  XToolTip first;
  XToolTip second;
  first.setTipInfo("1", Qt::AlignTop);
  second.setTipInfo("2", Qt::AlignTop);
  first.bind(&target);
  second.bind(&target);
  target.show();
  QEvent enter(QEvent::Enter);
  QApplication::sendEvent(&target, &enter);
  EXPECT_FALSE(first.findChild<QTimer*>("tipDelayTimer")->isActive());
  EXPECT_TRUE(second.findChild<QTimer*>("tipDelayTimer")->isActive());
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&target, &leave);
  first.bind(nullptr);
}

}  // namespace
