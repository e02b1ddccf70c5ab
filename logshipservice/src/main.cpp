#include "clogshipservice.h"
#include "uploadlog.h"

#include "platform/secretmask.h"

#include <QApplication>
#include <QByteArray>
#include <QRect>

namespace {

// The classroom passes the session cookie here, not on the command line, where other users could read it.
const char kCookieVariable[] = "LOGSHIP_LUMUSS";
// Milliseconds a request may move no byte before it is given up.
const char kIdleTimeoutVariable[] = "LOGSHIP_IDLE_TIMEOUT_MS";
constexpr int kDefaultIdleTimeoutMs = 60000;
// Milliseconds a request may take in all, however slowly it keeps moving.
const char kTotalTimeoutVariable[] = "LOGSHIP_TOTAL_TIMEOUT_MS";
constexpr int kDefaultTotalTimeoutMs = 15 * 60000;

int timeoutMs(const char* variable, int fallback) {
  bool ok = false;
  const int value = qEnvironmentVariableIntValue(variable, &ok);
  return ok && value > 0 ? value : fallback;
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  if (argc != 6) return -1;

  CLogShipService window;
  window.setWindowFlags(Qt::FramelessWindowHint | Qt::Dialog);
  window.setAttribute(Qt::WA_TranslucentBackground);
  window.setGeometry(QRect(-1, -1, 0, 0));
  auto* uploader = new UploadLog(&window);
  uploader->setIdleTimeout(timeoutMs(kIdleTimeoutVariable, kDefaultIdleTimeoutMs));
  uploader->setTotalTimeout(timeoutMs(kTotalTimeoutVariable, kDefaultTotalTimeoutMs));
  QObject::connect(uploader, &UploadLog::UploadSuccesSignal, &window, &CLogShipService::UploadSuccesSlot);
  QObject::connect(uploader, &UploadLog::printLog, &window, &CLogShipService::printLog);
  window.show();
  window.move(-10, -10);

  QByteArray cookie(argv[1]);
  if (cookie.isEmpty()) cookie = qgetenv(kCookieVariable);
  const QString uid = QString::fromLatin1(argv[2]);
  const QString host = QString::fromLatin1(argv[3]);
  const QString lessonId = QString::fromLatin1(argv[4]);
  const QString dataFolder = QString::fromLocal8Bit(argv[5]);
  window.printLog(QString("%1 %2 %3 %4 %5")
                      .arg(QString::fromStdString(platform::maskSecret(cookie.toStdString())), uid, host, lessonId,
                           dataFolder));
  uploader->startUpload(cookie, uid, host, lessonId, dataFolder);
  return app.exec();
}
