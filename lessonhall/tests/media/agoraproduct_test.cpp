// The Agora product behind the facade, over the RTC SDK stand-in and devservice's relay: the room's
// events read on the GUI thread, the engine calls and parameter texts each operation makes, the fixed
// results without a wrapper, and the media log.
#include "buseventrecorder.h"

#include "childrun.h"

#include "agorartc/testing/calllog.h"
#include "cagoraobject.h"
#include "devservice/rtcrelay.h"
#include "devservice/server.h"
#include "platform/secretmask.h"
#include "streammessagedecoder.h"
#include "testenvironment.h"
#include "xagoraproduct.h"
#include "xaudiovolumerecord.h"
#include "xglobaldata.h"
#include "xmeidafactory.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Tests drive the media facade XMeidaFactory and its wrapper CAgoraObject against a local
// devservice server whose RTC relay plays the remote members of a room, and check what reaches the
// engine by reading the recorded call log. Before each test the fixture starts the server with the
// relay, points LUM_RTC_RELAY at it and starts recording calls. Each test clears the log just
// before the operation it measures and reads it back through engineCalls. Room events are
// collected by BusEvents and only arrive while the Qt event loop is pumped by waitFor or
// processEventsUntil. The tests cover a full room session, a refused token, the call text of each
// operation, JSON escaping of paths, fixed results with no wrapper, the one shared wrapper, and a
// child process that quits while still in a room.
constexpr char kAppId[] = "0123456789abcdef0123456789abcdef";
// The local user id passed to every join; it shows up again in the expected call lines and in the
// JoinChannelSuccess payload.
constexpr uint kOwnUid = 2601;
// The uid the relay plays as the remote teacher; user, video, volume and network-quality events
// are matched against it.
constexpr uint kTeacherUid = 9001;

// The engine calls since the last clear, without the parameter interface's comings and goings.
QStringList engineCalls() {
  QStringList lines;
  // rfind with position 0 only matches at the start, so every line that begins with
  // "queryInterface" is dropped and all other lines are kept in log order.
  for (const std::string& line : agorartc::testing::calls()) {
    if (line.rfind("queryInterface", 0) != 0) lines << QString::fromStdString(line);
  }
  return lines;
}

// Each test gets a fresh server, relay and temporary folder; the environment variable and call
// recording are set up anew each time.
class AgoraProduct : public ::testing::Test {
 protected:
  void SetUp() override {
    // The relay is installed on the server before it starts, and its URL is exported with
    // overwrite set, so each test replaces any earlier value.
    relay_ = devservice::installRtcRelay(server_);
    server_.start();
    ::setenv("LUM_RTC_RELAY", devservice::rtcRelayUrl(server_).c_str(), 1);
    // Recording starts last, so nothing from the fixture's own setup is in the log.
    agorartc::testing::startRecordingCalls();
  }
  void TearDown() override {
    // The relay stops before the server it is mounted on.
    relay_->stop();
    server_.stop();
  }

  devservice::Server server_;
  std::shared_ptr<devservice::RtcRelay> relay_;
  // Removed when the fixture is destroyed; holds the media log, the effect files and the
  // recordings.
  QTemporaryDir folder_;
};

