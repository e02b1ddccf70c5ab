// The animations that play on and around a video tile: door movies, bean rewards, answer barrage and
// praise. Each one but the door movie is a frameless window of its own that ends itself.
#include "xvideownd.h"

#include "logline.h"

#include "widgetkit/xframeanimations.h"
#include "widgetkit/ximagebuttons.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMediaPlayer>
#include <QUrl>

#include <exception>
#include <limits>
#include <new>

namespace {

const char kAnimationModule[] = "XVideoWnd";

// Bean counts and rewards come from the service as any int: their sum stops at the ends of the range
// instead of wrapping into a count of the other sign.
int beanSum(int count, int add) {
  return static_cast<int>(qBound<qint64>(std::numeric_limits<int>::min(), qint64(count) + add,
                                         std::numeric_limits<int>::max()));
}

// The passes of the looped +1 for a reward of count beans on a counter that shows shown: one a bean
// until the counter shows its largest value (the passes after that would show nothing new), at least
// one, and never more than that largest value (a negative count from the service would otherwise keep
// the animation going for years).
int rewardLoopPasses(int shown, int count) {
  const qint64 toTheTop = qint64(XVideoWnd::kMaxBeans) - shown;
  return static_cast<int>(qBound<qint64>(1, qMin<qint64>(count, toTheTop), XVideoWnd::kMaxBeans));
}

}  // namespace

void XVideoWnd::playCloseDoorMovie() {
  playDoorMovie(5, 0, false);
}

void XVideoWnd::playOpenDoorMovie() {
  playDoorMovie(7, 1, true);
}

void XVideoWnd::playDoorMovie(int lastFrame, int kind, bool opening) {
  m_pDoorMovie->setMaxImageCount(lastFrame);
  m_pDoorMovie->setImagePath(QString("/gif/openCloseDoor/%1-%2_").arg(m_position).arg(kind));
  m_pDoorMovie->start();
  m_bLastDoorMovieOpening = opening;
  m_pStageSound->play();
}

void XVideoWnd::openCloseDoorMovieEndSlot() {
  emit sigMovieEnd(m_bLastDoorMovieOpening);
}

void XVideoWnd::prepareBeanSound() {
  if (!m_pBeanSound) {
    m_pBeanSound = new QMediaPlayer(this);
    m_pBeanSound->setObjectName("beanSound");
  }
  m_pBeanSound->setMedia(
      QUrl::fromLocalFile(QCoreApplication::applicationDirPath() + "/resources/audio/addBean123.mp3"));
}

xSequenceFrame* XVideoWnd::makeOwnWindowAnimation(int width, int height, int lastFrame, const QString& prefix) {
  auto* animation = new xSequenceFrame(this, true);
  animation->setSize(width, height);
  animation->setMaxImageCount(lastFrame);
  animation->setTime(kFrameIntervalMs);
  animation->setImagePath(prefix);
  return animation;
}

// Beans fly from above-left of the bean button, with their sound.
void XVideoWnd::startBeanAnimation(xSequenceFrame* animation, const QPoint& offsetFromBeanButton) {
  animation->move(m_pBeanButton->mapToGlobal(QPoint(0, 0)) - offsetFromBeanButton);
  animation->start();
  animation->raise();
  m_pBeanSound->play();
}

void XVideoWnd::onPlayerBeanCount(int count, int total) {
  Q_UNUSED(total)
  prepareBeanSound();
  try {
    xSequenceFrame* animation = makeOwnWindowAnimation(241, 249, 15, QString("/gif/bean+%1/%1_").arg(count));
    connect(animation, &xSequenceFrame::gifLoadEnd, this, [this, animation, count] {
      setUserBeanNum(beanSum(m_beanCount, count));
      animation->close();
    });
    startBeanAnimation(animation, QPoint(115, 131));
  } catch (const std::exception& e) {
    LUM_LOG_CRITICAL(kAnimationModule, "onPlayerBeanCount", __LINE__) << "CException: " << e.what();
  }
  LUM_LOG_INFO(kAnimationModule, "onPlayerBeanCount", __LINE__) << "uid = " << m_uid << "count = " << count;
}

