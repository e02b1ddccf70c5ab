/*
 * Drives XButtonLabel, XCheckImage and XCheckImageGroup with synthetic mouse and hover events from
 * the events helpers. It checks their signals, style sheets, cursors and the colour of rendered
 * pixels. The rendered pictures are written to temporary directories in one known colour per
 * state, so a middle pixel tells which picture shows. Table-driven cases run in order on one
 * widget, and each case's state carries into the next.
 */
#include "events.h"
#include "pixels.h"
#include "testpictures.h"
#include "widgetkit/widgetkit.h"
#include "widgetkit/xclickablelabels.h"
#include "widgetkit/xshadows.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDir>
#include <QMouseEvent>
#include <QMovie>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

using events::click;
using events::hover;
using events::mouse;
using pixels::middle;

// ---- text link ----

TEST(ButtonLabel, ClicksCountUnlessAnAnimationHoldsThem) {
  // The directory and its two-frame 8 by 8 animation are removed when the test ends.
  QTemporaryDir dir;
  const QString gif = dir.filePath("spin.gif");
  ASSERT_TRUE(testpictures::writeFile(gif, testpictures::solidGif(QSize(8, 8), {Qt::red, Qt::green}, {0, 1})));

  XButtonLabel label;
  label.setObjectName("link");
  label.setLabelText(QString::fromUtf8("查看详情"));
  label.resize(80, 20);
  QStringList heard;
  QObject::connect(&label, qOverload<>(&XButtonLabel::labelClicked), [&] { heard << "click"; });
  // The overload with a string reports the label's object name, so one left click is heard as
  // "click" then "link".
  QObject::connect(&label, qOverload<QString>(&XButtonLabel::labelClicked), [&](const QString& n) { heard << n; });

  // Cases share the label. The animation started by one case still runs in the next, and
  // "disabled" comes last because it leaves the label disabled.
  struct Case {
    const char* what;
    std::function<void()> setUp;
    std::function<bool()> act;
    QStringList expected;
    bool accepted;
  } cases[] = {
      {"left click", [] {}, [&] { return click(&label); }, {"click", "link"}, true},
      {"right click", [] {}, [&] { return click(&label, QPoint(2, 2), Qt::RightButton); }, {}, false},
      {"released outside", [] {}, [&] {
         mouse(&label, QEvent::MouseButtonPress, Qt::LeftButton, QPoint(2, 2));
         return mouse(&label, QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(90, 2));
       }, {}, false},
      {"animation running", [&] { label.setGifPath(gif); label.startMovie(); }, [&] { return click(&label); }, {}, true},
      {"animation, clickable", [&] { label.setMovieClickable(true); }, [&] { return click(&label); }, {"click", "link"}, true},
      {"animation stopped", [&] { label.setMovieClickable(false); label.stopMovie(); }, [&] { return click(&label); },
       {"click", "link"}, true},
      {"disabled", [&] { label.setEnabled(false); }, [&] { return click(&label); }, {}, true},
  };
  for (const Case& c : cases) {
    heard.clear();
    c.setUp();
    // act returns whether the last event was accepted; a click held by a running animation is
    // accepted yet reports nothing.
    EXPECT_EQ(c.act(), c.accepted) << c.what;
    EXPECT_EQ(heard, c.expected) << c.what;
  }
}

TEST(ButtonLabel, AnimationReplacesTheTextUntilItStops) {
  QTemporaryDir dir;
  const QString gif = dir.filePath("spin.gif");
  ASSERT_TRUE(testpictures::writeFile(gif, testpictures::solidGif(QSize(8, 8), {Qt::red, Qt::green}, {0, 1})));
  XButtonLabel label;
  label.setText("text");
  label.startMovie();
  // With no path set, starting the movie does nothing and keeps the text.
  EXPECT_FALSE(label.isMovie()) << "no path: nothing";
  label.setGifPath(gif);
  label.startMovie();
  ASSERT_TRUE(label.isMovie());
  EXPECT_TRUE(label.movie()->isValid());
  EXPECT_EQ(label.movie()->frameCount(), 2);
  EXPECT_EQ(label.movie()->state(), QMovie::Running);
  EXPECT_EQ(label.alignment(), Qt::AlignCenter);
  EXPECT_TRUE(label.text().isEmpty());
  label.startMovie();  // a second start keeps the first saved text
  label.stopMovie();
  EXPECT_FALSE(label.isMovie());
  EXPECT_EQ(label.text(), "text");

  // A file that is no animation gives an invalid movie that shows nothing.
  label.setGifPath(dir.filePath("missing.gif"));
  label.startMovie();
  ASSERT_TRUE(label.isMovie());
  EXPECT_FALSE(label.movie()->isValid());
}

