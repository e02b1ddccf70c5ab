#include "xmediaplayer.h"

#include <QMediaContent>
#include <QTimer>
#include <QUrl>

XMediaPlayer::XMediaPlayer(const QString& filePath, QWidget* parent)
    : QWidget(parent), m_filePath(filePath), m_player(new QMediaPlayer()) {
  connect(m_player, &QMediaPlayer::stateChanged, this, &XMediaPlayer::onStatusChange);
  connect(m_player, QOverload<QMediaPlayer::Error>::of(&QMediaPlayer::error), this, &XMediaPlayer::onError);
}

XMediaPlayer::~XMediaPlayer() { delete m_player; }

void XMediaPlayer::play() {
  m_playing = true;
  ++m_playSerial;
  QUrl url(m_filePath, QUrl::TolerantMode);
  // A plain path has no scheme here (no drive letter passes for one), and the media back end needs one.
  if (url.scheme().isEmpty()) url = QUrl::fromLocalFile(m_filePath);
  m_player->setMedia(QMediaContent(url));
  m_player->play();
}

void XMediaPlayer::onStatusChange(QMediaPlayer::State state) {
  if (state != QMediaPlayer::StoppedState || !m_playing) return;
  m_playing = false;
  --m_playsLeft;
  if (m_playsLeft > 0) {
    // Not from inside the player's own signal: the media back end reports a file it cannot play as stopped
    // before it stops that pipeline for good, which would take the next play along with it.
    const unsigned serial = m_playSerial;
    QTimer::singleShot(0, this, [this, serial] {
      if (serial == m_playSerial && !m_playing) play();
    });
    return;
  }
  m_playsLeft = 0;
  m_player->stop();
  emit playFinish();
}

void XMediaPlayer::onError() {
  // A file that cannot be played (or no media service at all) may fail without any change of state;
  // it still counts as one play. Looked at from the event loop, so a stop that does come is seen first.
  const unsigned serial = m_playSerial;
  QTimer::singleShot(0, this, [this, serial] {
    if (serial == m_playSerial && m_playing && m_player->state() == QMediaPlayer::StoppedState)
      onStatusChange(QMediaPlayer::StoppedState);
  });
}