TEST_F(AgoraProduct, TheRoomsEventsAreReadOnTheGuiThread) {
  // The recorder is built before the facade so it catches the first event; it also notes the
  // thread each event is read on for the check at the end.
  BusEvents events{"JoinChannelSuccess", "UserJoined", "FirstRemoteVideoDecoded", "CallBackMediaMessage",
                   "AudioVolumeIndication", "AudioVolume", "onNetworkQuality", "onLeaveChannel", "onLeaveSubChannel",
                   "ConnectionStateChanged"};
  const QString logFile = folder_.filePath("2026_12_13_mediasdk.log");
  const QString token = "006-secret-channel-token-2601";
  {
    // The facade lives in an inner block so that destroying it releases the engine before the
    // getEngine check below.
    XMeidaFactory facade;
    facade.create(1, kAppId, "");
    ASSERT_NE(facade.product(), nullptr);
    ASSERT_NE(CAgoraObject::getEngine(), nullptr);
    // Per the call table, argument 0 sends setChannelProfile 1 and argument 1 sends nothing.
    facade.configureBeforeJoin(0);
    EXPECT_TRUE(facade.setLogFile(logFile));
    EXPECT_TRUE(facade.enableVideo(true));
    // Interval 400 and smoothing 5 go to the engine as a volume_indication object; without this
    // call no AudioVolumeIndication events would come.
    facade.enableAudioVolumeIndication(400, 5);
    devservice::RtcParticipant teacher;
    teacher.channel = "room-26";
    teacher.uid = kTeacherUid;
    // The teacher is registered before the join, so the relay can report UserJoined and a decoded
    // first frame once the local user is in.
    ASSERT_TRUE(relay_->addParticipant(teacher));

    ASSERT_TRUE(facade.joinChannel("room-26", kOwnUid, token));
    ASSERT_TRUE(events.waitFor("JoinChannelSuccess"));
    const QVariantList joined = events.first("JoinChannelSuccess");
    // The payload is channel, uid and a third value; the third is only checked to be an int.
    ASSERT_EQ(joined.size(), 3);
    EXPECT_EQ(joined.at(0), QVariant(QString("room-26")));
    EXPECT_EQ(joined.at(1), QVariant(kOwnUid));
    EXPECT_EQ(joined.at(2).userType(), QMetaType::Int);
    // Role 1 sends setClientRole 1; role 0 sends nothing.
    facade.configureAfterJoin(1);

    ASSERT_TRUE(events.waitFor("UserJoined"));
    EXPECT_EQ(events.first("UserJoined").value(0), QVariant(kTeacherUid));
    ASSERT_TRUE(events.waitFor("FirstRemoteVideoDecoded"));
    const QVariantList decoded = events.first("FirstRemoteVideoDecoded");
    // Only the first three values are compared: uid 9001, width 320, height 180. Any later values
    // are not checked.
    EXPECT_EQ(decoded.mid(0, 3), (QVariantList{kTeacherUid, 320, 180}));

    const std::string message =
        R"({"messageId":5,"messageType":3,"sUid":"9001","dUid":"0","ackType":1,"msg":"{\"page\":2,\"t\":\"\u4e2d\"}"})";
    ASSERT_TRUE(relay_->sendMessage("agora", "room-26", kTeacherUid, message));
    ASSERT_TRUE(events.waitFor("CallBackMediaMessage"));
    // The expected in-band frame carries the same ids and the UTF-8 bytes of that character, so
    // the event is compared with the text decodeStreamMessage gives, not with the raw JSON.
    const std::string frame = devservice::inBandFrame(5, 3, 9001, 0, 1, "{\"page\":2,\"t\":\"\xe4\xb8\xad\"}");
    const QVariantList received = events.first("CallBackMediaMessage");
    EXPECT_EQ(received.value(0), QVariant(kTeacherUid));
    // Value 1 of the event is not checked.
    EXPECT_EQ(received.value(2).toString(), decodeStreamMessage(frame.data(), int(frame.size())));

    ASSERT_TRUE(events.waitFor("AudioVolume"));
    // Indications keep arriving, so each pump rescans every one recorded so far until one lists
    // the teacher with a volume above zero.
    ASSERT_TRUE(lumtest::processEventsUntil([&] {
      for (const QVariantList& indication : events.events("AudioVolumeIndication")) {
        const auto record = indication.value(0).value<XAudioVolumeRecordPtr>();
        for (const auto& speaker : record->speakers) {
          if (speaker.uid == kTeacherUid && speaker.volume > 0) return true;
        }
      }
      return false;
    })) << "the teacher's tone is heard";

    // The relay reports a quality pair of 2 and 3 for the teacher, and the event is expected to
    // carry exactly {9001, 2, 3}.
    relay_->setNetworkQuality(kTeacherUid, 2, 3);
    ASSERT_TRUE(lumtest::processEventsUntil([&] {
      return events.events("onNetworkQuality").contains(QVariantList{kTeacherUid, 2, 3});
    }));

    // The connect-mic sub-channel and then the main channel: each leave has its own event.
    ASSERT_TRUE(facade.joinSubChannel("room-26-mic", kOwnUid, token));
    // Count 2 waits for the sub-channel's own JoinChannelSuccess; last() returns it, and first()
    // still returns the main channel's.
    ASSERT_TRUE(events.waitFor("JoinChannelSuccess", 2));
    EXPECT_EQ(events.last("JoinChannelSuccess").value(0), QVariant(QString("room-26-mic")));
    ASSERT_TRUE(facade.leaveSubChannel());
    ASSERT_TRUE(events.waitFor("onLeaveSubChannel"));
    // Leaving the sub-channel must not be reported as leaving the main channel.
    EXPECT_EQ(events.count("onLeaveChannel"), 0);
    ASSERT_TRUE(facade.leaveChannel());
    ASSERT_TRUE(events.waitFor("onLeaveChannel"));
    // One more pump delivers any late or duplicate leave event before the counts are checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(events.count("onLeaveSubChannel"), 1);
    EXPECT_EQ(events.count("onLeaveChannel"), 1);
    // The main channel's leave event carries no values.
    EXPECT_EQ(events.first("onLeaveChannel"), QVariantList());
  }
  EXPECT_EQ(CAgoraObject::getEngine(), nullptr) << "the facade's product released the engine";
  // Every recorded event must have been read on the test's own thread, which is the GUI thread
  // here.
  EXPECT_TRUE(events.allReadOn(QThread::currentThread()));

  QFile log(logFile);
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QByteArray text = log.readAll();
  EXPECT_TRUE(text.contains("joinChannel")) << text.toStdString();
  // Neither the whole token nor its inner part may appear in the engine's log file.
  EXPECT_FALSE(text.contains(token.toUtf8())) << text.toStdString();
  EXPECT_FALSE(text.contains("secret-channel")) << text.toStdString();
  // The engine got the token itself; its record of the call keeps it masked.
  bool joinedWithToken = false;
  for (const devservice::RtcJoin& join : relay_->joins())
    joinedWithToken |= join.channel == "room-26" && join.token == token.toStdString();
  EXPECT_TRUE(joinedWithToken);
  // The call log writes the token in maskSecret's form. arg(masked, kJoinInfo) fills %1 and %2,
  // and the following arg(kOwnUid) fills %3.
  const QString masked = QString::fromStdString(platform::maskSecret(token.toStdString()));
  EXPECT_TRUE(engineCalls().contains(
      QString("joinChannel %1 room-26 %2 %3").arg(masked, CAgoraObject::kJoinInfo).arg(kOwnUid)));
  // The sub-channel line has the same shape as the main join, with "handler" added at the end.
  EXPECT_TRUE(engineCalls().contains(QString("joinSubChannel %1 room-26-mic %2 %3 handler")
                                         .arg(masked, CAgoraObject::kJoinInfo)
                                         .arg(kOwnUid)));
  EXPECT_FALSE(engineCalls().join('\n').contains("secret-channel"));
}

