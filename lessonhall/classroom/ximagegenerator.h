#pragma once

#include <QJsonObject>
#include <QObject>

// The classroom state document: the defaults, with every restored snapshot merged over them.
class xImageGenerator : public QObject {
  Q_OBJECT

 public:
  explicit xImageGenerator(QObject* parent = nullptr) : QObject(parent) {}

  void initDefaults();
  // Copies every key of snapshot over the document (replacing), then takes the stored message id.
  QJsonObject& merge(const QJsonObject& snapshot);
  const QJsonObject& document() const { return m_json; }

 private:
  QJsonObject m_json;
};
