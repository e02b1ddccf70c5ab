/*
 * Tests how XMeidaFactory passes operations to its product. Without a product every operation
 * answers a fixed value; an SDK type other than 1 or 2 is logged and makes none. create
 * initialises the type's product as the facade's child; results come back unchanged; and some
 * operations reach the product only for one SDK type. RecordingFacade records the types it was
 * asked to make and the product it made (made), whose calls list each operation as text.
 */
#include "recordingproduct.h"

#include "messagecapture.h"

#include <QPointer>
#include <gtest/gtest.h>

#include <functional>

namespace {

struct FixedResult {
  const char* operation;
  // Each row calls one facade operation and turns its answer into an int, to compare with
  // expected.
  std::function<int(XMeidaFactory&)> call;
  int expected;
};

// Each operation's answer as an int: bools as 0 / 1.
std::vector<FixedResult> fixedResults() {
  // Without a product, bool operations answer false (0), int operations -99, and configureAudio
  // -97.
  return {
      {"setLogFile", [](XMeidaFactory& f) { return int(f.setLogFile("media.log")); }, 0},
      {"startPublishing", [](XMeidaFactory& f) { return int(f.startPublishing(3, 42)); }, 0},
      {"joinChannel", [](XMeidaFactory& f) { return int(f.joinChannel("room", 42, "tok")); }, 0},
      {"joinSubChannel", [](XMeidaFactory& f) { return int(f.joinSubChannel("room", 42, "tok")); }, 0},
      {"leaveChannel", [](XMeidaFactory& f) { return int(f.leaveChannel()); }, 0},
      {"leaveSubChannel", [](XMeidaFactory& f) { return int(f.leaveSubChannel()); }, 0},
      {"enableVideo", [](XMeidaFactory& f) { return int(f.enableVideo(true)); }, 0},
      {"enableAudio", [](XMeidaFactory& f) { return int(f.enableAudio(true)); }, 0},
      {"muteLocalAudioStream", [](XMeidaFactory& f) { return int(f.muteLocalAudioStream(true)); }, 0},
      {"muteLocalVideoStream", [](XMeidaFactory& f) { return int(f.muteLocalVideoStream(true)); }, 0},
      {"enableLocalVideo", [](XMeidaFactory& f) { return int(f.enableLocalVideo(true)); }, 0},
      {"muteAllRemoteAudioStreams", [](XMeidaFactory& f) { return int(f.muteAllRemoteAudioStreams(true)); }, 0},
      {"muteAllRemoteVideoStreams", [](XMeidaFactory& f) { return int(f.muteAllRemoteVideoStreams(false)); }, 0},
      {"muteRemoteAudioStream", [](XMeidaFactory& f) { return int(f.muteRemoteAudioStream(42, true)); }, 0},
      {"muteRemoteVideoStream", [](XMeidaFactory& f) { return int(f.muteRemoteVideoStream(42, true)); }, 0},
      {"isVideoEnabled", [](XMeidaFactory& f) { return int(f.isVideoEnabled()); }, 0},
      {"enableDualStreamMode", [](XMeidaFactory& f) { return f.enableDualStreamMode(true); }, -99},
      {"setVideoProfile", [](XMeidaFactory& f) { return f.setVideoProfile(23); }, -99},
      {"playRemoteStream", [](XMeidaFactory& f) { return f.playRemoteStream(42, 0, 1, 0); }, -99},
      {"setRemoteVideoStreamType", [](XMeidaFactory& f) { return f.setRemoteVideoStreamType(42, 1); }, -99},
      {"createDataStream", [](XMeidaFactory& f) { return f.createDataStream(); }, -99},
      {"playEffect", [](XMeidaFactory& f) { return f.playEffect(1, "a.wav", 0, 1.0, 0.0, 100, false); }, -99},
      {"stopEffect", [](XMeidaFactory& f) { return f.stopEffect(1); }, -99},
      {"pauseEffect", [](XMeidaFactory& f) { return f.pauseEffect(1); }, -99},
      {"resumeEffect", [](XMeidaFactory& f) { return f.resumeEffect(1); }, -99},
      {"stopAllEffects", [](XMeidaFactory& f) { return f.stopAllEffects(); }, -99},
      {"pauseAllEffects", [](XMeidaFactory& f) { return f.pauseAllEffects(); }, -99},
      {"resumeAllEffects", [](XMeidaFactory& f) { return f.resumeAllEffects(); }, -99},
      {"configureAudio", [](XMeidaFactory& f) { return f.configureAudio(2); }, -97},
  };
}

// Operations without a result: without a product these must simply return.
void callTheVoidOperations(XMeidaFactory& facade) {
  facade.configureBeforeJoin(0);
  facade.configureAfterJoin(1);
  facade.startPreview(3);
  facade.stopPreview(3);
  facade.enableAudioVolumeIndication(400, 5);
  facade.enableWebSdkInteroperability(true);
  facade.userJoined("{}");
  facade.userLeft("{}");
}

// A facade whose product could not be made.
class NoProductFacade : public XMeidaFactory {
 protected:
  // create still runs; the product just stays null.
  XAbstractProduct* makeProduct(int) override { return nullptr; }
};

TEST(MediaFacade, WithoutProductEveryOperationAnswersItsFixedValue) {
  // Type 0 skips create entirely; types 1 to 3 are created, yet each ends with no product.
  for (int sdkType : {0, 1, 2, 3}) {  // 0: before create
    NoProductFacade facade;
    lumtest::MessageCapture capture;
    if (sdkType != 0) facade.create(sdkType, "app", "sign");
    EXPECT_EQ(facade.product(), nullptr);
    for (const FixedResult& row : fixedResults()) {
      EXPECT_EQ(row.call(facade), row.expected) << row.operation << " sdk type " << sdkType;
    }
    callTheVoidOperations(facade);
  }
}

TEST(MediaFacade, AnSdkTypeOtherThanOneOrTwoMakesNoProductAndIsLogged) {
  for (int sdkType : {0, 3, -1}) {
    RecordingFacade facade;
    lumtest::MessageCapture capture;
    facade.create(sdkType, "app", "sign");
    // No product was even requested for these types, yet sdkType() keeps the value asked for.
    EXPECT_TRUE(facade.requestedTypes.isEmpty()) << sdkType;
    EXPECT_EQ(facade.product(), nullptr);
    EXPECT_EQ(facade.sdkType(), sdkType);
    EXPECT_TRUE(capture.saw(QString("unknown sdk type: %1").arg(sdkType))) << capture.messages().join('\n').toStdString();
    // The same fixed answers as for a facade whose product failed.
    EXPECT_EQ(facade.configureAudio(2), -97);
    EXPECT_EQ(facade.createDataStream(), -99);
  }
}

TEST(MediaFacade, CreateInitialisesTheProductOfTheSdkTypeAsAChild) {
  for (int sdkType : {1, 2}) {
    // The QPointer turns null when the product is destroyed, which is checked after the facade's
    // scope ends.
    QPointer<XAbstractProduct> product;
    {
      RecordingFacade facade;
      // The app id and sign reach init unchanged, comma included.
      facade.create(sdkType, "app-id", "app,sign");
      ASSERT_NE(facade.made, nullptr);
      EXPECT_EQ(facade.requestedTypes, QList<int>{sdkType});
      EXPECT_EQ(facade.product(), facade.made);
      EXPECT_EQ(facade.made->parent(), &facade);
      EXPECT_EQ(facade.made->calls, QStringList{"init app-id app,sign"});
      product = facade.made;
    }
    EXPECT_TRUE(product.isNull()) << "the product goes with its facade";
  }
}

TEST(MediaFacade, ProductResultsComeBackUnchanged) {
  RecordingFacade facade;
  facade.create(1, "app", "");
  // The recording product's answers (false, 7, 5) differ from the fixed ones, so they prove the
  // facade returns the product's own results.
  EXPECT_FALSE(facade.setLogFile("/tmp/x_mediasdk.log"));
  EXPECT_FALSE(facade.joinChannel("room", 42, "tok"));
  EXPECT_EQ(facade.setVideoProfile(23), 7);
  EXPECT_EQ(facade.createDataStream(), 5);
  // Base bodies of a product that supports nothing else.
  EXPECT_TRUE(facade.leaveChannel());
  EXPECT_EQ(facade.enableDualStreamMode(true), 1);
  // mid(1) skips the "init" entry that create recorded.
  EXPECT_EQ(facade.made->calls.mid(1),
            (QStringList{"setLogFile /tmp/x_mediasdk.log", "joinChannel room 42 tok", "setVideoProfile 23",
                         "createDataStream"}));
}

TEST(MediaFacade, SdkTypeConditionsDecideWhichProductOperationsAreReached) {
  struct Case {
    int sdkType;
    int configureAudioResult;
    QStringList calls;
  } cases[] = {
      {1, 11, {"configureAudio 2", "enableWebSdkInteroperability 1"}},
      {2, -97, {"userJoined {\"uid\":7}", "userOffline {\"uid\":8}"}},
  };
  for (const Case& c : cases) {
    RecordingFacade facade;
    facade.create(c.sdkType, "app", "");
    // Drops the "init" entry so only this case's operations are compared.
    facade.made->calls.clear();
    EXPECT_EQ(facade.configureAudio(2), c.configureAudioResult) << c.sdkType;
    facade.enableWebSdkInteroperability(true);
    facade.userJoined("{\"uid\":7}");
    facade.userLeft("{\"uid\":8}");
    EXPECT_EQ(facade.made->calls, c.calls) << c.sdkType;
  }
}

TEST(MediaFacade, InstanceIsOneFacadeWithoutProduct) {
  // instance() returns one facade each time, with SDK type 1, no product and no parent.
  XMeidaFactory* facade = XMeidaFactory::instance();
  ASSERT_NE(facade, nullptr);
  EXPECT_EQ(XMeidaFactory::instance(), facade);
  EXPECT_EQ(facade->sdkType(), 1);
  EXPECT_EQ(facade->product(), nullptr);
  EXPECT_EQ(facade->parent(), nullptr);
}

}  // namespace
