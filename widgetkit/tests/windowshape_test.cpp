#include "eventloopwait.h"
#include "platform/desktopcomposition.h"
#include "screenpixels.h"
#include "testpictures.h"
#include "widgetkit/widgetkit.h"
#include "widgetkit/xframeanimations.h"
#include "widgetkit/xmessageboxes.h"
#include "widgetkit/xshadows.h"
#include "widgetkit/xtoasts.h"
#include "widgetkit/xwindowshape.h"
#include "x11windows.h"
#include "xclicks.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <xcb/shape.h>
#include <xcb/xcb.h>

// Translucent windows over another window, as the X server shows them. Without a compositing manager the
// server draws the transparent pixels of a translucent window black; what these windows do not draw must
// leave the window under them as it was. The screen is read from the X server (the root window), not from
// the widgets.
namespace {

const char kNeedsXServer[] =
    "reads the screen of a real X server: run the program with QT_QPA_PLATFORM=xcb (its _xcb run, under xvfbrun)";

using screenpixels::Mismatch;

// A plain window of bright squares of two colours: what the translucent windows cover.
class CoveredWindow : public QWidget {
 public:
  explicit CoveredWindow(const QRect& geometry) {
    setGeometry(geometry);
    show();
  }

  // Shown, and the X server shows what it paints.
  bool onScreen() {
    if (!QTest::qWaitForWindowExposed(this)) return false;
    const QRect area = globalRect();
    const QImage own = grab().toImage().convertToFormat(QImage::Format_RGB32);
    return lumtest::processEventsUntil([&] { return screenpixels::at(area) == own; }, 10000);
  }

  QRect globalRect() const { return QRect(mapToGlobal(QPoint(0, 0)), size()); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    for (int y = 0; y < height(); y += 20)
      for (int x = 0; x < width(); x += 20)
        painter.fillRect(x, y, 20, 20, ((x + y) / 20) % 2 ? QColor(240, 200, 60) : QColor(90, 200, 240));
  }
};

// Frames drawn as an opaque rectangle in a transparent picture of the animation's size.
class FrameFiles {
 public:
  static constexpr int kWidth = 120;
  static constexpr int kHeight = 90;

  bool isValid() const { return m_folder.isValid(); }

  // Frame index's file: opaque colour over the rectangle, nothing elsewhere.
  void write(int index, const QRect& opaque, const QColor& colour) {
    QImage picture(kWidth, kHeight, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    QPainter(&picture).fillRect(opaque, colour);
    write(index, picture);
  }
  void write(int index, const QImage& picture) {
    const QString file = m_folder.filePath(QStringLiteral("shape_%1.png").arg(index, 3, 10, QLatin1Char('0')));
    ASSERT_TRUE(picture.save(file));
  }
  QString prefix() const { return m_folder.prefix() + QStringLiteral("shape_"); }

 private:
  testpictures::ResourceFolder m_folder;
};

// A frame animation in a window of its own over parent, frames 0 to last from prefix (none when empty),
// at an interval so long that only the test turns them.
QPointer<xSequenceFrame> frameWindow(QWidget* parent, const QString& prefix, int last) {
  QPointer<xSequenceFrame> frames = new xSequenceFrame(parent, true);
  if (!prefix.isEmpty()) frames->setImagePath(prefix);
  frames->setSize(FrameFiles::kWidth, FrameFiles::kHeight);
  frames->setMaxImageCount(last);
  frames->setTime(600000);
  return frames;
}

class WindowShape : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!xclicks::onRealDisplay()) GTEST_SKIP() << kNeedsXServer;
    if (platform::translucentWindowsComposed())
      GTEST_SKIP() << "needs a display without a compositor: a compositing manager runs on this one";
    widgetkit::instance()->setImageSuffix("png");
  }
  void TearDown() override { widgetkit::instance()->setImageSuffix(QString()); }

  // Waits until the screen at a global point shows the colour, i.e. the window over it is on screen.
  static bool shows(const QPoint& point, QRgb colour) {
    return lumtest::processEventsUntil(
        [&] { return screenpixels::near(screenpixels::at(point), colour); }, 10000);
  }
};

