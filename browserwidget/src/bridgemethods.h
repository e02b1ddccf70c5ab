#pragma once

#include <QMetaMethod>
#include <QSet>
#include <QString>
#include <QStringList>

class QObject;

// Which methods of the program's bridge object a page may call by name: the slots and invokable methods
// that the object's own class declares, never one it inherits (QObject's deleteLater, QWidget's close,
// ...), and, once a program names them, only those names.
class BridgeMethods {
 public:
  // Every method of the bridge's own class.
  void allowAll();
  // Only these names (an empty list: none).
  void allowOnly(const QStringList& names);

  // The method the page may call as name with one argument of the given type ("QVariantMap",
  // "QVariantList") or, for an empty type, none; an invalid QMetaMethod when there is none.
  QMetaMethod find(const QObject* bridge, const QString& name, const QByteArray& argumentType) const;

  // Whether the text can name a C++ method at all.
  static bool isMethodName(const QString& name);

 private:
  bool narrowed_ = false;
  QSet<QString> names_;
};
