#pragma once

#include "classroompage.h"
#include "cpuusagecounter.h"
#include "xagoraroomclass.h"
#include "ximageinterface.h"

#include <QFrame>
#include <QJsonObject>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <QVector>
#include <QVariantMap>

#include <functional>
#include <memory>

class CAgoraCameraDevices;
class CAgoraMicDevices;
class CAgoraSpeakerDevices;
class QMediaPlayer;
class LumH5Widget;
class QLabel;
class QTimer;
class XBottomWidget;
class XPicAnimWidget;
class XToastLoading;
class XClassHelpWidget;
class XConnectmicLoading;
class XMeidaFactory;
class XMessageBox;
class XStudentVideoBG;
class XVideoWnd;
class XVideoWndMgr;
class XWebVideoPlayer;
class xSequenceFrame;
class xstudentTitleWidget;

namespace platform {
class TitledWindowServer;
}

// The one top-level window of a lesson: it connects the classroom to the RTC room, the long connection
// and the service, reports to the launcher, and closes the lesson.
//
// The video tiles and the channel join are the video-window manager's; its first join success is the
// window's start report. The window holds the courseware page (without a running browser engine there is
// none, and the steps that need it log that), the title bar and, in duplex lessons, the seat bar
// (xdtclassroom_titlebar.cpp), the seats and the stage (xdtclassroom_room.cpp), and routes the bus
// events, the teacher's commands (xdtclassroom_signalling.cpp) and the notices
// (xdtclassroom_notices.cpp) to them.
class XDTClassRoom : public QFrame, public xImageInterface {
  Q_OBJECT

 public:
  explicit XDTClassRoom(QWidget* parent = nullptr);
  ~XDTClassRoom() override;

  void registerObservers();
  void unregisterObservers();

  // Called once after construction and before showing.
  void initRoom();
  void initVideoWndMgr();
  void initH5Widget(QSize size);
  void initMediaSdk();
  void initDevices();
  void initTitleBar();

  // Launcher reports.
  void sendIPCMsg(QByteArray json);
  void reportInitError(QString msg, int errorCode);
  void backLogin();

  // Class over and the log upload.
  void studentClassOver(QString value);
  void startLogShipService();

  void deviceAbnormal(const QVariantList& params);
  void showToast(QString text);
  void sendDotEvent(QString eventId, const QMap<QString, QString>& fields = {});

  Q_INVOKABLE void notified(int notificationId, int ret, QString value);

  // --- The teacher's commands: long-connection signals, in-band messages and HTTP results.
  void dispatchMessage(int id, int ret, QString value);
  void applyBeanEntry(int mode, int qType, QJsonObject entry);
  void applyMuteAudio(QJsonObject message);
  void setCoursewarePage(ClassroomPage* page) { m_page = page; }
  ClassroomPage* classroomPage() const { return m_page; }
  // The open courseware video player (a widget that is a ClassroomVideoPlayer), or none.
  void setWebVideoPlayer(QWidget* player) { m_webVideoPlayer = player; }
  QWidget* webVideoPlayer() const { return m_webVideoPlayer; }
  int lastMessageId() const { return lastMsgId; }
  int gapStartMessageId() const { return gapStartMsgId; }
  int lostMessageCount() const { return lostMsgCount; }
  void setLastMessageId(int id) { lastMsgId = id; }
  // Set-up: the snapshot factory restores into this window and its network watch drives the overlay.
  void initImageFactory();
  // The closing window takes no more snapshots and no more network-watch signals.
  void releaseImageFactory();
  // The lesson's saved state, restored.
  void DoRecover(QString content) override;
  void applyRoomImage(QJsonObject snapshot);

  int dataStreamId() const { return m_dataStreamId; }
  QTimer* globalTimer() const { return m_globalTimer; }
  int reportPeriod() const { return m_reportPeriod; }
  XConnectmicLoading* connectToastWidget() const { return m_connectToast; }
  CAgoraSpeakerDevices* speakerDevices() const { return m_speaker.get(); }
  CAgoraMicDevices* micDevices() const { return m_mic.get(); }
  CAgoraCameraDevices* cameraDevices() const { return m_camera.get(); }
  XVideoWndMgr* videoWndMgr() const { return m_videoWndMgr; }
  LumH5Widget* h5Widget() const { return m_h5Widget; }

