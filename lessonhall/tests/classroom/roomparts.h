#pragma once

// Stand-ins for parts of the classroom window in tests: a courseware page face that lets what the window
// asks of it go, and an RTC facade that makes a product of the test's kind (one recording the sound
// switch among them).
#include "classroompage.h"
#include "xabstractproduct.h"
#include "xmeidafactory.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

// The courseware page's face doing nothing; a test overrides what it looks at.
class StubClassroomPage : public ClassroomPage {
 public:
  void sendH5NextPage(int) override {}
  void sendH5PrevPage(int) override {}
  void sendCommand(const QString&) override {}
  void SendTeachingCommand(int, const QString&, int) override {}
  void SetIsfirst(bool) override {}
  void openInteractiveQuestion(const QString&) override {}
  void addStudentBean(quint64, int) override {}
  void addBarrageMessage(const QString&) override {}
  void sendStudentState() override {}
  void sendNativeSynchMessage(const QString&) override {}
  void jsSynchMessage(QString) override {}
  void pullImage() override {}
  void onRQBarrageState(QVariantMap) override {}
  int getCurPage() const override { return 1; }
};

// The RTC facade making a Product for every SDK type; `made` is the last one it made (the facade owns it).
template <class Product>
class ProductFacade : public XMeidaFactory {
 public:
  Product* made = nullptr;

 protected:
  XAbstractProduct* makeProduct(int) override {
    made = new Product(this);
    return made;
  }
};

// The RTC product's sound switch, one line per call ("enableAudio 0" mutes the lesson's sound).
class SoundProduct : public XAbstractProduct {
 public:
  using XAbstractProduct::XAbstractProduct;
  QStringList calls;
  bool enableAudio(bool on) override {
    calls << QString("enableAudio %1").arg(on);
    return true;
  }
};

using SoundFacade = ProductFacade<SoundProduct>;
