/*
 * A helper stores itself as a pointer variant in the widget's property, and its list tells unname
 * where to clear it.
 */
#include "bindername.h"

#include <QMetaType>

namespace bindername {

QObject* namedIn(const QWidget* widget, const char* property) {
  if (!widget) return nullptr;
  const QVariant value = widget->property(property);
  // Only a variant of a QObject pointer type counts; an unset property or any other value gives
  // null.
  if (!(QMetaType::typeFlags(value.userType()) & QMetaType::PointerToQObject)) return nullptr;
  return *static_cast<QObject* const*>(value.constData());
}

void nameIn(QWidget* widget, const char* property, const QVariant& binder, NamedWidgets& named) {
  widget->setProperty(property, binder);
  named.removeAll(nullptr);
  if (!named.contains(widget)) named.append(widget);
}

void unname(const QObject* binder, const char* property, const NamedWidgets& named) {
  for (const QPointer<QWidget>& widget : named) {
    if (widget && namedIn(widget, property) == binder) widget->setProperty(property, QVariant());
  }
}

}  // namespace bindername