TEST_F(AgoraProduct, ARefusedTokenEndsTheConnectionAsFailed) {
  // The relay will reject any join that presents this exact token.
  relay_->refuseToken("refused-token");
  BusEvents events{"ConnectionStateChanged", "onError", "JoinChannelSuccess"};
  XMeidaFactory facade;
  facade.create(1, kAppId, "");
  // The join call itself still returns true; the rejection only comes later through events.
  EXPECT_TRUE(facade.joinChannel("room-26", kOwnUid, "refused-token")) << "the refusal comes as an event";
  ASSERT_TRUE(lumtest::processEventsUntil([&] {
    for (const QVariantList& state : events.events("ConnectionStateChanged")) {
      // Polls until some state change has 5 as its first value, then checks that the exact pair is
      // 5 and 8.
      if (state.value(0) == QVariant(5)) return true;
    }
    return false;
  }));
  EXPECT_TRUE(events.events("ConnectionStateChanged").contains(QVariantList{5, 8}));
  ASSERT_TRUE(events.waitFor("onError"));
  // The error event's first value must be 110, and no JoinChannelSuccess may have come.
  EXPECT_EQ(events.first("onError").value(0), QVariant(110));
  EXPECT_EQ(events.count("JoinChannelSuccess"), 0);
}

// One row of the call table: the operation's label for failure messages, the call made on the
// facade, its expected return, and the exact engine lines in order. Calls that return nothing
// report 0 from their lambda.
struct EngineCallRow {
  const char* operation;
  std::function<int(XMeidaFactory&)> call;
  int result;
  QStringList calls;
};

