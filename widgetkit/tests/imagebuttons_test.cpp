/*
 * Exercises the picture-backed widgets: border images, image buttons, border and scale labels, and
 * stacked buttons. The fixture's StatePictures writes one solid-colour PNG per state under a
 * picture name. Tests tell what a widget shows by sampling its middle pixel and matching it
 * against testpictures::stateColour for the expected state. Events come through the events
 * helpers: mouse() reports whether the widget accepted the event, hover() sends enter or leave,
 * and pointer() moves the real cursor, so its widget must be in an exposed window. The shared
 * widgetkit instance supplies the screen scaling used for picture sizes.
 */
#include "events.h"
#include "messagecapture.h"
#include "pixels.h"
#include "testpictures.h"
#include "widgetkit/widgetkit.h"
#include "widgetkit/ximagebuttons.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

namespace {

using events::hover;
using events::mouse;
using events::pointer;
using pixels::middle;

// The colour StatePictures paints for a state; the empty state is the normal picture.
QColor colourOf(const QString& state) {
  return testpictures::stateColour(state);
}

class ImageButtons : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(m_pictures.isValid()); }
  // Writes one picture per listed state, 40 x 20 unless given; a density such as "@2x" writes the
  // high-density variant beside it. A failing ASSERT here only leaves this helper; the test goes
  // on.
  void picture(const QString& name, QStringList states, const QSize& size = QSize(40, 20), const QString& density = "") {
    ASSERT_TRUE(m_pictures.write(name, states, size, density));
  }

  testpictures::StatePictures m_pictures;
};

TEST_F(ImageButtons, BorderImageShowsThePictureOfEachState) {
  picture("btn", {"", "hover", "press", "disable"});
  XBorderImage image("btn");
  EXPECT_EQ(image.size(), QSize(40, 20));
  EXPECT_EQ(image.minimumSize(), image.maximumSize()) << "a fixed size";
  QSignalSpy clicked(&image, &XBorderImage::imageClicked);
  QSignalSpy entered(&image, &XBorderImage::enterSignal);
  QSignalSpy left(&image, &XBorderImage::leaveSignal);
  QSignalSpy baseClicks(&image, &XBaseStyleWidget::mouseClickSignal);
  // outside lies past the picture's 40 pixel width.
  const QPoint inside(10, 10), outside(60, 10);

  struct Step {
    const char* what;
    std::function<bool()> act;  // returns whether the event was accepted, where that matters
    QString shown;
    int clicks;
    bool accepted;
  } steps[] = {
      {"made", [] { return true; }, "", 0, true},
      {"enter", [&] { hover(&image, true); return true; }, "hover", 0, true},
      {"left press", [&] { return mouse(&image, QEvent::MouseButtonPress, Qt::LeftButton, inside); }, "press", 0, true},
      {"release inside", [&] { return mouse(&image, QEvent::MouseButtonRelease, Qt::LeftButton, inside); }, "hover", 1, true},
      {"right press", [&] { return mouse(&image, QEvent::MouseButtonPress, Qt::RightButton, inside); }, "hover", 1, false},
      {"right release", [&] { return mouse(&image, QEvent::MouseButtonRelease, Qt::RightButton, inside); }, "hover", 1, false},
      {"press again", [&] { return mouse(&image, QEvent::MouseButtonPress, Qt::LeftButton, inside); }, "press", 1, true},
      {"release outside", [&] { return mouse(&image, QEvent::MouseButtonRelease, Qt::LeftButton, outside); }, "", 1, false},
      {"leave", [&] { hover(&image, false); return true; }, "", 1, true},
  };
  // Steps run in order, and each starts from the state the previous one left. Only a left release
  // inside counts as a click. A left release outside is not accepted and goes back to the normal
  // picture, not hover. Right-button events are ignored and change nothing.
  for (const Step& step : steps) {
    EXPECT_EQ(step.act(), step.accepted) << step.what;
    EXPECT_TRUE(pixels::near(middle(&image), colourOf(step.shown))) << step.what << ": " << qPrintable(pixels::describe(middle(&image)));
    EXPECT_EQ(clicked.count(), step.clicks) << step.what;
  }
  EXPECT_EQ(entered.count(), 1);
  EXPECT_EQ(left.count(), 1);
  EXPECT_EQ(baseClicks.count(), 0) << "the image's own release handling replaces the base's";
}

