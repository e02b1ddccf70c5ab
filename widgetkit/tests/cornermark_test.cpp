/*
 * Tests XCornerMark, a frameless badge that shows a count over a picture, and XTaskCard, a picture
 * widget that holds one such mark at a chosen corner. Rather than waiting, the tests finish the
 * mark's roll animation or zero-count timer by hand, then check its number, text, size, visibility
 * and signals. The Badges fixture writes solid-colour PNGs into a temporary folder: three badge
 * sizes for one-digit, two-digit and "99+" counts, plus a 100x60 card. Children are looked up by
 * object name (rollPanel, rollAnimation, rollOldNumber, rollNewNumber, zeroCountTimer), so
 * renaming them breaks these tests.
 */
#include "events.h"
#include "pixels.h"
#include "testpictures.h"
#include "widgetkit/xcornermark.h"
#include "widgetkit/ximagebuttons.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPropertyAnimation>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Deferred deletions are sent explicitly before the event loop runs, so a timer or window
// scheduled with deleteLater is already gone when checks follow.
void settle() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QApplication::processEvents();
}

// Runs a single-shot timer's time-out now, as if its interval had passed.
void fire(QTimer* timer) {
  // The timer must be running; it is stopped first so its real time-out cannot fire a second time
  // later, and the direct call runs the connected slots before fire returns.
  ASSERT_NE(timer, nullptr);
  ASSERT_TRUE(timer->isActive());
  timer->stop();
  ASSERT_TRUE(QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection));
}

// Returns null when no child has that name, so endRoll fails with a crash rather than an assertion
// if the animation is renamed.
QPropertyAnimation* rollOf(XCornerMark* mark) {
  return mark->findChild<QPropertyAnimation*>("rollAnimation");
}

// Setting the current time to the full duration finishes a running single-loop animation at once,
// so its end-of-roll handling runs synchronously.
void endRoll(XCornerMark* mark) {
  QPropertyAnimation* roll = rollOf(mark);
  ASSERT_EQ(roll->state(), QAbstractAnimation::Running);
  roll->setCurrentTime(roll->duration());
}

// The three badge pictures by file path: one digit, two digits, "99+", each of its own colour.
class Badges : public ::testing::Test {
 protected:
  // Badge widths of 20, 28 and 36 let a test tell from the mark's size which picture is in use;
  // the card is 100x60.
  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    const struct {
      const char* name;
      QSize size;
      QColor colour;
    } pictures[] = {{"one", {20, 20}, QColor(230, 60, 60)},
                    {"two", {28, 20}, QColor(60, 160, 60)},
                    {"three", {36, 20}, QColor(60, 80, 220)},
                    {"card", {100, 60}, QColor(240, 240, 230)}};
    for (const auto& p : pictures) ASSERT_TRUE(testpictures::writePng(path(p.name), p.size, p.colour));
  }
  QString path(const QString& name) const { return m_dir.filePath(name + ".png"); }
  QStringList badges() const { return {path("one"), path("two"), path("three")}; }

  QTemporaryDir m_dir;
};

// Negative counts give empty text, 0 to 99 give their digits, and anything above 99 gives "99+".
TEST(CornerMarkText, OfACount) {
  struct Case {
    int number;
    const char* text;
  } cases[] = {{-5, ""}, {-1, ""}, {0, "0"}, {7, "7"}, {10, "10"}, {99, "99"}, {100, "99+"}, {250, "99+"}};
  for (const Case& c : cases) EXPECT_EQ(XCornerMark::displayText(c.number), QString(c.text)) << c.number;
}

