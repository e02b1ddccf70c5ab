#pragma once

#include "classlistpage.h"
#include "dtshellmaindlg.h"

#include "courseware/dtcoursewaredownmgr.h"

#include <widgetkit/xmessageboxes.h>

#include <QJsonObject>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

class ClassListPageBridge;
class QTimer;
class XMessageBox;
class xDownloadMgr;
class xSequenceFrame;
namespace platform {
class TitledWindowServer;
}

// The launcher's one window: the service's login and lesson-list page over the whole screen, the page's
// native side, and the launcher's part of opening a lesson (live information, courseware check, download
// and unpacking) up to the signal that starts the classroom. Titled "LessonLobby", it receives the
// classroom's reports. GUI thread only.
class DTShellClassListDlg : public DTShellMainDlg {
  Q_OBJECT

 public:
  explicit DTShellClassListDlg(QWidget* parent = nullptr);
  ~DTShellClassListDlg() override;

  static constexpr quint64 kReportId = 10000;  // dwData of the classroom's reports

  void iniSetting();
  void showAndReload();
  void loadLoginPage();
  void closeExitBox();
  void requestRoomInitLater();
  void sendDotEvent(const QString& name, QMap<QString, QString> record);
  // Ends a running loading animation and writes no usage record: what onStopAnimation does without its
  // "RQ_E19_0_1", which belongs to the page's load and the classroom's start.
  void endAnimation();

  QString pageUrl() const { return m_pageUrl; }
  QString lastFailedUrl() const { return m_lastFailedUrl; }
  ClassListPage* page() const { return m_page; }
  QObject* pageBridge() const;
  DTCourseWareDownMgr* coursewareManager() const { return m_coursewareMgr; }
  xSequenceFrame* animation() const { return m_animation; }
  XMessageBox* remoteLoginBox() const { return m_remoteLoginBox; }
  XMessageBox* exitBox() const { return m_exitBox; }
  struct PlaybackRecord {
    int isInPlayBack = 0;
    quint64 liveId = 0;
    quint64 studentUid = 0;
  };
  PlaybackRecord playbackRecord() const { return m_playback; }
  // Set while the client update downloads; the exit box then asks about stopping it.
  void setUpdating(bool updating) { m_updating = updating; }
  bool isUpdating() const { return m_updating; }

  // The names the page may hand to onTopBtnClicked: the bridge's argument-less slots.
  static bool isTopButtonTarget(const QByteArray& name);

  // The client update: the service's update answer ("data" object) and the installer check.
  void handleUpgradeInfo(const QJsonObject& answer);
  QString installerUrl() const { return m_installerUrl; }
  QString installerPath() const { return m_installerPath; }
  // The public key file that verifies installers: the registry value "updateKey" when set, else the
  // key shipped beside the program.
  static QString updateKeyFile();
  // True when the installer's detached signature ("<path>.sig") verifies with the key file.
  static bool checkFileSigner(const QString& path, const QString& keyFile);
  // The installer's own folder in the data folder, so that no name from the answer can replace (or, when
  // refused, delete) a file of the data folder itself. Ends in "/".
  static QString installerFolder();

 signals:
  void classSelected();
  void prepareClass();
  void ipcMessage(QString msg);
  void exitClassListProcessSignal();
  void openClassRoomSignal();

 public slots:
  void onStartAnimation();
  void onStopAnimation();
  void enterExeAnimation();
  void enterRoomFaild();
  void onClose() override;
  void onMini() override;
  void onTopBtnClicked(QVariantList list);
  void resetTriggerLock();
  void Hide();
  void onClassListLoadFinished();
  void showError(int errorCode, QString errorMsg, QString failedUrl);
  void onMediaPlayerStop(QVariantList var);
  void onCameraError(QVariantList var);
  void onLocalVideoFrame(QVariantList var);
  void iniDevice();
  void onClassTestWebTimeout(QVariantList varlist);
  void onDeviceVolume(QVariantList var);
  void errorCallback(QString errorName, int errorCode, QString errorStr);
  void webCallNative(QVariantMap varMap);
  void onOpenLiveRoom(QVariantMap varMap);
  void onOpenLocalBrowser(QVariantMap varMap);
  void onGetCookie(QVariantMap varMap);
  void onExitLogin();
  void onGetRole();
  void onCloseDeviceTest(QVariantMap varMap);
  void onGetDeviceList();
  void onMicTest(QVariantMap varMap);
  void onDeviceIdChange(QVariantMap varMap);
  void onDeviceValueChange(QVariantMap varMap);
  void onCameraTest(QVariantMap varMap);
  void onAudioTest();
  void onAudioStop();
  void onStartDownNewSteup();
  void rqLoginDialog(QVariantMap varMap);
  void onReloadPage();
  void onDownLoadCourseWare();
  void onZipStart();
  void onDownOrZipError(COURSEWAVETYPE type, int nErrCode, QString errMsg);
  void onDownOrZipProgress(COURSEWAVETYPE type, int nRecByte, int nTotalByte);
  void onDownOrZipFinish(COURSEWAVETYPE type);
  void onClearFiles();
  void nlog(QVariantMap varMap);
  void common(QVariantMap varMap);

 public:
  Q_INVOKABLE void notified(int notificationId, int ret, QString value);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool nativeEvent(const QByteArray& eventType, void* message, long* result) override;

 private:
  void registerObservers();
  void createPage();
  void removePage();
  void sendPageEvent(const QString& name, const QVariantMap& payload);
  void startCoursewareCheck();
  void runCoursewareManager();
  void holdOpeningForRetry();
  bool retryRefused(const char* slot) const;
  void startClassroom();
  void forgetCoursewareManager();
  void startAnimation(const QString& prefix, const QRect& shade, bool deleteNow);
  void sendPlaybackRecord();
  void onStudentInfo(const QString& value);
  void onUpgradeNotified(int ret, const QString& value);
  void onUpgradeDownloaded();
  void onUpgradeSignatureDownloaded();
  void rejectInstaller(const QString& why);
  void acceptInstaller();

  QPointer<ClassListPage> m_page;
  ClassListPageBridge* m_bridge = nullptr;
  QWidget* m_central = nullptr;
  QString m_pageUrl;
  QString m_lastFailedUrl;
  DTCourseWareDownMgr* m_coursewareMgr = nullptr;
  xSequenceFrame* m_animation = nullptr;
  QPointer<XMessageBox> m_remoteLoginBox;
  QPointer<XMessageBox> m_exitBox;
  qint64 m_openStart = 0;
  // This open has emitted openClassRoomSignal: the page's courseware retries wait for its next open.
  bool m_classroomStarted = false;
  bool m_triggerLock = false;
  PlaybackRecord m_playback;
  QString m_installerUrl;
  QString m_installerPath;
  bool m_updating = false;
  xDownloadMgr* m_updateDownload = nullptr;
  xDownloadMgr* m_signatureDownload = nullptr;
  std::unique_ptr<platform::TitledWindowServer> m_reportServer;
  QTimer* m_roomInitTimer = nullptr;
};