// While disabled the disable picture stays through hover and press, no signal is sent, and a left
// release is still accepted.
TEST_F(ImageButtons, DisabledBorderImageKeepsItsPictureAndStaysSilent) {
  picture("btn", {"", "hover", "press", "disable"});
  XBorderImage image("btn");
  QSignalSpy clicked(&image, &XBorderImage::imageClicked);
  QSignalSpy entered(&image, &XBorderImage::enterSignal);
  image.setEnabled(false);
  EXPECT_TRUE(pixels::near(middle(&image), colourOf("disable")));
  hover(&image, true);
  mouse(&image, QEvent::MouseButtonPress, Qt::LeftButton, QPoint(5, 5));
  EXPECT_TRUE(mouse(&image, QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(5, 5))) << "accepted all the same";
  hover(&image, false);
  EXPECT_TRUE(pixels::near(middle(&image), colourOf("disable")));
  EXPECT_EQ(clicked.count(), 0);
  EXPECT_EQ(entered.count(), 0);
  image.setEnabled(true);
  EXPECT_TRUE(pixels::near(middle(&image), colourOf(""))) << "enabled again: the normal picture";
}

// With no hover picture nothing is drawn while hovered (alpha 0), and the normal picture returns
// on leave.
TEST_F(ImageButtons, MissingStatePictureLeavesTheBorderImageEmpty) {
  picture("btn", {""});
  XBorderImage image("btn");
  hover(&image, true);
  EXPECT_EQ(middle(&image).alpha(), 0) << "no hover picture: nothing drawn";
  hover(&image, false);
  EXPECT_TRUE(pixels::near(middle(&image), colourOf("")));
}

// A picture a widget shows with nothing in its place is reported when it is not there, each time it is
// asked for; a state that falls back to another picture, and no picture name at all, are not.
TEST_F(ImageButtons, APictureThatIsNotThereIsReported) {
  picture("btn", {""});
  struct Case {
    const char* what;
    std::function<QWidget*()> make;
    std::function<void(QWidget*)> use;
    QStringList reported;  // image names, resolved as the widgets do
  } cases[] = {
      {"fixed-size label", [] { return new XBorderLabel("gone", true); }, [](QWidget*) {}, {"gone"}},
      {"label", [] { return new XBorderLabel("gone", false); }, [](QWidget*) {}, {"gone"}},
      {"label given a picture twice", [] { return new XBorderLabel("gone", true); },
       [](QWidget* w) { static_cast<XBorderLabel*>(w)->setImagePath("gone", false); }, {"gone", "gone"}},
      {"label without a picture", [] { return new XBorderLabel(); }, [](QWidget*) {}, {}},
      {"image button", [] { return new XImageButton("gone"); }, [](QWidget*) {}, {"gone"}},
      {"image button without its other states", [] { return new XImageButton("btn"); },
       [](QWidget* w) {
         static_cast<XImageButton*>(w)->setCheckable(true);
         static_cast<XImageButton*>(w)->setChecked(true);
         w->setEnabled(false);
       },
       {}},
      {"border image under the mouse", [] { return new XBorderImage("btn"); },
       [](QWidget* w) { hover(w, true); }, {"btn_hover"}},
      {"border image without a picture, under the mouse", [] { return new XBorderImage(QString()); },
       [](QWidget* w) { hover(w, true); }, {}},
  };
  for (const Case& c : cases) {
    // A capture per case, so the messages read below belong to that case only.
    lumtest::MessageCapture capture;
    std::unique_ptr<QWidget> widget(c.make());
    c.use(widget.get());
    const QStringList reports = lumtest::MessageCapture::messages().filter("[widgetkit] no picture");
    QStringList expected;
    // A report names the resolved picture, "pics:<name>.png". A label given the missing picture
    // twice reports it twice. A checked, disabled button whose states fall back to the normal
    // picture reports nothing.
    for (const QString& name : c.reported) expected << "[widgetkit] no picture " + QStringLiteral("pics:%1.png").arg(name);
    EXPECT_EQ(reports, expected) << c.what;
  }
}

// The same throttle serves both buttons.
struct ThrottledButton {
  const char* kind;
  std::function<QWidget*(const QString&)> make;
  std::function<void(QWidget*, bool, int)> throttle;
  std::function<void(QWidget*)> click;
  std::function<QSignalSpy*(QWidget*)> spy;
};

