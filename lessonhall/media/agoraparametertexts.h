#pragma once

#include <string>

// The JSON texts the Agora wrapper hands to the engine's parameter interface: "parameters" texts (one JSON
// object of settings) and "object" values (the JSON object of one key). Each is as long as it needs to be;
// file paths are written as JSON strings, so a quote or a backslash in a path keeps the text whole.
namespace agoraparams {

std::string muteLocalAudio(bool mute);                     // P1
std::string muteLocalVideo(bool mute);                     // P2
std::string enableLocalVideo(bool enable);                 // P3
std::string webSdkInteroperability(bool enable);           // P4
std::string dualStreamMode(bool enable);                   // P5
std::string remoteVideoStreamType(unsigned int uid, int type);  // P6

inline constexpr const char kVolumeIndicationKey[] = "che.audio.volume_indication";
inline constexpr const char kPlayEffectKey[] = "che.audio.game_play_effect";
inline constexpr const char kCaptureRawAudioFormatKey[] = "che.audio.set_capture_raw_audio_format";
inline constexpr const char kStartRecordingKey[] = "che.audio.start_recording";

std::string volumeIndication(int intervalMs, int smooth);  // O1
std::string remoteMute(unsigned int uid, bool mute);       // O2
// filePath: UTF-8.
std::string playEffect(int soundId, const std::string& filePath, int loopCount, double pitch, double pan, int gain,
                       bool publish);                      // O3
std::string captureRawAudioFormat();                       // O4
std::string startRecording(const std::string& filePath, int quality);  // O5

}  // namespace agoraparams
