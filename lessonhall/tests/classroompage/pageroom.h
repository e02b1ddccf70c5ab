#pragma once

// The room of the cases on the real courseware pages: the local service with the pages, the classroom API
// and the long connection, and a lesson whose courseware and iframe folder point at them; the pages'
// records read back as the page got them.
#include "comfunction.h"
#include "devservice/classroomapi.h"
#include "devservice/coursewarepages.h"
#include "devservice/longconnection.h"
#include "devservice/server.h"
#include "platform/outsidejson.h"
#include "xglobaldata.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QJsonObject>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// The lesson's login cookie ("lumuss").
inline constexpr char kPageRoomCookie[] = "cookie-of-the-classroom";

class PageRoom : public ::testing::Test {
 protected:
  void SetUp() override {
    pages_ = devservice::installCoursewarePages(server_);
    api_ = devservice::installClassroomApi(server_);
    longConnection_ = devservice::installLongConnection(server_);
    server_.start();
    const QString base = QString::fromStdString(server_.baseUrl());
    QDir().mkpath(ComFunction::logsDir());
    XGlobalData::instance()->iniLiveRoomData(
        QString(R"({"apphost":"%1","lumuss":"%2","liveInfo":{"liveId":2002,"courseId":88},)"
                R"("curUserInfo":{"userUid":7001},"sdk":{"sdkType":1,"duplexMode":1},)"
                R"("courseWare":{"path":"%1%3","url":"%1%3"},"fe":{"iframePath":"%4"}})")
            .arg(base, kPageRoomCookie, devservice::kCoursewarePagePath, folder_.filePath("iframe")));
  }
  void TearDown() override { QApplication::closeAllWindows(); }

  // Whether the pages recorded a record of that kind ("ready", "event") and name.
  bool recorded(const QString& kind, const QString& name) const {
    for (const std::string& text : pages_->records()) {
      const QJsonObject record = platform::readOutsideJson(QByteArray::fromStdString(text)).object();
      if (record.value("kind").toString() == kind && record.value("name").toString() == name) return true;
    }
    return false;
  }
  // Whether the page of that name ("courseware", "player") ran.
  bool ready(const QString& page) const { return recorded("ready", page); }

  // The data of every page event of that name, in the order the pages got them.
  std::vector<QJsonObject> events(const QString& name) const {
    std::vector<QJsonObject> found;
    for (const std::string& text : pages_->records()) {
      const QJsonObject record = platform::readOutsideJson(QByteArray::fromStdString(text)).object();
      if (record.value("kind").toString() == "event" && record.value("name").toString() == name)
        found.push_back(record.value("data").toObject());
    }
    return found;
  }

  QTemporaryDir folder_;
  devservice::Server server_;
  std::shared_ptr<devservice::CoursewarePages> pages_;
  std::shared_ptr<devservice::ClassroomApi> api_;
  std::shared_ptr<devservice::LongConnection> longConnection_;
};
