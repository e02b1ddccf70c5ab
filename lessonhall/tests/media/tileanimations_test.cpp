#include "tiletesting.h"
#include "xvideownd.h"

#include "widgetkit/xframeanimations.h"

#include <QCoreApplication>
#include <QLabel>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <limits>

namespace {

using tiletesting::ownWindowAnimations;
using tiletesting::runToEnd;

class TileAnimations : public ::testing::Test {
 protected:
  void SetUp() override {
    tile_.setMediaFacade(&facade_);
    tile_.setUid(12);
    tile_.show();
    QCoreApplication::processEvents();
  }
  QString shownBeans() { return tile_.findChild<QLabel*>("beanCountLabel")->text(); }
  xSequenceFrame* newest() {
    const QList<xSequenceFrame*> all = ownWindowAnimations(tile_);
    return all.isEmpty() ? nullptr : all.last();
  }

  TilePictures pictures_;
  MuteRecordingFacade facade_;
  XVideoWnd tile_{nullptr, false};
};

// A reward of three beans: one +1 animation, then a looped +1 of two passes; the counter rises by one per
// pass and ends at the old count + 3.
TEST_F(TileAnimations, ThreeBeansCountUpOneByOne) {
  tile_.setUserBeanNum(10);
  QStringList shown;
  tile_.onPlayerAllBeanCount(3);
  xSequenceFrame* first = newest();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->size(), QSize(241, 249));
  EXPECT_TRUE(first->frameFile(0).endsWith("/gif/png1x_pc/+1_000.png"));
  EXPECT_EQ(first->findChild<QTimer*>("frameTimer")->interval(), 83);
  EXPECT_TRUE(first->isWindow());
  ASSERT_TRUE(runToEnd(first));
  shown << shownBeans();
  xSequenceFrame* loop = newest();
  ASSERT_NE(loop, nullptr);
  ASSERT_NE(loop, first);
  EXPECT_TRUE(loop->frameFile(0).endsWith("/gif/png1x_loop/+1_000.png"));
  QObject guard;
  QObject::connect(loop, &xSequenceFrame::loopEnd, &guard, [&] { shown << shownBeans(); });
  ASSERT_TRUE(runToEnd(loop));
  shown << shownBeans();
  EXPECT_EQ(shown, (QStringList{"11", "12", "13"}));
  EXPECT_EQ(tile_.beanCount(), 13);
  EXPECT_TRUE(ownWindowAnimations(tile_).isEmpty()) << "each animation closes itself";
}

TEST_F(TileAnimations, ABeanRewardAddsItsCountCappedAtNinetyNine) {
  const struct {
    int before, count, after;
  } cases[] = {{97, 5, 99}, {10, 3, 13}, {0, 1, 1}};
  for (const auto& c : cases) {
    tile_.setUserBeanNum(c.before);
    tile_.onPlayerBeanCount(c.count);
    xSequenceFrame* animation = newest();
    ASSERT_NE(animation, nullptr);
    EXPECT_TRUE(animation->frameFile(0).endsWith(QString("/gif/bean+%1/%1_000.png").arg(c.count))) << c.count;
    ASSERT_TRUE(runToEnd(animation));
    EXPECT_EQ(tile_.beanCount(), c.after) << c.before << "+" << c.count;
    EXPECT_EQ(shownBeans(), QString::number(c.after));
  }
}

// An answer of an unknown type plays frames without a prefix and still adds its beans.
TEST_F(TileAnimations, AnswerBarrageThenItsBeans) {
  const struct {
    int type;
    const char* prefix;
  } cases[] = {{1, "/gif/bullet/right/right_"}, {2, "/gif/bullet/encourage/encourage_"}, {3, ""}};
  for (const auto& c : cases) {
    tile_.setUserBeanNum(20);
    tile_.beanBulletMovie(c.type, 2);
    xSequenceFrame* barrage = newest();
    ASSERT_NE(barrage, nullptr);
    EXPECT_EQ(barrage->size(), QSize(150, 111));
    EXPECT_TRUE(barrage->frameFile(0).endsWith("/resources" + QString(c.prefix) + "000.png")) << barrage->frameFile(0).toStdString();
    EXPECT_EQ(barrage->pos(), tile_.mapToGlobal(QPoint(0, 0)) + QPoint((tile_.width() - 150) / 2, -87));
    ASSERT_TRUE(runToEnd(barrage));
    xSequenceFrame* beans = newest();
    ASSERT_NE(beans, nullptr);
    EXPECT_TRUE(beans->frameFile(0).endsWith("/gif/bean+2/2_000.png"));
    ASSERT_TRUE(runToEnd(beans));
    EXPECT_EQ(tile_.beanCount(), 22) << c.type;
  }
}

