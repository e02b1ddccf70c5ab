/*
 * Tests the text labels: XLabel and its tip bubble, the click, hover-colour and cursor behaviour
 * that XLabelBrowser and XElidedLabel share, the browser's automatic height, the animated-picture
 * label, and elided multi-line text. What is drawn is judged from grabbed images: inkedRows finds
 * rows holding dark, opaque pixels, and pixel counts tell a dark bubble from its light text. Tests
 * that are alike run from tables of cases, with small structs that wrap each widget type behind
 * common calls.
 */
#include "events.h"
#include "pixels.h"
#include "testpictures.h"
#include "widgetkit/xlabels.h"

#include <QApplication>
#include <QMouseEvent>
#include <QMovie>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using events::hover;
using events::mouse;

// Rows of the image that hold a pixel clearly darker than the background.
QList<int> inkedRows(const QImage& image) {
  // A pixel counts when its alpha is above 128 and its grey below 128. The inner loop stops at the
  // first such pixel, so each row is listed once, top to bottom, and last() is the lowest drawn
  // row.
  QList<int> rows;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y)) > 128 && qGray(image.pixel(x, y)) < 128) {
        rows << y;
        break;
      }
  return rows;
}

// ---- label with a hover tip ----

TEST(Label, TipAboveBelowOrAtTheOriginWhileHovered) {
  QWidget host;
  host.resize(300, 200);
  host.move(400, 300);
  auto* label = new XLabel(&host);
  label->setText(QString::fromUtf8("张三丰老师的课"));
  label->setGeometry(50, 80, 100, 24);
  host.show();
  QWidget* tip = label->tipWindow();
  ASSERT_NE(tip, nullptr);
  EXPECT_TRUE(tip->windowFlags().testFlag(Qt::ToolTip));
  EXPECT_TRUE(tip->testAttribute(Qt::WA_WState_Created)) << "made when the label was shown";
  EXPECT_FALSE(tip->isVisible());

  hover(label, true);
  EXPECT_FALSE(tip->isVisible()) << "switched off by default";
  hover(label, false);

  // Expected positions from the label's global top-left p: above is p.x - 12 and p.y - tip height
  // - 6; below is p.y + 24 (the label's height) + 6. AlignLeft has no placement and leaves the tip
  // at (0, 0).
  const QPoint p = label->mapToGlobal(QPoint(0, 0));
  struct Case {
    Qt::Alignment side;
    std::function<QPoint(int tipHeight)> expected;
  } cases[] = {
      {Qt::AlignTop, [&](int h) { return QPoint(p.x() - 12, p.y() - h - 6); }},
      {Qt::AlignBottom, [&](int) { return QPoint(p.x() - 12, p.y() + 24 + 6); }},
      {Qt::AlignLeft, [&](int) { return QPoint(0, 0); }},
  };
  for (const Case& c : cases) {
    label->setTipInfo(QString::fromUtf8("张三丰老师的编程入门课"), c.side);
    hover(label, true);
    EXPECT_TRUE(tip->isVisible());
    EXPECT_EQ(tip->pos(), c.expected(tip->height()));
    hover(label, false);
    EXPECT_FALSE(tip->isVisible());
  }

  // Switched off while shown: leaving no longer hides it, entering no longer shows it.
  hover(label, true);
  // Switched off while shown, the tip stays up after leave and must be hidden by hand; a later
  // enter does not show it again.
  label->tipInvisible();
  hover(label, false);
  EXPECT_TRUE(tip->isVisible());
  tip->hide();
  hover(label, true);
  EXPECT_FALSE(tip->isVisible());
}