// The classroom's toast and the page's: the window's whole size, the text in its middle.
TEST_F(WindowShape, AToastOverAWindowLeavesItsPixelsOutsideTheText) {
  CoveredWindow covered(QRect(120, 100, 640, 400));
  ASSERT_TRUE(covered.onScreen());
  const QRect area = covered.globalRect();
  const QImage before = screenpixels::at(area);

  QPointer<XToastWidget> toast = new XToastWidget(&covered);
  toast->setToastText(QString::fromUtf8("老师已开启麦克风"));
  toast->setGeometry(area);
  toast->setBigStyle();
  toast->show();
  auto* label = toast->findChild<QLabel*>("toastText");
  ASSERT_NE(label, nullptr);
  const QRect text(label->mapToGlobal(QPoint(0, 0)), label->size());
  ASSERT_TRUE(shows(text.center() - QPoint(0, text.height() / 2 - 3), qRgb(0, 0, 0))) << "the toast's text shows";

  const Mismatch m = screenpixels::outside(text, area, before, screenpixels::at(area));
  EXPECT_EQ(m.count, 0) << "pixels outside the text changed, first " << qPrintable(m.first) << " (of "
                        << area.width() * area.height() << ")";
  delete toast;
}

// The reward animations' own windows: only the frame's opaque part covers the classroom, also after the
// frame changes to one of another shape.
TEST_F(WindowShape, AFrameAnimationsOwnWindowCoversOnlyTheFramesOpaquePixels) {
  FrameFiles files;
  ASSERT_TRUE(files.isValid());
  const QRect first(10, 10, 50, 30);
  const QRect second(60, 40, 50, 40);
  files.write(0, first, QColor(200, 40, 40));
  files.write(1, second, QColor(40, 160, 40));
  files.write(2, second, QColor(40, 160, 40));

  CoveredWindow covered(QRect(160, 140, 400, 300));
  ASSERT_TRUE(covered.onScreen());
  const QRect area = covered.globalRect();
  const QImage before = screenpixels::at(area);

  QPointer<xSequenceFrame> frames = frameWindow(&covered, files.prefix(), 2);
  frames->move(area.topLeft() + QPoint(100, 80));
  frames->start();
  const QPoint origin = area.topLeft() + QPoint(100, 80);
  ASSERT_TRUE(shows(origin + first.center(), qRgb(200, 40, 40))) << "the first frame shows";

  Mismatch m = screenpixels::outside(first.translated(origin), area, before, screenpixels::at(area));
  EXPECT_EQ(m.count, 0) << "first frame: pixels outside it changed, first " << qPrintable(m.first);

  ASSERT_TRUE(QMetaObject::invokeMethod(frames->findChild<QTimer*>("frameTimer"), "timeout", Qt::DirectConnection));
  ASSERT_TRUE(shows(origin + second.center(), qRgb(40, 160, 40))) << "the second frame shows";
  // Where the first frame was and the second is not, the window under it shows again.
  ASSERT_TRUE(lumtest::processEventsUntil(
      [&] { return screenpixels::outside(second.translated(origin), area, before, screenpixels::at(area)).count == 0; },
      10000));
  m = screenpixels::outside(second.translated(origin), area, before, screenpixels::at(area));
  EXPECT_EQ(m.count, 0) << "second frame: pixels outside it changed, first " << qPrintable(m.first);
  delete frames;
}

// The launcher's loading shade and the classroom's full-window animations: the shade's darkness would be
// black, so the covered window stays as it was everywhere but where the animation draws.
TEST_F(WindowShape, AShadeLeavesTheWindowItCoversAroundItsAnimation) {
  FrameFiles files;
  ASSERT_TRUE(files.isValid());
  const QRect disc(30, 20, 60, 50);
  files.write(0, disc, QColor(250, 250, 250));
  files.write(1, disc, QColor(250, 250, 250));

  CoveredWindow covered(QRect(140, 120, 560, 380));
  ASSERT_TRUE(covered.onScreen());
  const QRect area = covered.globalRect();
  const QImage before = screenpixels::at(area);

  QPointer<xSequenceFrame> frames = frameWindow(&covered, files.prefix(), 1);
  frames->setContinue(true);
  frames->setShadowWindow(area);
  frames->start();
  ASSERT_NE(frames->shadeWindow(), nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(frames->shadeWindow()));
  const QRect drawn = disc.translated(frames->mapToGlobal(QPoint(0, 0)));
  ASSERT_TRUE(shows(drawn.center(), qRgb(250, 250, 250))) << "the animation shows on the shade";
  const Mismatch m = screenpixels::outside(drawn, area, before, screenpixels::at(area));
  EXPECT_EQ(m.count, 0) << "pixels under the shade changed, first " << qPrintable(m.first);

  frames->onStop();
  EXPECT_TRUE(lumtest::processEventsUntil([&] { return screenpixels::at(area) == before; }, 10000)) << "the shade went";
}

