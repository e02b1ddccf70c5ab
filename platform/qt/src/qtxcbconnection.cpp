/*
 * Fetches the X connection that Qt's xcb platform plugin already holds, so other X requests go out
 * on that connection.
 */
#include "qtxcbconnection.h"

#include <QGuiApplication>
#include <qpa/qplatformnativeinterface.h>

namespace platform {

xcb_connection_t* qtXcbConnection() {
  // A program with only a QCoreApplication, or a GUI on any platform other than xcb, has no such
  // connection, so it gets null without the native interface being asked.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ||
      QGuiApplication::platformName() != QLatin1String("xcb"))
    return nullptr;
  QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
  return native ? static_cast<xcb_connection_t*>(native->nativeResourceForIntegration(QByteArrayLiteral("connection")))
                : nullptr;
}

}  // namespace platform
