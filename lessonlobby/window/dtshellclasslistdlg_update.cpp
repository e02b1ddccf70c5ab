// The client update: the service's answer offers a forced installer, the page asks for it, the installer
// and then its detached signature are downloaded into a folder of their own in the data folder, and only
// an installer whose signature verifies with the trusted key is started; the launcher then quits.
#include "dtshellclasslistdlg.h"

#include "updatesignature.h"
#include "upgradeanswer.h"

#include "comfunction.h"
#include "logline.h"
#include "xdownloadmgr.h"

#include <platform/process.h>
#include <platform/registry.h>
#include <platform/secretmask.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#define UPDATE_LOG LUM_LOG_INFO("DTShellClassListDlg", __func__, __LINE__)
#define UPDATE_WARN LUM_LOG_WARNING("DTShellClassListDlg", __func__, __LINE__)

#ifndef LUM_UPDATE_KEY_FILE
#define LUM_UPDATE_KEY_FILE "updatekey.pem"
#endif

namespace {

const char kProgramKey[] = "HKEY_CURRENT_USER\\Software\\Lumora\\dtclass";
constexpr int kSignerRejected = 7;

}  // namespace

void DTShellClassListDlg::onUpgradeNotified(int ret, const QString& value) {
  if (ret != 0) errorCallback(QStringLiteral("getUpgrade"), ret, value);
  if (value.isEmpty()) {
    UPDATE_LOG << "value.isEmpty() == true";
    return;
  }
  UpgradeAnswer ignored;
  QJsonObject answer;
  if (!UpgradeAnswer::read(value.toUtf8(), ignored, &answer)) return;  // the error text of a failed request
  UPDATE_LOG << "update information" << QString::fromStdString(platform::maskSecretsInText(value.toStdString()));
  handleUpgradeInfo(answer);
}

void DTShellClassListDlg::handleUpgradeInfo(const QJsonObject& data) {
  const UpgradeAnswer answer = UpgradeAnswer::of(data);
  if (!answer.needUpgrade) {
    sendPageEvent(QStringLiteral("jsNeedUpdate"), {{QStringLiteral("isNeed"), 0}});
    return;
  }
  if (!answer.forced) return;
  const QString& name = answer.clientName;
  if (!UpgradeAnswer::isPlainFileName(name)) {
    // The name becomes a path in the data folder: anything but a plain file name is not offered.
    UPDATE_WARN << "the installer name is not a plain file name; no update offered";
    return;
  }
  m_installerUrl = answer.clientUrl;
  m_installerPath = installerFolder() + name;
  sendPageEvent(QStringLiteral("jsNeedUpdate"),
                {{QStringLiteral("isNeed"), 1}, {QStringLiteral("versionDesc"), answer.versionDesc}});
}

QString DTShellClassListDlg::installerFolder() { return ComFunction::appDataDir() + QStringLiteral("clientupdate/"); }


void DTShellClassListDlg::onStartDownNewSteup() {
  for (xDownloadMgr** previous : {&m_updateDownload, &m_signatureDownload}) {
    if (*previous) (*previous)->deleteLater();
    *previous = nullptr;
  }
  if (!m_installerPath.isEmpty()) QDir().mkpath(QFileInfo(m_installerPath).path());
  m_updateDownload = new xDownloadMgr(this);
  m_updating = true;
  // Listening before the download is queued, so a download refused at once (no address) reaches the page.
  connect(m_updateDownload, &xDownloadMgr::finishDownload, this, &DTShellClassListDlg::onUpgradeDownloaded);
  connect(m_updateDownload, &xDownloadMgr::downloadError, this, [this](int nHttpRet) {
    sendPageEvent(QStringLiteral("jsDownloadError"), {{QStringLiteral("errorCode"), static_cast<qint64>(nHttpRet)}});
  });
  connect(m_updateDownload, &xDownloadMgr::dataProgress, this, [this](qlonglong recv, qlonglong total) {
    sendPageEvent(QStringLiteral("jsDownloadProgress"),
                  {{QStringLiteral("bytesReceived"), QString::number(recv)}, {QStringLiteral("total"), QString::number(total)}});
  });
  sendPageEvent(QStringLiteral("jsDownloadStart"),
                {{QStringLiteral("type"), QStringLiteral("upgrade")}, {QStringLiteral("name"), m_installerPath}});
  m_updateDownload->addDownload(m_installerUrl, m_installerPath);
}

void DTShellClassListDlg::onUpgradeDownloaded() {
  if (m_installerPath.isEmpty()) return;
  // The installer is in; its detached signature comes next.
  if (m_signatureDownload) m_signatureDownload->deleteLater();
  m_signatureDownload = new xDownloadMgr(this);
  connect(m_signatureDownload, &xDownloadMgr::finishDownload, this,
          &DTShellClassListDlg::onUpgradeSignatureDownloaded);
  connect(m_signatureDownload, &xDownloadMgr::downloadError, this,
          [this](int nHttpRet) { rejectInstaller(QStringLiteral("no signature: %1").arg(nHttpRet)); });
  m_signatureDownload->addDownload(UpgradeAnswer::signatureUrl(m_installerUrl),
                                   m_installerPath + QStringLiteral(".sig"));
}

void DTShellClassListDlg::onUpgradeSignatureDownloaded() {
  if (checkFileSigner(m_installerPath, updateKeyFile())) {
    acceptInstaller();
  } else {
    rejectInstaller(QStringLiteral("the signature does not verify"));
  }
}

QString DTShellClassListDlg::updateKeyFile() {
  const QString configured = platform::openRegistryKey(kProgramKey)->value(QStringLiteral("updateKey")).toString();
  if (!configured.isEmpty()) return configured;
  return QCoreApplication::applicationDirPath() + QStringLiteral("/" LUM_UPDATE_KEY_FILE);
}

bool DTShellClassListDlg::checkFileSigner(const QString& path, const QString& keyFile) {
  QString why;
  if (UpdateSignatureCheck::verify(path, path + QStringLiteral(".sig"), keyFile, &why)) return true;
  UPDATE_WARN << "installer refused:" << why;
  return false;
}

void DTShellClassListDlg::acceptInstaller() {
  UPDATE_LOG << "Start Update new version";
  m_updating = false;
  QFile::remove(m_installerPath + QStringLiteral(".sig"));
  QFile::setPermissions(m_installerPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  // Started as every program here is, with none of the launcher's descriptors (Qt's own detached start
  // passes them all on: the engine's sockets and pipes among them).
  platform::startDetached(QFile::encodeName(m_installerPath).toStdString(), {"/s"});
  UPDATE_LOG << "down load finish  and start setup.exe";
  sendPageEvent(QStringLiteral("jsDownloadFinish"), QVariantMap());
  onClose();
  QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

void DTShellClassListDlg::rejectInstaller(const QString& why) {
  UPDATE_WARN << "the installer is deleted and never started:" << why;
  for (const QString& path : {m_installerPath, m_installerPath + QStringLiteral(".sig")}) {
    QFile::remove(QFileInfo(path).absoluteFilePath());
  }
  sendPageEvent(QStringLiteral("jsDownloadError"), {{QStringLiteral("errorCode"), kSignerRejected}});
}
