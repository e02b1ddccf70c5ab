/*
 * Handles the demo page's calls. Each slot counts the call and reports through the status signal.
 * echo also answers the page through the widget's script callback.
 */
#include "demobridge.h"

#include "browserwidget/browserwidget.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

DemoBridge::DemoBridge(BrowserWidget* browser, QObject* parent) : QObject(parent), browser_(browser) {}

void DemoBridge::echo(QVariantMap arguments) {
  ++calls_;
  // take removes "callback", so neither the status text nor the reply contains it.
  const QString callback = arguments.take("callback").toString();
  emit status("echo " + QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(arguments)).toJson(
                            QJsonDocument::Compact)));
  if (callback.isEmpty()) return;
  arguments.insert("echoed", true);
  browser_->jsCallback(callback, arguments);
}

void DemoBridge::setStatus(QVariantMap arguments) {
  ++calls_;
  emit status(QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(arguments)).toJson(QJsonDocument::Compact)));
}

// Each value goes through toString, so values without a string form show as empty.
void DemoBridge::setStatus(QVariantList values) {
  ++calls_;
  QStringList texts;
  for (const QVariant& value : values) texts << value.toString();
  emit status(texts.join(", "));
}

void DemoBridge::quitApp() {
  ++calls_;
  QCoreApplication::quit();
}
