#include "errortexts.h"

#include <QUrl>

// The texts come from the page and the network; one pass of arg() keeps a "%1" inside them as it is.

QString loadErrorText(int errorCode, const QString& errorMsg) {
  return QString("error[%1]: %2").arg(QString::number(errorCode), errorMsg);
}

QString scriptErrorText(const QVariantMap& errInfo) {
  const QString local = errInfo.value("jsLocalPath").toString().isEmpty() ? QString() : QString("local ");
  const QString file = QUrl(errInfo.value("jsUrl").toString()).fileName(QUrl::FullyDecoded);
  return QString("%1jsError[%2]: %3").arg(local, file, errInfo.value("errMsg").toString());
}