TEST(ButtonLabel, HoverColourCursorAndDisabledText) {
  XButtonLabel label;
  label.setText("WWWWWW");
  // The hover colour is appended to this own style as a second rule, and leaving restores exactly
  // this text.
  const QString own = "QLabel{font-size:13px;}";
  label.setStyleSheet(own);
  label.setHoverColor(QColor(255, 0, 0));
  label.setCursor(Qt::CrossCursor);
  QSignalSpy entered(&label, &XButtonLabel::enterSignal);
  QSignalSpy left(&label, &XButtonLabel::leaveSignal);

  hover(&label, true);
  EXPECT_EQ(label.styleSheet(), own + "QLabel{color:#ff0000}");
  // Entering shows a pointing hand by default and saves the earlier cursor, which leaving puts
  // back.
  EXPECT_EQ(label.cursor().shape(), Qt::PointingHandCursor);
  hover(&label, false);
  EXPECT_EQ(label.styleSheet(), own);
  EXPECT_EQ(label.cursor().shape(), Qt::CrossCursor) << "the cursor from before the hover";
  EXPECT_EQ(entered.count(), 1);
  EXPECT_EQ(left.count(), 1);

  // Without the hand, the cursor in place at the enter is the one saved and restored.
  label.setEnterIsShowHand(false);
  label.setCursor(Qt::IBeamCursor);
  hover(&label, true);
  EXPECT_EQ(label.cursor().shape(), Qt::IBeamCursor);
  label.setCursor(Qt::WaitCursor);  // changed while hovered: leave restores the saved one all the same
  hover(&label, false);
  EXPECT_EQ(label.cursor().shape(), Qt::IBeamCursor);

  // Disabling appends a fixed grey colour rule, and enabling takes it off again.
  label.setEnabled(false);
  EXPECT_EQ(label.styleSheet(), own + "QLabel{color:#BEC5CC}");
  hover(&label, true);
  EXPECT_EQ(entered.count(), 2) << "nothing while disabled";
  label.setEnabled(true);
  EXPECT_EQ(label.styleSheet(), own);
}

// Pins the behaviour when the enabled state changes before any hover colour is set. Disabling
// replaces the own style entirely, enabling leaves it empty, and setMouseClicked writes fixed
// colours of its own.
TEST(ButtonLabel, EnabledChangeBeforeAHoverColourDropsTheOwnStyle) {
  XButtonLabel label;
  label.setStyleSheet("QLabel{color:blue;}");
  label.setEnabled(false);
  EXPECT_EQ(label.styleSheet(), "QLabel{color:#BEC5CC}");
  label.setEnabled(true);
  EXPECT_EQ(label.styleSheet(), "");
  hover(&label, true);
  EXPECT_EQ(label.styleSheet(), "") << "no hover colour: no change";
  label.setMouseClicked(true);
  EXPECT_EQ(label.styleSheet(), "QLabel{color:rgb( 0, 255, 255 );}");
  label.setMouseClicked(false);
  EXPECT_EQ(label.styleSheet(), "QLabel{color:white;}");
}

// A 40-pixel font must grow the size hint in both directions.
TEST(ButtonLabel, ANewFontResizesTheText) {
  XButtonLabel label;
  label.setText(QString::fromUtf8("上课了"));
  const QSize before = label.sizeHint();
  QFont font = label.font();
  font.setPixelSize(40);
  label.setFont(font);
  EXPECT_GT(label.sizeHint().height(), before.height());
  EXPECT_GT(label.sizeHint().width(), before.width());
}

TEST(ButtonLabel, UserData) {
  XButtonLabel label;
  // No user data until some is set.
  EXPECT_FALSE(label.userData().isValid());
  label.setUserData(42);
  EXPECT_EQ(label.userData().toInt(), 42);
  QList<QMap<QString, QVariant>> list{{{"id", 7}}, {{"name", "x"}}};
  label.setUserdataList(list);
  EXPECT_EQ(label.userdataList(), list);
}

// ---- check image and group ----

class CheckImages : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_pictures.isValid());
    // Six state pictures of one base name, each 24 by 24 in its state's colour. The two tip
    // pictures are 40 by 20 and 60 by 30, so a tip's geometry tells which picture is shown.
    ASSERT_TRUE(m_pictures.write("box", {"", "hover", "check", "checkhover", "disable", "checkdisable"}, QSize(24, 24)));
    ASSERT_TRUE(testpictures::writePng(m_pictures.filePath("tipoff.png"), QSize(40, 20), Qt::black));
    ASSERT_TRUE(testpictures::writePng(m_pictures.filePath("tipon.png"), QSize(60, 30), Qt::white));
  }
  // True when the widget's middle pixel is near the colour of that state's picture.
  static bool shows(QWidget* w, const QString& state) { return pixels::near(middle(w), testpictures::stateColour(state)); }

  testpictures::StatePictures m_pictures;
};

