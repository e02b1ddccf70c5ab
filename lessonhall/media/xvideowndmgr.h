#pragma once

#include "typeuid.h"
#include "xvideoframe.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPoint>
#include <QQueue>
#include <QRect>
#include <QSize>
#include <QString>
#include <QThread>
#include <QVariantList>

struct XUserInfo;
class XAudioFrameObserver;
class XExternalRenderCallback;
class XMeidaFactory;
class XVideoFrameObserver;
class XVideoWnd;
class xImageCollection;

// A tile and its uid, as a rebinding of the tiles would hand them on.
struct XStudentVideoInfo {
  type_uid uid = 0;
  XVideoWnd* videoWnd = nullptr;
};

// Nothing analyses media data yet; the accessor makes the one instance on first use.
class XMediaDataAnalyze : public QObject {
  Q_OBJECT

 public:
  static XMediaDataAnalyze* instance();
};

// Every video tile of the classroom window: the teacher's, one per student of the own group (the own
// tile and a connect-mic peer's among them). It makes the tiles from seat lists and join notices, puts
// them on their seats and on and off the stage, routes each decoded picture to the tile of its uid and
// hands per-user updates (microphone, camera, volume, beans, animations) to the tiles. It also joins the
// RTC channels and runs the student's side of connect-mic (xvideowndmgr_channels.cpp).
//
// The manager owns the frame observers the window registers with the RTC engine and the ZEGO render
// callback; it takes them back from both SDKs before they go. GUI thread only: the pictures of the SDK
// threads wait in the observer and the callback, the newest one per uid, and one queued call per uid
// draws the newest (however far the GUI thread is behind); bus events come through the bus.
class XVideoWndMgr : public QObject {
  Q_OBJECT

 public:
  static constexpr int kSeatCount = 6;
  static constexpr int kNormalVideoProfile = 10;
  static constexpr int kConnectMicVideoProfile = 36;
  static constexpr int kStudentRole = 2;

  explicit XVideoWndMgr(QWidget* parent);
  ~XVideoWndMgr() override;

  // The RTC calls of the manager and its tiles go to this facade (tests); null: the program's.
  void setMediaFacade(XMeidaFactory* facade);

  bool isWndHidden() const { return m_bHidden; }
  void setWndHidden(bool hidden) { m_bHidden = hidden; }
  type_uid ownUid() const { return m_uid; }
  XVideoFrameObserver* videoFrameObserver() const { return m_pVideoFrameObserver; }
  XAudioFrameObserver* audioFrameObserver() const { return m_pAudioFrameObserver; }
  XExternalRenderCallback* externalRenderCallback() const { return m_pExternalRender; }
  xImageCollection* imageCollection() const { return m_pImageCollection; }
  XVideoWnd* teacherWnd() const { return m_pTeacherWnd; }
  XVideoWnd* ownWnd() const { return m_pOwnWnd; }
  type_uid teacherUid() const { return m_teacherUid; }
  XVideoWnd* getCurVideoWnd(type_uid uid) const { return m_students.value(uid, nullptr); }
  QList<type_uid> studentUids() const { return m_students.keys(); }
  QList<type_uid> stageUids() const { return m_stageUids; }
  QList<QRect> seatRects() const { return m_seatRects; }
  int badNetworkCount() const { return m_badNetworkCount; }
  bool isFirstJoin() const { return m_bFirstJoin; }
  bool isConnectMicPending() const { return m_bConnectMicPending; }
  bool isTeacherAtDefaultPlace() const { return m_bTeacherDefaultPos; }
  void setTeacherMoveArea(const QRect& area);
  void raiseTeacherWnd();

  // Hands the ZEGO SDK the render callback; the window calls it once, whatever the SDK.
  void enableZegoExternalRender();

  // --- Tiles.
  void createTeacherWnd();
  void setSeatRects(const QList<QRect>& rects);
  void setPosition(const QJsonArray& groups);
  void userJoin(const QString& json);
  void userJoin(type_uid uid);
  void onUserOffline(type_uid uid);
  void recWndPosMsg(const QString& msg);
  // A teacher's tile move {"uid","x","y","width","height"}; the window does the geometry.
  void UPDATEPOS(const QJsonObject& rect);
  void setTeacherAudioMuted(bool bMuted);
  void setTeacherVideoMuted(bool bMuted);
  void setUserVideoMuted(type_uid uid, bool bMuted);
  void muteAudio(type_uid uid, bool bMuted);
  void muteAudioAndSync(type_uid uid, bool bMuted);
  void muteAllAudio(bool bMuted);
  void refreshShelter(type_uid uid);
  // The tile of a student (made or found), or null when there is to be none.
  XVideoWnd* initVideoWnd(const XUserInfo& info);

