/*
 * Backs setThreadExecutionState with the freedesktop screen-saver D-Bus service. Asking for the
 * display takes one Inhibit cookie and keeps it held, and any call without that flag releases it.
 * The remembered state changes only on calls that carry the continuous flag. Each call returns the
 * state from before it, or 0 when Inhibit fails.
 */
#include "platform/keepawake.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QMutex>
#include <QMutexLocker>
#include <QString>

namespace platform {
namespace {

const char kService[] = "org.freedesktop.ScreenSaver";
const char kPath[] = "/org/freedesktop/ScreenSaver";
const char kInterface[] = "org.freedesktop.ScreenSaver";
// A screen-saver service answers at once; one that does not is not waited for by a timer tick.
constexpr int kCallTimeoutMs = 2000;

struct Inhibit {
  QMutex mutex;
  bool held = false;
  unsigned cookie = 0;
  unsigned state = kEsContinuous;
};

Inhibit& inhibit() {
  static Inhibit state;
  return state;
}

QDBusMessage call(const QString& method, const QVariantList& arguments) {
  QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
  message.setArguments(arguments);
  return QDBusConnection::sessionBus().call(message, QDBus::Block, kCallTimeoutMs);
}

}  // namespace

unsigned setThreadExecutionState(unsigned flags) {
  Inhibit& state = inhibit();
  QMutexLocker lock(&state.mutex);
  const unsigned before = state.state;
  if (flags & kEsDisplayRequired) {
    if (!state.held) {
      // With no session bus, or when Inhibit gets no usable reply, the call returns 0; nothing is
      // held and the state is unchanged.
      if (!QDBusConnection::sessionBus().isConnected()) return 0;
      const QDBusMessage reply =
          call(QStringLiteral("Inhibit"), {QStringLiteral("LessonHall"), QStringLiteral("a lesson is running")});
      if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return 0;
      state.cookie = reply.arguments().constFirst().toUInt();
      state.held = true;
    }
  } else if (state.held) {
    // The reply is not looked at; held is cleared either way.
    call(QStringLiteral("UnInhibit"), {state.cookie});
    state.held = false;
  }
  if (flags & kEsContinuous) state.state = flags;
  return before;
}

// Always false; nothing is disabled here.
bool disableScreenSaver() { return false; }

}  // namespace platform