// Each entry pairs a maker with that widget's throttle setter, a way to click it, and a spy on its
// click signal that the caller owns. XBorderImage is clicked by a left press and release,
// XImageButton through click().
std::vector<ThrottledButton> throttledButtons() {
  return {
      {"XBorderImage", [](const QString& n) -> QWidget* { return new XBorderImage(n); },
       [](QWidget* w, bool on, int ms) { static_cast<XBorderImage*>(w)->setReduceFrequency(on, ms); },
       [](QWidget* w) {
         mouse(w, QEvent::MouseButtonPress, Qt::LeftButton, QPoint(5, 5));
         mouse(w, QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(5, 5));
       },
       [](QWidget* w) { return new QSignalSpy(static_cast<XBorderImage*>(w), &XBorderImage::imageClicked); }},
      {"XImageButton", [](const QString& n) -> QWidget* { return new XImageButton(n); },
       [](QWidget* w, bool on, int ms) { static_cast<XImageButton*>(w)->setReduceFrequency(on, ms); },
       [](QWidget* w) { static_cast<XImageButton*>(w)->click(); },
       [](QWidget* w) { return new QSignalSpy(static_cast<XImageButton*>(w), &XImageButton::buttonClicked); }},
  };
}

// Counts traced: three clicks with no throttle give 3. With a 2000 ms throttle, three quick clicks
// add one (total 4): the first goes through and starts the single-shot timer, the other two are
// dropped. After the test waits for the timer to stop, one click goes through (5) and starts it
// again, so the next is dropped (still 5). Switching off lets a click through even while the timer
// runs (6).
TEST_F(ImageButtons, ClickThrottleLetsOneClickThroughPerInterval) {
  picture("btn", {""});
  for (const ThrottledButton& b : throttledButtons()) {
    SCOPED_TRACE(b.kind);
    std::unique_ptr<QWidget> button(b.make("btn"));
    std::unique_ptr<QSignalSpy> spy(b.spy(button.get()));
    auto* timer = button->findChild<QTimer*>("clickThrottleTimer");
    ASSERT_NE(timer, nullptr);

    for (int i = 0; i < 3; ++i) b.click(button.get());
    EXPECT_EQ(spy->count(), 3) << "off by default: every click counts";
    EXPECT_FALSE(timer->isActive());

    b.throttle(button.get(), true, 2000);
    for (int i = 0; i < 3; ++i) b.click(button.get());
    EXPECT_EQ(spy->count(), 4) << "three quick clicks, one signal";
    EXPECT_TRUE(timer->isActive());
    EXPECT_TRUE(timer->isSingleShot());
    EXPECT_EQ(timer->interval(), 2000);

    // A short interval that the test lets run out: the next click goes through and starts another.
    b.throttle(button.get(), true, 20);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !timer->isActive(); }, 5000));
    b.click(button.get());
    EXPECT_EQ(spy->count(), 5);
    EXPECT_TRUE(timer->isActive());
    b.click(button.get());
    EXPECT_EQ(spy->count(), 5);

    b.throttle(button.get(), false, 20);
    b.click(button.get());
    EXPECT_EQ(spy->count(), 6) << "switched off while the timer runs";
  }
}

