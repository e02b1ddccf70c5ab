/*
 * Exposes to the page script an object whose slots each forward to the window's slot of the same
 * name. Callers can ask whether a name is one of those slots.
 */
#include "classlistpagebridge.h"

#include "dtshellclasslistdlg.h"

#include <QMetaMethod>

// Parented to the window, so it is deleted with it.
ClassListPageBridge::ClassListPageBridge(DTShellClassListDlg* window) : QObject(window), m_window(window) {
  setObjectName(QStringLiteral("QCefClientBridge"));
}

namespace {

// The search starts at methodOffset, so slots inherited from QObject, such as deleteLater, never
// match. Only slots declared in ClassListPageBridge count. With overloads, the first declared one
// wins.
QMetaMethod ownSlot(const QByteArray& name) {
  const QMetaObject& meta = ClassListPageBridge::staticMetaObject;
  for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
    const QMetaMethod method = meta.method(i);
    if (method.methodType() == QMetaMethod::Slot && method.name() == name) return method;
  }
  return QMetaMethod();
}

}  // namespace

bool ClassListPageBridge::isPageSlot(const QByteArray& name) { return ownSlot(name).isValid(); }

// For example, onGetRole qualifies, while onTopBtnClicked, which takes a list, does not.
bool ClassListPageBridge::isArgumentlessPageSlot(const QByteArray& name) {
  const QMetaMethod method = ownSlot(name);
  return method.isValid() && method.parameterCount() == 0;
}

// Each generated body checks m_window first, so a call arriving without a window is dropped.
#define LUM_FORWARD0(name) \
  void ClassListPageBridge::name() {   \
    if (m_window) m_window->name();    \
  }
#define LUM_FORWARD1(name, type)              \
  void ClassListPageBridge::name(type value) { \
    if (m_window) m_window->name(value);      \
  }

// Each line defines one bridge slot, with its single argument type where it has one.
LUM_FORWARD0(onStartAnimation)
LUM_FORWARD0(onStopAnimation)
LUM_FORWARD0(enterExeAnimation)
LUM_FORWARD0(enterRoomFaild)
LUM_FORWARD0(onClose)
LUM_FORWARD0(onMini)
LUM_FORWARD1(onTopBtnClicked, QVariantList)
LUM_FORWARD0(resetTriggerLock)
LUM_FORWARD0(Hide)
LUM_FORWARD0(onClassListLoadFinished)
LUM_FORWARD1(onMediaPlayerStop, QVariantList)
LUM_FORWARD1(onCameraError, QVariantList)
LUM_FORWARD1(onLocalVideoFrame, QVariantList)
LUM_FORWARD0(iniDevice)
LUM_FORWARD1(onClassTestWebTimeout, QVariantList)
LUM_FORWARD1(onDeviceVolume, QVariantList)
LUM_FORWARD1(webCallNative, QVariantMap)
LUM_FORWARD1(onOpenLiveRoom, QVariantMap)
LUM_FORWARD1(onOpenLocalBrowser, QVariantMap)
LUM_FORWARD1(onGetCookie, QVariantMap)
LUM_FORWARD0(onExitLogin)
LUM_FORWARD0(onGetRole)
LUM_FORWARD1(onCloseDeviceTest, QVariantMap)
LUM_FORWARD0(onGetDeviceList)
LUM_FORWARD1(onMicTest, QVariantMap)
LUM_FORWARD1(onDeviceIdChange, QVariantMap)
LUM_FORWARD1(onDeviceValueChange, QVariantMap)
LUM_FORWARD1(onCameraTest, QVariantMap)
LUM_FORWARD0(onAudioTest)
LUM_FORWARD0(onAudioStop)
LUM_FORWARD0(onStartDownNewSteup)
LUM_FORWARD1(rqLoginDialog, QVariantMap)
LUM_FORWARD0(onReloadPage)
LUM_FORWARD0(onDownLoadCourseWare)
LUM_FORWARD0(onZipStart)
LUM_FORWARD0(onClearFiles)
LUM_FORWARD1(nlog, QVariantMap)
LUM_FORWARD1(common, QVariantMap)
