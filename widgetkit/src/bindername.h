#pragma once

#include <QList>
#include <QPointer>
#include <QVariant>
#include <QWidget>

// Shadows, tooltips, overlay scroll bars and click recorders serve a widget by naming themselves in a
// dynamic property of it, which the next helper of the same kind reads. A name must never outlive its
// helper: a freed object read there crashes the reader. So each helper keeps the widgets it named itself
// in and, when it goes, takes its name back wherever it still stands.
namespace bindername {

using NamedWidgets = QList<QPointer<QWidget>>;

// The object the widget's property names, read without touching the object; null when it names none.
QObject* namedIn(const QWidget* widget, const char* property);

// Stores binder (a variant of the pointer type readers ask for) in the property and remembers the widget.
void nameIn(QWidget* widget, const char* property, const QVariant& binder, NamedWidgets& named);

// Clears the property of every remembered widget that still names binder.
void unname(const QObject* binder, const char* property, const NamedWidgets& named);

}  // namespace bindername