// Walks one mark through a sequence of counts and roll endings, checking its full state after each
// step.
TEST_F(Badges, CountsRollAndPickTheirPicture) {
  XCornerMark mark;
  // A frameless tool window with a translucent background, so only the badge picture is drawn.
  EXPECT_EQ(mark.windowFlags(), Qt::Tool | Qt::FramelessWindowHint);
  EXPECT_TRUE(mark.testAttribute(Qt::WA_TranslucentBackground));
  mark.setImageList(badges());
  // The mark takes the size of the first picture in the list.
  EXPECT_EQ(mark.size(), QSize(20, 20)) << "the first picture";
  EXPECT_EQ(mark.styleSheet(),
            QStringLiteral(".XCornerMark{border-image: url(%1);background-color: rgba(255, 255, 255, 0)}"
                           "QToolTip{color:#044f40;background-color: rgba(255, 255, 255, 0);}")
                .arg(path("one")));
  EXPECT_FALSE(mark.isVisible());
  // Before any count the number is -1, which the text test shows as empty.
  EXPECT_EQ(mark.number(), -1);
  QSignalSpy shows(&mark, &XCornerMark::sigShow);
  QSignalSpy hides(&mark, &XCornerMark::sigHide);
  auto* panel = mark.findChild<QWidget*>("rollPanel");
  auto* upper = mark.findChild<QLabel*>("rollOldNumber");
  auto* lower = mark.findChild<QLabel*>("rollNewNumber");
  ASSERT_TRUE(panel && upper && lower);

  enum Act { Count, EndRoll };
  struct Step {
    const char* what;
    Act act;
    int count;
    int number;
    const char* text;
    bool rolling;
    const char* rollFrom;  // the panel's two numbers while rolling
    const char* rollTo;
    QSize size;
    bool visible;
    int shows, hides;
  } steps[] = {
      {"first count", Count, 3, 3, "3", false, "", "", {20, 20}, true, 1, 0},
      {"the same count", Count, 3, 3, "3", false, "", "", {20, 20}, true, 1, 0},
      {"a new count rolls", Count, 12, 12, "12", true, "3", "12", {20, 20}, true, 1, 0},
      {"during the roll: pending", Count, 14, 12, "12", true, "3", "12", {20, 20}, true, 1, 0},
      {"a later one replaces it", Count, 15, 12, "12", true, "3", "12", {20, 20}, true, 1, 0},
      {"roll ends: two digits, the pending count rolls", EndRoll, 0, 15, "15", true, "12", "15", {28, 20}, true, 1, 0},
      {"that roll ends", EndRoll, 0, 15, "15", false, "", "", {28, 20}, true, 1, 0},
      {"250 reads 99+", Count, 250, 250, "99+", true, "15", "99+", {28, 20}, true, 1, 0},
      {"its roll ends: the third picture", EndRoll, 0, 250, "99+", false, "", "", {36, 20}, true, 1, 0},
      {"180 reads the same", Count, 180, 180, "99+", false, "", "", {36, 20}, true, 1, 0},
      {"a negative count hides", Count, -1, 180, "99+", false, "", "", {36, 20}, false, 1, 1},
      {"a count after the hide rolls unseen", Count, 5, 5, "5", true, "99+", "5", {36, 20}, false, 1, 1},
      {"and ends on one digit", EndRoll, 0, 5, "5", false, "", "", {20, 20}, false, 1, 1},
  };
  // In the table, a count given while a roll runs leaves number() unchanged and replaces any
  // earlier pending count (15 replaces 14); when the roll ends, the mark resizes for the new text
  // and starts rolling the pending count. A new count with the same text ("99+" for 180 after 250)
  // updates the number without a roll. A negative count hides the mark but keeps the last number,
  // and sigShow fires only once across the whole sequence.
  for (const Step& s : steps) {
    if (s.act == Count)
      mark.numberChanged(s.count);
    else
      endRoll(&mark);
    EXPECT_EQ(mark.number(), s.number) << s.what;
    EXPECT_EQ(mark.text(), QString(s.text)) << s.what;
    // A count whose text changes is expected to start the animation, and an endRoll with nothing
    // pending is expected to leave it stopped.
    EXPECT_EQ(rollOf(&mark)->state() == QAbstractAnimation::Running, s.rolling) << s.what;
    // The rolling panel is visible only while a roll runs and the mark itself is shown, so a roll
    // after a hide runs unseen.
    EXPECT_EQ(panel->isVisible(), s.rolling && s.visible) << s.what;
    if (s.rolling) {
      EXPECT_EQ(upper->text(), QString(s.rollFrom)) << s.what;
      EXPECT_EQ(lower->text(), QString(s.rollTo)) << s.what;
    }
    EXPECT_EQ(mark.size(), s.size) << s.what;
    EXPECT_EQ(mark.isVisible(), s.visible) << s.what;
    EXPECT_EQ(shows.count(), s.shows) << s.what;
    EXPECT_EQ(hides.count(), s.hides) << s.what;
  }
}