TEST(Label, TipStyleAndText) {
  auto label = std::make_unique<XLabel>();
  auto* tipText = label->tipWindow()->findChild<QLabel*>("labelTipText");
  ASSERT_NE(tipText, nullptr);
  const QString style =
      "background: rgba(51,54,64,0.9);border-radius: 4px;font-size: %1px;color: #FFFFFF;font-weight:500;"
      "padding-top:6px;padding-bottom:6px;padding-left:6px;padding-right:6px";
  // The font size is the only variable part of the sheet: 12 by default, then the value given.
  EXPECT_EQ(tipText->styleSheet(), style.arg(12));
  label->setTipFontSize(20);
  EXPECT_EQ(tipText->styleSheet(), style.arg(20));

  // The bubble is dark with light text, Chinese included.
  label->setTipInfo(QString::fromUtf8("全名：张三丰"), Qt::AlignTop);
  label->resize(80, 20);
  label->show();
  hover(label.get(), true);
  const QImage image = pixels::grab(label->tipWindow());
  int light = 0, dark = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      // Only nearly opaque pixels count; grey above 200 is text and below 80 is bubble.
      if (c.alpha() < 200) continue;
      if (qGray(c.rgb()) > 200) ++light;
      if (qGray(c.rgb()) < 80) ++dark;
    }
  EXPECT_GT(dark, light) << "mostly the dark bubble";
  EXPECT_GT(light, 20) << "with the text on it";

  QPointer<QWidget> tip = label->tipWindow();
  label.reset();
  // QPointer turns null once the tip window is destroyed, which shows it is removed together with
  // the label.
  EXPECT_TRUE(tip.isNull()) << "the bubble goes with its label";
}

// ---- clickable text labels ----

struct ClickableText {
  const char* kind;
  std::function<QWidget*()> make;
  std::function<void(QWidget*, const QColor&)> setHoverColor;
  std::function<void(QWidget*, bool)> setShowHand;
  // The widget that shows the text: it takes the mouse and the hand cursor.
  std::function<QWidget*(QWidget*)> surface;
  std::function<QSignalSpy*(QWidget*)> clicks;
};

// The XLabelBrowser surface is its viewport; XElidedLabel takes the events itself.
std::vector<ClickableText> clickableTexts() {
  return {
      {"XLabelBrowser", [] { return new XLabelBrowser(false); },
       [](QWidget* w, const QColor& c) { static_cast<XLabelBrowser*>(w)->setHoverColor(c); },
       [](QWidget* w, bool on) { static_cast<XLabelBrowser*>(w)->setEnterIsShowHand(on); },
       [](QWidget* w) { return static_cast<XLabelBrowser*>(w)->viewport(); },
       [](QWidget* w) { return new QSignalSpy(static_cast<XLabelBrowser*>(w), &XLabelBrowser::labelClicked); }},
      {"XElidedLabel", [] { return new XElidedLabel(QString::fromUtf8("点击这里")); },
       [](QWidget* w, const QColor& c) { static_cast<XElidedLabel*>(w)->setHoverColor(c); },
       [](QWidget* w, bool on) { static_cast<XElidedLabel*>(w)->setEnterIsShowHand(on); },
       [](QWidget* w) { return w; },
       [](QWidget* w) { return new QSignalSpy(static_cast<XElidedLabel*>(w), &XElidedLabel::labelClicked); }},
  };
}