  // The title bar, the bottom bar (duplex lessons only) and the reward sounds' player, made by
  // initTitleBar.
  xstudentTitleWidget* titleWidget() const { return m_titleWidget; }
  XBottomWidget* bottomWidget() const { return m_bottomWidget; }
  QMediaPlayer* beanSoundPlayer() const { return m_beanSoundPlayer; }

 signals:
  void onSignalExitLivaRoom();

 public slots:
  void onLoginDialog();
  void onFirstRemoteVideoDecoded(QVariantList params);
  void onUserOffline(QVariantList params);
  void onStreamMessage(QVariantList params);
  void onTeacherJoinSub();
  void onStreamMessageError(QVariantList params);
  void onMessageChannelReceive(QVariantList params);
  void onUserJoined(QVariantList params);
  void onError(QVariantList params);
  void onStagePos(XVideoWnd* wnd, float posx, float posy, float sizex, float sizey);
  void onDownStage(XVideoWnd* wnd);
  void onAudioDeviceStateChanged(QVariantList params);
  void onVideoDeviceStateChanged(QVariantList params);
  void onsXsoundResult(QVariantList params);
  void onTimeState(QVariantList params);
  void onIsShelter(QVariantList params);
  void onCtrlAddBean(QVariantList params);
  void onAudioEffectFinished(QVariantList params);
  void onPlayFaild(QVariantList params);
  void onLumAsrResult(QVariantList params);
  void onRoomToast(QVariantList params);
  void onCollection();
  void connectToast(bool state);
  void onAudioVolumeIndication(QVariantList params);
  void onAudioDeviceVolumeChanged(QVariantList params);
  void InitSucceed();
  void reloadClassroom();
  void leaveChannel();
  void leaveSubChannel();
  void onGlobalTimeout();
  void onUpdateTeacherWndRect(XVideoWnd* wnd, QPoint pos, QSize size);
  void onCurrentVolume(QVariantList params);
  void onIsCloseRoom(bool isClassOverTime);
  void onCloseLiveRoom();
  void onUpLoadDoat(QVariantList params);

  // The courseware page's page turns and sound requests.
  void onCallbackLastPage(int page);
  void onCallbackNextPage(int page);
  void slotRqRoomPlayEffect(QVariantMap params);
  void slotRqRoomStopEffect(QVariantMap params);
  void slotRqRoomPauseEffect(QVariantMap params);
  void slotRqRoomResumeEffect(QVariantMap params);
  void slotRqRoomStopAllEffects();
  void slotRqRoomPauseAllEffects();
  void slotRqRoomResumeAllEffects();

 protected:
  // Keeps the machine and its screen awake; the status report to the service and the debug overlay.
  virtual void keepAwake();
  void sendStatusReport();

