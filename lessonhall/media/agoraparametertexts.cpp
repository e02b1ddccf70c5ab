/*
 * Builds the engine's JSON parameter texts by printf-style formatting. Booleans are written as
 * true or false, doubles go through QByteArray so the decimal point never changes, and paths go
 * through jsonString so they are quoted and escaped. Most parameters texts set an rtc.-prefixed
 * key and a che.-prefixed key for the same setting.
 */
#include "agoraparametertexts.h"

#include "platform/jsonstring.h"

#include <QByteArray>

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace agoraparams {

namespace {

const char* flag(bool value) { return value ? "true" : "false"; }

// A double with six decimals and a point, whatever numeric locale the program runs in (the Qt application
// object takes the user's).
std::string decimal(double value) { return QByteArray::number(value, 'f', 6).toStdString(); }

// printf into a text of the length the result needs; integers only, whose form no locale changes.
std::string format(const char* pattern, ...) {
  va_list arguments;
  va_start(arguments, pattern);
  va_list copy;
  va_copy(copy, arguments);
  // A first pass with a null buffer only measures the length. It uses a copy because a va_list is
  // used up by one vsnprintf call.
  const int length = std::vsnprintf(nullptr, 0, pattern, copy);
  va_end(copy);
  std::string text;
  // A negative length (an encoding error) or an empty result leaves the text empty.
  if (length > 0) {
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    // The buffer is one byte longer than length for the terminator that vsnprintf writes; the
    // terminator is not copied into the text.
    std::vsnprintf(buffer.data(), buffer.size(), pattern, arguments);
    text.assign(buffer.data(), static_cast<size_t>(length));
  }
  va_end(arguments);
  return text;
}

}  // namespace

std::string muteLocalAudio(bool mute) {
  return format("{\"rtc.audio.mute_me\":%s,\"che.audio.mute_me\":%s}", flag(mute), flag(mute));
}

std::string muteLocalVideo(bool mute) {
  // The two keys have opposite senses: muting sets mute_me to true and local send to false.
  return format("{\"rtc.video.mute_me\":%s,\"che.video.local.send\":%s}", flag(mute), flag(!mute));
}

std::string enableLocalVideo(bool enable) {
  return format(
      "{\"rtc.video.capture\":%s,\"che.video.local.capture\":%s,\"che.video.local.render\":%s,"
      "\"che.video.local.send\":%s}",
      flag(enable), flag(enable), flag(enable), flag(enable));
}

std::string webSdkInteroperability(bool enable) {
  return format("{\"rtc.video.web_h264_interop_enable\":%s,\"che.video.web_h264_interop_enable\":%s}", flag(enable),
                flag(enable));
}

std::string dualStreamMode(bool enable) {
  // The che. key takes 1 or 0 rather than true or false.
  return format("{\"rtc.dual_stream_mode\":%s,\"che.video.enableLowBitRateStream\":%d}", flag(enable),
                enable ? 1 : 0);
}

std::string remoteVideoStreamType(unsigned int uid, int type) {
  return format(
      "{\"rtc.video.set_remote_video_stream\":{\"uid\":%u,\"stream\":%d}, "
      "\"che.video.setstream\":{\"uid\":%u,\"stream\":%d}}",
      uid, type, uid, type);
}

std::string volumeIndication(int intervalMs, int smooth) {
  return format("{\"interval\":%d,\"smooth\":%d}", intervalMs, smooth);
}

std::string remoteMute(unsigned int uid, bool mute) { return format("{\"uid\":%u,\"mute\":%s}", uid, flag(mute)); }

std::string playEffect(int soundId, const std::string& filePath, int loopCount, double pitch, double pan, int gain,
                       bool publish) {
  // For example, pitch 1.0 and pan -0.5 are written as 1.000000 and -0.500000, and publish true as
  // send2far 1.
  return format(
      "{\"soundId\":%d,\"filePath\":%s,\"loopCount\":%d, \"pitch\":%s,\"pan\":%s,\"gain\":%d, \"send2far\":%d}",
      soundId, platform::jsonString(filePath).c_str(), loopCount, decimal(pitch).c_str(), decimal(pan).c_str(), gain,
      publish ? 1 : 0);
}

std::string captureRawAudioFormat() {
  // A fixed capture format: 16000 Hz, one channel and 160 samples per call, so each call carries
  // 10 ms of audio.
  return format("{\"sampleRate\":%d,\"channelCnt\":%d,\"mode\":%d,\"samplesPerCall\":%d}", 16000, 1, 1, 160);
}

std::string startRecording(const std::string& filePath, int quality) {
  return format("{\"filePath\":%s,\"quality\":%d}", platform::jsonString(filePath).c_str(), quality);
}

}  // namespace agoraparams