TEST_F(TileAnimations, ThumbsUpByIndex) {
  const struct {
    int index;
    const char* frames;
  } cases[] = {{0, "/gif/thumbup/good job/goodjob_"}, {1, "/gif/thumbup/excellent/excellent_"},
               {2, "/gif/thumbup/wonderful/wonderful_"}, {3, "/gif/thumbup/nice try/nicetry_"},
               {9, "/gif/thumbup/good job/goodjob_"}};
  for (const auto& c : cases) {
    tile_.thumBupMovie(c.index);
    xSequenceFrame* animation = newest();
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->size(), QSize(150, 114));
    EXPECT_TRUE(animation->frameFile(0).endsWith(QString(c.frames) + "000.png")) << c.index;
    const QPoint topLeft = tile_.mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(animation->pos(), QPoint(topLeft.x() + (tile_.width() - 150) / 2,
                                       static_cast<int>(topLeft.y() - tile_.height() + 47.5)));
    ASSERT_TRUE(runToEnd(animation));
    EXPECT_TRUE(ownWindowAnimations(tile_).isEmpty());
  }
}

// The door movies carry whether the last one opened: false after closing, true after opening.
TEST_F(TileAnimations, DoorMoviesReportWhichDoorEnded) {
  QSignalSpy ends(&tile_, &XVideoWnd::sigMovieEnd);
  tile_.setPosition(3);
  auto* door = tile_.findChild<xSequenceFrame*>("doorMovie");
  ASSERT_NE(door, nullptr);
  EXPECT_FALSE(door->isWindow()) << "a child of the tile";
  tile_.playCloseDoorMovie();
  EXPECT_TRUE(door->frameFile(0).endsWith("/gif/openCloseDoor/3-0_000.png"));
  ASSERT_TRUE(runToEnd(door));
  tile_.playOpenDoorMovie();
  EXPECT_TRUE(door->frameFile(0).endsWith("/gif/openCloseDoor/3-1_000.png"));
  ASSERT_TRUE(runToEnd(door));
  ASSERT_EQ(ends.size(), 2);
  EXPECT_EQ(ends[0][0].toBool(), false);
  EXPECT_EQ(ends[1][0].toBool(), true);
}

// Counts from the service take any int. The counter's sums stop at the ends of the range instead of
// wrapping into the other sign, and the tile shows at most 99; the looped +1 of a huge reward ends once
// the counter shows 99, its passes after that would show nothing new.
TEST_F(TileAnimations, ExtremeBeanCountsNeverWrapAndAHugeRewardEndsAtNinetyNine) {
  constexpr int kTop = std::numeric_limits<int>::max();
  constexpr int kBottom = std::numeric_limits<int>::min();
  auto counting = [](int from, int to) {
    QStringList texts;
    for (int n = from; n <= to; ++n) texts << QString::number(n);
    return texts;
  };
  struct Case {
    const char* name;
    int before;
    bool several;  // onPlayerAllBeanCount, else onPlayerBeanCount
    int add;
    QStringList shown;  // after each animation and each looped pass
  } cases[] = {
      {"an add of the top", 10, false, kTop, {"99"}},
      {"the top plus the top less eight", kTop, false, kTop - 8, {"99"}},
      {"a negative add", 10, false, -3, {"7"}},
      {"the bottom less one", kBottom, false, -1, {"-2147483648"}},
      {"the bottom plus the bottom", kBottom, false, kBottom, {"-2147483648"}},
      {"nothing", 0, false, 0, {"0"}},
      {"one", 0, false, 1, {"1"}},
      {"a reward of the top", 10, true, kTop, counting(11, 99)},
      {"a reward of the top less eight on a full counter", 98, true, kTop - 8, {"99", "99"}},
      {"a reward of three", 10, true, 3, {"11", "12", "13"}},
      {"a reward of the bottom", 10, true, kBottom, {"11"}},
      {"a negative reward", 10, true, -5, {"11"}},
      {"a reward of none", 10, true, 0, {"11"}},
      // From a negative count the loop still stops after 99 passes, at the sum capped at 99.
      {"a reward of 200 on -50", -50, true, 200, counting(-49, 49) << "99"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tile_.setUserBeanNum(c.before);
    QStringList shown;
    if (!c.several) {
      tile_.onPlayerBeanCount(c.add);
      ASSERT_TRUE(runToEnd(newest()));
      shown << shownBeans();
    } else {
      tile_.onPlayerAllBeanCount(c.add);
      xSequenceFrame* first = newest();
      ASSERT_TRUE(runToEnd(first));
      shown << shownBeans();
      if (xSequenceFrame* loop = newest()) {
        QObject guard;
        QObject::connect(loop, &xSequenceFrame::loopEnd, &guard, [&] { shown << shownBeans(); });
        // 99 passes of twelve frames at most.
        ASSERT_TRUE(runToEnd(loop, 100 * 13));
        shown << shownBeans();
      }
    }
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(QString::number(tile_.beanCount()), c.shown.last());
    EXPECT_TRUE(ownWindowAnimations(tile_).isEmpty());
  }
}

// A loop of no pass would play for ever: nothing plays and nothing is added.
TEST_F(TileAnimations, ALoopOfNoPassPlaysNothing) {
  tile_.setUserBeanNum(4);
  tile_.onPlayerAllBeanCountLoop(0, 0);
  EXPECT_TRUE(ownWindowAnimations(tile_).isEmpty());
  EXPECT_EQ(tile_.beanCount(), 4);
}

}  // namespace
