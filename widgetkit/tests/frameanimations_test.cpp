#include "eventloopwait.h"
#include "messagecapture.h"
#include "pixels.h"
#include "testpictures.h"
#include "widgetkit/widgetkit.h"
#include "widgetkit/xframeanimations.h"
#include "widgetkit/xshadows.h"
#include "xclicks.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Deletions, also those that other deletions ask for.
void settle() {
  for (int round = 0; round < 3; ++round) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
  }
}

// One tick of a running timer, now.
void tick(QTimer* timer) {
  ASSERT_NE(timer, nullptr);
  ASSERT_TRUE(timer->isActive());
  ASSERT_TRUE(QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection));
}

QTimer* frameTimer(xSequenceFrame* frames) {
  return frames->findChild<QTimer*>("frameTimer");
}

// A colour of its own per frame file.
QColor frameColour(int index) {
  return QColor(20 + 13 * index, 220 - 11 * index, 60 + 7 * index);
}

// Frame files below the application folder's "resources", as the programs ship them, with the programs'
// image suffix.
class Frames : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_folder.isValid());
    widgetkit::instance()->setImageSuffix("png");
  }
  void TearDown() override { widgetkit::instance()->setImageSuffix(QString()); }

  // Writes frames 0 .. last; returns the path prefix that names them.
  QString writeFrames(int last, const QString& name = "bullet/right/right_") {
    for (int i = 0; i <= last; ++i) {
      const QString file = m_folder.filePath(name + QStringLiteral("%1.png").arg(i, 3, 10, QLatin1Char('0')));
      EXPECT_TRUE(testpictures::writePng(file, QSize(30, 20), frameColour(i)));
    }
    return m_folder.prefix() + name;
  }

  // The frame file the animation shows, by its colour; -1 when nothing is drawn.
  static int shownFrame(xSequenceFrame* frames) {
    const QColor c = pixels::middle(frames);
    if (c.alpha() == 0) return -1;
    for (int i = 0; i < 40; ++i)
      if (pixels::near(c, frameColour(i), 2)) return i;
    return -2;
  }

  testpictures::ResourceFolder m_folder;
};

TEST_F(Frames, FrameFileNames) {
  const QString resources = QCoreApplication::applicationDirPath() + "/resources";
  struct Case {
    const char* prefix;
    int index;
    QString file;
  } cases[] = {
      {"/gif/bullet/right/right_", 7, resources + "/gif/bullet/right/right_007.png"},
      {"/gif/bullet/right/right_", 0, resources + "/gif/bullet/right/right_000.png"},
      {"/gif/png1x_loop/+1_", 123, resources + "/gif/png1x_loop/+1_123.png"},
      {"/gif/png1x_loop/+1_", 1000, resources + "/gif/png1x_loop/+1_1000.png"},
      {"", 1, resources + "001.png"},
  };
  for (const Case& c : cases) {
    xSequenceFrame frames;
    frames.setImagePath(c.prefix);
    EXPECT_EQ(frames.frameFile(c.index), c.file) << c.prefix << c.index;
  }
}