// Covers a 3 to 7 roll: a 500 ms animation on a panel two badges high (20x40) that slides up by
// one badge height.
TEST_F(Badges, TheRollMovesTheOldNumberUpAndTheNewOneIn) {
  XCornerMark mark;
  mark.setImageList(badges());
  mark.move(300, 200);
  mark.numberChanged(3);
  mark.numberChanged(7);
  auto* panel = mark.findChild<QWidget*>("rollPanel");
  QPropertyAnimation* roll = rollOf(&mark);
  EXPECT_EQ(roll->duration(), 500);
  EXPECT_EQ(roll->targetObject(), panel);
  // Points: 0 ms at y 0, 250 ms at y -10, 500 ms at y -20. Positions are relative to the mark, so
  // move(300, 200) has no effect on them.
  EXPECT_EQ(panel->size(), QSize(20, 40)) << "two badges high";
  // In the badge's own coordinates, wherever the badge is on the screen.
  struct Moment {
    int ms;
    QPoint at;
  } moments[] = {{0, {0, 0}}, {250, {0, -10}}, {500, {0, -20}}};
  // Pausing keeps the animation clock still while setCurrentTime places the panel at exact
  // moments.
  roll->pause();
  for (const Moment& m : moments) {
    roll->setCurrentTime(m.ms);
    EXPECT_EQ(panel->pos(), m.at) << m.ms << " ms";
  }
  // After resuming, jumping to 500 ms ends the roll, and the panel must then be hidden.
  roll->resume();
  roll->setCurrentTime(500);
  EXPECT_FALSE(panel->isVisible());
}

// All three pictures are the light card, so only the white count text can pass the test: the
// card's 240, 240, 230 has red and blue below 251 and is never counted.
TEST_F(Badges, PaintsTheCountInWhiteOnceSettled) {
  XCornerMark mark;
  mark.setImageList({path("card"), path("card"), path("card")});
  auto whitePixels = [&] {
    const QImage image = pixels::grab(&mark);
    int white = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) white += qRed(image.pixel(x, y)) > 250 && qBlue(image.pixel(x, y)) > 250;
    return white;
  };
  EXPECT_EQ(whitePixels(), 0) << "no count yet";
  mark.numberChanged(8);
  EXPECT_GT(whitePixels(), 5) << "the count";
  mark.numberChanged(9);
  // The panel is hidden by the test so its labels are not grabbed; an empty result then shows the
  // badge itself draws no text while rolling.
  mark.findChild<QWidget*>("rollPanel")->hide();  // the rolling labels aside
  EXPECT_EQ(whitePixels(), 0) << "the badge leaves the text to the roll";
  endRoll(&mark);
  EXPECT_GT(whitePixels(), 5);
}

// A count of 0 is shown as "0", then an 800 ms single-shot timer hides the mark; the timer is
// expected to be deleted afterwards, which only settle() makes visible.
TEST_F(Badges, ZeroShowsThenHides) {
  XCornerMark mark;
  mark.setImageList(badges());
  QSignalSpy shows(&mark, &XCornerMark::sigShow);
  QSignalSpy hides(&mark, &XCornerMark::sigHide);
  mark.numberChanged(0);
  EXPECT_TRUE(mark.isVisible());
  EXPECT_EQ(mark.text(), "0");
  EXPECT_EQ(shows.count(), 1);
  auto* timer = mark.findChild<QTimer*>("zeroCountTimer");
  ASSERT_NE(timer, nullptr);
  EXPECT_TRUE(timer->isSingleShot());
  EXPECT_EQ(timer->interval(), 800);
  EXPECT_EQ(hides.count(), 0);
  fire(timer);
  EXPECT_EQ(hides.count(), 1);
  EXPECT_FALSE(mark.isVisible());
  settle();
  EXPECT_EQ(mark.findChild<QTimer*>("zeroCountTimer"), nullptr) << "the timer is gone";
}

