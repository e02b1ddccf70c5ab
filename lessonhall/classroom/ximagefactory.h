#pragma once

#include <QObject>
#include <QString>

class QTimer;
class xImageGenerator;
class xImageInfo;
class xImageInterface;

// The lesson's saved classroom state for this student: pulls the snapshot from the service and hands it
// to the window, keeps the merged current state, and watches the long connection: when it drops the
// window is told the network is down, two failed network checks 2000 ms apart make it weak and, 10000 ms
// later, down again; a reconnect after that pulls the snapshot anew. Process-wide, GUI thread only.
class xImageFactory : public QObject {
  Q_OBJECT

 public:
  static constexpr int kNetCheckMs = 2000;
  static constexpr int kNetDownAfterWeakMs = 10000;

  static xImageFactory* instance();

  void Init(xImageInterface* imageObject);
  // The receiver is going away: no snapshot reaches it any more.
  void forget(xImageInterface* imageObject);
  void pullImage();
  void applySnapshot(const QJsonObject& snapshot);

  Q_INVOKABLE void notified(int notificationId, int ret, QString value);

  xImageInfo* currentRecord() const { return m_pImageInfo; }
  xImageGenerator* generator() const { return m_pGenerator; }
  QTimer* netTimer() const { return m_pNetTimer; }
  QTimer* checkTimer() const { return m_pCheckTimer; }
  bool isNetDown() const { return m_bNetDown; }
  int badCount() const { return m_iNetBadCnt; }

 signals:
  void sigNetWeak();
  void sigNetDown();
  void sigNetRecover();
  // Every reconnect, whether or not the state is pulled again.
  void sigNetReconnected();

 public slots:
  void OnRecover();
  void OnCheckTimer();
  void OnNetBadTimer();

 private:
  explicit xImageFactory(QObject* parent = nullptr);

  xImageInfo* m_pImageInfo = nullptr;
  xImageInterface* m_pImageObject = nullptr;
  int m_iNetBadCnt = 0;
  xImageGenerator* m_pGenerator = nullptr;
  QTimer* m_pNetTimer = nullptr;
  QTimer* m_pCheckTimer = nullptr;
  bool m_bNetDown = false;
};