// The check image's hidden tip window, when it is shown.
QWidget* shownTipPicture() {
  // The tip picture is its own top-level window, found by object name and visibility.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "checkImageTipPicture" && w->isVisible()) return w;
  return nullptr;
}

TEST_F(CheckImages, PicturesFollowHoverClicksAndTheFlags) {
  struct Step {
    // Each step gives the picture that must show and the checked state after the action. reported
    // lists the imageChecked values in order: only clicks report, and a locked image ignores
    // clicks once it is checked.
    char action;  // e enter, l leave, c click, u uncheck by code, d disable, n enable
    QString shown;
    bool checked;
  };
  struct Case {
    const char* what;
    bool noHover, lock;
    std::vector<Step> steps;
    QList<bool> reported;
  } cases[] = {
      {"plain", false, false,
       {{'e', "hover", false}, {'c', "checkhover", true}, {'l', "check", true}, {'e', "checkhover", true},
        {'c', "hover", false}, {'l', "", false}},
       {true, false}},
      {"no hover pictures", true, false,
       {{'e', "", false}, {'c', "check", true}, {'l', "check", true}, {'e', "check", true}, {'c', "", false}},
       {true, false}},
      {"locked once checked", false, true,
       {{'e', "hover", false}, {'c', "check", true}, {'l', "check", true}, {'e', "check", true}, {'c', "check", true},
        {'u', "", false}, {'e', "hover", false}},
       {true}},
      {"disabled and enabled again", false, false,
       {{'d', "disable", false}, {'e', "disable", false}, {'n', "", false}, {'c', "checkhover", true},
        {'d', "checkdisable", true}, {'e', "checkdisable", true}, {'n', "check", true}},
       {true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    XCheckImage image("box");
    EXPECT_EQ(image.size(), QSize(24, 24));
    image.setNoHoverImage(c.noHover);
    image.setCheckNotClick(c.lock);
    QSignalSpy reported(&image, &XCheckImage::imageChecked);
    // Every case starts on the plain unchecked picture.
    EXPECT_TRUE(shows(&image, ""));
    int n = 0;
    for (const Step& s : c.steps) {
      switch (s.action) {
        case 'e': hover(&image, true); break;
        case 'l': hover(&image, false); break;
        case 'c': click(&image); break;
        case 'u': image.setImageChecked(false); break;
        case 'd': image.setEnabled(false); break;
        case 'n': image.setEnabled(true); break;
      }
      EXPECT_TRUE(shows(&image, s.shown)) << "step " << n << " '" << s.action << "': "
                                          << qPrintable(pixels::describe(middle(&image)));
      EXPECT_EQ(image.isImageChecked(), s.checked) << "step " << n;
      ++n;
    }
    QList<bool> got;
    for (const auto& args : reported) got << args.at(0).toBool();
    EXPECT_EQ(got, c.reported);
    EXPECT_FALSE(image.isHovering()) << "the base's hover flag is never set";
  }
}

// The image is 24 wide, so a release at x 30 is outside it and toggles nothing.
TEST_F(CheckImages, ReleasesOutsideOrWithOtherButtons) {
  XCheckImage image("box");
  QSignalSpy reported(&image, &XCheckImage::imageChecked);
  hover(&image, true);
  mouse(&image, QEvent::MouseButtonPress, Qt::LeftButton, QPoint(3, 3));
  EXPECT_FALSE(mouse(&image, QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(30, 3)));
  EXPECT_TRUE(shows(&image, "")) << "outside: the picture of the state, no toggle";
  EXPECT_FALSE(image.isImageChecked());
  EXPECT_FALSE(click(&image, QPoint(3, 3), Qt::RightButton));
  EXPECT_FALSE(image.isImageChecked());
  image.setImageChecked(true);
  EXPECT_TRUE(shows(&image, "check"));
  EXPECT_EQ(reported.count(), 0) << "checking by code reports nothing";
}

TEST_F(CheckImages, PictureTipAboveBelowOrAtTheOrigin) {
  QWidget host;
  host.resize(200, 200);
  auto* image = new XCheckImage("box", &host);
  image->move(80, 90);
  host.move(300, 200);
  host.show();
  // The image's top-left on the screen, which every expected tip rectangle is derived from.
  const QPoint g = image->mapToGlobal(QPoint(0, 0));

  struct Case {
    QStringList pictures;
    Qt::Alignment side;
    QRect unchecked;  // where the tip shows on hover
    QRect afterClick;
  } cases[] = {
      {{"tipoff"}, Qt::AlignTop, QRect(g.x() + 12 - 20, g.y() - 20 - 9, 40, 20), QRect(g.x() + 12 - 20, g.y() - 20 - 9, 40, 20)},
      {{"tipoff", "tipon"}, Qt::AlignBottom, QRect(g.x() + 12 - 20, g.y() + 24 + 9, 40, 20),
       QRect(g.x() + 12 - 30, g.y() + 24 + 9, 60, 30)},
      {{"tipoff"}, Qt::Alignment(), QRect(0, 0, 40, 20), QRect(0, 0, 40, 20)},
  };
  for (const Case& c : cases) {
    image->setImageChecked(false);
    image->setToolTipInfo(c.pictures, c.side);
    hover(image, true);
    QWidget* tip = shownTipPicture();
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->geometry(), c.unchecked);
    click(image);
    // With one picture the checked state has no tip: the unchecked one stays where it was.
    tip = shownTipPicture();
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->geometry(), c.afterClick);
    hover(image, false);
    EXPECT_EQ(shownTipPicture(), nullptr);
  }

  // A click that locks the image checked shows the tip; the next leave takes it away.
  image->setImageChecked(false);
  image->setCheckNotClick(true);
  image->setToolTipInfo({"tipoff", "tipon"}, Qt::AlignTop);
  hover(image, true);
  click(image);
  ASSERT_NE(shownTipPicture(), nullptr);
  hover(image, false);
  EXPECT_EQ(shownTipPicture(), nullptr);

  // The text tip is a single XToolTip child, also kept in the "ToolTip" property; a second call
  // reuses it.
  image->setTipInfo(QString::fromUtf8("选择"), Qt::AlignBottom);
  auto* textTip = image->findChild<XToolTip*>();
  ASSERT_NE(textTip, nullptr);
  EXPECT_EQ(image->property("ToolTip").value<XToolTip*>(), textTip);
  image->setTipInfo("again", Qt::AlignTop);
  EXPECT_EQ(image->findChildren<XToolTip*>().size(), 1) << "one text tip";
}

