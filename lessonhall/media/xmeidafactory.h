#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>

class QTimer;
class XAbstractProduct;

// The classroom's one media facade: it creates the RTC product of the live room's SDK type (1 Agora,
// 2 ZEGO) and forwards every media operation to it; without a product each operation answers a fixed
// value (false, -99, nothing; configureAudio -97). It also carries the in-band message layer that
// numbers, keeps, encodes, acknowledges and resends the teacher's messages; for a student it only logs.
// GUI thread only; the first instance() call alone is guarded.
class XMeidaFactory : public QObject {
  Q_OBJECT

 public:
  // Created on first use; deleted when the application object goes, together with its product.
  static XMeidaFactory* instance();
  // The program uses instance(); a separate facade (tests) starts from the same initial values.
  XMeidaFactory();
  ~XMeidaFactory() override;

  void create(int sdkType, QString appId, QString token);

  void configureBeforeJoin(int value);
  void configureAfterJoin(int value);
  bool setLogFile(QString path);
  void startPreview(int view);
  void stopPreview(int view);
  bool startPublishing(int view, qint64 uid);
  void enableAudioVolumeIndication(int intervalMs, int smooth);
  bool joinChannel(const QString& channel, uint uid, const QString& token);
  bool joinSubChannel(const QString& channel, uint uid, const QString& token);
  bool leaveChannel();
  bool leaveSubChannel();
  bool enableVideo(bool enable);
  bool enableAudio(bool enable);
  bool muteLocalAudioStream(bool mute);
  bool muteLocalVideoStream(bool mute);
  bool enableLocalVideo(bool enable);
  bool muteAllRemoteAudioStreams(bool mute);
  bool muteAllRemoteVideoStreams(bool mute);
  bool muteRemoteAudioStream(uint uid, bool mute);
  bool muteRemoteVideoStream(uint uid, bool mute);
  int enableDualStreamMode(bool enable);
  int setVideoProfile(const int& profile);
  bool isVideoEnabled();
  int playRemoteStream(qint64 uid, int view, int renderMode, int reserved);
  int setRemoteVideoStreamType(uint uid, int type);
  int createDataStream();
  // Agora only.
  void enableWebSdkInteroperability(bool enable);
  int configureAudio(int value);
  // ZEGO only: the long connection's join and leave notices.
  void userJoined(QString noticeJson);
  void userLeft(QString noticeJson);
  int playEffect(int soundId, const char* filePath, int loopCount, double pitch, double pan, int gain,
                 bool publish);
  int stopEffect(int soundId);
  int pauseEffect(int soundId);
  int resumeEffect(int soundId);
  int stopAllEffects();
  int pauseAllEffects();
  int resumeAllEffects();

  // --- In-band messages (log tag "XIMManager").
  void sendMessage(int messageType, qint64 sUid, qint64 dUid, QString msg, int ackType);
  // A receiver reports the lowest id it misses.
  void ackMessageReceived(int missingId);
  // Restoring a room snapshot: placeholders for ids 0..lastId, the next message gets lastId + 1.
  void resetMessageHistory(int lastId);
  void clearMessageHistory();
  void startHeartbeat();
  void sendHeartbeat();

  int sdkType() const { return m_sdkType; }
  XAbstractProduct* product() const { return m_pProduct; }
  int nextMessageId() const { return m_nextMsgId; }
  QStringList messageHistory() const { return m_msgHistory; }

  static constexpr int kHeartbeatMessageType = 2;  // XIM_MSG_TYPE_HEARTBEAT
  static constexpr int kDataMessageType = 1;       // XIM_MSG_TYPE_DATA

 public slots:
  void onToSendACKMessage();

 protected:
  // The product of an SDK type, a child of the facade; null for a type without one.
  virtual XAbstractProduct* makeProduct(int sdkType);

 private:
  void resendFrom(int id);
  void encodeAndSend(const QJsonObject& message);
  void send(const QJsonObject& message);

  int m_sdkType = 1;
  XAbstractProduct* m_pProduct = nullptr;

  QStringList m_msgHistory;
  int m_nextMsgId = 0;
  int m_pendingAckId = -1;
  QTimer* m_pAckTimer = nullptr;
  QTimer* m_pHeartbeatTimer = nullptr;
};

// The products the facade can make; the Agora and ZEGO units register theirs here.
XAbstractProduct* makeMediaProduct(int sdkType, QObject* parent);