// Worked rows: profile 23 gives 416x312, while profiles 0 and 40 both give 320x180; a volume
// interval of -5 is sent as 0; uid 4000000000 is printed unsigned; configureBeforeJoin 1 and
// configureAfterJoin 0 make no call.
std::vector<EngineCallRow> engineCallRows() {
  // For playRemoteStream, 0x100000000 + 42 reaches setupRemoteVideo as uid 42, so only the low 32
  // bits count. startPublishing, userJoined/userLeft and isVideoEnabled make no engine call at
  // all.
  return {
      {"setVideoProfile 23", [](auto& f) { return f.setVideoProfile(23); }, 0,
       {"setVideoEncoderConfiguration 416x312 15 -1 0 -1 1 0"}},
      {"setVideoProfile 0", [](auto& f) { return f.setVideoProfile(0); }, 0,
       {"setVideoEncoderConfiguration 320x180 15 -1 0 -1 1 0"}},
      {"setVideoProfile 40", [](auto& f) { return f.setVideoProfile(40); }, 0,
       {"setVideoEncoderConfiguration 320x180 15 -1 0 -1 1 0"}},
      {"enableAudioVolumeIndication -5 3", [](auto& f) { f.enableAudioVolumeIndication(-5, 3); return 0; }, 0,
       {R"(setObject che.audio.volume_indication {"interval":0,"smooth":3})"}},
      {"enableAudioVolumeIndication 400 5", [](auto& f) { f.enableAudioVolumeIndication(400, 5); return 0; }, 0,
       {R"(setObject che.audio.volume_indication {"interval":400,"smooth":5})"}},
      {"muteLocalVideoStream true", [](auto& f) { return int(f.muteLocalVideoStream(true)); }, 1,
       {R"(setParameters {"rtc.video.mute_me":true,"che.video.local.send":false})"}},
      {"muteLocalVideoStream false", [](auto& f) { return int(f.muteLocalVideoStream(false)); }, 1,
       {R"(setParameters {"rtc.video.mute_me":false,"che.video.local.send":true})"}},
      {"enableDualStreamMode true", [](auto& f) { return f.enableDualStreamMode(true); }, 1,
       {R"(setParameters {"rtc.dual_stream_mode":true,"che.video.enableLowBitRateStream":1})"}},
      {"enableDualStreamMode false", [](auto& f) { return f.enableDualStreamMode(false); }, 1,
       {R"(setParameters {"rtc.dual_stream_mode":false,"che.video.enableLowBitRateStream":0})"}},
      {"muteLocalAudioStream true", [](auto& f) { return int(f.muteLocalAudioStream(true)); }, 1,
       {R"(setParameters {"rtc.audio.mute_me":true,"che.audio.mute_me":true})"}},
      {"enableLocalVideo false", [](auto& f) { return int(f.enableLocalVideo(false)); }, 1,
       {R"(setParameters {"rtc.video.capture":false,"che.video.local.capture":false,"che.video.local.render":false,"che.video.local.send":false})"}},
      {"enableWebSdkInteroperability true", [](auto& f) { f.enableWebSdkInteroperability(true); return 0; }, 0,
       {R"(setParameters {"rtc.video.web_h264_interop_enable":true,"che.video.web_h264_interop_enable":true})"}},
      {"setRemoteVideoStreamType 42 1", [](auto& f) { return f.setRemoteVideoStreamType(42, 1); }, 1,
       {R"(setParameters {"rtc.video.set_remote_video_stream":{"uid":42,"stream":1}, "che.video.setstream":{"uid":42,"stream":1}})"}},
      {"muteRemoteAudioStream 42 true", [](auto& f) { return int(f.muteRemoteAudioStream(42, true)); }, 1,
       {R"(setObject rtc.audio.mute_peer {"uid":42,"mute":true})"}},
      {"muteRemoteVideoStream 4000000000 false", [](auto& f) { return int(f.muteRemoteVideoStream(4000000000u, false)); },
       1, {R"(setObject rtc.video.mute_peer {"uid":4000000000,"mute":false})"}},
      {"muteAllRemoteVideoStreams false", [](auto& f) { return int(f.muteAllRemoteVideoStreams(false)); }, 1,
       {"setBool rtc.video.mute_peers false"}},
      {"muteAllRemoteAudioStreams true", [](auto& f) { return int(f.muteAllRemoteAudioStreams(true)); }, 1,
       {"setBool rtc.audio.mute_peers true"}},
      {"configureBeforeJoin 0", [](auto& f) { f.configureBeforeJoin(0); return 0; }, 0, {"setChannelProfile 1"}},
      {"configureBeforeJoin 1", [](auto& f) { f.configureBeforeJoin(1); return 0; }, 0, {}},
      {"configureAfterJoin 1", [](auto& f) { f.configureAfterJoin(1); return 0; }, 0, {"setClientRole 1"}},
      {"configureAfterJoin 0", [](auto& f) { f.configureAfterJoin(0); return 0; }, 0, {}},
      {"configureAudio 2", [](auto& f) { return f.configureAudio(2); }, 0, {"setAudioProfile 2 2"}},
      {"enableVideo false", [](auto& f) { return int(f.enableVideo(false)); }, 1, {"disableVideo"}},
      {"enableAudio false", [](auto& f) { return int(f.enableAudio(false)); }, 1, {"disableAudio"}},
      {"enableAudio true", [](auto& f) { return int(f.enableAudio(true)); }, 1, {"enableAudio"}},
      {"startPreview", [](auto& f) { f.startPreview(77); return 0; }, 0, {"startPreview"}},
      {"stopPreview", [](auto& f) { f.stopPreview(77); return 0; }, 0, {"stopPreview"}},
      {"startPublishing", [](auto& f) { return int(f.startPublishing(77, kOwnUid)); }, 1, {}},
      {"playRemoteStream", [](auto& f) { return f.playRemoteStream(0x100000000LL + 42, 77, 2, 0); }, 0,
       {"setupRemoteVideo null 1 42"}},
      {"createDataStream", [](auto& f) { return f.createDataStream(); }, 1, {"createDataStream true true"}},
      {"stopEffect 3", [](auto& f) { return f.stopEffect(3); }, 0, {"setInt che.audio.game_stop_effect 3"}},
      {"stopAllEffects", [](auto& f) { return f.stopAllEffects(); }, 1, {"setBool che.audio.game_stop_all_effects true"}},
      {"pauseAllEffects", [](auto& f) { return f.pauseAllEffects(); }, 1,
       {"setBool che.audio.game_pause_all_effects true"}},
      {"resumeAllEffects", [](auto& f) { return f.resumeAllEffects(); }, 1,
       {"setBool che.audio.game_resume_all_effects true"}},
      {"userJoined, userLeft", [](auto& f) { f.userJoined("{\"uid\":7}"); f.userLeft("{\"uid\":7}"); return 0; }, 0, {}},
      {"isVideoEnabled", [](auto& f) { return int(f.isVideoEnabled()); }, 0, {}},
  };
}

