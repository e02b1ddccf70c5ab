#pragma once

#include "zegoliveroom/liveroom.h"
#include "zegoliveroom/mediaplayer.h"
#include "zegoliveroom/mediasideinfo.h"
#include "zegoliveroom/soundlevel.h"

#include <QObject>
#include <QString>

#include <atomic>

// The ZEGO SDK's callbacks of one SDK session: logged, and those the classroom needs published on the bus
// ("onPlayFaild", "sigRecordAudioFrame", "CallBackMediaMessage", "onAudioEffectFinished",
// "AudioVolumeLevel"). Callbacks come on SDK threads and keep no state but the sound id of the effect
// last started, which the GUI thread writes.
class XZegoObject : public QObject,
                    public ZEGO::LIVEROOM::ILivePublisherCallback,
                    public ZEGO::LIVEROOM::IRoomCallback,
                    public ZEGO::AV::IZegoDeviceStateCallback,
                    public ZEGO::AV::IZegoAudioRecordCallback,
                    public ZEGO::LIVEROOM::ILivePlayerCallback,
                    public ZEGO::MEDIASIDEINFO::IZegoMediaSideCallback,
                    public ZEGO::MEDIAPLAYER::IZegoMediaPlayerEventCallback,
                    public ZEGO::SOUNDLEVEL::IZegoSoundLevelCallback {
  Q_OBJECT

 public:
  explicit XZegoObject(QObject* parent = nullptr);

  // Registers the callbacks and starts the SDK session with the application sign (comma-separated
  // hexadecimal bytes). An unusable sign starts nothing; false then, else InitSDK's result.
  bool initSdk(const QString& appId, const QString& sign, const QString& userId);

  void setSoundId(int soundId) { m_soundId = soundId; }
  int soundId() const { return m_soundId; }

  // ILivePublisherCallback
  void OnPublishStateUpdate(int stateCode, const char* streamId,
                            const ZEGO::LIVEROOM::ZegoPublishingStreamInfo& info) override;
  void OnPublishQulityUpdate(const char* streamId, int quality, double videoFps, double videoKbps) override;
  void OnPublishQualityUpdate(const char* streamId, ZEGO::LIVEROOM::ZegoPublishQuality quality) override;
  // IRoomCallback
  void OnDisconnect(int errorCode, const char* roomId) override;
  void OnReconnect(int errorCode, const char* roomId) override;
  void OnStreamUpdated(ZEGO::LIVEROOM::ZegoStreamUpdateType type, ZEGO::LIVEROOM::ZegoStreamInfo* streams,
                       unsigned int streamCount, const char* roomId) override;
  // ILivePlayerCallback
  void OnPlayStateUpdate(int stateCode, const char* streamId) override;
  void OnPlayQualityUpdate(const char* streamId, ZEGO::LIVEROOM::ZegoPlayQuality quality) override;
  // IZegoAudioRecordCallback
  void OnAudioRecordCallback(const unsigned char* data, int dataLength, int sampleRate, int channels, int bitDepth,
                             unsigned int type) override;
  // IZegoMediaSideCallback
  void OnRecvMediaSideInfo(const char* streamId, const unsigned char* buffer, int length) override;
  // IZegoMediaPlayerEventCallback
  void OnPlayEnd() override;
  void OnPlayError(int code) override;
  // IZegoSoundLevelCallback
  void OnSoundLevelUpdate(ZEGO::SOUNDLEVEL::ZegoSoundLevelInfo* levels, unsigned int count) override;
  void OnCaptureSoundLevelUpdate(ZEGO::SOUNDLEVEL::ZegoSoundLevelInfo* level) override;

 private:
  void publishEffectFinished();

  std::atomic<int> m_soundId{1};
};