// A window manager frames a window and gives the frame the window's shape once its own loop gets to it,
// under load a frame or more late; meanwhile the frame clips the window to the shape before and shows its
// own pixels (black, openbox's) where that was and the new one is not. The test plays such a manager, one
// that takes the window's shape when it takes the window and never again: it puts the animation's window
// (one the real manager leaves alone) into a black frame of its own. Each frame of the animation shows
// whole, and nothing around it but what it covers.
TEST_F(WindowShape, InAManagersFrameLateToFollowItsShapeAnAnimationShowsOnlyItsFrame) {
  FrameFiles files;
  ASSERT_TRUE(files.isValid());
  const QRect first(10, 10, 50, 30);
  const QRect second(60, 40, 50, 40);
  files.write(0, first, QColor(200, 40, 40));
  files.write(1, second, QColor(40, 160, 40));
  files.write(2, second, QColor(40, 160, 40));
  xcb_window_t root = XCB_NONE;
  const x11windows::detail::Connection connection = x11windows::detail::connect(&root);
  ASSERT_TRUE(connection);
  const struct Case {
    const char* name;
    // Shows the animation over covered, in a window the real manager leaves alone; returns that window.
    std::function<QWidget*(xSequenceFrame&, QWidget& covered, const QPoint& at)> show;
  } cases[] = {
      {"in its own window",
       [](xSequenceFrame& frames, QWidget&, const QPoint& at) -> QWidget* {
         frames.setWindowFlag(Qt::X11BypassWindowManagerHint);
         frames.move(at);
         frames.start();
         return &frames;
       }},
      {"over a shade",
       [](xSequenceFrame& frames, QWidget& covered, const QPoint& at) -> QWidget* {
         auto* shade = new CShadeWidget(&covered);
         shade->setWindowFlag(Qt::X11BypassWindowManagerHint);
         QRect over(at, QSize(FrameFiles::kWidth, FrameFiles::kHeight));
         shade->Show(over, &frames, QSize());
         shade->move(over.topLeft());
         frames.start();
         return shade;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CoveredWindow covered(QRect(160, 140, 400, 300));
    ASSERT_TRUE(covered.onScreen());
    const QRect area = covered.globalRect();
    const QImage before = screenpixels::at(area);
    const QPoint origin = area.topLeft() + QPoint(100, 80);
    QPointer<xSequenceFrame> frames = frameWindow(&covered, files.prefix(), 2);
    QPointer<QWidget> window = c.show(*frames, covered, origin);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_TRUE(shows(origin + first.center(), qRgb(200, 40, 40))) << "the first frame shows";

    // The manager's frame: black, where the window is, with the window's shape as the manager takes it.
    xcb_connection_t* x = connection.get();
    const xcb_window_t own = static_cast<xcb_window_t>(window->winId());
    const xcb_window_t frame = xcb_generate_id(x);
    const uint32_t values[] = {0x000000, 1};
    xcb_create_window(x, XCB_COPY_FROM_PARENT, frame, root, static_cast<int16_t>(origin.x()),
                      static_cast<int16_t>(origin.y()), FrameFiles::kWidth, FrameFiles::kHeight, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT,
                      values);
    xcb_shape_combine(x, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_SHAPE_SK_BOUNDING, frame, 0, 0, own);
    xcb_reparent_window(x, own, frame, 0, 0);
    xcb_map_window(x, frame);
    xcb_flush(x);
    ASSERT_TRUE(lumtest::processEventsUntil(
        [&] {
          xcb_query_tree_reply_t* tree = xcb_query_tree_reply(x, xcb_query_tree(x, own), nullptr);
          const bool inFrame = tree && tree->parent == frame;
          std::free(tree);
          return inFrame;
        },
        10000));
    ASSERT_TRUE(shows(origin + first.center(), qRgb(200, 40, 40))) << "the first frame shows in the frame";
    Mismatch m;
    EXPECT_TRUE(lumtest::processEventsUntil(
        [&] {
          m = screenpixels::outside(first.translated(origin), area, before, screenpixels::at(area));
          return m.count == 0;
        },
        10000))
        << "first frame: " << m.count << " pixels outside it changed, first " << qPrintable(m.first);

    ASSERT_TRUE(QMetaObject::invokeMethod(frames->findChild<QTimer*>("frameTimer"), "timeout", Qt::DirectConnection));
    EXPECT_TRUE(shows(origin + second.center(), qRgb(40, 160, 40))) << "the second frame shows";
    EXPECT_TRUE(lumtest::processEventsUntil(
        [&] {
          m = screenpixels::outside(second.translated(origin), area, before, screenpixels::at(area));
          return m.count == 0;
        },
        10000))
        << "second frame: " << m.count << " pixels outside it changed, first " << qPrintable(m.first);

    // The window goes before the frame that holds it (destroyed with the frame, Qt's own destruction of it
    // would find no window).
    delete window;
    delete frames;
    EXPECT_TRUE(lumtest::processEventsUntil(
        [&] {
          xcb_get_window_attributes_reply_t* reply =
              xcb_get_window_attributes_reply(x, xcb_get_window_attributes(x, own), nullptr);
          std::free(reply);
          return reply == nullptr;
        },
        10000))
        << "the window is still there";
    xcb_destroy_window(x, frame);
    xcb_flush(x);
  }
}

// Frames as a reward's beans are drawn: soft discs, opaque in the middle and fading out to nothing, on a
// transparent picture, each frame's discs elsewhere.
void writeSoftDiscs(FrameFiles& files, int index, const QList<QPoint>& centres) {
  QImage picture(FrameFiles::kWidth, FrameFiles::kHeight, QImage::Format_ARGB32);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  for (const QPoint& centre : centres) {
    QRadialGradient fade(centre, 18);
    fade.setColorAt(0.0, QColor(250, 200, 30, 255));
    fade.setColorAt(0.6, QColor(250, 200, 30, 255));
    fade.setColorAt(1.0, QColor(250, 200, 30, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fade);
    painter.drawEllipse(centre, 18, 18);
  }
  painter.end();
  files.write(index, picture);
}

// Minimised from outside the program (a task bar) and restored from it, what the owner held off the screen
// meanwhile draws again as it did before: its shape and its transparent parts, where its frame went on
// meanwhile too, never black where the frame is not.
TEST_F(WindowShape, AfterARestoreFromATaskBarWhatWasHeldDrawsAsBeforeTheMinimise) {
  if (!x11windows::managerRuns()) GTEST_SKIP() << "a window is minimised by a window manager: none runs here";
  FrameFiles files;
  ASSERT_TRUE(files.isValid());
  ASSERT_NO_FATAL_FAILURE(writeSoftDiscs(files, 0, {{30, 30}, {90, 60}}));
  ASSERT_NO_FATAL_FAILURE(writeSoftDiscs(files, 1, {{25, 60}, {60, 25}, {95, 45}}));
  ASSERT_NO_FATAL_FAILURE(writeSoftDiscs(files, 2, {{60, 45}}));
  const struct Case {
    const char* name;
    std::function<void(xSequenceFrame&, const QRect& over)> place;
  } cases[] = {
      {"a frame animation over a shade", [](xSequenceFrame& frames, const QRect& over) { frames.setShadowWindow(over); }},
      {"a frame animation in its own window",
       [](xSequenceFrame& frames, const QRect& over) { frames.move(over.topLeft() + QPoint(150, 100)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CoveredWindow covered(QRect(140, 120, 560, 380));
    ASSERT_TRUE(covered.onScreen());
    const QRect area = covered.globalRect();
    QPointer<xSequenceFrame> frames = frameWindow(&covered, files.prefix(), 2);
    frames->setContinue(true);
    c.place(*frames, area);
    frames->start();
    QTimer* timer = frames->findChild<QTimer*>("frameTimer");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frames->window()));
    // What the screen shows of frames 1 and 2; the frames then wrap round to 1.
    QImage shown[3];
    for (int frame = 1; frame <= 2; ++frame) {
      ASSERT_TRUE(QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection));
      const QImage drawn = frames->grab().toImage();
      const QPoint at = frames->mapToGlobal(QPoint(0, 0));
      ASSERT_TRUE(lumtest::processEventsUntil(
          [&] { return screenpixels::showing(drawn, at, QImage(drawn.size(), QImage::Format_RGB32)).missing == 0; },
          10000))
          << "frame " << frame << " does not show";
      lumtest::settle(200);
      shown[frame] = screenpixels::at(area);
    }

    const QString minimised = x11windows::minimiseAsTaskBar(covered.winId());
    ASSERT_TRUE(minimised.isEmpty()) << qPrintable(minimised);
    ASSERT_TRUE(lumtest::processEventsUntil([&] { return covered.windowState().testFlag(Qt::WindowMinimized); }, 10000))
        << "the window was not minimised";
    ASSERT_TRUE(lumtest::processEventsUntil([&] { return !x11windows::viewable(frames->window()->winId()); }, 10000))
        << "the animation stayed on the desktop";
    // The animation plays on meanwhile, at a reward's pace.
    timer->start(83);
    lumtest::settle(1500);

    const QString restored = x11windows::activateAsTaskBar(covered.winId());
    ASSERT_TRUE(restored.isEmpty()) << qPrintable(restored);
    ASSERT_TRUE(lumtest::processEventsUntil([&] { return x11windows::viewable(frames->window()->winId()); }, 10000))
        << "the animation did not come back";
    lumtest::settle(1000);
    timer->stop();
    const int frame = frames->frameIndex();
    ASSERT_TRUE(frame == 1 || frame == 2) << frame;
    Mismatch m;
    EXPECT_TRUE(lumtest::processEventsUntil(
        [&] {
          m = screenpixels::outside(QRect(), area, shown[frame], screenpixels::at(area));
          return m.count == 0;
        },
        10000))
        << m.count << " pixels differ from what frame " << frame << " showed before the minimise, first "
        << qPrintable(m.first);
    frames->onStop();
    delete frames;
  }
}

// A window that records where the presses it gets were made.
class PressRecorder : public QWidget {
 public:
  explicit PressRecorder(const QRect& geometry) {
    setGeometry(geometry);
    show();
  }
  QList<QPoint> presses;

 protected:
  void mousePressEvent(QMouseEvent* event) override { presses << event->globalPos(); }
};

// What the shade shows is its animation: around it the window under it takes the clicks.
TEST_F(WindowShape, AroundAShadesAnimationTheWindowUnderItTakesTheClicks) {
  PressRecorder under(QRect(120, 100, 600, 360));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&under));
  const QRect area(under.mapToGlobal(QPoint(0, 0)), under.size());
  FrameFiles files;
  ASSERT_TRUE(files.isValid());
  files.write(0, QRect(0, 0, FrameFiles::kWidth, FrameFiles::kHeight), QColor(250, 250, 250));
  files.write(1, QRect(0, 0, FrameFiles::kWidth, FrameFiles::kHeight), QColor(250, 250, 250));

  QPointer<xSequenceFrame> frames = frameWindow(&under, files.prefix(), 1);
  frames->setShadowWindow(area);
  frames->start();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(frames->shadeWindow()));
  const QPoint onAnimation = frames->mapToGlobal(frames->rect().center());
  ASSERT_TRUE(shows(onAnimation, qRgb(250, 250, 250))) << "the animation shows";
  const QPoint aroundIt = area.topLeft() + QPoint(20, 20);

  for (const QPoint& point : {onAnimation, aroundIt}) {
    const QString failure = xclicks::leftClickAt(point);
    ASSERT_TRUE(failure.isEmpty()) << qPrintable(failure);
  }
  // The presses come in order: once the one around the animation is there, one on it would be too.
  ASSERT_TRUE(lumtest::processEventsUntil([&] { return under.presses.contains(aroundIt); }, 10000))
      << "the shade took the click around its animation";
  EXPECT_FALSE(under.presses.contains(onAnimation)) << "the click on the animation went through the shade";
  frames->onStop();
}