 public:
  QLabel* debugOverlay() const { return m_debugOverlay; }
  int tickCount() const { return m_tickCount; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  // The RTC facade the window drives (the process's one).
  virtual XMeidaFactory* media() const;
  // Every action the teacher's commands take on the page, the tiles, the video player, the service or
  // the window itself passes here, named with the values it carries; run does it (none: nothing to run).
  virtual void act(const QString& call, const QVariantList& args, const std::function<void()>& run);

 private:
  void startTrackingLogger();
  void bindDevices();
  void registerFrameObservers();
  void closeDevices();
  void handleHttpResult(int id, int ret, const QString& value);
  bool staleNotice(int timestamp) const;
  void handleStreamMessage(quint64 sender, const QString& text);
  void routeStreamMessage(int messageType, const QString& data, const QString& inner);
  void sendMessageAck();
  void pullRoomImage();
  void scheduleAttendRetry();

  xAgoraRoomClass ui;
  int m_dataStreamId = 0;
  XVideoWndMgr* m_videoWndMgr = nullptr;
  LumH5Widget* m_h5Widget = nullptr;
  bool m_isPageTurn = false;
  QLabel* m_debugOverlay = nullptr;
  QTimer* m_globalTimer = nullptr;
  // The ticks of the global timer so far: the first tick is 1, so no job falls due on it.
  int m_tickCount = 0;
  int m_reportPeriod = 10;
  CpuUsageCounter m_cpuCounter;
  std::unique_ptr<CAgoraSpeakerDevices> m_speaker;
  std::unique_ptr<CAgoraMicDevices> m_mic;
  std::unique_ptr<CAgoraCameraDevices> m_camera;
  XConnectmicLoading* m_connectToast = nullptr;
  QPointer<XMessageBox> m_loginBox;
  platform::TitledWindowServer* m_titleServer = nullptr;
  bool m_initSucceedSent = false;
  bool m_closed = false;
  int lastMsgId = 0;
  int gapStartMsgId = 0;
  int lostMsgCount = 0;
  // The ids routed while the sequence jumps ahead of lastMsgId; the restore that sets lastMsgId ends that.
  QSet<int> jumpRoutedIds;
  ClassroomPage* m_page = nullptr;
  QPointer<QWidget> m_webVideoPlayer;

  // Title and bottom bars.
  xstudentTitleWidget* m_titleWidget = nullptr;
  XBottomWidget* m_bottomWidget = nullptr;
  QMediaPlayer* m_beanSoundPlayer = nullptr;

  // --- Room notices and reward animations (xdtclassroom_notices.cpp).
 public:
  void playMoreBeanGif(int count);
  void playAllBeanGif();
  XMessageBox* loginBox() const;
  XMessageBox* shelterBox() const;
  XToastLoading* loadingToast() const { return m_loadingToast; }
  XPicAnimWidget* loadingAnimation() const { return m_loadingAnim; }
  xSequenceFrame* beanAnimation() const;

 public slots:
  void playOneBeanGif();
  void unInitBeanGif();
  // The recovery overlay the network watch raises and takes down (virtual, so a test window records them).
  virtual void startRecoverLoading();
  virtual void stopRecoverLoading();

 private:
  // Replaces the running reward animation with frames of prefix over the page.
  void startBeanGif(const QString& prefix, int frames, QSize size, int loops);
  void playBeanSound(const QString& file);
  QRect pageScreenRect() const;
  // Shows the reward animation again after the window comes back from the task bar.
  void restoreBeanGif();

  QPointer<XMessageBox> m_shelterBox;
  XPicAnimWidget* m_loadingAnim = nullptr;
  XToastLoading* m_loadingToast = nullptr;
  QPointer<xSequenceFrame> m_beanGif;
  // --- Room screen: the seats, the stage, the teacher's tile and the help pop-up (xdtclassroom_room.cpp).
 public:
  // The six seat points of the last seat layout, in screen coordinates.
  QVector<QPoint> seatPoints() const { return m_seatPoints; }
  QList<XStudentVideoBG*> seatBackgrounds() const { return m_seatBackgrounds; }
  XClassHelpWidget* classHelpWidget() const;

 public slots:
  void movieEndSlot(bool bOpenDoor);
  void onClassHelp(int x, int y);
  void onReload();
  void onShowInterActWnd(QString strData);
  void onStartPen(QString color, int px);
  void onRecoverPageTurn();
  void onSendCloseVideo();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void layoutSeats();
  // The courseware page: the widget in the page container's layout; null before it is made.
  QWidget* coursewarePage() const;
  // Takes the seat rectangles (screen coordinates) and backgrounds of the bottom bar.
  void takeSeats(const QList<QRect>& seatRects, const QList<XStudentVideoBG*>& backgrounds);

  QVector<QPoint> m_seatPoints;
  QList<XStudentVideoBG*> m_seatBackgrounds;
  // A window of its own, so the window deletes it.
  QPointer<XClassHelpWidget> m_classHelp;

  // --- Room slots: the courseware video player (xdtclassroom_videoplayer.cpp) and the barrage settings
  // (xdtclassroom_room.cpp).
 public:
  // The open courseware video player, or none.
  XWebVideoPlayer* videoPlayer() const;

 public slots:
  void showVideoPlayerWnd(QString url, bool bFromTeacherTicked);
  void showVideoPlayerWnd(QString url);
  void onWebVideoClose();
  void onBarrageSetting();

 private:
  // Over the courseware page, below the title strip.
  void placeVideoPlayer();
  // Shows the player again after the window comes back from the task bar.
  void restoreVideoPlayer();
  void raiseTeacherTile();
};