  // --- Channels and connect-mic.
  void initJoinLive();
  void openConnectMic();
  void closeConnectMic();
  void createConnectMinWnd(const XUserInfo& peer, int groupId, const QJsonObject& rect);
  void clearStuVideos(type_uid uid, int groupId);

 signals:
  void sigRebindWnd(QQueue<XStudentVideoInfo>& infos);
  void sigUpdateTeacherWndPos(XVideoWnd* wnd, QPoint pos, QSize size);
  void sigStagePos(XVideoWnd* wnd, float posx, float posy, float sizex, float sizey);
  void sigOpenPen(bool open);
  void sigTeacherJoinSub();
  void joinSuccessSingle();
  void sigDownStage(XVideoWnd* wnd);
  void userJoinChannel();
  void reloadClassroom();
  void hideConnectToast(bool show);

 public slots:
  void onCaptureVideoFrame(XVideoFrame& frame);
  void onRenderVideoFrame(uint uid, XVideoFrame& frame);
  void onCaptureVideoFrameZ(qlonglong uid, const QImage& image);
  void onRenderVideoFrameZ(qlonglong uid, const QImage& image);
  void movieEndSlot(bool bOpenDoor);
  void onAudioVolumeLevel(const QVariantList& params);
  void setUserVolume(type_uid uid, int nVolume);
  void onUserMuteAudio(const QVariantList& params);
  void onActiveWnd(const QVariantList& params);
  void onRtcStats(const QVariantList& params);
  void onRemoteVideoStats(const QVariantList& params);
  void onNetworkQuality(const QVariantList& params);
  void onLeaveSubChannel(const QVariantList& params);
  void onLeaveChannel(const QVariantList& params);
  void onSetStagePos(const QVariantList& params);
  void onDownStagePos(const QVariantList& params);
  void onSetSsound(const QVariantList& params);
  void onRecordBarrage(const QVariantList& params);
  void onHideTeacher(const QVariantList& params);
  void stopAllStream(bool isMute);
  void stopAllStream();
  void onMoveIsInSeat(const QVariantList& params);
  void onJoinChannelSuccess(const QVariantList& params);
  void onConnectionStateChanged(const QVariantList& params);
  void thumBupPlayer(type_uid fromUid, type_uid thumUid, int index);
  void playBarrageGif(type_uid uid, int answerType, int add);
  void addOneBeanCount(type_uid uid, int count, int total = -1);
  void addBeanByAllWnds(int addCount);
  void addAllBeanCount(type_uid uid, int addCount, int total);
  void updateBeanCount(type_uid uid, int beanCount);
  void setBeanCount(type_uid uid, int count);
  void onVideoStopped();

 private slots:
  // A picture waits in the observer or the render callback: draw the newest one there, if any is left.
  void drawWaitingCapture();
  void drawWaitingRender(uint uid);
  void drawWaitingCaptureZ();
  void drawWaitingRenderZ(qlonglong uid);

 private:
  XMeidaFactory* media() const;
  XVideoWnd* makeTile(bool teacher);
  // Top-left of the seat, (0, 0) for a seat without a rectangle.
  QPoint seatPoint(int pos) const;
  void placeOnSeat(XVideoWnd* tile, int pos);
  void releaseFromSdks();
  // Drops the pictures waiting for uid's tile (for the own uid, the camera's too).
  void forgetWaitingPictures(type_uid uid);
  void openConnectMicSuccess();
  void closeConnectMicSuccess();

  QMap<type_uid, XVideoWnd*> m_students;
  QWidget* m_pTileArea = nullptr;
  type_uid m_teacherUid = 0;
  bool m_bTeacherDefaultPos = true;
  XVideoWnd* m_pTeacherWnd = nullptr;
  XVideoWnd* m_pOwnWnd = nullptr;
  type_uid m_uid = 0;
  QList<type_uid> m_stageUids;
  int m_badNetworkCount = 0;
  XExternalRenderCallback* m_pExternalRender = nullptr;
  XVideoFrameObserver* m_pVideoFrameObserver = nullptr;
  XAudioFrameObserver* m_pAudioFrameObserver = nullptr;
  QThread m_workerThread;
  bool m_bHidden = false;
  QList<QRect> m_seatRects;
  xImageCollection* m_pImageCollection = nullptr;
  QRect m_teacherMoveArea;
  bool m_bFirstJoin = true;
  bool m_bConnectMicPending = false;

  XMeidaFactory* m_pMedia = nullptr;
  bool m_bRenderCallbackSet = false;
};

Q_DECLARE_METATYPE(XStudentVideoInfo)