// A message box with its drop shadow (a graphics effect on the window): its panel shows whole and in its
// place, and what lies around the panel stays as it was.
TEST_F(WindowShape, AMessageBoxWithItsShadowShowsItsPanelAndLeavesTheRest) {
  CoveredWindow covered(QRect(100, 60, 700, 520));
  ASSERT_TRUE(covered.onScreen());
  const QRect area = covered.globalRect();
  const QImage before = screenpixels::at(area);

  QPointer<XMessageBox> box = new XMessageBox(&covered);
  box->setText(QStringLiteral("message"));
  auto* message = box->findChild<QLabel*>("MessageBox_text");
  ASSERT_NE(message, nullptr);
  // The skin's panel: white.
  QWidget* panel = message->parentWidget();
  panel->setObjectName(QStringLiteral("MessageBox_panel"));
  panel->setAttribute(Qt::WA_StyledBackground);
  box->setStyleSheet(QStringLiteral("QWidget#MessageBox_panel{background: #FFFFFF}"));
  box->setEffect(2, 10);
  box->show();
  const QRect panelRect(panel->mapToGlobal(QPoint(0, 0)), panel->size());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
  for (const QPoint& inPanel : {panelRect.topLeft() + QPoint(20, 8), panelRect.bottomRight() - QPoint(20, 8)})
    EXPECT_TRUE(shows(inPanel, qRgb(255, 255, 255)))
        << "the panel shows: " << qPrintable(screenpixels::hex(screenpixels::at(inPanel)));
  // The shadow's band around the panel included: without a compositor the window ends at the panel.
  const Mismatch m = screenpixels::outside(panelRect, area, before, screenpixels::at(area));
  EXPECT_EQ(m.count, 0) << "pixels around the panel changed, first " << qPrintable(m.first);
  delete box;
}

