#pragma once

#include "barragequeue.h"
#include "classroompage.h"
#include "pagecallgate.h"
#include "volumewatch.h"

#include <QElapsedTimer>
#include <QFrame>
#include <QList>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

class FrontEndActionLog;
class lumwebengine;
class xHandWritingHandler;

// The courseware page of the classroom window: the lesson's interactive web page in its page host, and
// at the same time the page's bridge object. The page's script object reaches the public slots below by
// name (and nothing else: no inherited slot, no signal); the senders drive the page with named events.
// Besides the page it keeps the little lesson state the page and the window exchange, and writes the
// page's own action log.
class LumH5Widget : public QFrame, public ClassroomPage {
  Q_OBJECT

 public:
  // resourcePath: the folder from which the courseware rules serve files; pageUrl: the courseware page.
  LumH5Widget(const QString& resourcePath, const QString& pageUrl, const QSize& size, QWidget* parent = nullptr);
  ~LumH5Widget() override;

  // The address the page loads: a local folder opens its "index.html", a local file its file address,
  // anything else is taken as written.
  static QUrl pageAddress(const QString& page);

  int getCurPage() const override { return m_curPage; }
  void showToast(const QString& text);

  // Senders the window and its dispatcher call; each does nothing without the page host.
  void sendH5NextPage(int page) override;
  void sendH5PrevPage(int page) override;
  void sendCommand(const QString& json) override;
  void SendTeachingCommand(int cmdType, const QString& color, int size) override;
  void sendNecessarySettings();
  void SetIsfirst(bool isFirst) override;
  void SetTimeState(int timeState);
  void sendPetState();
  void openInteractiveQuestion(const QString& data) override;
  void addStudentBean(quint64 uid, int beanNum) override;
  void playEffectFinish(int soundId);
  void addBarrageMessage(const QString& text) override;
  void sendStudentState() override;
  void sendNativeSynchMessage(const QString& data) override;

  lumwebengine* pageHost() const { return m_pCefWidget; }
  MicrophoneVolumeWatch& volumeWatch() { return m_volumeWatch; }
  QTimer* barrageTimer() const { return m_barrage.timer(); }

 signals:
  void H5TotalPage(int curPage);
  void H5NextPage(int curPage);
  void H5PrevPage(int curPage);
  void LoadFinish();
  void AnimationEnd(bool isEnd);
  void AnimationStart(bool isStart);
  void sendTextEditData(QString data);
  void sendPaintMessage(QString data);
  void jsCommand(QVariantMap params);
  void loginDialog();
  void sigRqRoomPlayEffect(QVariantMap params);
  void sigRqRoomStopEffect(QVariantMap params);
  void sigRqRoomPauseEffect(QVariantMap params);
  void sigRqRoomResumeEffect(QVariantMap params);
  void sigRqRoomStopAllEffects();
  void sigRqRoomPauseAllEffects();
  void sigRqRoomResumeAllEffects();
  void onCanRedoChanged(bool bCanRedo);
  void onCanUndoChanged(bool bCanUndo);
  void sendLaserMessage(QString data);

 public slots:
  // The page's calls. Every slot of this class is one; add none that the page must not reach.
  void onMicrophoneVolume(int volume);
  void onJsTotalPageRQ(QVariantMap map);
  void onH5GotoPageRQ(QVariantMap map);
  void OnH5NextPageRQ(QVariantMap map);
  void OnH5PrevPageRQ(QVariantMap map);
  void onAnimationEnd(QVariantMap map);
  void onAnimationStart(QVariantMap map);
  void onJsCommand(QVariantMap map);
  void onTeachingData(QVariantMap map);
  void onSaveHandWriting(QVariantMap map);
  void onGetHandWriting(QVariantMap map);
  void onClearHandWriting(QVariantMap map);
  void onInitQuestionPage(QVariantMap map);
  void nlog(QVariantMap map);
  void onPauseAudioAndVideo();
  void pullImage() override;
  void onBeanAnimation(QVariantMap map);
  void onSynchMessage(QVariantMap map);
  void rqRoomPlayEffect(QVariantMap map);
  void rqRoomStopEffect(QVariantMap map);
  void rqRoomPauseEffect(QVariantMap map);
  void rqRoomResumeEffect(QVariantMap map);
  void rqRoomStopAllEffects();
  void rqRoomPauseAllEffects();
  void rqRoomResumeAllEffects();
  void onRecordStart(QVariantMap map);
  void onRecordStop();
  void onRQRecordBarrage(QVariantMap map);
  void onRQBarrageState(QVariantMap map) override;
  void onJsLumAsrResult(QVariantList list);
  void onBarrageSendMessage();
  void onRecordResult(QVariantList list);
  void loadExamData(int examId);
  void jsSynchMessage(QString data) override;
  void onSetStagePos(QVariantMap map);
  void onStageOff(QVariantMap map);
  void onAudioMuted(QVariantMap map);
  void onLoadFinish(QVariantMap map);
  void rqLoginDialog();
  void onHideTeacherWnd(QVariantMap map);
  void jsStageOffSuccess(const QVariantList& args);
  void onDlgShowError(int errorCode, const QString& errorMsg, const QString& failedUrl);
  void rqFEWriteLog(QVariantMap map);
  void common(QVariantMap map);
  void webCallNative(QVariantMap map);
  void onRenderHandWriting(QString data);
  void setVolumeWatchState(QVariantMap map);

 private:
  void createWeb();
  void sendPageEvent(const QString& name, const QVariantMap& data);
  void sendNativeCall(const QString& handler, const QString& data);
  void showMicrophoneToast();
  bool currentUserOnStage() const;

  std::unique_ptr<FrontEndActionLog> m_feLog;
  lumwebengine* m_pCefWidget = nullptr;
  QString m_resourcePath;
  QString m_pageUrl;
  QSize m_pageSize;
  int m_isFirst = -1;
  int m_curPage = 1;
  int m_timeState = -1;
  int m_isShowTime = 0;
  QList<qint64> m_stageList;
  xHandWritingHandler* m_handWriting = nullptr;
  QElapsedTimer m_recordStop;
  MicrophoneVolumeWatch m_volumeWatch;
  BarrageQueue m_barrage;
  PageCallGate m_callGate{"webCallNative"};
};
