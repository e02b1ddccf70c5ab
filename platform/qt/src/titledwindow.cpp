/*
 * Lets one program find another program's window by its title and send it requests over a local
 * socket named after that title. TitledWindowServer takes an exclusive lock for the title and then
 * listens. It buffers partial frames for each connection, and turns each complete frame into
 * either a restore or a WM_COPYDATA native message for the window, whose result goes back as the
 * answer. TitledWindow connects as a client, checks that the peer runs as the same user, and sends
 * one request at a time, waiting for each answer until a deadline.
 */
#include "platform/titledwindow.h"

#include "platform/namedobjects.h"
#include "platform/nativemessage.h"

#include <QCursor>
#include <QDateTime>
#include <QDebug>
#include <QDeadlineTimer>
#include <QFile>
#include <QHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QWidget>
#include <QWindow>

#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Both the socket path and the lock are named from this string, with different suffixes, so a
// title maps to one socket and one lock.
std::string windowObjectName(const QString& title) { return "window " + title.toStdString(); }

// The peer of a connected local socket: its process id, or -1 when it belongs to another user (the
// runtime folder keeps other users out; this is the second lock on the door).
qint64 peerOfSameUser(qintptr descriptor) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  // SO_PEERCRED gives the peer's credentials from when the connection was made. A negative
  // descriptor or a failed call counts as foreign.
  if (descriptor < 0 ||
      getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
    return -1;
  if (credentials.uid != getuid()) return -1;
  return credentials.pid;
}

}  // namespace

// An empty path makes both listen() and find() fail.
QString titledWindowSocketPath(const QString& title) {
  return QString::fromStdString(namedObjectPath(windowObjectName(title), ".sock"));
}

// The lock that says the window holding the title is alive, and what each connection has sent so far.
struct TitledWindowServer::Holder {
  explicit Holder(const QString& title) : lock(windowObjectName(title), ".window") {}
  LockFile lock;
  // Bytes received but not yet making a whole frame, kept per socket. An entry goes when its
  // socket is destroyed or sends a malformed frame.
  QHash<QLocalSocket*, QByteArray> pending;
};

// The constructor only stores its arguments; nothing listens until listen() succeeds.
TitledWindowServer::TitledWindowServer(QWidget* window, QString title, QObject* parent)
    : QObject(parent), window_(window), title_(std::move(title)), holder_(std::make_unique<Holder>(title_)) {}

TitledWindowServer::~TitledWindowServer() {
  // The socket file goes before the lock, so a window that takes the title next finds no stale file.
  if (server_) server_->close();
}

bool TitledWindowServer::isListening() const { return server_ && server_->isListening(); }

bool TitledWindowServer::listen() {
  // A second call while already listening keeps the existing server.
  if (isListening()) return true;
  const QString path = titledWindowSocketPath(title_);
  if (path.isEmpty()) return false;
  // While another holder has the lock, listening fails and its socket file is left alone.
  if (!holder_->lock.lock(LockFile::Mode::Exclusive, 0)) return false;
  // Holding the lock, any socket file there was left by a holder that is gone.
  QLocalServer::removeServer(path);
  server_ = new QLocalServer(this);
  // UserAccessOption limits the socket to its owner, and the chmod below sets mode 0600 on the
  // file as well.
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(path)) {
    delete server_;
    server_ = nullptr;
    // Releasing the lock on failure lets another window take the title.
    holder_->lock.unlock();
    return false;
  }
  ::chmod(QFile::encodeName(path).constData(), 0600);
  connect(server_, &QLocalServer::newConnection, this, &TitledWindowServer::onNewConnection);
  return true;
}

void TitledWindowServer::onNewConnection() {
  // The loop drains every queued connection, because one newConnection signal can stand for
  // several.
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // Removing the buffer on destroyed covers every way a socket goes, including the abort paths.
    connect(socket, &QObject::destroyed, this, [this, socket] { holder_->pending.remove(socket); });
    // Connections from other users are dropped before any of their bytes are read.
    if (peerOfSameUser(socket->socketDescriptor()) < 0) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
    // Bytes that arrived before readyRead was connected would otherwise wait for the next signal.
    if (socket->bytesAvailable() > 0) onReadyRead(socket);
  }
}

void TitledWindowServer::onReadyRead(QLocalSocket* socket) {
  // The QPointer becomes null if the socket is deleted while handle() runs.
  QPointer<QLocalSocket> alive(socket);
  holder_->pending[socket].append(socket->readAll());
  for (;;) {
    // The reference is taken anew on each pass, because inserts made during handle() can rehash
    // the QHash and leave an old reference dangling.
    QByteArray& buffer = holder_->pending[socket];
    TitledWindowRequest request;
    std::size_t consumed = 0;
    const FrameRead read =
        readTitledWindowRequest(buffer.constData(), static_cast<std::size_t>(buffer.size()), request, consumed);
    // An Incomplete result keeps the buffered bytes for the next readyRead.
    if (read == FrameRead::Incomplete) return;
    // After a malformed frame the rest of the buffer could not be realigned to a frame boundary,
    // so the connection is dropped.
    if (read == FrameRead::Malformed) {
      holder_->pending.remove(socket);
      socket->abort();
      return;
    }
    buffer.remove(0, static_cast<int>(consumed));
    // The window may run a nested event loop while it handles the message; the sender may be gone after.
    const std::int64_t answer = handle(request);
    if (!alive) return;
    socket->write(writeTitledWindowAnswer(answer));
    socket->flush();
  }
}

