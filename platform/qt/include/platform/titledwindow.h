#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include "platform/titledwindowframe.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;
class QWidget;

// Top-level windows that other programs of the same user find by their title and send `WM_COPYDATA` to,
// or bring to the front. Each such window listens on a local socket named after its title in the per-user
// runtime folder (mode 0600); a sender connects, writes the message and waits for the answer that the
// window's `nativeEvent` gave, as `SendMessageW` waits for the window procedure.
namespace platform {

constexpr std::uint32_t WM_COPYDATA = 0x004A;

// What lParam of a WM_COPYDATA message points to while the receiver handles it. lpData is valid only
// during that call.
struct COPYDATASTRUCT {
  std::uintptr_t dwData = 0;
  std::uint32_t cbData = 0;
  const void* lpData = nullptr;
};

// The socket file of the window with that title; empty without a runtime folder.
QString titledWindowSocketPath(const QString& title);

// The receiving end, owned by (or beside) the window. Messages are handled on the thread of this object,
// which must be the window's (GUI) thread.
class TitledWindowServer : public QObject {
 public:
  TitledWindowServer(QWidget* window, QString title, QObject* parent = nullptr);
  ~TitledWindowServer() override;

  // Starts listening. False when another live window of this user holds the title or the socket
  // cannot be made; a socket file left by a holder that is gone is removed first.
  bool listen();
  bool isListening() const;
  QString title() const { return title_; }

 private:
  void onNewConnection();
  void onReadyRead(QLocalSocket* socket);
  std::int64_t handle(const TitledWindowRequest& request);

  QPointer<QWidget> window_;
  QString title_;
  QLocalServer* server_ = nullptr;
  struct Holder;
  std::unique_ptr<Holder> holder_;
};

// The sending end: a window found by title (`FindWindowW`), valid while the connection to it stands
// (`IsWindow`). Blocking; meant for the GUI thread, as `SendMessageW` is.
class TitledWindow {
 public:
  // Looks the window up afresh; an invalid object when no window of this user has that title.
  static TitledWindow find(const QString& title, int timeoutMs = 5000);

  TitledWindow();
  TitledWindow(TitledWindow&&) noexcept;
  TitledWindow& operator=(TitledWindow&&) noexcept;
  ~TitledWindow();

  bool isWindow() const;
  // A number that names the window in log lines: the receiving process's id; 0 when not found.
  qint64 handle() const { return handle_; }

  // Sends WM_COPYDATA and waits at most timeoutMs for the window's answer; none when the window went or
  // did not answer in time (a receiver that hangs must not hang the sender).
  std::optional<std::int64_t> sendCopyData(std::uint64_t dwData, const QByteArray& bytes,
                                           int timeoutMs = 5000);
  // Restores the window from minimised or maximised and brings it to the front.
  bool restoreAndRaise(int timeoutMs = 5000);

 private:
  std::optional<std::int64_t> request(const TitledWindowRequest& request, int timeoutMs);

  std::unique_ptr<QLocalSocket> socket_;
  qint64 handle_ = 0;
};

}  // namespace platform