TEST_F(AgoraProduct, EachOperationMakesItsEngineCallOrParameterText) {
  // One facade serves every row, so any state one row leaves behind (such as audio being disabled)
  // carries into the next; clearing the log per row keeps each row's calls separate.
  XMeidaFactory facade;
  facade.create(1, kAppId, "");
  for (const EngineCallRow& row : engineCallRows()) {
    agorartc::testing::clearCalls();
    EXPECT_EQ(row.call(facade), row.result) << row.operation;
    EXPECT_EQ(engineCalls(), row.calls) << row.operation;
  }
}

// The settings of the engine's log file and of effects hand the engine's form of the path.
TEST_F(AgoraProduct, PathsInParameterTextsStayWholeJsonStrings) {
  QString longFolder = folder_.path();
  while (longFolder.size() < 500) longFolder += "/" + QString(60, QChar('d'));
  ASSERT_TRUE(QDir().mkpath(longFolder));
  // The second path needs JSON escapes for its quotes and backslash. The third is exactly 600
  // characters: the folder length L, plus 1 for the slash, plus 600 − L − 5 letters, plus 4 for
  // ".wav", gives 600.
  const QString paths[] = {
      folder_.filePath("plain.wav"),
      folder_.filePath("say \"hi\" \\ now.wav"),
      longFolder + "/" + QString(600 - longFolder.size() - 5, QChar('n')) + ".wav",
  };
  XMeidaFactory facade;
  facade.create(1, kAppId, "");
  for (const QString& path : paths) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    // Writes 1600 zero bytes so the effect and recording paths point at real, non-empty files.
    file.write(QByteArray(1600, '\0'));
    file.close();
    agorartc::testing::clearCalls();
    // Arguments are sound id 3, loop count 2, pitch 1.0, pan 0.5, gain 80 and send2far true; on
    // failure the message shows the path length.
    EXPECT_EQ(facade.playEffect(3, path.toUtf8().constData(), 2, 1.0, 0.5, 80, true), 1) << path.size();
    const QStringList calls = engineCalls();
    ASSERT_EQ(calls.size(), 2) << calls.join('\n').toStdString();
    // The engine's convertPath comes first, and its result is what goes into the JSON text.
    EXPECT_EQ(calls.at(0), "convertPath " + path);
    const QString prefix = "setObject che.audio.game_play_effect ";
    ASSERT_TRUE(calls.at(1).startsWith(prefix));
    const QString text = calls.at(1).mid(prefix.size());
    const QJsonObject effect = QJsonDocument::fromJson(text.toUtf8()).object();
    EXPECT_EQ(effect.value("filePath").toString(), path) << text.toStdString();
    // Encoding a one-element array and cutting off the brackets yields the path as a quoted,
    // escaped JSON string, so the whole parameter text must match byte for byte, spacing included.
    EXPECT_EQ(text, QString(R"({"soundId":3,"filePath":%1,"loopCount":2, "pitch":1.000000,"pan":0.500000,"gain":80, "send2far":1})")
                        .arg(QString::fromUtf8(QJsonDocument(QJsonArray{path}).toJson(QJsonDocument::Compact)).mid(1).chopped(1)));

    // The recording's path goes the same way; the engine opens the file it was given.
    const QString recording = path + ".rec.wav";
    agorartc::testing::clearCalls();
    // The facade's create made the wrapper, so currentInstance returns that same wrapper.
    ASSERT_NE(CAgoraObject::currentInstance(), nullptr);
    EXPECT_TRUE(CAgoraObject::currentInstance()->recordAudio(true, recording));
    EXPECT_TRUE(CAgoraObject::currentInstance()->recordAudio(false, QString()));
    EXPECT_TRUE(QFile::exists(recording)) << recording.toStdString();
    const QStringList recordCalls = engineCalls();
    // Three lines are expected; the first is not checked, the second holds the start object, and
    // the third stops the recording.
    ASSERT_EQ(recordCalls.size(), 3) << recordCalls.join('\n').toStdString();
    const QJsonObject started =
        QJsonDocument::fromJson(recordCalls.at(1).mid(QString("setObject che.audio.start_recording ").size()).toUtf8())
            .object();
    EXPECT_EQ(started.value("filePath").toString(), recording);
    EXPECT_EQ(started.value("quality").toInt(), 1);
    EXPECT_EQ(recordCalls.at(2), "setBool che.audio.stop_recording true");

    // And the engine's own log file.
    const QString logFile = path + ".log";
    agorartc::testing::clearCalls();
    EXPECT_TRUE(facade.setLogFile(logFile));
    // The log path also goes through convertPath before it is set as a string parameter.
    EXPECT_EQ(engineCalls(), (QStringList{"convertPath " + logFile, "setString rtc.log_file " + logFile}));
  }
}

