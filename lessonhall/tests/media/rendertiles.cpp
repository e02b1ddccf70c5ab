// rendertiles <folder>: draws a teacher and a student video tile in each of their states (video, default
// picture, offline, camera off, shelter, every volume level, beans, a long name) and a frame of a bean
// animation into PNG files, for a person to look at. On a display with OpenGL (xvfb-run) it adds the
// OpenGL picture widget with colour bars. It draws its own tile pictures in a temporary folder. Last, a
// classroom-like window: the tile manager in a room of devservice's relay, a teacher and six students
// sending their test pictures, the student's own channels joined as the classroom joins them.
#include "testframes.h"
#include "cagoraobject.h"
#include "devservice/classroomapi.h"
#include "devservice/rtcrelay.h"
#include "devservice/server.h"
#include "xaudioframeobserver.h"
#include "xglobaldata.h"
#include "xmeidafactory.h"
#include "xvideoframeobserver.h"
#include "xvideowndmgr.h"
#include "xglwidget.h"
#include "xvideoframe.h"
#include "xvideownd.h"

#include "widgetkit/widgetkit.h"
#include "widgetkit/xframeanimations.h"

#include "agorartc/mediaengine.h"
#include "agorartc/rtcengine.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

// The output folder from the command line and the count of pictures written there; main's exit
// code depends on the count.
QString g_out;
int g_written = 0;

// Writes name.png into g_out and prints the path; a failed write goes to stderr and is not
// counted.
void save(const QImage& image, const QString& name) {
  const QString path = g_out + "/" + name + ".png";
  if (image.save(path, "PNG")) {
    ++g_written;
    std::printf("%s\n", qPrintable(path));
  } else {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
  }
}