// The screen's compositing-manager selection (_NET_WM_CM_S<screen>), asked and held on a connection of
// its own: held, as a compositing manager holds it, for as long as the object lives.
class CompositingManagerSelection {
 public:
  CompositingManagerSelection() {
    int screen = 0;
    m_connection = xcb_connect(nullptr, &screen);
    if (!m_connection || xcb_connection_has_error(m_connection)) return;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    for (int i = 0; i < screen && it.rem; ++i) xcb_screen_next(&it);
    m_root = it.data->root;
    const std::string name = "_NET_WM_CM_S" + std::to_string(screen);
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, static_cast<uint16_t>(name.size()), name.c_str()), nullptr);
    if (!atom) return;
    m_selection = atom->atom;
    std::free(atom);
  }
  ~CompositingManagerSelection() {
    if (m_connection) xcb_disconnect(m_connection);
  }

  // The window that holds the selection now (a running compositor's), XCB_NONE when nobody does.
  xcb_window_t owner() const {
    if (m_selection == XCB_NONE) return XCB_NONE;
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(m_connection, xcb_get_selection_owner(m_connection, m_selection), nullptr);
    const xcb_window_t found = reply ? reply->owner : XCB_NONE;
    std::free(reply);
    return found;
  }

  // Takes the selection, which goes with this connection.
  void take() {
    if (m_selection == XCB_NONE) return;
    const xcb_window_t window = xcb_generate_id(m_connection);
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, m_root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_set_selection_owner(m_connection, window, m_selection, XCB_CURRENT_TIME);
    xcb_flush(m_connection);
  }

 private:
  xcb_connection_t* m_connection = nullptr;
  xcb_window_t m_root = XCB_NONE;
  xcb_atom_t m_selection = XCB_NONE;
};