TEST_F(AgoraProduct, WithoutAWrapperOperationsAnswerTheirFixedValues) {
  // The product is never handed a wrapper, so every operation takes its no-wrapper path.
  XAgoraProduct product;
  EXPECT_EQ(product.configureAudio(2), -98);
  // The calls run in array order while the array is built; every one of them must return -99.
  // configureAudio is the only one that returns -98.
  const std::pair<const char*, int> ints[] = {
      {"enableDualStreamMode", product.enableDualStreamMode(true)},
      {"setVideoProfile", product.setVideoProfile(23)},
      {"playRemoteStream", product.playRemoteStream(42, 0, 1, 0)},
      {"setRemoteVideoStreamType", product.setRemoteVideoStreamType(42, 1)},
      {"createDataStream", product.createDataStream()},
      {"playEffect", product.playEffect(1, "a.wav", 0, 1.0, 0.0, 100, false)},
      {"stopEffect", product.stopEffect(1)},
      {"pauseEffect", product.pauseEffect(1)},
      {"resumeEffect", product.resumeEffect(1)},
      {"stopAllEffects", product.stopAllEffects()},
      {"pauseAllEffects", product.pauseAllEffects()},
      {"resumeAllEffects", product.resumeAllEffects()},
  };
  for (const auto& [operation, result] : ints) EXPECT_EQ(result, -99) << operation;
  const std::pair<const char*, bool> bools[] = {
      {"setLogFile", product.setLogFile("x.log")},
      {"startPublishing", product.startPublishing(3, 42)},
      {"joinChannel", product.joinChannel("room", 42, "tok")},
      {"joinSubChannel", product.joinSubChannel("room", 42, "tok")},
      {"leaveChannel", product.leaveChannel()},
      {"leaveSubChannel", product.leaveSubChannel()},
      {"enableVideo", product.enableVideo(true)},
      {"enableAudio", product.enableAudio(true)},
      {"muteLocalAudioStream", product.muteLocalAudioStream(true)},
      {"muteLocalVideoStream", product.muteLocalVideoStream(true)},
      {"enableLocalVideo", product.enableLocalVideo(true)},
      {"muteAllRemoteAudioStreams", product.muteAllRemoteAudioStreams(true)},
      {"muteAllRemoteVideoStreams", product.muteAllRemoteVideoStreams(true)},
      {"muteRemoteAudioStream", product.muteRemoteAudioStream(42, true)},
      {"muteRemoteVideoStream", product.muteRemoteVideoStream(42, true)},
      {"isVideoEnabled", product.isVideoEnabled()},
  };
  for (const auto& [operation, result] : bools) EXPECT_FALSE(result) << operation;
  // Calls that return nothing must not reach an engine either, which the empty log below confirms.
  product.configureBeforeJoin(0);
  product.configureAfterJoin(1);
  product.startPreview(1);
  product.stopPreview(1);
  product.enableAudioVolumeIndication(400, 5);
  product.enableWebSdkInteroperability(true);
  product.sendStreamMessage("frame", 5);
  product.release();
  EXPECT_EQ(engineCalls(), QStringList()) << "no engine exists";
  EXPECT_EQ(CAgoraObject::getEngine(), nullptr);
}