TEST(ClickableTextLabels, ClicksHoverColourCursorAndDisabledText) {
  for (const ClickableText& k : clickableTexts()) {
    SCOPED_TRACE(k.kind);
    std::unique_ptr<QWidget> w(k.make());
    w->resize(120, 40);
    std::unique_ptr<QSignalSpy> clicks(k.clicks(w.get()));

    struct Click {
      Qt::MouseButton button;
      QPoint release;
      bool accepted;
      int signals_;
    } cases[] = {{Qt::LeftButton, QPoint(5, 5), true, 1}, {Qt::RightButton, QPoint(5, 5), false, 0},
                 {Qt::LeftButton, QPoint(500, 5), false, 0}};
    QWidget* surface = k.surface(w.get());
    for (const Click& c : cases) {
      clicks->clear();
      const bool pressAccepted = mouse(surface, QEvent::MouseButtonPress, c.button, QPoint(5, 5));
      const bool releaseAccepted = mouse(surface, QEvent::MouseButtonRelease, c.button, c.release);
      // A text browser's frame passes on what its text area ignores, so only the frameless label tells.
      if (surface == w.get()) {
        EXPECT_EQ(pressAccepted, c.button == Qt::LeftButton);
        EXPECT_EQ(releaseAccepted, c.accepted);
      }
      EXPECT_EQ(clicks->count(), c.signals_);
    }

    // Disabled and enabled before any hover colour: the label's own style sheet is gone.
    w->setStyleSheet("background:#ffffff");
    w->setEnabled(false);
    EXPECT_EQ(w->styleSheet(), ";color:#BEC5CC");
    w->setEnabled(true);
    EXPECT_EQ(w->styleSheet(), "");

    w->setStyleSheet("background:#fafafa");
    k.setHoverColor(w.get(), QColor(0x12, 0xAB, 0xEF));
    w->setCursor(Qt::CrossCursor);
    QWidget* target = surface;
    hover(w.get(), true);
    // The hover colour is appended to the widget's own sheet in lowercase hex and removed on
    // leave. The cursor shown before the hover comes back afterwards.
    EXPECT_EQ(w->styleSheet(), "background:#fafafa;color:#12abef");
    EXPECT_EQ(target->cursor().shape(), Qt::PointingHandCursor);
    hover(w.get(), false);
    EXPECT_EQ(w->styleSheet(), "background:#fafafa");
    EXPECT_EQ(target->cursor().shape(), Qt::CrossCursor) << "the widget's cursor from before the hover";

    // With the hand switched off, hovering leaves the cursor alone.
    k.setShowHand(w.get(), false);
    w->setCursor(Qt::IBeamCursor);
    hover(w.get(), true);
    EXPECT_NE(target->cursor().shape(), Qt::PointingHandCursor);
    hover(w.get(), false);
    EXPECT_EQ(target->cursor().shape(), Qt::IBeamCursor);

    w->setEnabled(false);
    // The disabled text colour is appended to the sheet, and hover adds nothing while disabled.
    EXPECT_EQ(w->styleSheet(), "background:#fafafa;color:#BEC5CC");
    hover(w.get(), true);
    EXPECT_EQ(w->styleSheet(), "background:#fafafa;color:#BEC5CC") << "no hover look while disabled";
    w->setEnabled(true);
    EXPECT_EQ(w->styleSheet(), "background:#fafafa");
  }
}

// With automatic height on, the height equals the document's height and is fixed (minimum equals
// maximum), so it grows with four lines and shrinks back with one. A browser made without it keeps
// its 300 until setAutoHeight(true) and resetHeight() are called.
TEST(LabelBrowser, HeightFollowsTheDocumentWhenAsked) {
  XLabelBrowser label(true);
  EXPECT_FALSE(label.openLinks());
  EXPECT_TRUE(label.isReadOnly());
  EXPECT_EQ(label.contextMenuPolicy(), Qt::NoContextMenu);
  EXPECT_EQ(label.textInteractionFlags(), Qt::NoTextInteraction);
  label.resize(200, 30);
  label.show();

  label.setText(QString::fromUtf8("一行"));
  const int one = label.height();
  EXPECT_EQ(one, int(label.document()->size().height()));
  EXPECT_EQ(label.minimumHeight(), label.maximumHeight());
  label.setText(QString::fromUtf8("第一行<br>第二行<br>第三行<br>第四行"));
  const int four = label.height();
  EXPECT_GT(four, one);
  EXPECT_EQ(four, int(label.document()->size().height()));
  label.setText(QString::fromUtf8("又是一行"));
  EXPECT_EQ(label.height(), one) << "shrinks again";

  XLabelBrowser free(false);
  free.resize(200, 300);
  free.setText(QString::fromUtf8("一行"));
  free.show();
  EXPECT_EQ(free.height(), 300);
  free.setAutoHeight(true);
  free.resetHeight();
  EXPECT_EQ(free.height(), int(free.document()->size().height()));
}

// ---- animated picture ----