// Paints on a transparent ARGB canvas of the given size and saves it at file, making the folder
// first; unlike save, it neither counts nor prints.
void draw(const QString& file, QSize size, const std::function<void(QPainter&, QRectF)>& paint) {
  QImage image(size, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  paint(p, QRectF(QPointF(0, 0), QSizeF(size)));
  p.end();
  QDir().mkpath(QFileInfo(file).absolutePath());
  image.save(file, "PNG");
}

// Sets the painter's font to px pixels, so later text drawn with the same painter keeps that size.
void centredText(QPainter& p, const QRectF& r, const QString& text, const QColor& colour, int px) {
  QFont f = p.font();
  f.setPixelSize(px);
  p.setFont(f);
  p.setPen(colour);
  p.drawText(r, Qt::AlignCenter, text);
}

// Camera symbol around c at scale s: a body 1.4 s wide that starts s left of c, and a triangular
// lens to its right. For s = 18 the body spans c - 18 to c + 7.2. crossed adds a red diagonal.
void cameraGlyph(QPainter& p, const QPointF& c, qreal s, const QColor& colour, bool crossed) {
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawRoundedRect(QRectF(c.x() - s, c.y() - s * 0.6, s * 1.4, s * 1.2), s * 0.2, s * 0.2);
  QPainterPath lens;
  lens.moveTo(c.x() + s * 0.5, c.y());
  lens.lineTo(c.x() + s, c.y() - s * 0.5);
  lens.lineTo(c.x() + s, c.y() + s * 0.5);
  lens.closeSubpath();
  p.drawPath(lens);
  if (crossed) {
    p.setPen(QPen(QColor(0xf2, 0x5c, 0x54), s * 0.18, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(c.x() - s * 1.1, c.y() - s * 0.8), QPointF(c.x() + s * 1.1, c.y() + s * 0.8));
  }
}

// The tile's pictures under their image names, in the folder the search prefix "tiles" reaches.
void drawTilePictures(const QString& folder) {
  // Names are paths below folder; draw creates subfolders such as videoWidget.
  auto file = [&](const QString& name) { return folder + name + ".png"; };
  draw(file("/videoWidget/student_closecamera"), {192, 108}, [](QPainter& p, QRectF r) {
    p.fillRect(r, QColor(0x2f, 0x35, 0x45));
    cameraGlyph(p, r.center(), 18, QColor(0x8a, 0x92, 0xa6), true);
  });
  draw(file("/videoWidget/pic_lsmrt"), {296, 222}, [](QPainter& p, QRectF r) {
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, QColor(0x3d, 0x8b, 0xf2));
    g.setColorAt(1, QColor(0x1d, 0x4b, 0x92));
    p.fillRect(r, g);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 200));
    p.drawEllipse(QPointF(r.center().x(), r.height() * 0.38), 30, 30);
    p.drawRoundedRect(QRectF(r.center().x() - 55, r.height() * 0.58, 110, 70), 30, 30);
  });
  draw(file("/videoWidget/student_offline"), {192, 108}, [](QPainter& p, QRectF r) {
    p.fillRect(r, QColor(0x55, 0x55, 0x5a));
    centredText(p, r, QString::fromUtf8("离线"), QColor(0xcc, 0xcc, 0xcc), 20);
  });
  draw(file("/videoWidget/student_nolook"), {192, 108}, [](QPainter& p, QRectF r) {
    p.fillRect(r, QColor(0x1c, 0x1f, 0x28));
    p.setPen(QPen(QColor(0xb0, 0xb6, 0xc4), 3));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(r.center(), 22, 12);
    p.drawEllipse(r.center(), 5, 5);
    p.setPen(QPen(QColor(0xf2, 0x5c, 0x54), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(r.center() + QPointF(-24, -16), r.center() + QPointF(24, 16));
  });
  // Seven volume pictures, ic_yl_0 to ic_yl_6: level n colours the first n of six bars green, so
  // level 0 lights none and level 6 lights all.
  for (int level = 0; level <= 6; ++level) {
    draw(file(QString("/videoWidget/ic_yl_%1").arg(level)), {14, 14}, [level](QPainter& p, QRectF r) {
      for (int bar = 0; bar < 6; ++bar) {
        // Bars grow by 1.8 px from 3 px, so bar 5 is 12 px tall in the 14 px picture.
        const qreal h = 3 + bar * 1.8;
        p.fillRect(QRectF(1 + bar * 2.2, r.height() - h, 1.6, h),
                   bar < level ? QColor(0x4c, 0xc7, 0x60) : QColor(255, 255, 255, 90));
      }
    });
  }
  // Each button picture in five states; only _check strikes the microphone through.
  for (const QString& state : {QString(), QString("_hover"), QString("_press"), QString("_disable"), QString("_check")}) {
    draw(file("/videoWidget/ic_yl" + state), {12, 14}, [state](QPainter& p, QRectF r) {
      p.setPen(QPen(Qt::white, 1.4));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(QRectF(r.width() * 0.3, 1, r.width() * 0.4, r.height() * 0.6), 3, 3);
      p.drawArc(QRectF(2, r.height() * 0.3, r.width() - 4, r.height() * 0.5), 180 * 16, 180 * 16);
      if (state == "_check") {
        p.setPen(QPen(QColor(0xf2, 0x5c, 0x54), 1.6));
        p.drawLine(r.topLeft(), r.bottomRight());
      }
    });
    draw(file("/videoWidget/ic_sxt" + state), {14, 12},
         [](QPainter& p, QRectF r) { cameraGlyph(p, r.center(), 5, Qt::white, false); });
    draw(file("/videoWidget/pic_zbj_xd" + state), {14, 14}, [](QPainter& p, QRectF r) {
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0xfa, 0xc0, 0x2b));
      p.drawEllipse(r.adjusted(1, 1, -1, -1));
      p.setBrush(QColor(0xd9, 0x8a, 0x10));
      p.drawEllipse(r.center(), 2.5, 2.5);
    });
  }
  // Six badge pictures at the folder's top, numbered 1 to 6; both arrays are read by the same
  // index.
  const char* badges[] = {"jx", "mx", "sx", "hx", "tx", "moon"};
  const QColor badgeColours[] = {QColor(0xf2, 0xc1, 0x2e), QColor(0x4c, 0xc7, 0x60), QColor(0x3d, 0x8b, 0xf2),
                                 QColor(0xf2, 0x5c, 0x54), QColor(0xa0, 0x6b, 0x3a), QColor(0xc8, 0xc8, 0xf0)};
  for (int i = 0; i < 6; ++i) {
    draw(file(QString("/pic_zbj_%1").arg(badges[i])), {16, 16}, [&, i](QPainter& p, QRectF r) {
      p.setPen(Qt::NoPen);
      p.setBrush(badgeColours[i]);
      p.drawEllipse(r.adjusted(1, 1, -1, -1));
      centredText(p, r, QString::number(i + 1), Qt::white, 10);
    });
  }
}

