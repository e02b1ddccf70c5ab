#pragma once

// The room-screen tests' fixture: a lesson document over a local service, the room's pictures, a stand-in
// courseware page in the window's page container, a recording courseware page face and an RTC facade
// that records the sound switches.
#include "recordingroom.h"
#include "roomparts.h"
#include "trackingfiles.h"
#include "roomresources.h"

#include "classroompage.h"
#include "comfunction.h"
#include "dotlog.h"
#include "xlogger.h"
#include "devservice/classroomapi.h"
#include "devservice/logupload.h"
#include "devservice/server.h"
#include "eventloopwait.h"
#include "xglobaldata.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QStringList>
#include <gtest/gtest.h>

using lumtest::processEventsUntil;
using lumtest::TrackingFiles;
using lumtest::trackingFiles;
using lumtest::trackingTextSince;

const char kCookie[] = "lumuss-cookie-0123456789abcdef";

class RoomScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    devservice::installClassroomApi(server_);
    devservice::LogUploadOptions upload;
    upload.requiredCookie = kCookie;
    devservice::installLogUpload(server_, upload);
    server_.start();
    useLaunchDocument(true);
    useRoomPictures();
  }
  void TearDown() override { QApplication::closeAllWindows(); }

  void useLaunchDocument(bool duplex) {
    const QString document =
        QString(R"({"apphost":"%1","lumuss":"%2","liveInfo":{"liveId":2002,"courseId":88},)"
                R"("curUserInfo":{"userUid":7001},"sdk":{"sdkType":1,"duplexMode":%3,"token":"t0ken"}})")
            .arg(QString::fromStdString(server_.baseUrl()), kCookie)
            .arg(duplex ? 1 : 0);
    XGlobalData::instance()->iniLiveRoomData(document);
  }

  // A stand-in for the courseware page of the given size in the window's page container; a left gap
  // puts it away from the container's left edge.
  static QWidget* putPage(XDTClassRoom& room, QSize size, int leftGap = 0) {
    auto* container = room.findChild<QWidget*>("docmentWnd");
    auto* layout = qobject_cast<QBoxLayout*>(container->layout());
    if (leftGap > 0) layout->addSpacing(leftGap);
    auto* page = new QWidget(container);
    page->setFixedSize(size);
    layout->addWidget(page, 0, Qt::AlignLeft | Qt::AlignTop);
    return page;
  }


  static bool shown(XDTClassRoom& room) {
    room.show();
    return processEventsUntil([&] { return room.isVisible() && room.testAttribute(Qt::WA_Mapped); });
  }

  devservice::Server server_;
};

// The courseware page as the window drives it, recording the calls of the room's slots.
class RecordingPage : public StubClassroomPage {
 public:
  QStringList calls;
  int page = 1;

  void pullImage() override { calls << "pullImage"; }
  void onRQBarrageState(QVariantMap map) override {
    calls << QString("onRQBarrageState %1").arg(map.isEmpty() ? "{}" : QStringList(map.keys()).join(','));
  }
  int getCurPage() const override { return page; }
};

// The sound facade with its product made at once: these windows never run the room's set-up that makes it.
class MadeSoundFacade : public SoundFacade {
 public:
  MadeSoundFacade() { create(1, QString(), QString()); }
};
