#include "platform/managerrelease.h"

#include "qtxcbconnection.h"
#include "xatomlist.h"

#include <QCoreApplication>
#include <QTimer>
#include <QWindow>

#include <cstdlib>
#include <utility>

namespace platform {
namespace {

// WM_STATE's first value (ICCCM 4.1.3.1).
constexpr uint32_t kShownWmState = 1;

bool heldById(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t wmState) {
  if (wmState == XCB_ATOM_NONE) return false;
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, window, wmState, XCB_ATOM_ANY, 0, 1), nullptr);
  if (!reply) return false;
  const bool held = reply->format == 32 && xcb_get_property_value_length(reply) >= 4 &&
                    *static_cast<const uint32_t*>(xcb_get_property_value(reply)) == kShownWmState;
  std::free(reply);
  return held;
}

}  // namespace

bool managerHoldsWindow(QWindow* window) {
  xcb_connection_t* connection = qtXcbConnection();
  if (!connection || !window || !window->handle()) return false;
  // Only a manager names WM_STATE: where no client has, no window carries it.
  return heldById(connection, static_cast<xcb_window_t>(window->winId()), internAtom(connection, "WM_STATE", true));
}

ManagerReleaseWait::ManagerReleaseWait(QWindow* window, int limitMs, std::function<void()> letGo, QObject* parent)
    : QObject(parent), m_letGo(std::move(letGo)) {
  m_limit = new QTimer(this);
  m_limit->setObjectName(QStringLiteral("managerReleaseLimit"));
  m_limit->setSingleShot(true);
  connect(m_limit, &QTimer::timeout, this, [this] { finish(); });
  xcb_connection_t* connection = qtXcbConnection();
  if (connection && window && window->handle()) {
    m_window = static_cast<uint32_t>(window->winId());
    m_wmState = internAtom(connection, "WM_STATE", true);
    QCoreApplication::instance()->installNativeEventFilter(this);
    m_filtering = true;
    m_limit->start(limitMs);
  }
  // A notice of the window's WM_STATE that came before the filter is still on its way to Qt's handling and
  // passes the filter; the state is read once more all the same.
  m_checkQueued = true;
  QMetaObject::invokeMethod(this, [this] { check(); }, Qt::QueuedConnection);
}

ManagerReleaseWait::~ManagerReleaseWait() {
  if (m_filtering && QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool ManagerReleaseWait::nativeEventFilter(const QByteArray& eventType, void* message, long* result) {
  Q_UNUSED(result);
  if (m_done || m_checkQueued || eventType != "xcb_generic_event_t" || !message) return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
  const auto* notice = static_cast<const xcb_property_notify_event_t*>(message);
  if (notice->window != m_window || notice->atom != m_wmState) return false;
  // Read and told from the event loop: the one who waits maps the window then, which is no work for the
  // middle of Qt's handling of the server's events.
  m_checkQueued = true;
  QMetaObject::invokeMethod(this, [this] { check(); }, Qt::QueuedConnection);
  return false;
}

void ManagerReleaseWait::check() {
  m_checkQueued = false;
  if (m_done) return;
  xcb_connection_t* connection = qtXcbConnection();
  if (connection && m_window != 0 && heldById(connection, m_window, m_wmState)) return;
  finish();
}

void ManagerReleaseWait::finish() {
  if (m_done) return;
  m_done = true;
  m_limit->stop();
  if (m_filtering && QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
  m_filtering = false;
  if (m_letGo) m_letGo();
}

}  // namespace platform