TEST(LoadGifLabel, PlaysTheFileAndOwnsOneAnimation) {
  // The red file has three frames whose colours are listed by index {0, 1, 0}, so the first frame
  // shown is red.
  QTemporaryDir dir;
  const QString red = dir.filePath("red.gif"), blue = dir.filePath("blue.gif");
  ASSERT_TRUE(testpictures::writeFile(red, testpictures::solidGif(QSize(16, 16), {Qt::red, Qt::green}, {0, 1, 0})));
  ASSERT_TRUE(testpictures::writeFile(blue, testpictures::solidGif(QSize(16, 16), {Qt::blue}, {0})));

  XLoadGifLabel label;
  EXPECT_EQ(label.alignment(), Qt::AlignCenter);
  // Speed, start and stop before any path do nothing and leave no movie.
  label.setSpeed(200);  // nothing to act on yet
  label.startMovie();
  label.stopMovie();
  EXPECT_EQ(label.movie(), nullptr);

  label.resize(16, 16);
  label.setGifPath(red);
  QPointer<QMovie> first = label.movie();
  ASSERT_FALSE(first.isNull());
  EXPECT_EQ(first->frameCount(), 3);
  label.setSpeed(200);
  EXPECT_EQ(first->speed(), 200);
  label.startMovie();
  EXPECT_EQ(first->state(), QMovie::Running);
  EXPECT_TRUE(pixels::near(pixels::grab(&label).pixelColor(8, 8), Qt::red));
  label.stopMovie();
  EXPECT_EQ(first->state(), QMovie::NotRunning);

  label.setGifPath(blue);
  // Setting a new path deletes the previous movie, so the QPointer to it turns null.
  EXPECT_TRUE(first.isNull()) << "the replaced animation is gone";
  label.startMovie();
  EXPECT_TRUE(pixels::near(pixels::grab(&label).pixelColor(8, 8), Qt::blue));

  // A missing file still gets a movie, just an invalid one, and starting it fails nothing.
  label.setGifPath(dir.filePath("missing.gif"));
  ASSERT_NE(label.movie(), nullptr);
  EXPECT_FALSE(label.movie()->isValid());
  label.startMovie();  // shows nothing, fails nothing
}

// ---- elided text ----

TEST(ElidedLabel, DrawsTheLinesThatFitAndElidesTheLast) {
  const QString longText = QString::fromUtf8("这是一段很长的课程介绍文字，用来检查标签在空间不够时是否在最后一行中间省略。"
                                             "The quick brown fox jumps over the lazy dog again and again.");
  XElidedLabel probe("x");
  const QFontMetrics metrics(probe.font());
  const int spacing = metrics.lineSpacing();
  // The line a drawn row belongs to, told by the baselines: a line's ink ends between just above its
  // baseline and its descent below it. A font with a negative leading (X11's default one) reaches a row or
  // two into the next line's spacing there.
  const auto lineOf = [&](int row) { return (row + 1 - metrics.ascent()) / spacing; };

  struct Case {
    const char* what;
    QString text;
    QSize size;
    bool elided;
    int lastInkedLine;  // the line index the last drawn pixel falls in
  } cases[] = {
      {"fits on one line", QString::fromUtf8("短文字"), QSize(300, 3 * spacing), false, 0},
      {"below two line spacings: the first line is the elided one", longText, QSize(160, 2 * spacing - 1), true, 0},
      {"three lines, the third elided", longText, QSize(160, 3 * spacing), true, 2},
      {"room for all of it", longText, QSize(160, 40 * spacing), false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    XElidedLabel label(c.text);
    label.setStyleSheet("XElidedLabel{background:#ffffff;color:#000000;}");
    label.resize(c.size);
    QSignalSpy changed(&label, &XElidedLabel::elisionChanged);
    // Every check follows a grab, which paints the label. The elision signal fires once when the
    // state goes from not elided to elided, and not at all when the text fits.
    const QImage image = pixels::grab(&label);
    EXPECT_EQ(label.isElided(), c.elided);
    EXPECT_EQ(label.property("isElided").toBool(), c.elided);
    EXPECT_EQ(changed.count(), c.elided ? 1 : 0) << "a signal only when the state changes";
    const QList<int> rows = inkedRows(image);
    ASSERT_FALSE(rows.isEmpty()) << "something is drawn";
    if (c.lastInkedLine >= 0) EXPECT_EQ(lineOf(rows.last()), c.lastInkedLine);
    else EXPECT_GT(lineOf(rows.last()), 2);
  }

  XElidedLabel label(longText);
  label.resize(160, spacing);
  QSignalSpy changed(&label, &XElidedLabel::elisionChanged);
  pixels::grab(&label);
  label.setText(QString::fromUtf8("短"));
  EXPECT_EQ(label.property("text").toString(), QString::fromUtf8("短"));
  pixels::grab(&label);
  ASSERT_EQ(changed.count(), 2);
  EXPECT_TRUE(changed.at(0).at(0).toBool());
  EXPECT_FALSE(changed.at(1).at(0).toBool());
  EXPECT_FALSE(label.isElided());
}

}  // namespace