// Where the windows are composed, they stay as they were: no shape. On a display where a compositing
// manager runs the case runs under it and leaves its selection to it (taken and let go, the selection
// would be owned by nobody and the manager would have stopped composing); elsewhere the case holds the
// selection itself for its run.
TEST(WindowShapeComposed, NothingChanges) {
  std::unique_ptr<CompositingManagerSelection> selection;
  xcb_window_t compositor = XCB_NONE;
  if (xclicks::onRealDisplay()) {
    selection = std::make_unique<CompositingManagerSelection>();
    compositor = selection->owner();
    if (compositor == XCB_NONE) selection->take();
    ASSERT_TRUE(lumtest::processEventsUntil([] { return platform::translucentWindowsComposed(); }, 10000))
        << "Qt did not see the compositing manager's selection";
  }
  ASSERT_TRUE(platform::translucentWindowsComposed());

  QWidget covered;
  covered.setGeometry(100, 100, 500, 360);
  covered.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&covered));
  QPointer<XToastWidget> toast = new XToastWidget(&covered);
  toast->setToastText(QStringLiteral("toast"));
  toast->setGeometry(covered.geometry());
  toast->show();
  QPointer<xSequenceFrame> frames = frameWindow(&covered, QString(), 1);
  frames->setShadowWindow(covered.geometry());
  frames->start();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(toast));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(frames->shadeWindow()));
  QApplication::processEvents();

  ASSERT_NE(XDrawnShape::of(toast), nullptr);
  ASSERT_NE(XDrawnShape::of(frames->shadeWindow()), nullptr);
  EXPECT_TRUE(toast->mask().isEmpty());
  EXPECT_TRUE(frames->shadeWindow()->mask().isEmpty());
  delete toast;
  frames->onStop();

  if (!selection) return;
  if (compositor != XCB_NONE) {
    EXPECT_EQ(selection->owner(), compositor) << "the display's compositor lost its selection";
    return;
  }
  selection.reset();
  EXPECT_TRUE(lumtest::processEventsUntil([] { return !platform::translucentWindowsComposed(); }, 10000))
      << "the selection went with its connection";
}

}  // namespace