void XVideoWnd::onPlayerAllBeanCount(int count, int total) {
  Q_UNUSED(total)
  prepareBeanSound();
  m_pBeanCountLabel->setText(QString::number(m_beanCount));
  try {
    xSequenceFrame* animation = makeOwnWindowAnimation(241, 249, 24, "/gif/png1x_pc/+1_");
    connect(animation, &xSequenceFrame::gifLoadEnd, this, [this, animation, count] {
      m_beanCount += 1;
      setUserBeanNum(m_beanCount);
      animation->close();
      onPlayerAllBeanCountLoop(beanSum(count, -1), 0);
    });
    startBeanAnimation(animation, QPoint(112, 130));
  } catch (const std::exception& e) {
    LUM_LOG_CRITICAL(kAnimationModule, "onPlayerAllBeanCount", __LINE__) << "CException: " << e.what();
  }
  LUM_LOG_INFO(kAnimationModule, "onPlayerAllBeanCount", __LINE__) << "uid = " << m_uid << "count = " << count;
}

void XVideoWnd::onPlayerAllBeanCountLoop(int count, int total) {
  Q_UNUSED(total)
  // No pass left to play: a loop count of 0 would play for ever.
  if (count < 1) return;
  prepareBeanSound();
  const int target = beanSum(m_beanCount, count);
  try {
    xSequenceFrame* animation = makeOwnWindowAnimation(241, 249, 12, "/gif/png1x_loop/+1_");
    connect(animation, &xSequenceFrame::loopEnd, this, [this] {
      m_beanCount += 1;
      setUserBeanNum(m_beanCount);
    });
    connect(animation, &xSequenceFrame::gifLoadEnd, this, [this, animation, target] {
      setUserBeanNum(target);
      animation->close();
    });
    animation->setLoop(rewardLoopPasses(m_beanCount, count));
    startBeanAnimation(animation, QPoint(112, 130));
  } catch (const std::exception& e) {
    LUM_LOG_CRITICAL(kAnimationModule, "onPlayerAllBeanCount", __LINE__) << "CException: " << e.what();
  }
  LUM_LOG_INFO(kAnimationModule, "onPlayerAllBeanCount2", __LINE__) << "uid = " << m_uid << "count = " << count;
}

void XVideoWnd::beanBulletMovie(int answerType, int add) {
  QString prefix;
  if (answerType == 1)
    prefix = "/gif/bullet/right/right_";
  else if (answerType == 2)
    prefix = "/gif/bullet/encourage/encourage_";
  xSequenceFrame* animation = makeOwnWindowAnimation(150, 111, 12, prefix);
  connect(animation, &xSequenceFrame::gifLoadEnd, this, [this, animation, add] {
    onPlayerBeanCount(add);
    animation->deleteLater();
  });
  const QPoint topLeft = mapToGlobal(QPoint(0, 0));
  animation->move(topLeft.x() + (width() - 150) / 2, topLeft.y() - 87);
  animation->start();
  animation->raise();
  LUM_LOG_INFO(kAnimationModule, "beanBulletMovie", __LINE__) << "answerType = " << answerType;
}

void XVideoWnd::thumBupMovie(int index) {
  QString kind;
  switch (index) {
    case 1:
      kind = "excellent/excellent_";
      break;
    case 2:
      kind = "wonderful/wonderful_";
      break;
    case 3:
      kind = "nice try/nicetry_";
      break;
    default:
      kind = "good job/goodjob_";
      break;
  }
  xSequenceFrame* animation = makeOwnWindowAnimation(150, 114, 12, "/gif/thumbup/" + kind);
  connect(animation, &xSequenceFrame::gifLoadEnd, animation, &QObject::deleteLater);
  const QPoint topLeft = mapToGlobal(QPoint(0, 0));
  animation->move(topLeft.x() + (width() - 150) / 2, static_cast<int>(topLeft.y() - height() + 47.5));
  animation->start();
  animation->raise();
  LUM_LOG_INFO(kAnimationModule, "thumBupMovie", __LINE__) << "index=" << index;
}
