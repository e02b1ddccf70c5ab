#pragma once

#include <QHash>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <atomic>

class LumMessageAdapter;
class XLiveStreamScsEventHandler;

// The classroom's gateway to the service's HTTP API. Every request is a POST of a compact JSON object
// (members in name order) to the API host followed by a path under "/tidal-bayhall", carrying the six
// common keys and the login cookie; its result reaches the notification centre's observers of the
// request id as (id, code, text) on the GUI thread, through the manager's LumMessageAdapter. The
// manager also starts file transfers through httpagent and the log-upload program.
//
// The manager owns the classroom's long-connection client (XLiveStreamScsEventHandler): connectToScsServer
// signs in at the service and connects through pushchannel; pushed signals and the connection's states
// reach the notification centre's observers.
//
// All operations are called on the GUI thread.
class LUMLiveNetMgr : public QObject {
  Q_OBJECT

 public:
  // The program's one manager, made on the first call (on the GUI thread) and deleted at exit.
  static LUMLiveNetMgr* instance();

  // The program uses instance(); a separate manager has cookies, host and live id of its own.
  LUMLiveNetMgr();
  ~LUMLiveNetMgr() override;

  void setAppHost(const QString& host) { m_appHost = host; }
  QString getAppHost() const { return m_appHost; }
  void setLiveId(int liveId) { m_liveId = liveId; }
  // Also read by the long-connection client on the connection's thread.
  int liveId() const { return m_liveId; }

  // The cookie table read back here takes the latest value of a name; the table sent with requests keeps
  // the first one until clearCookies.
  void setCookie(const QString& name, const QString& value);
  QHash<QString, QString> getCookies() const { return m_cookies; }
  void clearCookies();

  int versionCode() const { return m_versionCode; }
  QString versionText() const { return m_versionText; }

  // Sends body plus the common keys to the API host followed by path, under request id.
  void postRequest(qint64 id, const QString& path, const QJsonObject& body, bool flag);

  // --- The API's requests.
  void roomInit(int liveId, int role);
  void getImage(qint64 liveId, qint64 uid, const int& kind);
  void checkUpgrade(int clientType);
  void attendRoom(int liveId, int role, int groupId);
  void getPosition(const QString& liveId, const QString& groupId, qint64 uid);
  void getGroupBeanNum(int liveId, int groupId);
  void saveStreamPic(int liveId, const QString& picData);
  void getStudentInfo();
  void streamService(int role, int type, int action, int groupId, int liveId, qint64 lumUid);
  void getMediaPlayback(qint64 liveId, qint64 lumUid, int curMsgId);
  void connectMicBack(int liveId, int status, int type);
  void connectMic(qint64 uid, int liveId);
  void checkConnectMicState(int liveId);
  void leaveRoom(int liveId, int role);
  void addNotice(const QJsonObject& base);
  void transferData(const QString& liveId, const QString& data, const QVariantList& toUids);
  void logHelper(const QJsonObject& data);
  void loginLogInfo(int role, const QJsonObject& userDevice);
  void getRoomConfig(const QString& liveId);
  void sendMuteMessage(const QString& liveId, const QJsonObject& data, int curMsgId, int push);
  void sendCleanScreenMessage(const QString& liveId, const QJsonObject& data, int curMsgId, int push);
  void sendPageTurnMessage(const QString& liveId, const QJsonObject& data, int curMsgId, int push);
  void sendInteractMessage(const QString& liveId, const QJsonObject& data, int curMsgId, int push);
  void sendInteractOpenMessage(const QString& liveId, const QJsonObject& data, int curMsgId, int push);
  void sendVideoOpenMessage(const QString& liveId, const QJsonObject& data, int curMsgId, int push);
  void sendTeacherInfoMessage(const QString& liveId, const QJsonObject& data, int curMsgId, int push);
  void sendVideoMessage(const QString& liveId, const QString& data, int curMsgId, int push);

  // --- File transfers: the task id in decimal ("0" when nothing started); their events arrive under
  // LUM_HTTP_ID_DOWNLOAD and LUM_HTTP_ID_UPLOAD.
  QString startDownload(const QString& url, const QString& filePath, const QVariantMap& options);
  QString startUpload(const QString& url, const QString& filePath, const QVariantMap& options);
  int stopDownload(const QString& taskId);
  int stopUpload(const QString& taskId);

  // --- The log-upload program.
  // Starts program detached with the arguments and, added to this process's environment, the given
  // variables; the outcome is only logged.
  void uploadLogs(const QString& program, QStringList arguments, const QMap<QString, QString>& environment = {});

  struct LogShipCommand {
    QString program;
    QStringList arguments;
    QMap<QString, QString> environment;
  };
  // LogShipService beside this program, for the lesson's log folder below dataFolder: its five
  // arguments are an empty cookie (the cookie travels in LOGSHIP_LUMUSS, out of other users' sight),
  // the user id, the API host, the live id and the data folder ending in "/".
  LogShipCommand logShipCommand(quint64 uid, int liveId, const QString& dataFolder) const;

  // --- The long connection.
  // Signs in at the API host's "/im/basic/longconnsign" for the product "tidal" with the lesson's live id,
  // role and this client's version, and connects; nothing happens while the product is connected.
  void connectToScsServer(int liveId, int role);
  // Closes the product's connection (whoever opened it).
  static void disconnectScsServer();
  QString signUrl() const { return m_signUrl; }

  LumMessageAdapter* messageAdapter() const { return m_pMessageAdapter; }
  XLiveStreamScsEventHandler* scsEventHandler() const { return m_pScsEventHandler; }

 private:
  void postMessage(const QString& path, const QString& liveId, const QJsonValue& data, int curMsgId, int push);

  QHash<QString, QString> m_cookies;
  QString m_appHost;
  std::atomic<int> m_liveId{0};
  LumMessageAdapter* m_pMessageAdapter = nullptr;
  XLiveStreamScsEventHandler* m_pScsEventHandler = nullptr;
  QString m_signUrl;
  bool m_scsConnected = false;  // this manager's handler holds the product's connection
  int m_versionCode = 34;
  QString m_versionText = QStringLiteral("27_2.0.6_34");
};
