#pragma once

#include <QMediaPlayer>
#include <QString>
#include <QWidget>

// Plays one sound file a number of times back to back and reports the end once.
class XMediaPlayer : public QWidget {
  Q_OBJECT

 public:
  XMediaPlayer(const QString& filePath, QWidget* parent = nullptr);
  ~XMediaPlayer() override;

  void setPlayCount(int n) { m_playsLeft = n; }
  void play();

  int playsLeft() const { return m_playsLeft; }
  QString filePath() const { return m_filePath; }
  QMediaPlayer* player() const { return m_player; }

 signals:
  void playFinish();

 public slots:
  void onStatusChange(QMediaPlayer::State state);

 private:
  void onError();

  QString m_filePath;
  QMediaPlayer* m_player = nullptr;
  int m_playsLeft = 0;
  // A play counts once: by the stop that ends it, or by an error that leaves the player stopped.
  bool m_playing = false;
  unsigned m_playSerial = 0;
};