// A negative count before any other count emits sigHide without a preceding sigShow, and the
// number stays at -1.
TEST_F(Badges, ANegativeFirstCountOnlyHides) {
  XCornerMark mark;
  mark.setImageList(badges());
  QSignalSpy shows(&mark, &XCornerMark::sigShow);
  QSignalSpy hides(&mark, &XCornerMark::sigHide);
  mark.numberChanged(-1);
  EXPECT_EQ(hides.count(), 1);
  EXPECT_EQ(shows.count(), 0);
  EXPECT_EQ(mark.number(), -1);
  EXPECT_FALSE(mark.isVisible());
}

// Lists of 0, 2 and 4 pictures must each leave the 100x60 card picture and its size in place for
// counts of one, two and three digits; setImageList is expected to act only on exactly three
// pictures.
TEST_F(Badges, ABadgeWithoutItsThreePicturesKeepsTheOneItHas) {
  const QStringList lists[] = {{}, {path("one"), path("two")}, {path("one"), path("two"), path("three"), path("card")}};
  for (const QStringList& list : lists) {
    XCornerMark mark;
    mark.setImagePath(path("card"));
    mark.setImageList(list);
    EXPECT_EQ(mark.size(), QSize(100, 60)) << list.size() << " pictures: ignored";
    for (int count : {5, 42, 120}) {
      mark.numberChanged(count);
      // Whether a roll starts depends on the count and text, so the roll is finished only when it
      // is running.
      if (rollOf(&mark)->state() == QAbstractAnimation::Running) endRoll(&mark);
      EXPECT_EQ(mark.number(), count) << list.size();
      EXPECT_EQ(mark.size(), QSize(100, 60)) << list.size() << " pictures, count " << count;
    }
  }
  // With no picture path at all, the count text must still be set.
  XCornerMark bare;
  bare.setImagePath(QString());
  bare.numberChanged(3);
  EXPECT_EQ(bare.text(), "3") << "no picture at all: the count all the same";
}

// Covers press and release handling, hover signals and sigResize on a 20x20 mark.
TEST_F(Badges, ClicksHoverAndSize) {
  XCornerMark mark;
  mark.setImageList(badges());
  mark.show();
  QSignalSpy clicks(&mark, &XCornerMark::imageClicked);
  QSignalSpy enters(&mark, &XBaseStyleWidget::enterSignal);
  QSignalSpy leaves(&mark, &XBaseStyleWidget::leaveSignal);
  QSignalSpy resized(&mark, &XCornerMark::sigResize);
  struct Case {
    Qt::MouseButton button;
    QPoint releaseAt;
    bool accepted;
    int clicks;
  } cases[] = {{Qt::LeftButton, {5, 5}, true, 1}, {Qt::RightButton, {5, 5}, false, 1}, {Qt::LeftButton, {50, 5}, false, 1}};
  // A left press is accepted and a right one is not; a left release at (50, 5), outside the
  // 20-pixel-wide mark, is refused and gives no imageClicked, so each row expects the click total
  // to stay at 1 after the first.
  for (const Case& c : cases) {
    EXPECT_EQ(events::mouse(&mark, QEvent::MouseButtonPress, c.button, {5, 5}), c.button == Qt::LeftButton);
    EXPECT_EQ(events::mouse(&mark, QEvent::MouseButtonRelease, c.button, c.releaseAt), c.accepted);
    EXPECT_EQ(clicks.count(), c.clicks);
  }
  events::hover(&mark, true);
  events::hover(&mark, false);
  mark.setEnabled(false);
  events::hover(&mark, true);
  events::hover(&mark, false);
  // The second hover pair comes after setEnabled(false), so each signal is expected only once.
  EXPECT_EQ(enters.count(), 1) << "only while enabled";
  EXPECT_EQ(leaves.count(), 1);
  const int before = resized.count();
  // A picture of another size is expected to emit sigResize once pending events are processed, not
  // necessarily during the call.
  mark.setImagePath(path("three"));
  QApplication::processEvents();
  EXPECT_GT(resized.count(), before);
}