TEST_F(AgoraProduct, TheDataStreamCarriesTheEncodedFrameUnderTheStoredId) {
  XMeidaFactory facade;
  facade.create(1, kAppId, "");
  // The id must be positive. It is stored in XGlobalData because the send below reads the id from
  // there and not from the facade.
  const int streamId = facade.createDataStream();
  EXPECT_GT(streamId, 0);
  XGlobalData::instance()->dataStreamId = streamId;
  agorartc::testing::clearCalls();
  facade.product()->sendStreamMessage("0123456789", 10);
  // One call with the stored id and a length of 10.
  EXPECT_EQ(engineCalls(), QStringList{QString("sendStreamMessage %1 10").arg(streamId)});
}

// The process has one wrapper: a second product over it (a second create, or a second facade) never
// releases it twice, and a product whose wrapper another one released answers its fixed values.
TEST_F(AgoraProduct, ASecondCreateOrFacadeNeverReleasesTheWrapperTwice) {
  {
    // Both creates on this facade and the second facade all use the single process-wide wrapper.
    XMeidaFactory facade;
    facade.create(1, kAppId, "");
    facade.create(1, kAppId, "");
    EXPECT_TRUE(facade.enableVideo(true));
    XMeidaFactory other;
    other.create(1, kAppId, "");
    EXPECT_TRUE(other.enableVideo(true));
  }  // the address sanitizer reports a second free of the wrapper
  // Once both facades are gone, no wrapper is left.
  EXPECT_EQ(CAgoraObject::currentInstance(), nullptr);

  // Kept in a unique_ptr so the first facade can be destroyed while the second still lives.
  auto first = std::make_unique<XMeidaFactory>();
  first->create(1, kAppId, "");
  XMeidaFactory second;
  second.create(1, kAppId, "");
  first.reset();  // releases the wrapper both products used
  EXPECT_EQ(CAgoraObject::currentInstance(), nullptr);
  // With its wrapper gone, the second product gives the same fixed answers as a bare product:
  // false and -99.
  EXPECT_FALSE(second.enableVideo(true)) << "no wrapper is left to reach";
  EXPECT_EQ(second.createDataStream(), -99);
}

