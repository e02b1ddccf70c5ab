/*
 * Turns camera frames into pictures the page can show and controls which camera supplies them.
 * XCamera lists the cameras found at construction, makes a QCamera for the selected index and
 * attaches its MyVideoSurface when the preview starts. The surface keeps only the latest frame it
 * was given. Between start() and stop() its timer converts that frame with pictureOf and publishes
 * it every 100 ms. Frames that arrive between ticks are dropped, and the same frame is published
 * again when no new one comes.
 */
#include "xcamera.h"

#include "geosobserverscheduler.h"

#include <QBuffer>
#include <QCamera>
#include <QJsonObject>
#include <QTimer>
#include <QVideoSurfaceFormat>

namespace {

constexpr int kFrameIntervalMs = 100;

}  // namespace

MyVideoSurface::MyVideoSurface(QObject* parent) : QAbstractVideoSurface(parent), m_timer(new QTimer(this)) {
  m_timer->setObjectName("frameTimer");
  connect(m_timer, &QTimer::timeout, this, &MyVideoSurface::updateFrame);
}

QList<QVideoFrame::PixelFormat> MyVideoSurface::supportedPixelFormats(QAbstractVideoBuffer::HandleType handleType) const {
  // Only frames held in memory are offered, because pictureOf maps the frame and reads its bytes
  // directly.
  if (handleType != QAbstractVideoBuffer::NoHandle) return {};
  return {QVideoFrame::Format_RGB32, QVideoFrame::Format_ARGB32, QVideoFrame::Format_ARGB32_Premultiplied,
          QVideoFrame::Format_RGB565, QVideoFrame::Format_RGB555};
}

bool MyVideoSurface::isFormatSupported(const QVideoSurfaceFormat& format) const {
  return QVideoFrame::imageFormatFromPixelFormat(format.pixelFormat()) != QImage::Format_Invalid &&
         !format.frameSize().isEmpty() && format.handleType() == QAbstractVideoBuffer::NoHandle;
}

bool MyVideoSurface::start(const QVideoSurfaceFormat& format) {
  const QImage::Format imageFormat = QVideoFrame::imageFormatFromPixelFormat(format.pixelFormat());
  // The image format is kept for pictureOf to wrap the mapped bytes; the timer starts only once
  // the format has been accepted.
  if (imageFormat == QImage::Format_Invalid || format.frameSize().isEmpty()) return false;
  m_imageFormat = imageFormat;
  QAbstractVideoSurface::start(format);
  m_timer->start(kFrameIntervalMs);
  return true;
}

void MyVideoSurface::stop() {
  // With the last frame cleared, updateFrame publishes nothing until a new frame is presented.
  m_lastFrame = QVideoFrame();
  QAbstractVideoSurface::stop();
  m_timer->stop();
}

bool MyVideoSurface::present(const QVideoFrame& frame) {
  // A frame whose pixel format or size differs from the agreed one ends the surface with
  // IncorrectFormatError instead of being read with the wrong layout.
  if (frame.pixelFormat() != surfaceFormat().pixelFormat() || frame.size() != surfaceFormat().frameSize()) {
    setError(IncorrectFormatError);
    stop();
    return false;
  }
  m_lastFrame = frame;
  return true;
}

QByteArray MyVideoSurface::pictureOf(QVideoFrame frame, QImage::Format imageFormat) {
  if (!frame.map(QAbstractVideoBuffer::ReadOnly)) return QByteArray();
  // 4:3 from the top-left corner.
  int width = frame.width();
  int height = frame.height();
  // Integer arithmetic. For 1280x720, 4*720/3 = 960 ≤ 1280, so the width becomes 960 and the
  // height stays 720. For 480x640, 480 < 853, so the height becomes 3*480/4 = 360. A 640x480 frame
  // is kept whole.
  if (width >= 4 * height / 3) {
    width = 4 * height / 3;
  } else {
    height = 3 * width / 4;
  }
  // The view over the frame's bytes is copied by the mirroring, before the frame is unmapped.
  const QImage view(frame.bits(), width, height, frame.bytesPerLine(), imageFormat);
  const QImage mirrored = view.mirrored(true, true);
  frame.unmap();

  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  mirrored.save(&buffer, "jpg");
  return "data:image/png;base64," + jpeg.toBase64();
}

void MyVideoSurface::updateFrame() {
  if (!m_lastFrame.isValid()) return;
  const QByteArray picture = pictureOf(m_lastFrame, m_imageFormat);
  if (picture.isEmpty()) return;
  eosPublish("LocalVideoFrame", QVariantList{picture});
}

// The camera list is read only here, so selections and ids always refer to the cameras present
// when this object was made.
XCamera::XCamera() : m_surface(new MyVideoSurface(this)), m_cameras(QCameraInfo::availableCameras()) {}

XCamera::~XCamera() {
  if (m_camera) {
    m_camera->stop();
    m_camera->deleteLater();
  }
}

QJsonArray XCamera::cameraList() const {
  QJsonArray list;
  for (const QCameraInfo& camera : m_cameras) {
    list.append(QJsonObject{{"id", camera.deviceName()}, {"name", camera.description()}});
  }
  return list;
}

QString XCamera::cameraId() const {
  // Any index outside the list, including one stored by selectCamera for a camera that does not
  // exist, gives empty strings.
  if (m_index < 0 || m_index >= m_cameras.size()) return QString();
  return m_cameras.at(m_index).deviceName();
}

QString XCamera::cameraName() const {
  if (m_index < 0 || m_index >= m_cameras.size()) return QString();
  return m_cameras.at(m_index).description();
}

void XCamera::selectCamera(int index) {
  m_index = index;
  if (m_camera) {
    m_camera->stop();
    m_surface->stop();
    m_started = false;
    m_camera->stop();
    m_camera->deleteLater();
    m_camera = nullptr;
  }
  // With an invalid index no QCamera is made, so startPreview does nothing until a valid camera is
  // selected.
  if (!m_cameras.isEmpty() && m_index >= 0 && m_index < m_cameras.size()) {
    m_camera = new QCamera(m_cameras.at(m_index), this);
  }
}

void XCamera::startPreview() {
  if (m_cameras.isEmpty() || !m_camera) return;
  m_camera->setViewfinder(m_surface);
  m_camera->start();
  m_started = true;
}

void XCamera::stopPreview() {
  if (m_camera) m_camera->stop();
  m_surface->stop();
  m_started = false;
}