// ---- task card ----

TEST_F(Badges, TheMarkSitsOverTheChosenCorner) {
  // With a 20x20 mark on the 100x60 card, each corner places the mark 12 pixels outside the card
  // and 8 inside: for example, top right is x 100 - 8 = 92, y -12, and bottom left is x -12, y 60
  // - 8 = 52.
  XTaskCard card(path("card"));
  EXPECT_EQ(card.size(), QSize(100, 60));
  EXPECT_EQ(card.cornerSide(), Qt::AlignTop | Qt::AlignRight);
  card.move(300, 200);
  card.show();
  QApplication::processEvents();
  struct Case {
    Qt::Alignment side;
    QPoint at;
  } cases[] = {{Qt::AlignTop | Qt::AlignLeft, {-12, -12}},   {Qt::AlignTop | Qt::AlignRight, {92, -12}},
               {Qt::AlignBottom | Qt::AlignLeft, {-12, 52}}, {Qt::AlignBottom | Qt::AlignRight, {92, 52}},
               {Qt::Alignment(), {92, -12}},                 {Qt::AlignCenter, {92, -12}}};
  // Each row binds a new mark, which replaces and deletes the previous one; no side and
  // AlignCenter both fall back to top right.
  for (const Case& c : cases) {
    auto* mark = new XCornerMark();
    mark->setImageList(badges());
    card.setCornerMask(mark, c.side);
    // The mark is a separate top-level window, so its expected position is mapped to global
    // coordinates.
    EXPECT_EQ(mark->pos(), card.mapToGlobal(c.at)) << int(c.side);
  }
  // The mark follows the card when the card repaints.
  XCornerMark* mark = card.cornerMark();
  card.move(340, 260);
  card.grab();
  EXPECT_EQ(mark->pos(), card.mapToGlobal(QPoint(92, -12)));
}

// A card keeps one mark: binding the same mark again keeps it, binding another deletes the first,
// and the card shows and hides along with its mark.
TEST_F(Badges, ACardHoldsOneMarkAndShowsWithIt) {
  auto* card = new XTaskCard(path("card"));
  std::unique_ptr<XTaskCard> owner(card);
  card->move(300, 200);
  QPointer<XCornerMark> first = new XCornerMark();
  first->setImageList(badges());
  card->setCornerMask(first, Qt::AlignTop | Qt::AlignRight);
  // Binding the same mark a second time, even with another side, must not delete it.
  card->setCornerMask(first, Qt::AlignBottom | Qt::AlignLeft);
  ASSERT_FALSE(first.isNull()) << "the same mark again is kept";
  EXPECT_EQ(card->cornerMark(), first.data());

  QPointer<XCornerMark> second = new XCornerMark();
  second->setImageList(badges());
  // QPointer turns null once the replaced mark is deleted, which is how the test sees that
  // deletion.
  card->setCornerMask(second, Qt::AlignTop | Qt::AlignRight);
  EXPECT_TRUE(first.isNull()) << "a replaced mark is deleted";

  // Counts go to the mark; the card shows and hides with it.
  EXPECT_FALSE(card->isVisible());
  // The card is hidden before this; a count sent through the card must show both the mark and the
  // card and place the mark at its corner.
  emit card->sigChangeNumber(0);
  EXPECT_EQ(second->number(), 0);
  EXPECT_TRUE(second->isVisible());
  EXPECT_TRUE(card->isVisible());
  EXPECT_EQ(second->pos(), card->mapToGlobal(QPoint(92, -12))) << "placed when it shows";
  // Ending the zero-count timer by hand must hide the mark and, with it, the card.
  fire(second->findChild<QTimer*>("zeroCountTimer"));
  EXPECT_FALSE(second->isVisible());
  EXPECT_FALSE(card->isVisible()) << "hidden 800 ms after a count of 0, with its mark";

  // The mark is deleted from outside the card; a later count, update or repaint must not reach it,
  // and cornerMark() must then return null.
  delete second.data();
  emit card->sigChangeNumber(4);  // a mark deleted elsewhere is no longer reached
  card->updateCornerMark();
  card->grab();
  EXPECT_EQ(card->cornerMark(), nullptr);
  // Binding a null mark still records the side.
  card->setCornerMask(nullptr, Qt::AlignTop);
  EXPECT_EQ(card->cornerSide(), Qt::AlignTop);
}