// Each row lists, for the seven states in order, which picture must appear. Traced for "normal and
// check only": hover, pressed and disabled fall back to normal, checked hover uses check, and
// checked disabled uses normal because no disable picture exists. "no check but press" shows press
// for both checked states.
TEST_F(ImageButtons, ImageButtonFallbackChain) {
  struct Case {
    const char* what;
    QStringList present;
    // normal, hover, pressed, disabled, checked, checked hover, checked disabled
    QStringList shown;
  } cases[] = {
      {"every picture", {"", "hover", "press", "disable", "check", "checkhover", "checkdisable"},
       {"", "hover", "press", "disable", "check", "checkhover", "checkdisable"}},
      {"normal and check only", {"", "check"}, {"", "", "", "", "check", "check", ""}},
      {"no check but press", {"", "press"}, {"", "", "press", "", "press", "press", ""}},
      {"checked disabled borrows disabled", {"", "disable", "check"}, {"", "", "", "disable", "check", "check", "disable"}},
      {"checked hover without check", {"", "checkhover"}, {"", "", "", "", "", "checkhover", ""}},
      {"normal only", {""}, {"", "", "", "", "", "", ""}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new name per case keeps one case's pictures from mixing with another's.
    const QString name = QStringLiteral("case%1").arg(n++);
    picture(name, c.present);
    QWidget host;
    host.resize(200, 100);
    auto* button = new XImageButton(name, &host);
    button->move(20, 20);
    host.show();
    // The host must be exposed on screen for pointer() to move the real cursor over the button.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    EXPECT_EQ(button->size(), QSize(40, 20));

    struct State {
      const char* what;
      std::function<void()> set, unset;
    } states[] = {
        {"normal", [] {}, [] {}},
        {"hover", [&] { ASSERT_TRUE(pointer(button, true)); }, [&] { ASSERT_TRUE(pointer(button, false)); }},
        {"pressed", [&] { button->setDown(true); }, [&] { button->setDown(false); }},
        {"disabled", [&] { button->setEnabled(false); }, [&] { button->setEnabled(true); }},
        {"checked", [&] { button->setCheckable(true); button->setChecked(true); }, [&] { button->setChecked(false); }},
        {"checked hover",
         [&] { button->setChecked(true); ASSERT_TRUE(pointer(button, true)); },
         [&] { ASSERT_TRUE(pointer(button, false)); button->setChecked(false); }},
        {"checked disabled", [&] { button->setChecked(true); button->setEnabled(false); },
         [&] { button->setEnabled(true); button->setChecked(false); }},
    };
    // set() and unset() bracket each state so it is measured alone; unset for checked leaves the
    // button checkable, which later states rely on. An ASSERT inside those lambdas only leaves the
    // lambda.
    for (int i = 0; i < 7; ++i) {
      states[i].set();
      const QColor seen = middle(button);
      EXPECT_TRUE(pixels::near(seen, colourOf(c.shown[i])))
          << states[i].what << ": " << qPrintable(pixels::describe(seen)) << " instead of "
          << qPrintable(pixels::describe(colourOf(c.shown[i])));
      states[i].unset();
    }
  }
}

// A 1x and an "@2x" picture, both 80 x 40. With scaling off, the size stays 80 x 40 even at
// multiple 2. With it on, 80 x 40 is scaled into the screen-based width and height with its aspect
// kept. A missing picture gives 0 x 0 either way. Each widget type must end with the same maximum
// size.
TEST_F(ImageButtons, ImageSizeRule) {
  picture("pic", {""}, QSize(80, 40));
  picture("pic", {""}, QSize(80, 40), "@2x");
  widgetkit* k = widgetkit::instance();

  struct Case {
    const char* what;
    bool scale;
    int multiple;
    QString name;
    std::function<QSize()> expected;
  } cases[] = {
      {"scale switch off", false, 2, "pic", [] { return QSize(80, 40); }},
      {"scale switch on", true, 2, "pic",
       [k] { return QSize(80, 40).scaled(k->imageWidthByScreen(80), k->imageHeightByScreen(40), Qt::KeepAspectRatio); }},
      {"missing picture", false, 1, "none", [] { return QSize(0, 0); }},
      {"missing picture, scale switch on", true, 2, "none", [] { return QSize(0, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    k->setCtrIsScale(c.scale);
    k->setImageMultiple(c.multiple);
    const QSize expected = c.expected();
    XBorderImage image(c.name);
    XImageButton button(c.name);
    XBorderLabel fixedLabel(c.name, true);
    EXPECT_EQ(image.size(), expected);
    EXPECT_EQ(image.maximumSize(), expected);
    EXPECT_EQ(button.maximumSize(), expected);
    EXPECT_EQ(fixedLabel.maximumSize(), expected);
  }
  // Without this check, the scaled case could equal the plain one on some screens and prove
  // nothing.
  EXPECT_NE(QSize(80, 40).scaled(k->imageWidthByScreen(80), k->imageHeightByScreen(40), Qt::KeepAspectRatio),
            QSize(80, 40))
      << "the scaled case differs from the plain one on this screen";
}

// A loose label keeps the size its owner gives and stretches the picture over it. A fixed label
// takes the picture's 30 x 30. A label with no path has an empty style sheet until setImagePath
// gives it the exact border-image sheet.
TEST_F(ImageButtons, BorderLabelSizeAndPicture) {
  picture("lbl", {"", "hover"}, QSize(30, 30));
  QWidget host;
  auto* loose = new XBorderLabel("lbl", false, &host);
  loose->resize(70, 50);
  EXPECT_EQ(loose->size(), QSize(70, 50)) << "keeps the size its owner gives";
  EXPECT_TRUE(pixels::near(middle(loose), colourOf(""))) << "the picture stretches over it";
  auto* fixed = new XBorderLabel("lbl", true, &host);
  EXPECT_EQ(fixed->size(), QSize(30, 30));
  XBorderLabel empty;
  EXPECT_TRUE(empty.styleSheet().isEmpty()) << "no path, no picture";
  empty.setImagePath("lbl", true);
  EXPECT_EQ(empty.size(), QSize(30, 30));
  EXPECT_EQ(empty.styleSheet(),
            ".XBorderLabel{border-image: url(\"pics:lbl.png\");background-color: rgba(255, 255, 255, 0);}");

  // Shown as a window it stays where it was put.
  XBorderLabel window("lbl", true);
  window.move(123, 77);
  window.show();
  EXPECT_EQ(window.pos(), QPoint(123, 77));
}

// The expected sizes fit scaling the picture, aspect kept, into a square of the label's current
// width at each show. Wide: 400 x 100 into 200 x 200 gives 200 x 50, and again the next time.
// Tall: 100 x 400 into 200 x 200 gives 50 x 200, then into 50 x 50 gives 12.5 x 50, shown as 12 x
// 50.
TEST_F(ImageButtons, ScaleLabelKeepsItsWidthAndThePicturesAspect) {
  ASSERT_TRUE(testpictures::writePng(m_pictures.filePath("wide.png"), QSize(400, 100), Qt::red));
  ASSERT_TRUE(testpictures::writePng(m_pictures.filePath("tall.png"), QSize(100, 400), Qt::blue));
  struct Case {
    QString file;
    QSize first, second;
  } cases[] = {
      {m_pictures.filePath("wide.png"), QSize(200, 50), QSize(200, 50)},
      // A taller picture narrows the label, and again at the next show.
      {m_pictures.filePath("tall.png"), QSize(50, 200), QSize(12, 50)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(qPrintable(c.file));
    XScaleLabel label{QString()};
    label.resize(200, 10);
    label.show();
    EXPECT_EQ(label.size(), QSize(200, 10)) << "no path: nothing happens";
    label.hide();
    label.setImagePath(c.file);
    EXPECT_EQ(label.size(), QSize(200, 10)) << "the path counts at the next show";
    label.show();
    EXPECT_EQ(label.size(), c.first);
    // The style sheet holds the file path as given, without quotes.
    EXPECT_EQ(label.styleSheet(), QStringLiteral(".XScaleLabel{border-image: url(%1)}").arg(c.file));
    label.hide();
    label.show();
    EXPECT_EQ(label.size(), c.second);
  }
}

// Three pictures, two object names and one control id: the names and the id go to the first pages
// in order, and the rest stay empty. The stack's size follows the last page added.
TEST_F(ImageButtons, StackedButtonPagesNamesIdsAndClicks) {
  picture("a", {""}, QSize(20, 20));
  picture("b", {""}, QSize(30, 10));
  picture("c", {""}, QSize(44, 22));
  XStackedButton stack;
  stack.setButtonImageList({"a", "b", "c"}, {"first", "second"}, {41001});
  ASSERT_EQ(stack.count(), 3);
  EXPECT_EQ(stack.size(), QSize(44, 22)) << "the last page's size";
  EXPECT_EQ(stack.widget(0)->objectName(), "first");
  EXPECT_EQ(stack.widget(1)->objectName(), "second");
  EXPECT_EQ(stack.widget(2)->objectName(), "");
  EXPECT_FALSE(stack.widget(0)->accessibleDescription().isEmpty()) << "the first page has a control id";
  EXPECT_TRUE(stack.widget(1)->accessibleDescription().isEmpty());
  EXPECT_TRUE(stack.widget(2)->accessibleDescription().isEmpty());

  QStringList heard;
  QObject::connect(&stack, qOverload<QString>(&XStackedButton::currentButtonClicked),
                   [&](const QString& name) { heard << "name:" + name; });
  QObject::connect(&stack, qOverload<int>(&XStackedButton::currentButtonClicked),
                   [&](int index) { heard << QStringLiteral("index:%1").arg(index); });
  struct Case {
    int page;
    QStringList expected;
  } cases[] = {{2, {"name:", "index:2"}}, {0, {"name:first", "index:0"}}};
  for (const Case& c : cases) {
    heard.clear();
    stack.setCurrentButton(c.page);
    EXPECT_EQ(stack.currentButton(), c.page);
    QWidget* page = stack.widget(c.page);
    mouse(page, QEvent::MouseButtonPress, Qt::LeftButton, QPoint(2, 2));
    mouse(page, QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(2, 2));
    EXPECT_EQ(heard, c.expected);
  }

  stack.setAllButtonEnabled(false);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(stack.widget(i)->isEnabled());
  // Calling setButtonImageList again appends pages rather than replacing them, and the size
  // follows the new last page, 20 x 20.
  stack.setButtonImageList({"a"}, {}, {});
  EXPECT_EQ(stack.count(), 4) << "a second list appends";
  EXPECT_EQ(stack.size(), QSize(20, 20));
}

}  // namespace