std::int64_t TitledWindowServer::handle(const TitledWindowRequest& request) {
  // With no window the answer is 0, and the client still receives that value.
  if (!window_) return 0;
  if (request.kind == TitledWindowRequest::Restore) {
    qInfo().noquote() << "window" << title_ << "restored and raised at another program's request";
    window_->showNormal();
    window_->raise();
    window_->activateWindow();
    return 1;
  }
  // Any request that is not a restore is copy data. lParam points at this local struct, which
  // stays valid only during the synchronous dispatch below.
  COPYDATASTRUCT data;
  data.dwData = static_cast<std::uintptr_t>(request.dwData);
  data.cbData = static_cast<std::uint32_t>(request.bytes.size());
  data.lpData = request.bytes.constData();
  NativeMessage message;
  message.hwnd = static_cast<std::uintptr_t>(window_->winId());
  message.message = WM_COPYDATA;
  message.wParam = 0;
  message.lParam = reinterpret_cast<std::intptr_t>(&data);
  // The 64-bit millisecond clock is cut down to its low 32 bits.
  message.time = static_cast<std::uint32_t>(QDateTime::currentMSecsSinceEpoch());
  const QPoint cursor = QCursor::pos();
  message.pt.x = cursor.x();
  message.pt.y = cursor.y();
  long result = 0;
  // The answer stays 0 unless the dispatch writes a result.
  dispatchNativeMessage(message, window_->windowHandle(), &result);
  return result;
}

TitledWindow::TitledWindow() = default;
TitledWindow::TitledWindow(TitledWindow&&) noexcept = default;
TitledWindow& TitledWindow::operator=(TitledWindow&&) noexcept = default;
TitledWindow::~TitledWindow() = default;

// Returns an empty TitledWindow, for which isWindow() is false, when the path is empty, nothing
// accepts the connection in time, or the peer belongs to another user.
TitledWindow TitledWindow::find(const QString& title, int timeoutMs) {
  TitledWindow window;
  const QString path = titledWindowSocketPath(title);
  if (path.isEmpty()) return window;
  auto socket = std::make_unique<QLocalSocket>();
  socket->connectToServer(path);
  if (!socket->waitForConnected(timeoutMs)) return window;
  const qint64 peer = peerOfSameUser(socket->socketDescriptor());
  if (peer < 0) return window;
  window.socket_ = std::move(socket);
  // handle_ holds the peer's process id.
  window.handle_ = peer;
  return window;
}

bool TitledWindow::isWindow() const {
  return socket_ && socket_->state() == QLocalSocket::ConnectedState;
}

std::optional<std::int64_t> TitledWindow::sendCopyData(std::uint64_t dwData, const QByteArray& bytes,
                                                       int timeoutMs) {
  TitledWindowRequest message;
  message.kind = TitledWindowRequest::CopyData;
  message.dwData = dwData;
  message.bytes = bytes;
  return request(message, timeoutMs);
}

bool TitledWindow::restoreAndRaise(int timeoutMs) {
  TitledWindowRequest message;
  message.kind = TitledWindowRequest::Restore;
  // Only whether an answer came back is reported, not the answer's value.
  return request(message, timeoutMs).has_value();
}

std::optional<std::int64_t> TitledWindow::request(const TitledWindowRequest& message, int timeoutMs) {
  // Oversized payloads are refused here, because the server would treat such a frame as malformed
  // and drop the connection.
  if (!isWindow() || message.bytes.size() > static_cast<int>(kTitledWindowMaxBytes)) return std::nullopt;
  // One deadline covers both writing and reading, so timeoutMs bounds the whole exchange.
  QDeadlineTimer deadline(timeoutMs);
  socket_->write(writeTitledWindowRequest(message));
  // A write that runs out of time breaks out to the read loop, which then aborts on the expired
  // deadline.
  while (socket_->bytesToWrite() > 0) {
    if (deadline.hasExpired() || !socket_->waitForBytesWritten(static_cast<int>(deadline.remainingTime())))
      break;
  }
  while (socket_->bytesAvailable() < static_cast<qint64>(kTitledWindowAnswerSize)) {
    if (socket_->state() != QLocalSocket::ConnectedState || deadline.hasExpired() ||
        !socket_->waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
      // An answer that comes late would be read as the answer to the next message.
      socket_->abort();
      return std::nullopt;
    }
  }
  const QByteArray answer = socket_->read(kTitledWindowAnswerSize);
  return readTitledWindowAnswer(answer.constData());
}

}  // namespace platform
