#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// The service's answer to the update request, its "data" object: {"needUpgrade": integer, "isForce":
// integer, "clientName": text, "clientUrl": text, "versionDesc": text}. A member of another type reads as
// missing.
struct UpgradeAnswer {
  bool needUpgrade = false;  // "needUpgrade" is not 0
  bool forced = false;       // "isForce" is 1: only a forced update is offered
  QString clientName;        // the installer's file name
  QString clientUrl;         // where the installer is downloaded
  QString versionDesc;       // shown by the page

  static UpgradeAnswer of(const QJsonObject& data);
  // From the answer's text; false when the text is no JSON (the error text of a failed request).
  static bool read(const QByteArray& text, UpgradeAnswer& answer, QJsonObject* data = nullptr);

  // A name the installer may have: one plain file name, nothing that leaves its folder.
  static bool isPlainFileName(const QString& name);
  // Where the installer's detached signature is fetched: its address with ".sig" added to the path, the
  // query (a download token) kept.
  static QString signatureUrl(const QString& installerUrl);
};