TEST_F(CheckImages, GroupChecksExactlyTheCurrentImage) {
  struct Case {
    Qt::Orientation orientation;
    bool horizontal;
  } cases[] = {{Qt::Horizontal, true}, {Qt::Vertical, false}};
  for (const Case& c : cases) {
    XCheckImageGroup group(c.orientation);
    EXPECT_EQ(group.currentIndex(), -1);
    group.setCheckImageList({"box", "box", "box"});
    group.show();
    const QList<XCheckImage*> images = group.checkImages();
    ASSERT_EQ(images.size(), 3);
    // With no spacing or margins, the 24-pixel images sit at 0, 24 and 48 along the orientation.
    EXPECT_EQ(group.layout()->spacing(), 0);
    EXPECT_EQ(group.layout()->contentsMargins(), QMargins());
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(images[i]->parentWidget(), &group);
      EXPECT_EQ(images[i]->pos(), c.horizontal ? QPoint(24 * i, 0) : QPoint(0, 24 * i));
    }
    QSignalSpy changed(&group, &XCheckImageGroup::currentIndexChanged);

    struct Step {
      std::function<void()> act;
      QList<bool> checked;
      int reported;
    } steps[] = {
        {[&] { group.setCurrentIndex(1); }, {false, true, false}, 1},
        {[&] { group.setCurrentIndex(5); }, {false, false, false}, 5},
        {[&] { click(images[2]); }, {false, false, true}, 2},
        {[&] { click(images[2]); }, {false, false, true}, 2},  // a click on the current one keeps it
        {[&] { group.setCurrentIndex(2); }, {false, false, true}, 2},
    };
    int n = 0;
    for (const Step& s : steps) {
      s.act();
      for (int i = 0; i < 3; ++i) EXPECT_EQ(images[i]->isImageChecked(), s.checked[i]) << "step " << n << " image " << i;
      // takeLast reads the latest report; the index must match it.
      ASSERT_FALSE(changed.isEmpty());
      EXPECT_EQ(changed.takeLast().at(0).toInt(), s.reported) << "step " << n;
      EXPECT_EQ(group.currentIndex(), s.reported);
      ++n;
    }
    // The rendered group must show the check picture only at the current image's centre.
    const QImage sheet = pixels::grab(&group);
    const QPoint third = images[2]->geometry().center();
    const QPoint first = images[0]->geometry().center();
    EXPECT_TRUE(pixels::near(sheet.pixelColor(third), testpictures::stateColour("check")));
    EXPECT_TRUE(pixels::near(sheet.pixelColor(first), testpictures::stateColour("")));

    // A second list adds a fourth image, and clicking it moves the current index to 3 and unchecks
    // the old one.
    group.setCheckImageList({"box"});
    ASSERT_EQ(group.checkImages().size(), 4) << "a second list appends";
    click(group.checkImages()[3]);
    EXPECT_EQ(group.currentIndex(), 3);
    EXPECT_FALSE(images[2]->isImageChecked());
  }
}

}  // namespace