// A colourful picture for the video state: a gradient with a few shapes and the participant's letter.
XVideoFrame videoPicture(const QString& letter, int width, int height) {
  // The image is not cleared first, because the gradient fill below covers every pixel.
  QImage image(width, height, QImage::Format_ARGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, width, height);
  g.setColorAt(0, QColor(0xff, 0xb3, 0x47));
  g.setColorAt(1, QColor(0x6a, 0x3d, 0xe8));
  p.fillRect(image.rect(), g);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 220));
  p.drawEllipse(QPointF(width / 2.0, height * 0.42), height * 0.2, height * 0.2);
  p.drawRoundedRect(QRectF(width / 2.0 - height * 0.35, height * 0.66, height * 0.7, height * 0.5), 40, 40);
  // The letter sits in the top-left quarter of the width at a sixth of the height: 60 px for 360.
  centredText(p, QRectF(0, 0, width * 0.25, height * 0.3), letter, Qt::white, height / 6);
  p.end();
  // Strides are rounded up to multiples of 64: a width of 100 gives a luma stride of 128 and a
  // chroma stride of 64 (half of 100 is 50, rounded up to 64).
  testframes::I420Picture picture = testframes::fromImage(image, (width + 63) / 64 * 64, ((width + 1) / 2 + 63) / 64 * 64);
  return XVideoFrame::copyOf(picture.sdkFrame());
}

QImage grabTile(XVideoWnd& tile) {
  // Pending events run first, so the tile's latest state is painted before the grab.
  QApplication::processEvents();
  return tile.grab().toImage();
}

void renderTile(bool teacher) {
  const QString kind = teacher ? "teacher" : "student";
  // Every state starts from a fresh tile with the same uid, names, seat, beans and volume, so the
  // pictures differ only by what each state applies.
  auto make = [&] {
    auto* tile = new XVideoWnd(nullptr, teacher);
    tile->setUid(teacher ? 10001 : 20002);
    tile->setTitleText(QString::fromUtf8("金星"));
    tile->setUserName(teacher ? QString::fromUtf8("王老师") : QString::fromUtf8("李小明"));
    tile->setPosition(1);
    tile->setUserBeanNum(7);
    tile->setAudioMuted(false);
    tile->setVolume(130);
    tile->show();
    QApplication::processEvents();
    return tile;
  };
  XVideoFrame picture = videoPicture(teacher ? "T" : "S", 640, 360);
  // One picture is shared by all states and outlives every tile.
  auto video = [&](XVideoWnd* tile) { tile->setYUV(picture); };

  struct State {
    std::string name;
    std::function<void(XVideoWnd*)> apply;
  };
  // The default state fires the tile's no-video timer at once instead of waiting for it.
  std::vector<State> states = {
      {"video", video},
      {"default", [](XVideoWnd* t) { QMetaObject::invokeMethod(t->findChild<QTimer*>("noVideoTimer"), "timeout"); }},
      {"offline", [&](XVideoWnd* t) { video(t); t->setOnline(false); }},
      {"cameraoff", [&](XVideoWnd* t) { video(t); t->setVideoMuted(true); }},
      {"shelter", [&](XVideoWnd* t) { video(t); t->onbShowShelter(true); }},
      {"beans99", [&](XVideoWnd* t) { video(t); t->setUserBeanNum(120); }},
      {"microphone_muted", [&](XVideoWnd* t) { video(t); t->setAudioMuted(true); }},
      {"longname", [&](XVideoWnd* t) { video(t); t->setUserName("Alexandrina Wilhelmina"); }},
  };
  for (int level = 0; level <= 6; ++level) {
    // Level n sets volume n * 43: 0, 43 and so on up to 258 at level 6.
    states.push_back({"volume" + std::to_string(level), [&, level](XVideoWnd* t) { video(t); t->setVolume(level * 43); }});
  }
  for (const State& state : states) {
    // Each tile is deleted after its picture, so windows do not pile up.
    XVideoWnd* tile = make();
    state.apply(tile);
    save(grabTile(*tile), kind + "_" + QString::fromStdString(state.name));
    delete tile;
  }
}

