#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include "dtshellclasslistdlg.h"
class QTimer;

// The launcher's application object: owns the lesson-list window, starts the classroom when the window
// has the lesson's courseware ready, looks every 5000 ms whether the classroom still runs, and follows
// the classroom's reports. GUI thread only.
class CLessonLobby : public QObject {
  Q_OBJECT

 public:
  explicit CLessonLobby(QObject* parent = nullptr);
  ~CLessonLobby() override;

  void showClassList();
  void stopPingTimer();

  DTShellClassListDlg* dialog() const { return m_dialog; }
  QTimer* pingTimer() const { return m_pingTimer; }

  static constexpr int kPingIntervalMs = 5000;

 public slots:
  void onIpcMessage(QString message);
  void onPingLiveRoom();
  void onUnInitClassListProcess();
  void onOpenClassRoomSignal();

 private:
  QPointer<DTShellClassListDlg> m_dialog;
  QTimer* m_pingTimer = nullptr;
};
