#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <string>

class QTimer;

// One websocket evaluation: opens the connection, lets audio through from 500 ms after the service has
// taken the login, and publishes every answer as "lumEvaluationResult". Made and destroyed on the GUI
// thread; sendAudio comes from the audio thread.
class LUMSpeechImp : public QObject {
  Q_OBJECT

 public:
  LUMSpeechImp(const std::string& url, int speechType, const std::string& refText, QObject* parent = nullptr);
  // Stops the connection (and waits for its thread); the ready timer dies with the object.
  ~LUMSpeechImp() override;

  bool connectService();
  // Only while ready: the bytes go out as one binary frame.
  void sendAudio(const unsigned char* data, int length);
  bool isReady() const { return ready; }
  void setReady(bool value) { ready = value; }

 public slots:
  void onConnected();
  void onDisconnected();
  void onLog(QString text);
  void onEvaluationResult(QString text);

 private:
  std::string url;
  int speechType;
  std::string refText;
  std::atomic<bool> ready{false};
  QTimer* m_pReadyTimer;
};