// A frame of the +3 bean animation beside a tile; its frames are drawn for the moment under the program's
// resources and removed afterwards.
void renderBeanAnimation() {
  // The frames go under the program's own resources folder; existed decides at the end whether
  // that folder is removed.
  const QString folder = QCoreApplication::applicationDirPath() + "/resources/gif/bean+3";
  const bool existed = QDir(folder).exists();
  for (int frame = 0; frame <= 16; ++frame) {
    // Seventeen frames, 3_000 to 3_016; frame f scales the coin by 0.4 + 0.6 f / 16, from 0.4 at
    // frame 0 to 1.0 at frame 16, and frame 9 is 0.7375.
    draw(folder + QString("/3_%1.png").arg(frame, 3, 10, QLatin1Char('0')), {241, 249}, [frame](QPainter& p, QRectF r) {
      const qreal grow = 0.4 + 0.6 * frame / 16.0;
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0xfa, 0xc0, 0x2b));
      p.drawEllipse(r.center(), 60 * grow, 60 * grow);
      centredText(p, r, "+3", QColor(0xa0, 0x50, 0x00), static_cast<int>(56 * grow));
    });
  }
  XVideoWnd tile(nullptr, false);
  tile.setUserBeanNum(10);
  tile.show();
  QApplication::processEvents();
  // Starts the +3 bean animation on the tile.
  tile.onPlayerBeanCount(3);
  xSequenceFrame* animation = nullptr;
  // Among the tile's direct animation children, doorMovie is skipped and the last one found is
  // taken.
  for (xSequenceFrame* a : tile.findChildren<xSequenceFrame*>(QString(), Qt::FindDirectChildrenOnly))
    if (a->objectName() != "doorMovie") animation = a;
  if (animation) {
    QTimer* timer = animation->findChild<QTimer*>("frameTimer");
    // Nine timeouts delivered directly drive the animation without waiting on its timer; the loop
    // after the save runs it until the timer stops.
    for (int tick = 0; tick < 9; ++tick) QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
    save(animation->grab().toImage(), "animation_bean3_frame9");
    while (timer->isActive()) QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
    QApplication::processEvents();
  }
  // The tile once the animation has run to its end.
  save(grabTile(tile), "student_after_bean3");
  // Only a folder this function created is removed.
  if (!existed) QDir(folder).removeRecursively();
}

void renderGlWidget() {
  // The OpenGL widget needs a real display; under the offscreen platform it is skipped.
  if (QGuiApplication::platformName() == "offscreen") return;
  XGLWidget widget;
  widget.resize(320, 180);
  widget.show();
  QApplication::processEvents();
  save(widget.grabFramebuffer(), "glwidget_placeholder");
  const int w = 320;
  const int h = 180;
  // Planar YUV: a full-size luma plane and U and V planes at half width and half height.
  std::vector<unsigned char> y(w * h), u((w / 2) * (h / 2)), v((w / 2) * (h / 2));
  // Eight bars, each a Y, U, V triple, placed left to right across the width.
  const int bars[8][3] = {{235, 128, 128}, {210, 16, 146}, {170, 166, 16}, {145, 54, 34},
                          {106, 202, 222}, {81, 90, 240},  {41, 240, 110}, {16, 128, 128}};
  for (int row = 0; row < h; ++row)
    for (int x = 0; x < w; ++x) y[row * w + x] = static_cast<unsigned char>(bars[x * 8 / w][0]);
  for (int row = 0; row < h / 2; ++row)
    for (int x = 0; x < w / 2; ++x) {
      // On the half-width chroma index x * 16 / w picks the same bar: chroma x = 50 is luma x =
      // 100, and 50 * 16 / 320 = 2.
      u[row * (w / 2) + x] = static_cast<unsigned char>(bars[x * 16 / w][1]);
      v[row * (w / 2) + x] = static_cast<unsigned char>(bars[x * 16 / w][2]);
    }
  widget.ShowYuv(y.data(), u.data(), v.data(), w, h);
  QApplication::processEvents();
  save(widget.grabFramebuffer(), "glwidget_colourbars");
}

