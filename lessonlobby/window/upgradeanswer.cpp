/*
 * Turns the update answer's text into an UpgradeAnswer and checks what the download will use: read
 * parses the text and hands the object to of, isPlainFileName screens clientName, and signatureUrl
 * derives the signature's address.
 */
#include "upgradeanswer.h"

#include "platform/outsidejson.h"

#include <QJsonDocument>
#include <QUrl>

UpgradeAnswer UpgradeAnswer::of(const QJsonObject& data) {
  UpgradeAnswer answer;
  // toInt gives 0 for a missing or non-number member, so any other number, such as 2, means an
  // upgrade, while forced needs exactly 1.
  answer.needUpgrade = data.value(QStringLiteral("needUpgrade")).toInt() != 0;
  answer.forced = data.value(QStringLiteral("isForce")).toInt() == 1;
  answer.clientName = data.value(QStringLiteral("clientName")).toString();
  answer.clientUrl = data.value(QStringLiteral("clientUrl")).toString();
  answer.versionDesc = data.value(QStringLiteral("versionDesc")).toString();
  return answer;
}

bool UpgradeAnswer::read(const QByteArray& text, UpgradeAnswer& answer, QJsonObject* data) {
  const QJsonDocument document = platform::readOutsideJson(text);
  if (document.isNull()) return false;
  answer = of(document.object());
  if (data) *data = document.object();
  return true;
}

bool UpgradeAnswer::isPlainFileName(const QString& name) {
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return false;
  for (const QChar c : name) {
    if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QChar(0) || c == QLatin1Char(':')) return false;
  }
  return true;
}

QString UpgradeAnswer::signatureUrl(const QString& installerUrl) {
  QUrl address(installerUrl);
  address.setPath(address.path(QUrl::FullyEncoded) + QStringLiteral(".sig"), QUrl::TolerantMode);
  return address.toString(QUrl::FullyEncoded);
}
