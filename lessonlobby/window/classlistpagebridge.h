#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>

class DTShellClassListDlg;

// The object the lesson-list page's script calls by name. It offers only the window's page slots, so the
// page cannot reach what the program itself calls (hide, close, error display, notifications, Qt's own
// slots such as deleteLater).
class ClassListPageBridge : public QObject {
  Q_OBJECT

 public:
  explicit ClassListPageBridge(DTShellClassListDlg* window);

  // Whether name is one of the page slots below.
  static bool isPageSlot(const QByteArray& name);
  // Whether name is a page slot that takes no argument.
  static bool isArgumentlessPageSlot(const QByteArray& name);

 public slots:
  void enterExeAnimation();
  void onTopBtnClicked(QVariantList list);
  void onClassTestWebTimeout(QVariantList varlist);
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
