#pragma once

#include <widgetkit/xtoasts.h>

#include <QLabel>
#include <QStringList>
#include <QWidget>

// The texts of the toast widgets shown over room, in the order they were made, their line breaks taken
// out; the toasts are closed, so the next look sees only newer ones.
inline QStringList takeShownToasts(QWidget* room) {
  QStringList texts;
  for (XToastWidget* toast : room->findChildren<XToastWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    auto* label = toast->findChild<QLabel*>(QStringLiteral("toastText"));
    texts << (label ? label->text().remove(QLatin1Char('\n')) : QStringLiteral("<no text>"));
    toast->setParent(nullptr);
    delete toast;
  }
  return texts;
}

// The texts of the recorded "showToast" actions.
inline QStringList toastActions(const QStringList& actions) {
  QStringList texts;
  for (const QString& action : actions) {
    if (action.startsWith(QLatin1String("showToast "))) texts << action.mid(10);
  }
  return texts;
}