// The classroom-like window: a lesson of devservice with the teacher on the live channel and six
// students of the own group on the group channel, each sending a test picture in the hue of its uid.
void renderClassroom() {
  // The teacher is on the live channel and the group's students on the small-stream channel;
  // kOwnUid is the program's own user.
  constexpr int kLiveId = 4201;
  constexpr int kSmallStreamId = 4202;
  constexpr uint kOwnUid = 3100;
  constexpr uint kTeacherUid = 3000;
  devservice::Server server;
  std::shared_ptr<devservice::RtcRelay> relay = devservice::installRtcRelay(server);
  devservice::installClassroomApi(server);
  // The environment set next points the RTC layer at this server's relay and at simulated devices.
  server.start();
  ::setenv("LUM_RTC_RELAY", devservice::rtcRelayUrl(server).c_str(), 1);
  ::setenv("LUM_RTC_DEVICES", "simulated", 1);

  const QStringList names = {QString::fromUtf8("李小明"), QString::fromUtf8("王芳"), "Lily",
                             QString::fromUtf8("张伟"), "Tom", QString::fromUtf8("陈静")};
  QJsonArray students;
  // Uids 3101 to 3106 sit in seats 0 to 5; seat 4 is marked offline and seat 2's microphone is
  // off.
  for (int seat = 0; seat < 6; ++seat) {
    const uint uid = 3101 + seat;
    devservice::RtcParticipant p;
    p.channel = std::to_string(kSmallStreamId);
    p.uid = uid;
    relay->addParticipant(p);
    students.append(QJsonObject{{"studentUid", qint64(uid)}, {"pos", seat}, {"studentName", names.at(seat)},
                                {"studentBean", 3 + seat * 4}, {"onlineStatus", seat == 4 ? 0 : 1},
                                {"cameraStatus", 1}, {"micStatus", seat == 2 ? 0 : 1}});
  }
  // The teacher sends 640 by 360 on the live channel.
  devservice::RtcParticipant teacher;
  teacher.channel = std::to_string(kLiveId);
  teacher.uid = kTeacherUid;
  teacher.width = 640;
  teacher.height = 360;
  relay->addParticipant(teacher);

  const QJsonObject room{
      {"apphost", QString::fromStdString(server.baseUrl())},
      {"liveInfo", QJsonObject{{"liveId", kLiveId}, {"smallStreamId", kSmallStreamId}, {"curGroupId", 8}}},
      {"sdk", QJsonObject{{"sdkType", 1}, {"appId", "0123456789abcdef0123456789abcdef"}, {"duplexMode", 1},
                          {"channelKey", "live-key"}, {"subChannelKey", "group-key"}}},
      {"curUserInfo", QJsonObject{{"userUid", qint64(kOwnUid)}, {"userName", "me"}}},
      {"teacherInfo", QJsonObject{{"teacherName", QString::fromUtf8("王老师")}, {"teacherUid", qint64(kTeacherUid)}}}};
  XGlobalData* data = XGlobalData::instance();
  // The room data must be in place before the facade and tile manager below read it.
  data->iniLiveRoomData(QString::fromUtf8(QJsonDocument(room).toJson()));

  {
    // The facade and window live in this block, so they are destroyed before the relay and server
    // stop.
    XMeidaFactory facade;
    facade.create(1, "0123456789abcdef0123456789abcdef", "");
    facade.enableVideo(true);
    QWidget window;
    window.setObjectName("classroom");
    window.setStyleSheet("#classroom { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #2d3a6b, stop:1 #18203d); }");
    window.setAttribute(Qt::WA_StyledBackground);
    window.resize(1366, 728);
    auto* board = new QLabel(&window);
    board->setGeometry(20, 20, 1000, 540);
    board->setStyleSheet("background: #f4f1e6; border-radius: 8px; color: #6b6b6b; font-size: 28px;");
    board->setAlignment(Qt::AlignCenter);
    board->setText(QString::fromUtf8("课件"));
    XVideoWndMgr manager(&window);
    manager.setMediaFacade(&facade);
    QObject::connect(&manager, &XVideoWndMgr::sigUpdateTeacherWndPos, [&](XVideoWnd* tile, QPoint pos, QSize size) {
      // The window's geometry of the teacher tile: its default place at the top right.
      if (size.isEmpty()) tile->setGeometry(1040, 20, 306, 230);
      else tile->setGeometry(QRect(pos, size));
      tile->show();
    });
    // Observers are registered only when an engine exists and hands out its media engine
    // interface, which is released right after.
    if (agora::rtc::IRtcEngine* engine = CAgoraObject::getEngine()) {
      void* inter = nullptr;
      if (engine->queryInterface(agora::rtc::kMediaEngine, &inter) == 0 && inter) {
        auto* media = static_cast<agora::media::IMediaEngine*>(inter);
        media->registerAudioFrameObserver(manager.audioFrameObserver());
        media->registerVideoFrameObserver(manager.videoFrameObserver());
        media->release();
      }
    }
    manager.createTeacherWnd();
    QList<QRect> seats;
    // Six seats along the bottom, 222 px apart; seat 5 spans x = 1130 to 1336 inside the 1366-wide
    // window.
    for (int seat = 0; seat < 6; ++seat) seats << QRect(20 + seat * 222, 590, 206, 116);
    manager.setSeatRects(seats);
    window.show();
    manager.initJoinLive();
    // One timer bounds both waits: up to 20 s for the join to report the own uid, and the picture
    // wait below up to 30 s counted from here.
    QElapsedTimer wait;
    wait.start();
    while (manager.ownUid() != kOwnUid && wait.elapsed() < 20000) QApplication::processEvents(QEventLoop::AllEvents, 10);
    const QJsonArray groups{QJsonObject{{"groupId", 8}, {"groupstudentsList", students}}};
    // The group list is handed over after the join, and setPosition gives each student a seat.
    data->initGroupList(groups);
    manager.setPosition(groups);
    for (int seat = 0; seat < 6; ++seat) {
      // A seated tile takes its seat's size.
      if (XVideoWnd* tile = manager.getCurVideoWnd(3101 + seat)) tile->resize(seats.at(seat).size());
    }
    manager.userJoin(type_uid(kTeacherUid));
    manager.setUserVolume(3102, 180);
    manager.setUserVolume(kTeacherUid, 120);
    // True once the teacher and every online student have drawn a frame; seat 4 is offline and is
    // not waited for.
    auto allDrawn = [&] {
      if (!manager.teacherWnd() || manager.teacherWnd()->lastFrameSize().isEmpty()) return false;
      for (int seat = 0; seat < 6; ++seat) {
        XVideoWnd* tile = manager.getCurVideoWnd(3101 + seat);
        if (seat != 4 && (!tile || tile->lastFrameSize().isEmpty())) return false;
      }
      return true;
    };
    while (!allDrawn() && wait.elapsed() < 30000) QApplication::processEvents(QEventLoop::AllEvents, 10);
    // When time runs out the picture is still taken, with a note on stderr.
    if (!allDrawn()) std::fprintf(stderr, "not every tile got a picture in time\n");
    QApplication::processEvents();
    save(window.grab().toImage(), "classroom");
  }
  // Stopped only after the block above has destroyed the facade and window.
  relay->stop();
  server.stop();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: rendertiles <folder>\n");
    return 2;
  }
  g_out = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(g_out);
  // The tile pictures live in a temporary folder that is removed when main returns; the search
  // path "tiles" points at it for the widget kit's prefix.
  QTemporaryDir pictures;
  drawTilePictures(pictures.path());
  QDir::setSearchPaths("tiles", {pictures.path()});
  widgetkit* kit = widgetkit::instance();
  kit->setSearchPrefix("tiles");
  kit->setSkin(QString());
  kit->setImageSuffix("png");
  kit->setImageMultiple(1);
  renderTile(true);
  renderTile(false);
  renderBeanAnimation();
  renderGlWidget();
  renderClassroom();
  std::printf("%d pictures\n", g_written);
  // Success needs at least one picture written.
  return g_written > 0 ? 0 : 1;
}
