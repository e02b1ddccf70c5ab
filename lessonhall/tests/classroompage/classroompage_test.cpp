// The classroom window with its courseware page on a real engine and pages from the local service: the
// page in the window's page container at the set-up's size, its first load with the login cookie, and the
// page's sound requests reaching the RTC engine through the window.
#include "effectrecording.h"
#include "recordingroom.h"

#include "comfunction.h"
#include "devservice/classroomapi.h"
#include "devservice/coursewarepages.h"
#include "devservice/longconnection.h"
#include "devservice/server.h"
#include "eventloopwait.h"
#include "lumh5widget.h"
#include "lumwebengine.h"
#include "xglobaldata.h"

#include <QApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLayout>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

using devservice::CoursewarePages;
using lumtest::processEventsUntil;

const char kCookie[] = "cookie-of-the-classroom";

class ClassroomPage : public ::testing::Test {
 protected:
  void SetUp() override {
    pages_ = devservice::installCoursewarePages(server_);
    devservice::installClassroomApi(server_);
    devservice::installLongConnection(server_);
    server_.start();
    const QString base = QString::fromStdString(server_.baseUrl());
    QDir().mkpath(ComFunction::logsDir());
    XGlobalData::instance()->iniLiveRoomData(
        QString(R"({"apphost":"%1","lumuss":"%2","liveInfo":{"liveId":2002,"courseId":88},)"
                R"("curUserInfo":{"userUid":7001},"sdk":{"sdkType":1,"duplexMode":1},)"
                R"("courseWare":{"path":"%1%3","url":"%1%3"},"fe":{"iframePath":"%4"}})")
            .arg(base, kCookie, devservice::kCoursewarePagePath, folder_.filePath("iframe")));
  }
  void TearDown() override { QApplication::closeAllWindows(); }

  bool waitForRecord(const std::string& kind, const std::string& name) {
    return processEventsUntil(
        [&] {
          for (const std::string& text : pages_->records()) {
            const QJsonObject record = QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
            if (record.value("kind").toString().toStdString() == kind &&
                record.value("name").toString().toStdString() == name)
              return true;
          }
          return false;
        },
        60000);
  }
  // A call of the courseware page into its script object, through the generic entry.
  void callNative(const QString& handler, const QString& data) {
    const QJsonObject arg{{"handler", handler}, {"data", QJsonDocument::fromJson(data.toUtf8()).object()}};
    const QJsonObject call{{"via", "callMethod"},
                           {"name", "webCallNative"},
                           {"arg", QString::fromUtf8(QJsonDocument(arg).toJson(QJsonDocument::Compact))}};
    pages_->addCall(CoursewarePages::Page::Courseware, QJsonDocument(call).toJson(QJsonDocument::Compact).toStdString());
  }

  // A call of a script-object slot without arguments.
  void callMethod(const QString& name) {
    const QJsonObject call{{"via", "callMethod"}, {"name", name}};
    pages_->addCall(CoursewarePages::Page::Courseware, QJsonDocument(call).toJson(QJsonDocument::Compact).toStdString());
  }

  QTemporaryDir folder_;
  devservice::Server server_;
  std::shared_ptr<CoursewarePages> pages_;
};

TEST_F(ClassroomPage, TheSetUpPutsThePageInItsContainerLoadsItWithTheCookieAndCarriesItsSoundRequests) {
  EffectFacade facade;
  FacadeRoom room(&facade);
  room.initRoom();
  room.show();

  // The page sits in the form's page container at 1234 x 560 scaled into the scaled design size.
  LumH5Widget* page = room.h5Widget();
  ASSERT_NE(page, nullptr);
  QWidget* container = room.findChild<QWidget*>("docmentWnd");
  ASSERT_NE(container, nullptr);
  EXPECT_EQ(page->parentWidget(), container);
  EXPECT_GE(container->layout()->indexOf(page), 0);
  // The teacher's commands reach this page.
  EXPECT_EQ(room.classroomPage(), static_cast<::ClassroomPage*>(page));
  const QSize designed(static_cast<int>(ComFunction::scaledWidth(1234)), static_cast<int>(ComFunction::scaledHeight(560)));
  const QSize host = page->pageHost()->size();
  EXPECT_TRUE(host.width() == designed.width() || host.height() == designed.height()) << host.width() << "x" << host.height();
  EXPECT_LE(host.width(), designed.width());
  EXPECT_LE(host.height(), designed.height());
  EXPECT_NEAR(double(host.width()) / host.height(), 1234.0 / 560.0, 0.02);

  // A second set-up makes no second page.
  room.initH5Widget(QSize(100, 100));
  EXPECT_EQ(room.h5Widget(), page);
  EXPECT_EQ(room.findChildren<LumH5Widget*>().size(), 1);

  // The page's first load carries the lesson's login cookie.
  ASSERT_TRUE(waitForRecord("ready", "courseware"));
  const std::vector<devservice::Request> loads = server_.requests(devservice::kCoursewarePagePath);
  ASSERT_FALSE(loads.empty());
  EXPECT_EQ(loads.front().cookie("lumuss"), kCookie);

  // The page's sound requests reach the RTC engine through the window's slots.
  ASSERT_NE(facade.made, nullptr);
  callNative("rqRoomPlayEffect", R"({"soundId":4,"filePath":"/sounds/right.mp3","loopCount":2,"gain":60})");
  callNative("rqRoomPauseEffect", R"({"soundId":4})");
  callNative("rqRoomResumeEffect", R"({"soundId":4})");
  callNative("rqRoomStopEffect", R"({"soundId":4})");
  callMethod("rqRoomPauseAllEffects");
  callMethod("rqRoomResumeAllEffects");
  callMethod("rqRoomStopAllEffects");
  ASSERT_TRUE(processEventsUntil([&] { return facade.made->calls.size() >= 7; }, 60000)) << facade.made->calls.join("\n").toStdString();
  const QStringList expected = {"playEffect 4 /sounds/right.mp3 2 1 0 60 0", "pauseEffect 4", "resumeEffect 4",
                                "stopEffect 4", "pauseAllEffects", "resumeAllEffects", "stopAllEffects"};
  EXPECT_EQ(facade.made->calls, expected);
}

}  // namespace
