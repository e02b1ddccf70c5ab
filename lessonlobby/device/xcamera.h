#pragma once

#include <QAbstractVideoSurface>
#include <QCameraInfo>
#include <QImage>
#include <QJsonArray>
#include <QList>
#include <QVideoFrame>
#include <QWidget>

class QCamera;
class QTimer;

// Receives the camera's frames and, ten times a second, publishes the latest one as a JPEG data URL on the
// event bus ("LocalVideoFrame"), cropped to 4:3 and mirrored both ways. GUI thread only.
class MyVideoSurface : public QAbstractVideoSurface {
  Q_OBJECT

 public:
  explicit MyVideoSurface(QObject* parent = nullptr);

  QList<QVideoFrame::PixelFormat> supportedPixelFormats(
      QAbstractVideoBuffer::HandleType handleType = QAbstractVideoBuffer::NoHandle) const override;
  bool isFormatSupported(const QVideoSurfaceFormat& format) const override;
  bool start(const QVideoSurfaceFormat& format) override;
  void stop() override;
  bool present(const QVideoFrame& frame) override;

  // The picture of a frame as the page shows it: "data:image/png;base64," and the JPEG's Base64 text.
  static QByteArray pictureOf(QVideoFrame frame, QImage::Format imageFormat);

 public slots:
  void updateFrame();

 private:
  QImage::Format m_imageFormat = QImage::Format_Invalid;
  QVideoFrame m_lastFrame;
  QTimer* m_timer;  // "frameTimer"
};

// The launcher's camera: the cameras known at start, the selected one, and its preview through
// MyVideoSurface. A widget that is never shown.
class XCamera : public QWidget {
  Q_OBJECT

 public:
  XCamera();
  ~XCamera() override;

  QJsonArray cameraList() const;
  QString cameraId() const;
  QString cameraName() const;
  void selectCamera(int index);
  void startPreview();
  void stopPreview();
  bool isStarted() const { return m_started; }
  MyVideoSurface* surface() const { return m_surface; }

 private:
  MyVideoSurface* m_surface;
  QCamera* m_camera = nullptr;
  bool m_started = false;
  int m_index = 0;
  QList<QCameraInfo> m_cameras;
};