// What the wrapper keeps for callers that nothing in the system is: five options, an integer, states
// nothing sets, spares, and the SDK's version text.
TEST_F(AgoraProduct, TheWrappersUnusedOperationsKeepAndAnswerTheirValues) {
  // Made directly, with no facade owning it, so the test has to release it at the end.
  CAgoraObject* wrapper = CAgoraObject::createInstance(kAppId);
  ASSERT_NE(wrapper, nullptr);
  const std::function<void(bool)> setters[] = {
      [&](bool on) { wrapper->setOption0(on); }, [&](bool on) { wrapper->setOption1(on); },
      [&](bool on) { wrapper->setOption2(on); }, [&](bool on) { wrapper->setOption3(on); },
      [&](bool on) { wrapper->setOption4(on); }};
  const std::function<bool()> getters[] = {[&] { return wrapper->option0(); }, [&] { return wrapper->option1(); },
                                           [&] { return wrapper->option2(); }, [&] { return wrapper->option3(); },
                                           [&] { return wrapper->option4(); }};
  // Options are set one at a time; after setting option b, exactly options 0 to b read true. For
  // example, after b = 2, options 0, 1 and 2 are true and 3 and 4 are false, which shows each
  // option is stored on its own.
  for (int bit = 0; bit < 5; ++bit) {
    EXPECT_FALSE(getters[bit]()) << bit;
    setters[bit](true);
    for (int other = 0; other < 5; ++other) EXPECT_EQ(getters[other](), other <= bit) << bit << " " << other;
  }
  // Clearing option 2 leaves options 1 and 3 set, since all five were on by then.
  setters[2](false);
  EXPECT_FALSE(wrapper->option2());
  EXPECT_TRUE(wrapper->option1() && wrapper->option3());
  EXPECT_EQ(wrapper->integerValue(), 0);
  wrapper->setIntegerValue(-17);
  EXPECT_EQ(wrapper->integerValue(), -17);
  EXPECT_FALSE(wrapper->spareState1());
  EXPECT_FALSE(wrapper->spareState2());
  EXPECT_EQ(wrapper->spareInteger(), 0);

  agorartc::testing::clearCalls();
  EXPECT_EQ(wrapper->spareParameterCall1(), 0);
  EXPECT_EQ(wrapper->spareParameterCall2(), 0);
  EXPECT_TRUE(wrapper->spareParameterCall3(1, 2, 3, 4, 5, 6, 7, 8));
  EXPECT_FALSE(wrapper->spareParameterCall4());
  EXPECT_TRUE(wrapper->spareCall());
  // The spares' parameter-interface queries show up as "queryInterface 3" lines, which engineCalls
  // hides, so they are counted straight from the raw log.
  int parameterInterfaces = 0;
  for (const std::string& line : agorartc::testing::calls()) parameterInterfaces += line == "queryInterface 3";
  EXPECT_EQ(parameterInterfaces, 4) << "each spare but the last takes the parameter interface once";
  EXPECT_EQ(engineCalls(), QStringList()) << "and hands it nothing";

  // The version text ends with today's date formatted as yyyy.MM.dd.
  const auto expected = [](const QDate& day) {
    return QString("V2.4.0.5, Build1105, %1, V2.4.0.5").arg(day.toString("yyyy.MM.dd"));
  };
  // The date is read before and after fetching the version, so a day change in between still
  // matches one of the two.
  const QDate before = QDate::currentDate();
  const QString version = CAgoraObject::versionText();
  EXPECT_TRUE(version == expected(before) || version == expected(QDate::currentDate())) << version.toStdString();
  wrapper->release();
}

TEST_F(AgoraProduct, AProgramThatQuitsInTheRoomEndsCleanlyThroughTheFacadesExitHook) {
  devservice::RtcParticipant teacher;
  teacher.channel = "room-shutdown";
  teacher.uid = kTeacherUid;
  // The teacher is registered first so the child joins a room that already has a member.
  ASSERT_TRUE(relay_->addParticipant(teacher));
  const lumtest::ChildRun run =
      lumtest::runChild(lumtest::binaryDir() + "/lum_mediashutdown_child", {"room-shutdown", "2601", "child-token"});
  EXPECT_TRUE(run.finished) << run.output;
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("joined room-shutdown 2601"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("threads before"), std::string::npos) << "the engine's threads were counted";
  // The child's output must not contain any sanitizer report, runtime error or QObject warning.
  for (const char* fault : {"AddressSanitizer", "LeakSanitizer", "runtime error", "QObject::"}) {
    EXPECT_EQ(run.output.find(fault), std::string::npos) << fault << "\n" << run.output;
  }
  // Waits up to 20 seconds for the room's membership to drop to one.
  EXPECT_TRUE(relay_->waitForMembers("agora", "room-shutdown", 1, std::chrono::seconds(20)))
      << "only the played teacher is left";
}

}  // namespace
