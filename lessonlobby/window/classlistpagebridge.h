#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>

class DTShellClassListDlg;

// The object the lesson-list page's script calls by name. It offers every slot of the window that the
// page's calls can reach (no argument, one QVariantMap or one QVariantList), in the window's order, and
// nothing of QObject's or QWidget's own (deleteLater, close, ...). Six of the window's slots stay out, each
// because a forged call would drive the program where only its own code may:
// - showError keeps the address that onReloadPage loads next, so the page could send itself, this bridge
//   included, to any address;
// - onDownOrZipFinish (the unzip phase's end starts the classroom), onDownOrZipError and
//   onDownOrZipProgress answer only the courseware manager;
// - errorCallback speaks for the window's own failures;
// - notified takes the notification centre's codes, and forged ones would start a download, the classroom
//   or the client update.
// Their arguments (numbers, texts, the courseware phase) are none a page call carries anyway; keeping them
// off this object keeps it so should the calls ever carry more.
class ClassListPageBridge : public QObject {
  Q_OBJECT

 public:
  explicit ClassListPageBridge(DTShellClassListDlg* window);

  // Whether name is one of the page slots below.
  static bool isPageSlot(const QByteArray& name);
  // Whether name is a page slot that takes no argument.
  static bool isArgumentlessPageSlot(const QByteArray& name);

 public slots:
  void onStartAnimation();
  void onStopAnimation();
  void enterExeAnimation();
  void enterRoomFaild();
  void onClose();
  void onMini();
  void onTopBtnClicked(QVariantList list);
  void resetTriggerLock();
  void Hide();
  void onClassListLoadFinished();
  void onMediaPlayerStop(QVariantList var);
  void onCameraError(QVariantList var);
  void onLocalVideoFrame(QVariantList var);
  void iniDevice();
  void onClassTestWebTimeout(QVariantList varlist);
  void onDeviceVolume(QVariantList var);
  void webCallNative(QVariantMap varMap);
  void onOpenLiveRoom(QVariantMap varMap);
  void onOpenLocalBrowser(QVariantMap varMap);
  void onGetCookie(QVariantMap varMap);
  void onExitLogin();
  void onGetRole();
  void onCloseDeviceTest(QVariantMap varMap);
  void onGetDeviceList();
  void onMicTest(QVariantMap varMap);
  void onDeviceIdChange(QVariantMap varMap);
  void onDeviceValueChange(QVariantMap varMap);
  void onCameraTest(QVariantMap varMap);
  void onAudioTest();
  void onAudioStop();
  void onStartDownNewSteup();
  void rqLoginDialog(QVariantMap varMap);
  void onReloadPage();
  void onDownLoadCourseWare();
  void onZipStart();
  void onClearFiles();
  void nlog(QVariantMap varMap);
  void common(QVariantMap varMap);

 private:
  QPointer<DTShellClassListDlg> m_window;
};
