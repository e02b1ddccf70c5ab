// renderroomnotices <folder>: the classroom window's bars, a toast, the remote-login box and a reward
// animation frame as PNG files named after the screen's size, for a person to look at. Run it on an X
// display (xvfb-run -a -s "-screen 0 1366x768x24", QT_QPA_PLATFORM=xcb) so the separate windows of the
// boxes and the animation are in the picture; the screen is grabbed whole.
#include "roomresources.h"

#include "xdtclassroom.h"
#include "xglobaldata.h"
#include "xstudenttitlewidget.h"

#include <widgetkit/xframeanimations.h>
#include <widgetkit/xmessageboxes.h>
#include <widgetkit/xtoasts.h>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <cstdio>

namespace {

void settle(int milliseconds) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool grab(const QString& folder, const char* name) {
  QScreen* screen = QGuiApplication::primaryScreen();
  const QString file = QStringLiteral("%1/%2-%3x%4.png")
                           .arg(folder, QLatin1String(name))
                           .arg(screen->geometry().width())
                           .arg(screen->geometry().height());
  const bool ok = screen->grabWindow(0).save(file, "PNG");
  std::printf("%s %s\n", ok ? "wrote" : "cannot write", qPrintable(file));
  return ok;
}

// The picture set the program takes for this screen (its rule: by the relatively longer side).
int pictureMultiple(const QSize& screen) {
  const bool tall = screen.height() / 768.0 > screen.width() / 1366.0;
  const int size = tall ? screen.height() : screen.width();
  return size < (tall ? 924 : 1643) ? 1 : size < (tall ? 1620 : 3008) ? 2 : 3;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: renderroomnotices <folder>\n");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(folder);
  useRoomPictures(pictureMultiple(QGuiApplication::primaryScreen()->geometry().size()));

  // A duplex lesson 12 minutes in, 45 minutes long, with a good long connection; no service is reached.
  XGlobalData::instance()->iniLiveRoomData(
      QStringLiteral(R"({"liveInfo":{"liveId":2002,"courseId":88,"unitName":"Unit 7 Animals on the farm","diffTime":720,)"
                     R"("allTime":2700,"timeStamp":%1},"curUserInfo":{"userUid":7001},"sdk":{"sdkType":1,"duplexMode":1}})")
          .arg(QDateTime::currentSecsSinceEpoch()));
  XGlobalData::instance()->scsConnected = 1;
  XGlobalData::instance()->scsQualityLevel = 86;

  XDTClassRoom room;
  room.initTitleBar();
  room.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
  room.show();
  room.titleWidget()->timer()->stop();
  do room.titleWidget()->onTimeOut();
  while (room.titleWidget()->counter() % 5 != 0);
  settle(800);
  bool ok = grab(folder, "bars");

  room.showToast(QStringLiteral("老师邀请你上台啦，请打开摄像头和麦克风，准备好回答问题吧！"));
  settle(900);
  ok &= grab(folder, "toast");
  qDeleteAll(room.findChildren<XToastWidget*>());

  room.onLoginDialog();
  settle(800);
  ok &= grab(folder, "remotelogin");
  delete room.loginBox();
  settle(200);

  room.playOneBeanGif();
  xSequenceFrame* bean = room.beanAnimation();
  auto* frameTimer = bean->findChild<QTimer*>(QStringLiteral("frameTimer"));
  frameTimer->stop();
  for (int frame = 0; frame < 30; ++frame) QMetaObject::invokeMethod(frameTimer, "timeout");
  settle(800);
  ok &= grab(folder, "bean");
  return ok ? 0 : 1;
}
