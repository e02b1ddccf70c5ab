// The other process of the window-by-title tests.
//   receive <title> <answer> [minimized]: a window that listens under title, prints "listening" (or
//     "refused" and exits 3), then one line per message: "copydata <dwData> <cbData> <md5 of the bytes in hex>", and
//     "state normal" when it leaves the minimised state; it answers every message with answer.
//   send <title> <dwData> <text> [timeoutMs]: finds the window, prints "found <handle>" or "not found",
//     sends the text and prints "answer <n>" or "no answer".
//   restore <title>: finds the window and restores it; prints "restored" or "not restored".
#include "platform/nativemessage.h"
#include "platform/titledwindow.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QEvent>
#include <QWidget>

#include <cstdio>

namespace {

class Receiver : public QWidget {
 public:
  explicit Receiver(long answer) : answer_(answer) {}

 protected:
  bool nativeEvent(const QByteArray& eventType, void* message, long* result) override {
    if (eventType != platform::nativeMessageEventType()) return false;
    const auto* msg = static_cast<platform::NativeMessage*>(message);
    if (msg->message != platform::WM_COPYDATA) return false;
    const auto* data = reinterpret_cast<const platform::COPYDATASTRUCT*>(msg->lParam);
    const QByteArray bytes(static_cast<const char*>(data->lpData), static_cast<int>(data->cbData));
    std::printf("copydata %llu %u %s\n", static_cast<unsigned long long>(data->dwData), data->cbData,
                QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().constData());
    std::fflush(stdout);
    *result = answer_;
    return true;
  }
  void changeEvent(QEvent* event) override {
    if (event->type() == QEvent::WindowStateChange && !(windowState() & Qt::WindowMinimized) && isVisible()) {
      std::printf("state normal\n");
      std::fflush(stdout);
    }
    QWidget::changeEvent(event);
  }

 private:
  long answer_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() >= 4 && args[1] == "receive") {
    Receiver window(args[3].toLong());
    window.setWindowTitle(args[2]);
    if (args.size() >= 5 && args[4] == "minimized")
      window.showMinimized();
    else
      window.show();
    platform::TitledWindowServer server(&window, args[2]);
    if (!server.listen()) {
      std::printf("refused\n");
      return 3;
    }
    std::printf("listening\n");
    std::fflush(stdout);
    return app.exec();
  }
  if (args.size() >= 5 && args[1] == "send") {
    const int timeoutMs = args.size() >= 6 ? args[5].toInt() : 5000;
    platform::TitledWindow window = platform::TitledWindow::find(args[2], timeoutMs);
    if (!window.isWindow()) {
      std::printf("not found\n");
      return 0;
    }
    std::printf("found %lld\n", static_cast<long long>(window.handle()));
    const auto answer = window.sendCopyData(args[3].toULongLong(), args[4].toUtf8(), timeoutMs);
    if (answer)
      std::printf("answer %lld\n", static_cast<long long>(*answer));
    else
      std::printf("no answer\n");
    return 0;
  }
  if (args.size() >= 3 && args[1] == "restore") {
    platform::TitledWindow window = platform::TitledWindow::find(args[2]);
    std::printf(window.restoreAndRaise() ? "restored\n" : "not restored\n");
    return 0;
  }
  return 2;
}