TEST_F(Frames, AWindowOfItsOwnThatLetsClicksThrough) {
  QWidget parent;
  struct Case {
    bool ownWindow;
    bool isWindow;
  } cases[] = {{true, true}, {false, false}};
  for (const Case& c : cases) {
    auto* frames = new xSequenceFrame(&parent, c.ownWindow);
    QSignalSpy shown(frames, &xSequenceFrame::widgetShow);
    EXPECT_EQ(frames->isWindow(), c.isWindow);
    if (c.ownWindow) {
      // The window carries the attribute into its flags, the form the platform lets clicks through by;
      // it takes no focus either.
      EXPECT_EQ(frames->windowFlags(), Qt::FramelessWindowHint | Qt::Dialog | Qt::WindowDoesNotAcceptFocus |
                                           Qt::WindowTransparentForInput);
    }
    EXPECT_TRUE(frames->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_TRUE(frames->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_TRUE(frames->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(frames->isHidden());
    EXPECT_EQ(frames->windowTitle(), "xSequenceFrame");
    EXPECT_EQ(frames->styleSheet(), "background-color: rgba(0, 0, 0, 0);");
    parent.show();
    frames->show();
    EXPECT_EQ(shown.count(), 1);
    delete frames;
  }
}

// A reward animation plays in its own window over the classroom, which goes on being used under it. On X
// the server decides who gets a click: neither the animation's window nor, on a desktop with a window
// manager, the frame the manager puts around it may take it, where the frame draws (through) nor beside
// what it draws; nor does the animation take the focus of the window it plays over.
TEST_F(Frames, ClicksThroughAndBesideAPlayingAnimationInItsOwnWindowReachTheButtonUnderIt) {
  if (!xclicks::onRealDisplay()) GTEST_SKIP() << xclicks::kNeedsRealDisplay;
  xclicks::ButtonWindow under(QRect(300, 180, 520, 400), QStringLiteral("under the animation"));
  under.window()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(under.window()));

  // Each frame draws its middle and leaves a border of 40 pixels transparent.
  const QSize size(241, 249);
  const QString prefix = m_folder.prefix() + QStringLiteral("bean_");
  for (int i = 0; i <= 3; ++i) {
    QImage picture(size, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    QPainter(&picture).fillRect(QRect(QPoint(0, 0), size).adjusted(40, 40, -40, -40), frameColour(i));
    ASSERT_TRUE(picture.save(m_folder.filePath(QStringLiteral("bean_%1.png").arg(i, 3, 10, QLatin1Char('0')))));
  }
  QPointer<xSequenceFrame> frames = new xSequenceFrame(under.window(), true);
  frames->setImagePath(prefix);
  frames->setMaxImageCount(3);
  frames->setTime(83);
  frames->setSize(size.width(), size.height());
  frames->setContinue(true);
  const QPoint centre = under.button()->mapToGlobal(under.button()->rect().center());
  frames->move(centre - QPoint(size.width() / 2, size.height() / 2));
  frames->start();
  frames->raise();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(frames));
  const QPoint through = frames->mapToGlobal(frames->rect().center());
  const QPoint beside = frames->mapToGlobal(QPoint(10, 10));
  ASSERT_TRUE(under.window()->geometry().contains(beside));
  ASSERT_GE(shownFrame(frames), 0) << "a frame covers the middle";

  int clicks = 0;
  for (const QPoint& point : {through, beside}) {
    SCOPED_TRACE(point == through ? "through the frame" : "beside it");
    // The server's decision, asked before the click: a manager gives its frame the window's input shape
    // once it has mapped the window.
    EXPECT_TRUE(lumtest::processEventsUntil(
        [&] { return xclicks::windowTakingClicksAt(point) == under.window()->winId(); }, 5000))
        << "the animation's window or a frame around it takes the clicks there";
    const QString failure = xclicks::leftClickAt(point);
    ASSERT_TRUE(failure.isEmpty()) << qPrintable(failure);
    ++clicks;
    EXPECT_TRUE(lumtest::processEventsUntil([&] { return under.clicks() >= clicks; }, 5000))
        << "the animation took the click";
  }
  lumtest::settle(100);
  EXPECT_EQ(under.clicks(), 2);
  EXPECT_EQ(QApplication::activeWindow(), under.window()) << "the animation took the focus";
  ASSERT_FALSE(frames.isNull());
  EXPECT_TRUE(frames->isVisible());
  EXPECT_TRUE(frameTimer(frames)->isActive()) << "it played on while the clicks went under it";
}

// Indices painted after start() and after each tick, up to the tick that stops the animation.
TEST_F(Frames, OneShotEndlessAndCountedSequences) {
  struct Case {
    const char* name;
    int last;
    std::function<void(xSequenceFrame&)> mode;
    int ticks;
    std::vector<int> painted;  // frame index after start, then after each tick that does not stop
    int stopsOnTick;           // 0: never within the ticks
    int loopEnds;
  } cases[] = {
      {"one-shot", 3, [](xSequenceFrame&) {}, 6, {0, 1, 2, 3, 4}, 5, 0},
      {"endless", 3, [](xSequenceFrame& f) { f.setContinue(true); }, 10, {0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1}, 0, 0},
      {"endless by a count of 0", 3, [](xSequenceFrame& f) { f.setLoop(0); }, 7, {0, 1, 2, 3, 1, 2, 3, 1}, 0, 0},
      {"two passes", 3, [](xSequenceFrame& f) { f.setLoop(2); }, 9, {0, 1, 2, 3, 1, 2, 3}, 7, 1},
      {"three passes", 2, [](xSequenceFrame& f) { f.setLoop(3); }, 9, {0, 1, 2, 1, 2, 1, 2}, 7, 2},
      {"one pass", 3, [](xSequenceFrame& f) { f.setLoop(1); }, 6, {0, 1, 2, 3}, 4, 0},
      {"one-shot of one frame", 0, [](xSequenceFrame&) {}, 4, {0, 1}, 2, 0},
      {"endless of one frame", 0, [](xSequenceFrame& f) { f.setContinue(true); }, 5, {0, 0, 0, 0, 0, 0}, 0, 0},
      {"three passes of one frame", 0, [](xSequenceFrame& f) { f.setLoop(3); }, 5, {0, 0, 0}, 3, 2},
      {"twelve frames once", 12, [](xSequenceFrame&) {}, 15,
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, 14, 0},
  };
  int folder = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* frames = new xSequenceFrame();
    QPointer<xSequenceFrame> alive(frames);
    frames->setImagePath(writeFrames(c.last, QStringLiteral("case%1/frame_").arg(folder++)));
    frames->setMaxImageCount(c.last);
    frames->setTime(83);
    frames->setSize(150, 111);
    c.mode(*frames);
    QSignalSpy ended(frames, &xSequenceFrame::gifLoadEnd);
    QSignalSpy passes(frames, &xSequenceFrame::loopEnd);
    frames->start();
    EXPECT_TRUE(frames->isVisible());
    EXPECT_EQ(frameTimer(frames)->interval(), 83);

    std::vector<int> painted{frames->frameIndex()};
    EXPECT_EQ(shownFrame(frames), 0);
    int stoppedOn = 0;
    for (int t = 1; t <= c.ticks && stoppedOn == 0; ++t) {
      tick(frameTimer(frames));
      if (!frameTimer(frames)->isActive()) {
        stoppedOn = t;
        break;
      }
      painted.push_back(frames->frameIndex());
      // Frames past the last have no file: nothing is drawn.
      const int index = frames->frameIndex();
      EXPECT_EQ(shownFrame(frames), index <= c.last ? index : -1) << "tick " << t;
    }
    EXPECT_EQ(painted, c.painted);
    EXPECT_EQ(stoppedOn, c.stopsOnTick);
    EXPECT_EQ(ended.count(), c.stopsOnTick ? 1 : 0);
    EXPECT_EQ(passes.count(), c.loopEnds);
    if (c.stopsOnTick) {
      EXPECT_TRUE(frames->isVisible()) << "stays shown with its last frame";
      EXPECT_EQ(frames->frameIndex(), c.painted.back());
    }
    frames->close();
    settle();
    EXPECT_TRUE(alive.isNull()) << "closing deletes it";
  }
}

// A frame of the run (0 to the last) that is not there is reported, the first one of each start; the
// frame after the last of a single run never is there, and no prefix asks for no frames.
TEST_F(Frames, AMissingFrameOfTheRunIsReportedOncePerStart) {
  struct Case {
    const char* name;
    int removed;  // the frame file taken away, -1 none
    QString prefix;
    std::function<void(xSequenceFrame&)> mode;
    int starts;
    int reports;
  } cases[] = {
      {"every frame there, once", -1, "whole/frame_", [](xSequenceFrame&) {}, 1, 0},
      {"every frame there, two passes", -1, "passes/frame_", [](xSequenceFrame& f) { f.setLoop(2); }, 1, 0},
      {"one frame missing, once", 2, "gap/frame_", [](xSequenceFrame&) {}, 1, 1},
      {"one frame missing, endless, started twice", 1, "gaps/frame_", [](xSequenceFrame& f) { f.setContinue(true); },
       2, 2},
      {"no prefix", -1, QString(), [](xSequenceFrame&) {}, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int last = 3;
    xSequenceFrame frames;
    frames.setAttribute(Qt::WA_DeleteOnClose, false);
    if (!c.prefix.isEmpty()) {
      frames.setImagePath(writeFrames(last, c.prefix));
      if (c.removed >= 0) {
        ASSERT_TRUE(QFile::remove(frames.frameFile(c.removed)));
      }
    }
    frames.setMaxImageCount(last);
    frames.setTime(83);
    frames.setSize(30, 20);
    c.mode(frames);
    lumtest::MessageCapture capture;
    for (int start = 0; start < c.starts; ++start) {
      frames.start();
      frames.grab();
      // Every frame of two passes and the tick after the last of a single run, each painted.
      for (int t = 0; t < 2 * last + 2 && frameTimer(&frames)->isActive(); ++t) {
        tick(frameTimer(&frames));
        frames.grab();
      }
    }
    const QStringList reports = lumtest::MessageCapture::messages().filter("[widgetkit] no picture");
    EXPECT_EQ(reports.size(), c.reports) << reports.join('\n').toStdString();
    for (const QString& report : reports) {
      EXPECT_EQ(report, "[widgetkit] no picture " + frames.frameFile(c.removed));
    }
  }
}

TEST_F(Frames, StartRestartsHideKeepsTicking) {
  xSequenceFrame frames;
  frames.setAttribute(Qt::WA_DeleteOnClose, false);
  frames.setImagePath(writeFrames(2));
  frames.setMaxImageCount(2);
  frames.setTime(1000);
  frames.start();
  tick(frameTimer(&frames));
  tick(frameTimer(&frames));
  EXPECT_EQ(frames.frameIndex(), 2);
  frames.setTime(2000);
  frames.start();
  EXPECT_EQ(frames.frameIndex(), 0) << "from frame 0 again";
  EXPECT_EQ(frameTimer(&frames)->interval(), 2000) << "with the interval now set";

  QSignalSpy ended(&frames, &xSequenceFrame::gifLoadEnd);
  frames.Hide();
  EXPECT_FALSE(frames.isVisible());
  EXPECT_TRUE(frameTimer(&frames)->isActive()) << "the frames go on while hidden";
  for (int t = 0; t < 4; ++t) tick(frameTimer(&frames));
  EXPECT_EQ(ended.count(), 1) << "and end while hidden";
  EXPECT_FALSE(frameTimer(&frames)->isActive());
  frames.onStop();
  EXPECT_EQ(ended.count(), 2) << "every stop says so";
}

TEST_F(Frames, OverAShadeThatGoesWithTheAnimation) {
  QWidget window;
  window.setGeometry(40, 30, 500, 400);
  window.show();
  const QRect area(40, 30, 500, 400);

  struct Case {
    const char* ending;
    std::function<void(xSequenceFrame*, CShadeWidget*)> end;
  } cases[] = {
      {"stopped", [](xSequenceFrame* f, CShadeWidget*) { f->onStop(); }},
      {"closed", [](xSequenceFrame* f, CShadeWidget*) { f->close(); }},
      {"the shade deleted", [](xSequenceFrame*, CShadeWidget* s) { delete s; }},
      {"the animation deleted", [](xSequenceFrame* f, CShadeWidget*) { delete f; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ending);
    QPointer<xSequenceFrame> frames = new xSequenceFrame(&window);
    frames->setImagePath(writeFrames(1));
    frames->setMaxImageCount(1);
    frames->setSize(150, 111);
    frames->setShadowWindow(area);
    QPointer<CShadeWidget> shade = frames->shadeWindow();
    ASSERT_FALSE(shade.isNull());
    EXPECT_TRUE(shade->isVisible());
    EXPECT_EQ(shade->geometry(), area);
    EXPECT_TRUE(shade->isAncestorOf(frames)) << "the animation is the shade's content";
    QApplication::processEvents();
    const QPoint middle = frames->mapTo(shade, frames->rect().center());
    EXPECT_LE((middle - QPoint(250, 200)).manhattanLength(), 2) << "centred in the shade";

    // A second shade replaces the first, which goes instead of staying on the screen.
    frames->setShadowWindow(area);
    QPointer<CShadeWidget> second = frames->shadeWindow();
    ASSERT_NE(second.data(), shade.data());
    settle();
    EXPECT_TRUE(shade.isNull()) << "the first shade";
    ASSERT_FALSE(frames.isNull());
    ASSERT_FALSE(second.isNull()) << "the second shade is not inside the first";
    EXPECT_TRUE(second->isAncestorOf(frames));
    EXPECT_EQ(second->parentWidget(), &window);

    frames->start();
    c.end(frames, second);
    settle();
    EXPECT_TRUE(second.isNull()) << "the shade is gone";
    EXPECT_TRUE(frames.isNull()) << "and the animation with it";
  }
}

// ---- turning picture ----

// A square picture with its top-left quarter red and the rest blue.
class Spinner : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_pictures.isValid());
    QImage image(120, 120, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    QPainter(&image).fillRect(0, 0, 60, 60, Qt::red);
    ASSERT_TRUE(image.save(m_pictures.fileOfName("ic_jz")));
  }

  testpictures::StatePictures m_pictures;
};

// The colour of the quarter the red one has turned to: top-left, top-right, bottom-right, bottom-left.
int redQuarter(XPicAnimWidget* widget) {
  const QImage image = pixels::grab(widget);
  const int w = image.width(), h = image.height();
  const QPoint quarters[] = {{w / 4, h / 4}, {3 * w / 4, h / 4}, {3 * w / 4, 3 * h / 4}, {w / 4, 3 * h / 4}};
  for (int q = 0; q < 4; ++q)
    if (pixels::near(image.pixelColor(quarters[q]), QColor(Qt::red), 30)) return q;
  return -1;
}

TEST_F(Spinner, TurnsClockwiseThirtyDegreesATick) {
  XPicAnimWidget spinner("/ignored");
  spinner.setInfo("ic_jz", 80);
  widgetkit* k = widgetkit::instance();
  const QSize expected = QSize(120, 120).scaled(k->imageWidthByScreen(120), k->imageHeightByScreen(120), Qt::KeepAspectRatio);
  EXPECT_EQ(spinner.size(), expected);
  EXPECT_GT(spinner.width(), 0);
  EXPECT_TRUE(spinner.isHidden());
  auto* timer = spinner.findChild<QTimer*>("rotationTimer");
  ASSERT_NE(timer, nullptr);
  EXPECT_EQ(timer->interval(), 80);
  EXPECT_FALSE(timer->isActive());

  spinner.showAnim();
  EXPECT_TRUE(spinner.isVisible());
  EXPECT_TRUE(timer->isActive());
  EXPECT_EQ(redQuarter(&spinner), 0);
  const int angles[] = {30, 60, 90, 120, 150, 180, 210, 240, 270, 300, 330, 360, 0, 30};
  for (int angle : angles) {
    tick(timer);
    EXPECT_EQ(spinner.angle(), angle);
    if (angle % 90 == 0) {
      EXPECT_EQ(redQuarter(&spinner), (angle / 90) % 4) << angle;
    }
  }

  spinner.hideAnim();
  EXPECT_FALSE(spinner.isVisible());
  EXPECT_FALSE(timer->isActive());

  // Set up again: the same timer, so that hideAnim still stops every tick.
  spinner.setInfo("ic_jz", 40);
  EXPECT_EQ(spinner.findChildren<QTimer*>().size(), 1);
  EXPECT_EQ(timer->interval(), 40);
  spinner.showAnim();
  spinner.hideAnim();
  EXPECT_FALSE(timer->isActive());
}

TEST_F(Spinner, AMissingPictureDrawsNothing) {
  XPicAnimWidget spinner;
  lumtest::MessageCapture capture;
  spinner.setInfo("missing", 80);
  EXPECT_EQ(lumtest::MessageCapture::messages().filter("[widgetkit] no picture"),
            QStringList{"[widgetkit] no picture pics:missing.png"});
  EXPECT_EQ(spinner.size(), QSize(0, 0));
  spinner.showAnim();
  tick(spinner.findChild<QTimer*>("rotationTimer"));
  spinner.grab();
}

}  // namespace