// Hovering the card or its mark shows one tip window below the card, and leaving either removes
// it; deleting the card while hovered must remove the tip as well.
TEST_F(Badges, HoveringShowsTheTipPictureBelowTheCard) {
  testpictures::StatePictures pictures;
  // Writes the tip picture as a normal state and a hover state at 140x30; the colour check below
  // expects the normal state.
  ASSERT_TRUE(pictures.write("tip", {"", "hover"}, QSize(140, 30)));
  auto* card = new XTaskCard(path("card"));
  // The card takes its tip picture name from the "toolTipImg" property.
  card->setProperty("toolTipImg", "tip");
  auto* mark = new XCornerMark();
  mark->setImageList(badges());
  card->setCornerMask(mark, Qt::AlignTop | Qt::AlignRight);
  card->move(300, 200);
  card->show();
  QSignalSpy clicks(card, &XTaskCard::imageClicked);
  EXPECT_TRUE(events::click(card));
  EXPECT_EQ(clicks.count(), 1);

  // Tips are found among all top-level widgets by the object name "taskCardTip", so a tip left
  // over from an earlier step would raise the count.
  auto tips = [] {
    QList<XBorderImage*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == "taskCardTip") found << static_cast<XBorderImage*>(w);
    return found;
  };
  struct Step {
    const char* what;
    std::function<void()> act;
    int tips;
  } steps[] = {
      {"enter the card", [&] { events::hover(card, true); }, 1},
      {"leave the card", [&] { events::hover(card, false); }, 0},
      {"enter the mark", [&] { events::hover(mark, true); }, 1},
      {"leave the mark", [&] { events::hover(mark, false); }, 0},
      {"enter the card again", [&] { events::hover(card, true); }, 1},
      {"the card goes while hovered", [&] { delete card; }, 0},
  };
  // settle() runs after each step so a tip scheduled for deletion is gone before counting.
  for (const Step& s : steps) {
    s.act();
    settle();
    const QList<XBorderImage*> shown = tips();
    ASSERT_EQ(shown.size(), s.tips) << s.what;
    if (s.tips == 0) continue;
    XBorderImage* tip = shown.first();
    EXPECT_TRUE(tip->isVisible()) << s.what;
    EXPECT_TRUE(tip->windowFlags().testFlag(Qt::ToolTip)) << s.what;
    EXPECT_EQ(tip->size(), QSize(140, 30));
    // Centred below the card, 5 pixels under it: (300 - (140 - 100) / 2, 200 + 60 + 5).
    EXPECT_EQ(tip->pos(), QPoint(280, 265)) << s.what;
    // The tip must show its normal-state colour, even though it appears while something is
    // hovered.
    EXPECT_TRUE(pixels::near(pixels::middle(tip), testpictures::stateColour(""))) << s.what;
  }
  delete mark;
}

// The card's style sheet names its picture, the card takes the picture's size, and an empty path
// gives a 0x0 size and an empty style sheet.
TEST_F(Badges, CardPictureAndClicks) {
  XTaskCard card(path("card"));
  EXPECT_EQ(card.styleSheet(), QStringLiteral(".XTaskCard{border-image: url(%1)}QToolTip{color:#044f40;"
                                              "background-color: rgba(255, 255, 255, 0);}")
                                   .arg(path("card")));
  EXPECT_TRUE(pixels::near(pixels::middle(&card), QColor(240, 240, 230)));
  card.setImagePath(path("two"));
  EXPECT_EQ(card.size(), QSize(28, 20));
  card.setImagePath(QString());
  // Setting an empty path after a picture must shrink the card to zero size rather than keep the
  // old one.
  EXPECT_EQ(card.size(), QSize(0, 0)) << "an empty path: no size";
  XTaskCard empty{QString()};
  EXPECT_TRUE(empty.styleSheet().isEmpty());
}

}  // namespace
