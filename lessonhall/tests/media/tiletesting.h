/*
 * Test helpers shared by the tile tests: a media factory whose product records each mute call as
 * text instead of reaching an engine, solid-colour PNG files written under the tile's image names
 * so that one sampled pixel shows which picture is drawn, and functions that render a tile's
 * content area, fire timers by hand and run frame animations to their end. A test builds a
 * MuteRecordingFacade, hands it to a tile, then reads recorded()->calls. TilePictures has to exist
 * before a tile loads its pictures.
 */
#pragma once

#include "testframes.h"
#include "testpictures.h"
#include "xabstractproduct.h"
#include "xmeidafactory.h"
#include "xvideownd.h"

#include "widgetkit/xframeanimations.h"

#include <QCoreApplication>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTimer>

// A product that records the mute calls tiles make.
class MuteRecordingProduct : public XAbstractProduct {
 public:
  using XAbstractProduct::XAbstractProduct;
  QStringList calls;

  // Each override formats its arguments into one line, so a test can compare the whole call
  // sequence as a QStringList; a bool prints as 1 or 0, which is what the tests expect.
  bool muteLocalAudioStream(bool mute) override { return record(QString("muteLocalAudioStream %1").arg(mute)); }
  bool muteRemoteAudioStream(uint uid, bool mute) override {
    return record(QString("muteRemoteAudioStream %1 %2").arg(uid).arg(mute));
  }
  bool muteRemoteVideoStream(uint uid, bool mute) override {
    return record(QString("muteRemoteVideoStream %1 %2").arg(uid).arg(mute));
  }
  bool isVideoEnabled() override { return videoEnabled; }
  // Public so that a test can change the answer the tile gets from isVideoEnabled.
  bool videoEnabled = true;

 private:
  // Always reports success, so the tile carries on as if the engine had accepted the call.
  bool record(const QString& call) {
    calls << call;
    return true;
  }
};

class MuteRecordingFacade : public XMeidaFactory {
 public:
  MuteRecordingFacade() { create(1, "app", ""); }
  // The cast relies on makeProduct below building a MuteRecordingProduct.
  MuteRecordingProduct* recorded() const { return static_cast<MuteRecordingProduct*>(product()); }

 protected:
  XAbstractProduct* makeProduct(int) override { return new MuteRecordingProduct(this); }
};

// The tile's pictures as solid colours, one per image name, so that a grabbed pixel tells which shows.
class TilePictures {
 public:
  // The colours differ from one another, so near() on a single pixel can tell the pictures apart.
  static QColor defaultColour() { return QColor(90, 20, 120); }
  static QColor teacherDefaultColour() { return QColor(20, 120, 110); }
  static QColor offlineColour() { return QColor(250, 140, 0); }
  static QColor noLookColour() { return QColor(10, 10, 80); }

  TilePictures() {
    overwrite("/videoWidget/student_closecamera", QSize(160, 90), defaultColour());
    overwrite("/videoWidget/pic_lsmrt", QSize(296, 222), teacherDefaultColour());
    overwrite("/videoWidget/student_offline", QSize(192, 108), offlineColour());
    overwrite("/videoWidget/student_nolook", QSize(192, 108), noLookColour());
    // Seven volume icons, levels 0 to 6, each with its own red component (0, 40, ..., 240) so that
    // the levels look different.
    for (int level = 0; level <= 6; ++level)
      overwrite(QString("/videoWidget/ic_yl_%1").arg(level), QSize(8, 12), QColor(level * 40, 200, 0));
    for (const char* badge : {"/pic_zbj_jx", "/pic_zbj_mx", "/pic_zbj_sx", "/pic_zbj_hx", "/pic_zbj_tx", "/pic_zbj_moon"})
      overwrite(badge, QSize(16, 16), QColor(200, 200, 0));
    // These three are written through StatePictures::write with empty contents at the given size,
    // not as solid PNGs.
    pictures_.write("/videoWidget/ic_sxt", {}, QSize(12, 12));
    pictures_.write("/videoWidget/ic_yl", {}, QSize(12, 12));
    pictures_.write("/videoWidget/pic_zbj_xd", {}, QSize(12, 12));
  }

 private:
  void overwrite(const QString& name, const QSize& size, const QColor& colour) {
    testpictures::writePng(pictures_.fileOfName(name), size, colour);
  }
  // Owns the picture files; fileOfName resolves each image name above to its file through it.
  testpictures::StatePictures pictures_;
};

namespace tiletesting {

// What the content area paints by itself (no overlays), at the tile's size.
inline QImage paintedContent(XVideoWnd& tile) {
  // Only the child named contentArea is rendered, so overlays such as the offline or shelter
  // pictures are left out; a tile without that child would dereference null.
  QWidget* content = tile.findChild<QWidget*>("contentArea");
  QImage image(content->size(), QImage::Format_ARGB32);
  // The transparent fill leaves undrawn pixels at alpha 0, which tests use to show that nothing
  // was painted.
  image.fill(Qt::transparent);
  content->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
  return image;
}

inline bool fire(QObject* timer) {
  // Emits timeout synchronously through the meta-object, so connected slots run at once without
  // waiting out the interval; returns false when the invocation fails.
  return QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
}

// Fires the animation's frame timer until it ends; false when it is still going after many ticks.
inline bool runToEnd(xSequenceFrame* animation, int maxTicks = 500) {
  // The animation may delete itself when it ends; the QPointer stops the loop before it touches a
  // deleted object.
  QPointer<xSequenceFrame> alive(animation);
  bool ended = false;
  // The connection is tied to this local object, so it is removed when the function returns and
  // the lambda can never write to ended after ended has gone.
  QObject guard;
  QObject::connect(animation, &xSequenceFrame::gifLoadEnd, &guard, [&ended] { ended = true; });
  for (int i = 0; i < maxTicks && !ended && alive; ++i) fire(animation->findChild<QTimer*>("frameTimer"));
  // Runs pending deleteLater calls, so an animation that scheduled its own deletion is gone before
  // the caller looks for it.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return ended;
}

// The animations of the tile other than its door, newest last.
inline QList<xSequenceFrame*> ownWindowAnimations(XVideoWnd& tile) {
  QList<xSequenceFrame*> found;
  // Only direct children are searched, and the door animation is left out by its object name.
  for (xSequenceFrame* a : tile.findChildren<xSequenceFrame*>(QString(), Qt::FindDirectChildrenOnly))
    if (a->objectName() != "doorMovie") found << a;
  return found;
}

}  // namespace tiletesting
