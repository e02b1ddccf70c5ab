#pragma once

#include "classlistpage.h"

#include <QList>
#include <QPointer>
#include <QStringList>

// A page that keeps what the window asked of it: the address it was made with, later loads, page events
// and session cookies.
class RecordingPage : public ClassListPage {
  Q_OBJECT

 public:
  struct Event {
    QString name;
    QVariantMap payload;
  };

  RecordingPage(QWidget* parent, const QString& url, QObject* bridge, const QString& objectName)
      : ClassListPage(parent), initialUrl(url), bridge(bridge), scriptObjectName(objectName) {
    setObjectName(QStringLiteral("recordingPage"));
  }

  void loadUrl(const QString& url) override { loads << url; }
  void sendJSEvent(const QString& name, const QVariantMap& payload) override { events.append({name, payload}); }
  void setSessionCookie(const QString& url, const QString& value) override { cookies.append({url, value}); }

  QStringList eventNames() const {
    QStringList names;
    for (const Event& event : events) names << event.name;
    return names;
  }
  QList<Event> eventsNamed(const QString& name) const {
    QList<Event> found;
    for (const Event& event : events) {
      if (event.name == name) found.append(event);
    }
    return found;
  }

  QString initialUrl;
  QPointer<QObject> bridge;
  QString scriptObjectName;
  QStringList loads;
  QList<Event> events;
  QList<QPair<QString, QString>> cookies;

  // The factory the window's tests install; the last page made.
  static void install() {
    ClassListPage::setFactory([](QWidget* parent, const QString& url, QObject* bridge, const QString& name) {
      auto* page = new RecordingPage(parent, url, bridge, name);
      last() = page;
      return page;
    });
  }
  static QPointer<RecordingPage>& last() {
    static QPointer<RecordingPage> page;
    return page;
  }
};
