#pragma once

#include "classroompage.h"

#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <QWidget>

class lumwebengine;

// The courseware video player: a frameless window showing the service's player page for one video in
// its own page host. The window relays the teacher's video commands to the page; the page calls the
// player's slots to maximise or close it.
class XWebVideoPlayer : public QWidget, public ClassroomVideoPlayer {
  Q_OBJECT

 public:
  explicit XWebVideoPlayer(const QString& videoUrl, QWidget* parent = nullptr);
  ~XWebVideoPlayer() override;

  // The page event jsVideoControl with the command text as the window received it.
  void sendVideoControl(const QString& data) override;
  QString videoUrl() const { return m_videoUrl; }
  QUrl pageUrl() const { return m_pageUrl; }
  bool isLoaded() const { return m_loaded; }
  lumwebengine* pageHost() const { return m_pCefWidget; }

 signals:
  void sigLoadError(int errCode, QString errorMsg, QString failedUrl);
  void sigLoadFinish();
  void sigClose();

 public slots:
  // The player page's calls. Every slot of this class is one.
  void onVideoControl(QVariantMap map);
  void onShowMax();
  void onClose();
  void onDlgLoadFinish();
  void onDlgShowError(int errCode, QString errorMsg, QString failedUrl);

 private:
  void createWeb();

  lumwebengine* m_pCefWidget = nullptr;
  QUrl m_pageUrl;
  QUrl m_secondUrl;
  bool m_loaded = false;
  QString m_videoUrl;
};
